#pragma once

#include "convert/OutputFormat.h"
#include "convert/OutputOptions.h"
#include "convert/RgbColor.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kelvara {

// Everything one file's conversion needs, fixed before it starts, so a worker
// thread only reads it.
struct ConversionJob {
    QString inputPath;
    QString outputPath;
    int targetWidth = 0;
    int targetHeight = 0;
    RgbColor background;
    OutputFormat format = OutputFormat::None;
    OutputOptions options;
};

// What a batch shares: where the files go and the canvas they are put on.
struct JobSettings {
    QString outputFolder;
    int targetWidth = 0;
    int targetHeight = 0;
    RgbColor background;
    OutputOptions options;
};

// The job for one input file: written into the output folder under its own
// name (OutputPathFor), in the format its extension names (None when it
// names none: such a file is skipped). The window, the command line and the
// tests all build jobs here, so they cannot differ in how a file is named.
ConversionJob JobFor(const QString& inputPath, const JobSettings& settings);

// JobFor for each path, in order.
std::vector<ConversionJob> JobsFor(const QStringList& inputPaths, const JobSettings& settings);

// Where a conversion failed.
enum class ConversionStage {
    None,   // nothing failed: written or skipped
    Load,   // the picture could not be read or decoded
    Canvas, // the canvas cannot have the target size
    Write,  // the output file could not be written
};

struct ConversionResult {
    bool written = false;
    // The extension names no format written; nothing was tried and nothing
    // is reported for it.
    bool skipped = false;
    ConversionStage failedAt = ConversionStage::None;
    QString message; // the reason, for a report; empty when written
};

// A conversion that failed at `stage` for the reason given.
ConversionResult FailedConversion(ConversionStage stage, const QString& message);

} // namespace kelvara
