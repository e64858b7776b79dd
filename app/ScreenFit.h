#pragma once

#include <QSize>

namespace kelvara {

// The window size that shows as much of the content as the room on the
// screen allows: the content's own size when it fits (nothing scales or
// moves), otherwise the room, with a scroll bar's extent added along each
// side that needs one (a horizontal bar takes height from the room, which
// may call for a vertical one too).
struct WindowFit {
    QSize size;
    bool horizontalBar = false;
    bool verticalBar = false;
};
WindowFit FitWindow(const QSize& content, const QSize& room, int scrollBarExtent);

} // namespace kelvara
