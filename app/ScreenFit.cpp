#include "app/ScreenFit.h"

#include <algorithm>

namespace kelvara {

WindowFit FitWindow(const QSize& content, const QSize& room, int scrollBarExtent) {
    WindowFit fit;
    // A bar along one side can make the other side need one; two rounds
    // settle it, as each round can only add bars.
    for (int round = 0; round < 2; ++round) {
        fit.horizontalBar =
            content.width() + (fit.verticalBar ? scrollBarExtent : 0) > room.width();
        fit.verticalBar =
            content.height() + (fit.horizontalBar ? scrollBarExtent : 0) > room.height();
    }
    fit.size = QSize(
        std::min(content.width() + (fit.verticalBar ? scrollBarExtent : 0), room.width()),
        std::min(content.height() + (fit.horizontalBar ? scrollBarExtent : 0), room.height()));
    return fit;
}

} // namespace kelvara
