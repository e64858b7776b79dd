#include "app/cli/ColorText.h"

#include <QColor>
#include <QRegularExpression>

namespace kelvara {

std::optional<quint32> ColorRefFromText(const QString& text) {
    static const QRegularExpression hexForm(QStringLiteral("^#([0-9A-Fa-f]{6})$"));
    static const QRegularExpression nameForm(QStringLiteral("^[A-Za-z]+$"));
    QColor colour;
    if (const QRegularExpressionMatch match = hexForm.match(text); match.hasMatch()) {
        const uint rgb = match.captured(1).toUInt(nullptr, 16);
        colour = QColor::fromRgb(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
    } else if (nameForm.match(text).hasMatch()) {
        const QString name = text.toLower();
        // QColor knows the SVG names, and also "transparent", which has no
        // place on an opaque canvas.
        if (name == QLatin1String("transparent") || !QColor::isValidColorName(name))
            return std::nullopt;
        colour = QColor::fromString(name);
    } else {
        return std::nullopt;
    }
    return quint32(colour.red()) | (quint32(colour.green()) << 8) | (quint32(colour.blue()) << 16);
}

} // namespace kelvara
