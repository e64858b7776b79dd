// Runs one batch through the engine the window and the command line share
// (RunBatch), for tests that need the batch in a process of its own: to
// measure its peak memory, or to give it a file-size limit or a read-only
// folder.
//
//   reliability_batch_child [--workers N] [--rounds R] [--leak-check] JOBFILE
//
// JOBFILE holds one job a line: input, output folder, width, height and the
// colour's red, green and blue, separated by tabs; the job is built as the
// window and "kelvara convert" build theirs (JobFor). Printed on standard
// output, one line each:
//   result <round> <row> <written 0|1> <failed stage> <message>
//   files <round> <open descriptors before> <after>
// With --leak-check the library counts its objects and reports the ones
// left at shut-down on standard error (its leak check).

#include "convert/BatchRunner.h"
#include "convert/ImagingSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <vips/vips.h>

#include <cstdio>
#include <vector>

namespace {

int OpenDescriptorCount() {
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

std::vector<kelvara::ConversionJob> ReadJobs(const QString& path) {
    std::vector<kelvara::ConversionJob> jobs;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return jobs;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 7)
            continue;
        const kelvara::JobSettings settings{
            QFile::decodeName(fields[1]), fields[2].toInt(), fields[3].toInt(),
            kelvara::RgbColor{quint8(fields[4].toUInt()), quint8(fields[5].toUInt()),
                              quint8(fields[6].toUInt())}};
        jobs.push_back(kelvara::JobFor(QFile::decodeName(fields[0]), settings));
    }
    return jobs;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    int workers = 2;
    int rounds = 1;
    bool leakCheck = false;
    while (arguments.size() > 1) {
        const QString option = arguments.takeFirst();
        if (option == QLatin1String("--workers"))
            workers = arguments.takeFirst().toInt();
        else if (option == QLatin1String("--rounds"))
            rounds = arguments.takeFirst().toInt();
        else if (option == QLatin1String("--leak-check"))
            leakCheck = true;
    }
    if (arguments.size() != 1 || !kelvara::StartImaging(argv[0])) {
        std::fputs(
            "usage: reliability_batch_child [--workers N] [--rounds R] [--leak-check] JOBFILE\n",
            stderr);
        return 2;
    }
    if (leakCheck)
        vips_leak_set(TRUE);
    const std::vector<kelvara::ConversionJob> jobs = ReadJobs(arguments.first());
    for (int round = 1; round <= rounds; ++round) {
        const int before = OpenDescriptorCount();
        kelvara::RunBatch(
            jobs, workers, [round](size_t row, const kelvara::ConversionResult& result) {
                QString message = result.message;
                message.replace(QLatin1Char('\n'), QLatin1Char(' '));
                std::printf("result\t%d\t%zu\t%d\t%d\t%s\n", round, row, result.written ? 1 : 0,
                            int(result.failedAt), message.toUtf8().constData());
            });
        std::printf("files\t%d\t%d\t%d\n", round, before, OpenDescriptorCount());
        std::fflush(stdout);
    }
    kelvara::StopImaging();
    return 0;
}
