#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdio>
#include <functional>

#include <jpeglib.h>

namespace kelvara::testing {

// Encodes `picture` with libjpeg itself, for what Qt's writer does not let a
// test choose. Three RGB components, or one grey one when `grey`; `tune`
// changes the compressor's settings (quality, sampling factors, progression,
// a scan script, restarts) after libjpeg's defaults are set and before the
// compression starts.
QByteArray EncodeWithLibjpeg(const QImage& picture, bool grey,
                             const std::function<void(jpeg_compress_struct&)>& tune = {});

} // namespace kelvara::testing
