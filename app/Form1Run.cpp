#include "app/Form1.h"
#include "app/Form1Run.h"

#include "app/ColorRef.h"
#include "app/NumberText.h"
#include "app/ReportLines.h"
#include "convert/BatchRunner.h"
#include "convert/OutputNaming.h"
#include "folders/PathTests.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QStyleHints>

#include <memory>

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

// While a run, a folder add or measuring is in progress the button reads
// "Stop"; otherwise "Start Converting".
void Form1::UpdateStopButton() {
    const bool working = m_run || m_folderAdds > 0 || m_measuring;
    PushButton2->setText(working ? kStopCaption : kStartCaption);
    // Disabled only while a run that was asked to stop finishes its files.
    PushButton2->setEnabled(!m_run || !m_run->stopRequested);
}

// Stop, or Esc: ends a folder add or measuring early, keeping what was found.
bool Form1::StopAddingAndMeasuring() {
    const bool adding = m_folderAdds > 0 || m_measuring;
    if (m_folderAdds > 0)
        m_stopFolderAdds = true;
    StopMeasuring();
    return adding;
}

void Form1::PushButton2_Click() {
    if (StopAddingAndMeasuring())
        return;
    // The run converts a snapshot of the list on worker threads; while it
    // works the button reads "Stop", and a press ends the run once the files
    // in progress are complete. Never a second run beside the first. The
    // second click of a double-click on "Start Converting" is no Stop.
    if (m_run) {
        if (m_runStartedAt.isValid() &&
            m_runStartedAt.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval())
            return;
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
    // A stored size option that chooses neither leaves no size to write at.
    if (steps.test(104, [&] { return !Option1->isChecked() && !Option2->isChecked(); })) {
        m_env.dialogs->notice(
            QStringLiteral("Choose a size: equal to a listed picture, or width and height."),
            title);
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

    // Each row is planned with the folder it was found in, so a kept
    // folder tree places it below the output folder as it lay below that.
    std::optional<OutputPlan> plan;
    steps.step(130, [&] {
        plan = PlanRun(JobSettings{Text2->text(), targetWidth, targetHeight, background,
                                   CurrentOutputOptions()});
    });
    if (!plan) {
        EndBusy();
        return;
    }
    // Rows the plan leaves out are listed at the end with the other files
    // that were not written.
    QStringList refused;
    for (size_t row = 0; row < plan->rows.size(); ++row)
        if (!plan->rows[row].refusal.isEmpty())
            refused.append(plan->rows[row].job.inputPath + QStringLiteral(": ") +
                           plan->rows[row].refusal);
    std::vector<ConversionJob> jobs = plan->jobsToRun();
    if (jobs.empty()) {
        EndBusy();
        if (!refused.isEmpty())
            m_env.dialogs->showCopyableList(m_applicationTitle,
                                            QStringLiteral("%1 of %2 files were not written:")
                                                .arg(refused.size())
                                                .arg(plan->rows.size()),
                                            refused.join(u'\n'));
        return;
    }
    StartRun(std::move(jobs), std::move(refused), plan->rows.size());
}

void Form1::StartRun(std::vector<ConversionJob> jobs, QStringList refused, size_t rowCount) {
    m_run = std::make_unique<Run>();
    m_run->jobs = std::move(jobs);
    m_run->notConverted = std::move(refused);
    m_run->rowCount = rowCount;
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
    m_runStartedAt.start();
    UpdateStopButton();
    run->worker->start();
}

void Form1::OnRunResult(size_t index, const ConversionResult& result) {
    if (!m_run)
        return;
    m_run->pendingResults.emplace_back(index, result);
    DrainRunResults();
}

namespace {

// Why a file whose extension names no format was not written. A name
// without a dot, or ending in one, has no extension to speak of.
QString NoFormatReason(const QString& inputPath) {
    if (!HasExtension(inputPath))
        return QStringLiteral("not written: the name has no extension that names a format this "
                              "program writes");
    return QStringLiteral("not written: the extension names no format this program writes");
}

} // namespace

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
        ++run->deliveredCount;
        const QString& inputPath = run->jobs[index].inputPath;
        if (result.written)
            ++run->writtenCount;
        // Kept because the file was there and the options say to keep it:
        // done, as asked.
        if (result.keptExisting)
            ++run->keptCount;
        if (result.skipped)
            run->notConverted.append(inputPath + QStringLiteral(": ") + NoFormatReason(inputPath));
        if (!result.written && !result.skipped && !result.keptExisting) {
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
    UpdateStopButton();
    SetProgress(0, QStringLiteral("Progress Bar"));
    if (m_closeQuestionOpen) {
        // The user asked to close while the run worked: the question about
        // a run that is over goes, and the window closes.
        m_env.dialogs->closeOpenQuestion();
        Q_EMIT runFinished();
        return;
    }
    const QStringList notWritten = ended->failures + ended->notConverted;
    if (ended->quiet || ended->failures.size() > 1 || !ended->notConverted.isEmpty())
        m_env.dialogs->showCopyableList(m_applicationTitle,
                                        QStringLiteral("%1 of %2 files were not written:")
                                            .arg(notWritten.size())
                                            .arg(ended->rowCount),
                                        notWritten.join(u'\n'));
    // A stop that came after the last file had started changed nothing.
    QString summary = QStringLiteral("Done.");
    if (ended->stopRequested && ended->deliveredCount < ended->jobs.size()) {
        summary = QStringLiteral("Stopped. %1 of %2 files were written.")
                      .arg(ended->writtenCount)
                      .arg(ended->rowCount);
        if (ended->keptCount > 0)
            summary += QStringLiteral(" %1 already there were kept.").arg(ended->keptCount);
    }
    // The way to the results: the folder the run wrote into; with the
    // folder tree kept, the output folder at its top.
    const ConversionJob& first = ended->jobs.front();
    if (m_env.dialogs->noticeOffering(summary, m_applicationTitle, QStringLiteral("Open Folder")))
        m_env.dialogs->openUrl(QUrl::fromLocalFile(
            first.outputRoot.isEmpty()
                ? QFileInfo(first.outputPath).absolutePath()
                : QDir::cleanPath(QFileInfo(first.outputRoot).absoluteFilePath())));
    Q_EMIT runFinished();
}

void Form1::StopRunAndWait() {
    if (!m_run)
        return;
    m_run->stopRequested = true;
    m_run->worker->wait();
    m_run.reset();
    m_busyCount = 0;
    UpdateStopButton();
}

} // namespace kelvara
