/*
 * Builds the per-file jobs from a batch's shared settings. JobFor works out the output folder,
 * file name, format and root. JobsFor applies it to each path in order, and FailedConversion packs
 * a failure stage and its reason into a result.
 */
#include "convert/ConversionJob.h"

#include "convert/OutputNaming.h"

namespace kelvara {

ConversionJob JobFor(const QString& inputPath, const JobSettings& settings,
                     const QString& subfolder) {
    ConversionJob job;
    job.inputPath = inputPath;
    const OutputFormat chosen = settings.options.format;
    QString folder = settings.outputFolder;
    // A slash is added only when it is missing, so "out" and "out/" with subfolder "a/b" both give
    // "out/a/b".
    if (!subfolder.isEmpty()) {
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        folder += subfolder;
    }
    job.outputPath = OutputPathFor(folder, OutputFileNameFor(inputPath, chosen));
    // The root is the bare output folder, not the one with the subfolder added, so the subfolders
    // below it can be reached from it.
    if (settings.options.keepFolders)
        job.outputRoot = settings.outputFolder;
    job.targetWidth = settings.targetWidth;
    job.targetHeight = settings.targetHeight;
    job.background = settings.background;
    // When the options choose no format, the input's extension decides; an extension that names
    // none leaves None, and the job is then skipped.
    job.format = chosen != OutputFormat::None
                     ? chosen
                     : OutputFormatForExtension(SplitFileName(inputPath).extension);
    job.options = settings.options;
    return job;
}

std::vector<ConversionJob> JobsFor(const QStringList& inputPaths, const JobSettings& settings) {
    std::vector<ConversionJob> jobs;
    jobs.reserve(size_t(inputPaths.size()));
    for (const QString& inputPath : inputPaths)
        jobs.push_back(JobFor(inputPath, settings));
    return jobs;
}

ConversionResult FailedConversion(ConversionStage stage, const QString& message) {
    ConversionResult result;
    result.failedAt = stage;
    result.message = message;
    return result;
}

} // namespace kelvara
