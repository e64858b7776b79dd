#include "app/cli/ConvertCommand.h"

#include "app/cli/ConvertArguments.h"
#include "app/cli/ProgressLine.h"
#include "app/cli/ReachablePath.h"
#include "app/cli/TerminalText.h"
#include "app/cli/VersionText.h"
#include "convert/BatchRunner.h"
#include "convert/OutputNaming.h"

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

// "N of M files written", with how many failed and were skipped when any.
QString SummaryLine(size_t written, size_t total, size_t failed, size_t skipped) {
    QString line = QStringLiteral("%1 of %2 files written").arg(written).arg(total);
    if (failed > 0)
        line += QStringLiteral(", %1 failed").arg(failed);
    if (skipped > 0)
        line += QStringLiteral(", %1 skipped").arg(skipped);
    return line;
}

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

    // Refused list lines are reported as they are read; the files are
    // reported in list order as they finish. The rows read and not yet
    // reported wait here, in the same order, with the names as given.
    std::deque<ReachablePath> pending;
    size_t refused = 0;
    size_t skipped = 0;
    const auto nextJob = [&]() -> std::optional<ConversionJob> {
        while (std::optional<InputEntry> entry = inputs.next()) {
            if (entry->refusal.isEmpty()) {
                pending.emplace_back(entry->path);
                ConversionJob job =
                    JobFor(entry->path,
                           JobSettings{request.outputFolder, request.targetWidth,
                                       request.targetHeight, request.background, request.options});
                job.inputPath = pending.back().path();
                return job;
            }
            ++refused;
            progress.printLine(TerminalText(QStringLiteral("list: ") + entry->refusal));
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
        [&](size_t index, const ConversionJob&, const ConversionResult& result) {
            const QString name = pending.front().name();
            pending.pop_front();
            if (result.skipped)
                ++skipped;
            if (!result.written)
                progress.printLine(TerminalText(name + QStringLiteral(": ") + result.message));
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
    const size_t total = summary.delivered + refused;
    if (!request.quiet)
        PrintError(SummaryLine(summary.written, total, total - summary.written - skipped, skipped));
    return complete && summary.written == total ? kExitAllWritten : kExitSomeNotWritten;
}

} // namespace kelvara
