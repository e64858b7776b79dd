#pragma once

#include <QColor>

namespace kelvara {

// Colours are kept as the integer 0x00BBGGRR: red in the low byte, so 255
// is pure red and 16711680 pure blue.
inline QColor QColorFromColorRef(quint32 colorRef) {
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}

inline quint32 ColorRefFromQColor(const QColor& color) {
    return quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16);
}

} // namespace kelvara
