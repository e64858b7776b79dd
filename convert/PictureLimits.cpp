/*
 * Builds the size-limit messages. The megapixel figure drops its fraction, so the default limit of
 * 268402689 pixels reads as 268.
 */
#include "convert/PictureLimits.h"

namespace kelvara {

QString PictureTooLargeMessage(qint64 width, qint64 height, int channels) {
    return QStringLiteral("picture of %1 × %2 pixels%3 is too large; the limit is %4 megapixels")
        .arg(width)
        .arg(height)
        .arg(channels > 0 ? QStringLiteral(" with %1 channels").arg(channels) : QString())
        .arg(kMaxPicturePixels / 1000000);
}

QString CanvasTooLargeMessage(qint64 width, qint64 height) {
    return QStringLiteral("a canvas of %1 × %2 pixels is too large; the limit is %3 megapixels")
        .arg(width)
        .arg(height)
        .arg(kMaxCanvasPixels / 1000000);
}

} // namespace kelvara
