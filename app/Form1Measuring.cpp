#include "app/Form1.h"
#include "app/Form1Measuring.h"

#include <QtConcurrent/QtConcurrentMap>

namespace kelvara {

// Measures every row of the size list that has not been measured yet, on the
// measuring threads, and returns at once: sizes fill in as they arrive while
// the window keeps working. Rows are kept in step with the file list as they
// are added, removed and moved, so only new rows cost anything, and a row
// moved meanwhile still gets its own size. A picture that cannot be measured
// keeps empty sizes and measuring goes on; when the round ends, the failures
// are reported once under `reportAt` (a drop passes none: dropped files are
// taken whatever they are, and the run reports them).
void Form1::FillSizeList(const std::optional<ReportPlace>& reportAt) {
    if (m_gdiPlusFailed || m_closing)
        return; // no picture can be read; the sizes stay empty
    if (m_measuring) {
        m_measuring->again = true;
        if (reportAt)
            m_measuring->againReportAt = reportAt;
        return;
    }
    auto measuring = std::make_unique<Measuring>();
    for (int index = 0; index < m_sizeList.count(); ++index) {
        if (!m_sizeList.row(index).measured) {
            measuring->targets.append(QPersistentModelIndex(m_sizeList.index(index, 0)));
            measuring->paths.append(m_sizeList.row(index).path);
        }
    }
    if (measuring->targets.isEmpty())
        return;
    measuring->reportAt = reportAt;
    m_measuring = std::move(measuring);
    Measuring* round = m_measuring.get();
    connect(&round->watcher, &QFutureWatcher<MeasuredSize>::resultReadyAt, this,
            [this, round](int index) { OnMeasured(round, index); });
    connect(&round->watcher, &QFutureWatcher<MeasuredSize>::finished, this,
            [this, round] { OnMeasuringFinished(round); });
    UpdateStopButton();
    round->watcher.setFuture(
        QtConcurrent::mapped(&m_measuringThreads, round->paths,
                             [](const QString& path) { return MeasurePicture(path); }));
}

void Form1::OnMeasured(Measuring* round, int index) {
    if (round != m_measuring.get())
        return;
    const MeasuredSize size = round->watcher.resultAt(index);
    ++round->done;
    const QPersistentModelIndex& target = round->targets.at(index);
    if (target.isValid()) { // the row may have been removed meanwhile
        if (size.ok)
            m_sizeList.setSizes(target.row(), size.height, size.width);
        else {
            m_sizeList.setUnmeasurable(target.row());
            round->failures[index] = round->paths.at(index) + QStringLiteral(": ") + size.message;
        }
    }
    if (!m_run)
        SetProgress(100.0 * round->done / round->paths.size(),
                    QStringLiteral("Measuring: %1 of %2 pictures")
                        .arg(round->done)
                        .arg(round->paths.size()));
}

void Form1::OnMeasuringFinished(Measuring* round) {
    if (round != m_measuring.get())
        return;
    const std::unique_ptr<Measuring> ended = std::move(m_measuring);
    if (!m_run)
        SetProgress(0, QStringLiteral("Progress Bar"));
    UpdateStopButton();
    if (ended->reportAt && !ended->failures.empty()) {
        // The first row that failed, whichever picture finished first.
        QString description = ended->failures.begin()->second;
        if (ended->failures.size() > 1)
            description += QStringLiteral(" (and %1 more pictures could not be measured)")
                               .arg(qsizetype(ended->failures.size()) - 1);
        ReportApplicationError(*m_env.dialogs, ended->reportAt->location, ended->reportAt->line,
                               description);
    }
    if (ended->again && !ended->stopRequested)
        FillSizeList(ended->againReportAt);
    if (!m_measuring)
        Q_EMIT measuringFinished();
}

// Ends measuring early: no further picture is started, the ones being read
// are finished and their sizes kept; rows not reached stay without sizes.
void Form1::StopMeasuring() {
    if (!m_measuring)
        return;
    m_measuring->stopRequested = true;
    m_measuring->watcher.cancel();
}

// For closing: stops measuring and waits until no measuring thread is left,
// so nothing reads a picture once the imaging library is shut down.
void Form1::StopMeasuringAndWait() {
    StopMeasuring();
    if (m_measuring) {
        m_measuring->watcher.disconnect(this);
        m_measuring->watcher.waitForFinished();
        m_measuring.reset();
    }
    m_measuringThreads.waitForDone();
}

} // namespace kelvara
