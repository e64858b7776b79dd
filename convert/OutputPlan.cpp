/*
 * Turns batch rows into jobs and checks each output path against its own input and against earlier
 * rows. OutputPlanner numbers rows as they arrive and maps a digest of each cleaned output path to
 * the latest row that used it. Rows must therefore go to one planner in batch order. PlanOutputs
 * feeds a whole list through one planner and gathers rows that share a path into clashes.
 */
#include "convert/OutputPlan.h"

#include "convert/FileNameBytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <cstring>

#include <sys/stat.h>

namespace kelvara {

namespace {

QString NormalisedPath(const QString& path) {
    // The path is made absolute against the working directory and cleaned of ".", ".." and doubled
    // slashes. Links are not resolved; IsSameFile catches those.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

OutputPathDigest DigestOf(const QString& normalisedPath) {
    const QByteArray hash =
        QCryptographicHash::hash(FileNameBytes(normalisedPath), QCryptographicHash::Blake2b_160);
    OutputPathDigest digest;
    // The 20-byte hash fills both 64-bit halves from its first 16 bytes in machine byte order.
    // That is enough, because digests are only compared within one run.
    std::memcpy(&digest.first, hash.constData(), sizeof digest.first);
    std::memcpy(&digest.second, hash.constData() + sizeof digest.first, sizeof digest.second);
    return digest;
}

// True when `output` is the file `input` names: the same path once cleaned,
// or, when both exist, the same device and inode (a link, another spelling,
// a bind mount).
bool IsSameFile(const QString& normalisedInput, const QString& normalisedOutput) {
    // Equal cleaned paths match without touching the disk, so an output that does not exist yet
    // still counts as its own input.
    if (normalisedInput == normalisedOutput)
        return true;
    struct stat input {};
    struct stat output {};
    // If the output does not exist, its stat fails first and the input is never looked up. Either
    // stat failing means not the same file.
    return ::stat(FileNameBytes(normalisedOutput).constData(), &output) == 0 &&
           ::stat(FileNameBytes(normalisedInput).constData(), &input) == 0 &&
           input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

// The path of `inputPath`'s folder below `sourceFolder` ("" when it is the
// folder itself), or nothing when it does not lie inside it.
std::optional<QString> SubfolderBelow(const QString& sourceFolder, const QString& inputPath) {
    const QString folder = QDir::cleanPath(sourceFolder);
    const QString inputFolder = QDir::cleanPath(QFileInfo(inputPath).path());
    if (inputFolder == folder)
        return QString();
    // The trailing '/' keeps "/photos" from matching "/photos2/a.png". The root "/" already ends
    // in one.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (!inputFolder.startsWith(prefix))
        return std::nullopt;
    const QString below = inputFolder.mid(prefix.size());
    // Any empty, "." or ".." step refuses the row, so a returned path is made of plain folder
    // names only.
    for (const QString& step : below.split(QLatin1Char('/'))) {
        if (step.isEmpty() || step == QLatin1String(".") || step == QLatin1String(".."))
            return std::nullopt;
    }
    return below;
}

} // namespace

size_t qHash(const OutputPathDigest& digest, size_t seed) noexcept {
    return qHashMulti(seed, digest.first, digest.second);
}

ConversionJob JobForRow(const OutputRow& row, const JobSettings& settings, QString* refusal) {
    // Cleared first so a reused string never carries an earlier row's refusal.
    if (refusal)
        refusal->clear();
    QString subfolder;
    if (settings.options.keepFolders && !row.sourceFolder.isEmpty()) {
        const std::optional<QString> below = SubfolderBelow(row.sourceFolder, row.inputPath);
        // When the row is outside its source folder, the refusal is set but a job is still built
        // with no subfolder. The planner can then still count its output path.
        if (below)
            subfolder = *below;
        else if (refusal)
            *refusal = QStringLiteral("not written: it does not lie inside the folder %1 it was "
                                      "found in, so its place there cannot be kept")
                           .arg(row.sourceFolder);
    }
    return JobFor(row.inputPath, settings, subfolder);
}

OutputPlanner::OutputPlanner(const JobSettings& settings) : m_settings(settings) {}

PlannedRow OutputPlanner::plan(const OutputRow& row) {
    // The index is taken before any early return, so rows of format None still use up a number and
    // indexes match row positions.
    const size_t index = m_nextRow++;
    const OutputOptions& options = m_settings.options;
    PlannedRow planned;
    planned.job = JobForRow(row, m_settings, &planned.refusal);
    if (planned.job.format == OutputFormat::None)
        return planned; // nothing is written for it, so it shares nothing

    const QString output = NormalisedPath(planned.job.outputPath);
    if (options.existing == ExistingFiles::Replace &&
        IsSameFile(NormalisedPath(row.inputPath), output)) {
        planned.replacesOriginal = true;
        // An earlier refusal, such as lying outside the source folder, is kept, while
        // replacesOriginal is still set.
        if (!options.inPlace && planned.refusal.isEmpty())
            planned.refusal = QStringLiteral("not written: its output path %1 is the picture "
                                             "itself, which would be replaced")
                                  .arg(planned.job.outputPath);
    }

    // Every row counts, refused ones too: a later row written to a refused
    // row's output path would still replace what is there.
    const OutputPathDigest digest = DigestOf(output);
    const auto earlier = m_lastRowByOutput.find(digest);
    // With Rename the digest is still recorded below, but sameOutputAs stays unset.
    if (earlier != m_lastRowByOutput.end() && options.existing != ExistingFiles::Rename) {
        planned.sameOutputAs = *earlier;
        if (options.existing == ExistingFiles::Skip && planned.refusal.isEmpty())
            planned.refusal = QStringLiteral("not written: an earlier file of this run has the "
                                             "same output path %1")
                                  .arg(planned.job.outputPath);
    }
    // Insert overwrites, so the map keeps the latest row. If rows 0, 1 and 2 share a path, row 1
    // points to 0 and row 2 points to 1.
    m_lastRowByOutput.insert(digest, index);
    return planned;
}

std::vector<ConversionJob> OutputPlan::jobsToRun() const {
    std::vector<ConversionJob> jobs;
    for (const PlannedRow& row : rows) {
        if (row.refusal.isEmpty())
            jobs.push_back(row.job);
    }
    return jobs;
}

OutputPlan PlanOutputs(const std::vector<OutputRow>& rows, const JobSettings& settings) {
    OutputPlan plan;
    plan.rows.reserve(rows.size());
    OutputPlanner planner(settings);
    QHash<size_t, size_t> clashOfRow;
    for (const OutputRow& row : rows) {
        const size_t index = plan.rows.size();
        plan.rows.push_back(planner.plan(row));
        const PlannedRow& planned = plan.rows.back();
        if (planned.replacesOriginal)
            plan.replacingOriginals.push_back(index);
        if (!planned.sameOutputAs)
            continue;
        const size_t earlier = *planned.sameOutputAs;
        // Each row in a clash is mapped to that clash's index, so chained pointers land in one
        // clash. Row 1 (earlier 0) creates clash 0 as {0, 1}, and row 2 (earlier 1) finds row 1
        // there, giving {0, 1, 2}.
        auto clash = clashOfRow.find(earlier);
        if (clash == clashOfRow.end()) {
            clash = clashOfRow.insert(earlier, plan.clashes.size());
            plan.clashes.push_back(OutputClash{plan.rows[earlier].job.outputPath, {earlier}});
        }
        plan.clashes[*clash].rows.push_back(index);
        clashOfRow.insert(index, *clash);
    }
    return plan;
}

} // namespace kelvara
