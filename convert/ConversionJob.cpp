#include "convert/ConversionJob.h"

#include "convert/OutputNaming.h"

namespace kelvara {

ConversionJob JobFor(const QString& inputPath, const JobSettings& settings) {
    ConversionJob job;
    job.inputPath = inputPath;
    job.outputPath = OutputPathFor(settings.outputFolder, inputPath);
    job.targetWidth = settings.targetWidth;
    job.targetHeight = settings.targetHeight;
    job.background = settings.background;
    job.format = OutputFormatForExtension(SplitFileName(inputPath).extension);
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
