#include "app/Form1.h"
#include "app/Form1Run.h"

#include "app/ColorRef.h"
#include "app/NumberText.h"
#include "app/ReportLines.h"
#include "convert/BatchRunner.h"
#include "convert/OutputNaming.h"
#include "convert/PictureMeasure.h"
#include "folders/PathTests.h"

#include <QEventLoop>
#include <QItemSelectionModel>
#include <QTimer>

#include <memory>
#include <mutex>

namespace kelvara {

namespace {
const QString kRunLocation = QStringLiteral("PushButton2_Click");
} // namespace

void Form1::BeginBusy() {
    ++m_busyCount;
    SetMousePointer(PointerHourglass);
}

void Form1::EndBusy() {
    if (m_busyCount > 0 && --m_busyCount == 0)
        SetMousePointer(PointerDefault);
}

bool Form1::SizeListSelectionUsable() const {
    const QModelIndexList selected = ListView2->selectionModel()->selectedRows();
    if (selected.size() != 1)
        return false;
    const SizeRow& row = m_sizeList.row(selected.first().row());
    try {
        return ToInt32(row.heightText) > 0 && ToInt32(row.widthText) > 0;
    } catch (const StepFailure&) {
        return false;
    }
}

// Measures every row of the size list that has not been measured yet. Rows
// are kept in step with the file list as they are added, removed and moved,
// so only new rows cost anything. Headers are read on worker threads while
// the window keeps painting and fills in sizes as they arrive; a row that is
// moved or removed meanwhile is passed over (a moved one is measured by the
// next call). A picture that
// cannot be measured keeps empty sizes and measuring goes on; the first such
// failure is raised once at the end, for the calling step to report.
void Form1::FillSizeList() {
    QList<QPersistentModelIndex> targets;
    QStringList paths;
    for (int index = 0; index < m_sizeList.count(); ++index) {
        if (!m_sizeList.row(index).measured) {
            targets.append(QPersistentModelIndex(m_sizeList.index(index, 0)));
            paths.append(m_sizeList.row(index).path);
        }
    }
    if (targets.isEmpty())
        return;

    struct Arrivals {
        std::mutex mutex;
        std::vector<std::pair<qsizetype, MeasuredSize>> sizes;
        bool finished = false;
    };
    auto arrivals = std::make_shared<Arrivals>();
    QEventLoop waiting;
    std::unique_ptr<QThread> measuring(QThread::create([paths, arrivals, &waiting] {
        MeasurePictures(paths, 0, [&arrivals](qsizetype index, const MeasuredSize& size) {
            const std::lock_guard lock(arrivals->mutex);
            arrivals->sizes.emplace_back(index, size);
        });
        {
            const std::lock_guard lock(arrivals->mutex);
            arrivals->finished = true;
        }
        QMetaObject::invokeMethod(
            &waiting, [&waiting] { waiting.quit(); }, Qt::QueuedConnection);
    }));

    QString firstFailure;
    int failures = 0;
    auto takeArrivals = [&] {
        std::vector<std::pair<qsizetype, MeasuredSize>> sizes;
        bool finished = false;
        {
            const std::lock_guard lock(arrivals->mutex);
            sizes.swap(arrivals->sizes);
            finished = arrivals->finished;
        }
        for (const auto& [index, size] : sizes) {
            const QPersistentModelIndex& target = targets[index];
            if (!target.isValid() || m_sizeList.row(target.row()).path != paths[index])
                continue;
            if (size.ok) {
                m_sizeList.setSizes(target.row(), size.height, size.width);
            } else {
                m_sizeList.setUnmeasurable(target.row());
                if (failures++ == 0)
                    firstFailure = paths[index] + QStringLiteral(": ") + size.message;
            }
        }
        return finished;
    };
    QTimer filling;
    connect(&filling, &QTimer::timeout, &waiting, [&] { takeArrivals(); });
    filling.start(40);
    measuring->start();
    waiting.exec();
    measuring->wait();
    takeArrivals();

    if (failures == 1)
        throw StepFailure(firstFailure);
    if (failures > 1)
        throw StepFailure(
            firstFailure +
            QStringLiteral(" (and %1 more pictures could not be measured)").arg(failures - 1));
}

void Form1::PushButton2_Click() {
    // The run converts a snapshot of the list on worker threads; while it
    // works the button reads "Stop", and a press ends the run once the files
    // in progress are complete. Never a second run beside the first.
    if (m_run) {
        m_run->stopRequested = true;
        PushButton2->setEnabled(false);
        return;
    }

    GuardedSteps steps(*m_env.dialogs, FormLocation(kRunLocation));
    const QString title = m_applicationTitle;

    if (steps.test(100, [&] { return Option1->isChecked() && !SizeListSelectionUsable(); })) {
        m_env.dialogs->notice(QStringLiteral("Please select height & width."), title);
        return;
    }
    if (steps.test(104, [&] {
            return Option2->isChecked() && (Text4->text().isEmpty() || Text3->text().isEmpty());
        })) {
        m_env.dialogs->notice(QStringLiteral("Please fill out height/width."), title);
        return;
    }
    if (steps.test(108, [&] { return m_fileList.count() == 0; })) {
        m_env.dialogs->notice(QStringLiteral("No files added."), title);
        return;
    }
    if (steps.test(110, [&] { return !FolderExists(Text2->text()); })) {
        m_env.dialogs->notice(
            QStringLiteral("Folder does not exist. Please select another folder."), title);
        return;
    }
    if (steps.test(112, [&] { return m_gdiPlusFailed; })) {
        m_env.dialogs->notice(QStringLiteral("GDI+ Initialization Failed."), title);
        return;
    }

    steps.step(114, [&] { BeginBusy(); });

    // A size that is no number, or not positive, would give files of some
    // other size than asked for: report it once and write nothing.
    qint32 targetHeight = 0;
    qint32 targetWidth = 0;
    bool sizesRead = true;
    if (steps.test(116, [&] { return Option1->isChecked(); })) {
        const QModelIndexList selected = ListView2->selectionModel()->selectedRows();
        const int sizeRow = selected.isEmpty() ? -1 : selected.first().row();
        sizesRead = steps.step(118, [&] {
            targetHeight = ToInt32(sizeRow < 0 ? QString() : m_sizeList.row(sizeRow).heightText);
        }) && steps.step(120, [&] { targetWidth = ToInt32(m_sizeList.row(sizeRow).widthText); });
    } else if (steps.test(122, [&] { return Option2->isChecked(); })) {
        sizesRead = steps.step(124, [&] { targetHeight = ToInt32(Text4->text()); }) &&
                    steps.step(126, [&] { targetWidth = ToInt32(Text3->text()); });
    }
    if (sizesRead && (targetHeight <= 0 || targetWidth <= 0)) {
        ReportApplicationError(*m_env.dialogs, steps.location(), kCanvasSizeLine,
                               QStringLiteral("Invalid property value: the size %1 x %2 is not a "
                                              "positive width and height")
                                   .arg(targetWidth)
                                   .arg(targetHeight));
        sizesRead = false;
    }
    if (!sizesRead) {
        EndBusy();
        return;
    }

    RgbColor background;
    steps.step(128, [&] { background = RgbFromColorRef(m_swatchColor); });

    std::vector<ConversionJob> jobs;
    steps.step(130, [&] {
        jobs = JobsFor(m_fileList.texts(),
                       JobSettings{Text2->text(), targetWidth, targetHeight, background});
    });
    if (jobs.empty()) {
        EndBusy();
        return;
    }
    StartRun(std::move(jobs));
}

void Form1::StartRun(std::vector<ConversionJob> jobs) {
    m_run = std::make_unique<Run>();
    m_run->jobs = std::move(jobs);
    Run* run = m_run.get();

    const size_t count = run->jobs.size();
    SetProgress(100.0 / double(count),
                QStringLiteral("Processing: ") + GetFileName(run->jobs.front().inputPath));

    run->worker.reset(QThread::create([this, run] {
        RunBatch(
            run->jobs, 0,
            [this](size_t index, const ConversionResult& result) {
                QMetaObject::invokeMethod(
                    this, [this, index, result] { OnRunResult(index, result); },
                    Qt::QueuedConnection);
            },
            [run] { return run->stopRequested.load(); });
        QMetaObject::invokeMethod(
            this, [this] { OnRunEnded(); }, Qt::QueuedConnection);
    }));
    PushButton2->setText(QStringLiteral("Stop"));
    run->worker->start();
}

void Form1::OnRunResult(size_t index, const ConversionResult& result) {
    if (!m_run)
        return;
    m_run->pendingResults.emplace_back(index, result);
    DrainRunResults();
}

// Results arrive in row order; a report is modal and runs its own event
// loop, during which further results queue up here rather than open a
// second report on top of the first.
void Form1::DrainRunResults() {
    Run* run = m_run.get();
    if (run->draining)
        return;
    run->draining = true;
    const size_t count = run->jobs.size();
    while (!run->pendingResults.empty()) {
        const auto [index, result] = run->pendingResults.front();
        run->pendingResults.pop_front();
        if (result.written)
            ++run->writtenCount;
        if (!result.written && !result.skipped) {
            const QString& inputPath = run->jobs[index].inputPath;
            const int line = ReportLineFor(result.failedAt, run->jobs[index].format);
            run->failures.append(
                QStringLiteral("%1: at line %2: %3").arg(inputPath).arg(line).arg(result.message));
            // Thousands of files on a full disk must not need thousands of
            // clicks: each report offers to hold the rest back until the end.
            if (!run->quiet)
                run->quiet = m_env.dialogs->errorReportOfferingQuiet(
                    ApplicationErrorText(FormLocation(kRunLocation), line,
                                         inputPath + QStringLiteral(": ") + result.message));
        }
        if (index + 1 < count)
            SetProgress(double(index + 2) / double(count) * 100.0,
                        QStringLiteral("Processing: ") +
                            GetFileName(run->jobs[index + 1].inputPath));
    }
    run->draining = false;
    if (run->batchEnded)
        OnRunEnded();
}

void Form1::OnRunEnded() {
    Run* run = m_run.get();
    if (!run)
        return;
    run->batchEnded = true;
    if (run->draining || !run->pendingResults.empty())
        return; // the drain in progress finishes the run
    run->worker->wait();
    const std::unique_ptr<Run> ended = std::move(m_run);
    EndBusy();
    PushButton2->setText(QStringLiteral("Start Converting"));
    PushButton2->setEnabled(true);
    SetProgress(0, QStringLiteral("Progress Bar"));
    if (ended->quiet || ended->failures.size() > 1)
        m_env.dialogs->showCopyableList(m_applicationTitle,
                                        QStringLiteral("%1 of %2 files were not written:")
                                            .arg(ended->failures.size())
                                            .arg(ended->jobs.size()),
                                        ended->failures.join(u'\n'));
    if (ended->stopRequested)
        m_env.dialogs->notice(QStringLiteral("Stopped. %1 of %2 files were written.")
                                  .arg(ended->writtenCount)
                                  .arg(ended->jobs.size()),
                              m_applicationTitle);
    else
        m_env.dialogs->notice(QStringLiteral("Done."), m_applicationTitle);
    Q_EMIT runFinished();
}

void Form1::StopRunAndWait() {
    if (!m_run)
        return;
    m_run->stopRequested = true;
    m_run->worker->wait();
    m_run.reset();
    m_busyCount = 0;
    PushButton2->setText(QStringLiteral("Start Converting"));
    PushButton2->setEnabled(true);
}

} // namespace kelvara
