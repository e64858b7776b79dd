#include "app/cli/ConvertCommand.h"

#include "app/cli/ConvertArguments.h"
#include "app/cli/ProgressLine.h"
#include "app/cli/ReachablePath.h"
#include "app/cli/TerminalText.h"
#include "app/cli/VersionText.h"
#include "convert/BatchRunner.h"
#include "convert/OutputNaming.h"
#include "convert/OutputPlan.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <deque>

namespace kelvara {

namespace {

constexpr int kExitAllWritten = 0;
constexpr int kExitSomeNotWritten = 1;
constexpr int kExitWrongCommandLine = 2;

std::atomic<bool> interruptRequested{false};

// The first Ctrl-C lets the files under way finish, so no half-written
// temporary file is left; a second one ends the process at once.
void RequestInterrupt(int) {
    interruptRequested = true;
    std::signal(SIGINT, SIG_DFL);
}

// How the rows of a run ended, for the summary line.
struct RunCounts {
    size_t written = 0;
    size_t total = 0;
    size_t failed = 0;
    size_t skipped = 0; // the extension names no format
    size_t kept = 0;    // --existing skip kept the file there
    size_t clashes = 0; // written where an earlier row's output path was
};

// "N of M files written", with how many failed, were skipped, kept what was
// there or took the output path of an earlier row, when any.
QString SummaryLine(const RunCounts& counts) {
    QString line = QStringLiteral("%1 of %2 files written").arg(counts.written).arg(counts.total);
    if (counts.failed > 0)
        line += QStringLiteral(", %1 failed").arg(counts.failed);
    if (counts.skipped > 0)
        line += QStringLiteral(", %1 skipped").arg(counts.skipped);
    if (counts.kept > 0)
        line += QStringLiteral(", %1 already there and kept").arg(counts.kept);
    if (counts.clashes > 0)
        line += QStringLiteral(", %1 over the output of an earlier file").arg(counts.clashes);
    return line;
}

// A row read and not yet reported: its name as given, and the earlier row
// (numbered from 0) whose output path it shares, if any.
struct PendingRow {
    ReachablePath path;
    std::optional<size_t> sameOutputAs;
};

void PrintError(const QString& text) {
    std::fprintf(stderr, "%s\n", TerminalText(text).toLocal8Bit().constData());
}

} // namespace

int RunConvertCommand(const QStringList& arguments) {
    const ParsedConvertArguments parsed = ParseConvertArguments(arguments);
    if (parsed.helpRequested) {
        std::fputs(parsed.helpText.toLocal8Bit().constData(), stdout);
        return kExitAllWritten;
    }
    if (parsed.versionRequested) {
        std::fputs(kVersionLine, stdout);
        return kExitAllWritten;
    }
    if (!parsed.request) {
        PrintError(QStringLiteral("kelvara convert: ") + parsed.error);
        std::fputs("Run \"kelvara convert --help\" for the options.\n", stderr);
        return kExitWrongCommandLine;
    }

    const ConvertRequest& request = *parsed.request;
    InputPaths& inputs = *request.inputs;
    ProgressLine progress(size_t(inputs.knownCount().value_or(0)), !request.quiet);
    progress.show(0, QString());

    // Refused list lines and rows the plan refuses are reported as they are
    // read; the files are reported in list order as they finish. The rows
    // read and not yet reported wait here, in the same order, with the names
    // as given.
    std::deque<PendingRow> pending;
    size_t refused = 0;
    RunCounts counts;
    OutputPlanner planner(JobSettings{request.outputFolder, request.targetWidth,
                                      request.targetHeight, request.background, request.options});
    const auto nextJob = [&]() -> std::optional<ConversionJob> {
        while (std::optional<InputEntry> entry = inputs.next()) {
            if (!entry->refusal.isEmpty()) {
                ++refused;
                progress.printLine(TerminalText(QStringLiteral("list: ") + entry->refusal));
                continue;
            }
            PlannedRow planned = planner.plan(OutputRow{entry->path, entry->folder});
            if (!planned.refusal.isEmpty()) {
                ++refused;
                progress.printLine(TerminalText(
                    entry->path + QStringLiteral(": ") + planned.refusal +
                    (planned.replacesOriginal ? QStringLiteral(" (--in-place allows it)")
                                              : QString())));
                continue;
            }
            pending.push_back(PendingRow{ReachablePath(entry->path), planned.sameOutputAs});
            planned.job.inputPath = pending.back().path.path();
            return planned.job;
        }
        return std::nullopt;
    };

    interruptRequested = false;
    const auto previousHandler = std::signal(SIGINT, RequestInterrupt);
    BatchMemory memory;
    if (request.memoryBytes > 0)
        memory.budgetBytes = request.memoryBytes;
    memory.raiseHint = QStringLiteral(" — raise it with --memory");
    const BatchSummary summary = RunBatch(
        nextJob, request.jobs,
        [&](size_t index, const ConversionJob& job, const ConversionResult& result) {
            const QString name = pending.front().path.name();
            const std::optional<size_t> sameOutputAs = pending.front().sameOutputAs;
            pending.pop_front();
            if (result.skipped)
                ++counts.skipped;
            if (result.keptExisting)
                ++counts.kept;
            if (!result.written && !result.keptExisting)
                progress.printLine(TerminalText(name + QStringLiteral(": ") + result.message));
            // The earlier row's file, or what was there, is gone.
            if (result.written && sameOutputAs) {
                ++counts.clashes;
                progress.printLine(TerminalText(
                    QStringLiteral("%1: written over %2, the output path of file %3 of this run "
                                   "too (--existing rename keeps both)")
                        .arg(name, job.outputPath)
                        .arg(*sameOutputAs + 1)));
            }
            progress.show(index + 1 + refused, TerminalText(GetFileName(name)));
        },
        [] { return interruptRequested.load(); }, memory);
    std::signal(SIGINT, previousHandler);
    progress.finish();

    if (inputs.positionsRead() == 0) {
        PrintError(QStringLiteral("kelvara convert: no file to convert"));
        return kExitWrongCommandLine;
    }
    bool complete = true;
    if (inputs.listReadFailed()) {
        PrintError(QStringLiteral("kelvara convert: the list could not be read to its end"));
        complete = false;
    }
    if (summary.stopped) {
        PrintError(QStringLiteral("kelvara convert: interrupted; the files after the last one "
                                  "reported were not converted"));
        complete = false;
    }
    counts.written = summary.written;
    counts.total = summary.delivered + refused;
    counts.failed = counts.total - counts.written - counts.skipped - counts.kept;
    if (!request.quiet)
        PrintError(SummaryLine(counts));
    return complete && counts.written + counts.kept == counts.total && counts.clashes == 0
               ? kExitAllWritten
               : kExitSomeNotWritten;
}

} // namespace kelvara
