#include "app/cli/ConvertCommand.h"

#include "app/cli/ConvertArguments.h"
#include "app/cli/ProgressLine.h"
#include "app/cli/TerminalText.h"
#include "app/cli/VersionText.h"
#include "convert/BatchRunner.h"
#include "convert/OutputNaming.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <vector>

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
    const std::vector<ConversionJob> jobs =
        JobsFor(request.inputPaths, JobSettings{request.outputFolder, request.targetWidth,
                                                request.targetHeight, request.background});
    ProgressLine progress(jobs.size(), !request.quiet);
    progress.show(0, QString());

    interruptRequested = false;
    const auto previousHandler = std::signal(SIGINT, RequestInterrupt);
    size_t skipped = 0;
    const BatchSummary summary = RunBatch(
        jobs, request.jobs,
        [&](size_t index, const ConversionResult& result) {
            if (result.skipped)
                ++skipped;
            if (!result.written)
                progress.printLine(
                    TerminalText(jobs[index].inputPath + QStringLiteral(": ") + result.message));
            progress.show(index + 1, TerminalText(GetFileName(jobs[index].inputPath)));
        },
        [] { return interruptRequested.load(); });
    std::signal(SIGINT, previousHandler);
    progress.finish();

    if (summary.stopped)
        std::fprintf(stderr, "kelvara convert: interrupted; %zu of %zu files were not converted\n",
                     jobs.size() - summary.delivered, jobs.size());
    if (!request.quiet)
        PrintError(SummaryLine(summary.written, jobs.size(),
                               summary.delivered - summary.written - skipped, skipped));
    return summary.written == jobs.size() ? kExitAllWritten : kExitSomeNotWritten;
}

} // namespace kelvara
