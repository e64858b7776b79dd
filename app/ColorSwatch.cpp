/*
 * Keeps the colour in three places at once: the field that paintEvent fills, the palette's window
 * role, and the accessible description. Style sheets therefore cannot hide the colour, and screen
 * readers can announce it.
 */
#include "app/ColorSwatch.h"

#include <QPainter>

namespace kelvara {

ColorSwatch::ColorSwatch(QWidget* parent) : QLabel(parent) {
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("Background colour"));
    setColor(Qt::black);
}

void ColorSwatch::setColor(const QColor& color) {
    m_color = color;
    // The palette too, for anything that asks the widget for its colour.
    QPalette swatch = palette();
    swatch.setColor(QPalette::Window, color);
    setPalette(swatch);
    setAccessibleDescription(ColorInWords(color));
    update();
}

void ColorSwatch::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    QPainter painter(this);
    // This runs after QLabel's own painting, so the fill covers any style-sheet background inside
    // the frame.
    painter.fillRect(contentsRect(), m_color);
}

QString ColorInWords(const QColor& color) {
    return QStringLiteral("red %1, green %2, blue %3 (%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.name(QColor::HexRgb).toUpper());
}

} // namespace kelvara
