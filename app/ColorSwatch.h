#pragma once

#include <QLabel>

namespace kelvara {

// The background-colour swatch. It paints its colour itself, over whatever
// background a skin's style sheet gives every widget, and tells screen
// readers the colour in words.
class ColorSwatch : public QLabel {
    Q_OBJECT
public:
    explicit ColorSwatch(QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color = Qt::black;
};

// "red 255, green 128, blue 0 (#FF8000)"
QString ColorInWords(const QColor& color);

} // namespace kelvara
