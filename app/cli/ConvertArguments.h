#pragma once

#include "app/cli/InputPaths.h"
#include "convert/OutputOptions.h"
#include "convert/RgbColor.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kelvara {

// A checked "convert" command line: everything the run needs, valid as a
// whole, so nothing is written when any part of it is wrong.
struct ConvertRequest {
    int targetWidth = 0;
    int targetHeight = 0;
    QString outputFolder;
    RgbColor background;
    OutputOptions options; // --format, --quality, --strip, --existing, --in-place, --keep-folders
    int jobs = 0;
    bool quiet = false;     // no progress bar and no summary line
    qint64 memoryBytes = 0; // the batch's memory budget (--memory, in MiB); 0: the default
    // The --list entries first, then the FILE arguments, of the chosen
    // shard; read while the batch runs.
    std::shared_ptr<InputPaths> inputs;
};

struct ParsedConvertArguments {
    std::optional<ConvertRequest> request; // set when the line is valid and not a help request
    bool helpRequested = false;
    QString helpText;
    bool versionRequested = false;
    QString error; // the reason the line is refused, when neither of the above
};

// Parses and checks the arguments that follow "convert" (the program name
// first, as in argv). Opens the --list file (or takes standard input for
// "-") without reading it, and reads the header of the --size-of picture;
// writes nothing.
ParsedConvertArguments ParseConvertArguments(const QStringList& arguments);

} // namespace kelvara
