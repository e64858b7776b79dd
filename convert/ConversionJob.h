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
    // Set when the output path lies in subfolders of the output folder that
    // may have to be made (folder trees kept): the output folder itself. The
    // folders below it are then made, or entered, one by one from it, never
    // through a symbolic link. Empty: the output path's folder must exist.
    QString outputRoot;
};

// What a batch shares: where the files go and the canvas they are put on.
struct JobSettings {
    QString outputFolder;
    int targetWidth = 0;
    int targetHeight = 0;
    RgbColor background;
    OutputOptions options;
};

// The job for one input file: written into the output folder (or its
// `subfolder`, a relative path such as "2024/june", when the folder tree is
// kept) under its own name, in the format its extension names (None when it
// names none: such a file is skipped), or under its name with the extension
// of the format the options choose (OutputFileNameFor). The window, the
// command line and the tests all build jobs here, or through the output plan
// (OutputPlan.h), so they cannot differ in how a file is named.
ConversionJob JobFor(const QString& inputPath, const JobSettings& settings,
                     const QString& subfolder = QString());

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
    // A file was at the output path and the options say to keep it
    // (ExistingFiles::Skip): nothing was written and the row is done.
    bool keptExisting = false;
    // Where the file was written, when written: the job's output path, or
    // the numbered name it got beside it (ExistingFiles::Rename).
    QString writtenPath;
    ConversionStage failedAt = ConversionStage::None;
    QString message; // the reason, for a report; empty when written
};

// A conversion that failed at `stage` for the reason given.
ConversionResult FailedConversion(ConversionStage stage, const QString& message);

} // namespace kelvara
