#include "app/cli/ColorText.h"

#include <QColor>
#include <QRegularExpression>

namespace kelvara {

std::optional<RgbColor> RgbColorFromText(const QString& text) {
    static const QRegularExpression hexForm(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    static const QRegularExpression nameForm(QStringLiteral("^[A-Za-z]+$"));
    QColor colour;
    if (hexForm.match(text).hasMatch()) {
        colour = QColor::fromString(text);
    } else if (nameForm.match(text).hasMatch()) {
        const QString name = text.toLower();
        // QColor knows the SVG names, and also "transparent", which is no
        // colour: --background takes it as a choice of its own.
        if (name == QLatin1String("transparent") || !QColor::isValidColorName(name))
            return std::nullopt;
        colour = QColor::fromString(name);
    } else {
        return std::nullopt;
    }
    return RgbColor{quint8(colour.red()), quint8(colour.green()), quint8(colour.blue())};
}

} // namespace kelvara
