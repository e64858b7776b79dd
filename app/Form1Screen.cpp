#include "app/Form1.h"

#include "app/ScreenFit.h"

#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace kelvara {

namespace {

// Room for the window manager's title bar and borders until it has told
// the window their real size.
const QMargins kUsualFrame(4, 32, 4, 4);

} // namespace

void Form1::CreateScrollArea(const QSize& contentSize) {
    m_content = new QWidget;
    m_content->setFixedSize(contentSize);
    m_content->setAutoFillBackground(true);
    m_content->setMouseTracking(true);
    m_scroller = new QScrollArea(this);
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setWidget(m_content);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroller);
    resize(contentSize);
}

QSize Form1::ContentSize() const {
    return m_content->size();
}

void Form1::FitToScreen() {
    QScreen* shown = screen();
    if (!shown)
        return;
    const QRect available = shown->availableGeometry();
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
        frame = kUsualFrame;
    const QSize room = available.size().shrunkBy(frame);
    const int barExtent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroller);
    const WindowFit fit = FitWindow(ContentSize(), room, barExtent);
    if (!fit.horizontalBar && !fit.verticalBar) {
        // Room for everything: the window of old, of one size and without
        // scroll bars.
        m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFixedSize(fit.size);
    } else {
        m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setMinimumSize(QSize(160, 120));
        setMaximumSize(fit.size);
        resize(fit.size);
    }

    // Keep the whole frame on the available area.
    const QRect outer(pos(), fit.size.grownBy(frame));
    QPoint corner = outer.topLeft();
    corner.setX(std::clamp(corner.x(), available.left(),
                           std::max(available.left(), available.right() + 1 - outer.width())));
    corner.setY(std::clamp(corner.y(), available.top(),
                           std::max(available.top(), available.bottom() + 1 - outer.height())));
    if (corner != outer.topLeft())
        move(corner);
}

void Form1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The style draws the focus marker once the keyboard has moved the
    // focus; from the start, so the user sees where typing goes.
    setAttribute(Qt::WA_KeyboardFocusChange);
    if (m_screenWatched || !windowHandle())
        return;
    m_screenWatched = true;
    auto watch = [this](QScreen* shown) {
        if (shown)
            connect(shown, &QScreen::availableGeometryChanged, this, &Form1::FitToScreen,
                    Qt::UniqueConnection);
        FitToScreen();
    };
    connect(windowHandle(), &QWindow::screenChanged, this, watch);
    watch(screen());
    // Once the window manager has framed the window, its real title bar
    // and borders are known.
    QTimer::singleShot(300, this, &Form1::FitToScreen);
}

} // namespace kelvara
