#pragma once

#include "convert/RgbColor.h"

#include <QColor>

namespace kelvara {

// The window keeps its colour as the stored integer 0x00BBGGRR: red in the
// low byte, so 255 is pure red and 16711680 pure blue; the top byte is
// ignored. These are the only places that pack or unpack it.
inline RgbColor RgbFromColorRef(quint32 colorRef) {
    return RgbColor{quint8(colorRef & 0xFF), quint8((colorRef >> 8) & 0xFF),
                    quint8((colorRef >> 16) & 0xFF)};
}

inline QColor QColorFromColorRef(quint32 colorRef) {
    const RgbColor rgb = RgbFromColorRef(colorRef);
    return QColor(rgb.red, rgb.green, rgb.blue);
}

inline quint32 ColorRefFromQColor(const QColor& color) {
    return quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16);
}

} // namespace kelvara
