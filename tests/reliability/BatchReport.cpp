/*
 * Runs a list of conversion jobs in a separate batch child program and turns its output into
 * per-row results. The jobs go to the child as a tab-separated job file, one line per job. The
 * child rebuilds each job from that line with JobFor, so every job is first checked to come out
 * with the same output path. After RunChild returns, standard output is read line by line.
 * "result" lines for the final round fill the rows by index, and "files" lines collect open-file
 * counts.
 */
#include "BatchReport.h"

#include <QFile>
#include <QFileInfo>

namespace kelvara::testing {

BatchReport RunBatchInChild(const std::vector<ConversionJob>& jobs, const QString& jobFile,
                            const ChildFaults& faults, int workers, int rounds, bool leakCheck) {
    QFile file(jobFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(jobFile));
    for (const ConversionJob& job : jobs) {
        const QString outputFolder = QFileInfo(job.outputPath).path();
        // Only the output folder is written, not the path, so a job whose path JobFor would not
        // rebuild from its folder stops the test at once.
        if (JobFor(job.inputPath, JobSettings{outputFolder, 0, 0, {}}).outputPath != job.outputPath)
            qFatal("the batch child cannot write %s", qPrintable(job.outputPath));
        file.write(QFile::encodeName(job.inputPath) + '\t' + QFile::encodeName(outputFolder) +
                   '\t' + QByteArray::number(job.targetWidth) + '\t' +
                   QByteArray::number(job.targetHeight) + '\t' +
                   QByteArray::number(job.background.red) + '\t' +
                   QByteArray::number(job.background.green) + '\t' +
                   QByteArray::number(job.background.blue) + '\n');
    }
    // Closed before the child starts, so the child reads a complete file.
    file.close();

    QStringList arguments{QStringLiteral("--workers"), QString::number(workers),
                          QStringLiteral("--rounds"), QString::number(rounds)};
    if (leakCheck)
        arguments << QStringLiteral("--leak-check");
    arguments << jobFile;

    BatchReport report;
    report.child = RunChild(QStringLiteral(KELVARA_BATCH_CHILD), arguments, faults);
    report.rows.resize(jobs.size());
    for (const QByteArray& line : report.child.standardOutput.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // Only result lines whose round field equals the requested count are kept, so with rounds
        // = 3 the rows describe round 3 alone. Lines of the wrong shape are ignored.
        if (fields.value(0) == "result" && fields.size() == 6 && fields[1].toInt() == rounds) {
            const size_t row = fields[2].toULongLong();
            // A row index outside the job list is skipped, so that row stays undelivered rather
            // than being written out of range.
            if (row >= report.rows.size())
                continue;
            RowReport& target = report.rows[row];
            target.delivered = true;
            target.written = fields[3] == "1";
            // The stage arrives as its integer value and is cast back to ConversionStage.
            target.failedAt = ConversionStage(fields[4].toInt());
            target.message = QString::fromUtf8(fields[5]);
        } else if (fields.value(0) == "files" && fields.size() == 4) {
            // Fields 2 and 3 are the counts before and after that round.
            report.openFiles.emplace_back(fields[2].toInt(), fields[3].toInt());
        }
    }
    return report;
}

} // namespace kelvara::testing
