#pragma once

#include <QtGlobal>

namespace kelvara {

struct RgbColor {
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;
};

// The stored colour integer keeps red in the low byte (0x00BBGGRR), so 255 is
// pure red and 0xFF0000 pure blue; the top byte is ignored.
inline RgbColor RgbFromColorRef(quint32 colorRef) {
    return RgbColor{quint8(colorRef & 0xFF), quint8((colorRef >> 8) & 0xFF),
                    quint8((colorRef >> 16) & 0xFF)};
}

inline quint32 ColorRefFromRgb(const RgbColor& color) {
    return quint32(color.red) | (quint32(color.green) << 8) | (quint32(color.blue) << 16);
}

} // namespace kelvara
