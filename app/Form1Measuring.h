#pragma once

#include "app/Form1.h"
#include "convert/PictureMeasure.h"

#include <QFutureWatcher>
#include <QPersistentModelIndex>
#include <QThreadPool>

#include <map>
#include <optional>

namespace kelvara {

// One round of measuring: the size-list rows it measures (persistent, so a
// row keeps its result when it is moved), their paths as they were when the
// round started, and the pictures that could not be measured.
struct Form1::Measuring {
    QList<QPersistentModelIndex> targets;
    QStringList paths;
    std::optional<ReportPlace> reportAt;
    QFutureWatcher<MeasuredSize> watcher;
    int done = 0;
    std::map<int, QString> failures; // "path: reason", by place in the round (row order)
    bool stopRequested = false;
    // FillSizeList was called again while this round ran: rows appended
    // meanwhile are measured by the next round.
    bool again = false;
    std::optional<ReportPlace> againReportAt;
};

} // namespace kelvara
