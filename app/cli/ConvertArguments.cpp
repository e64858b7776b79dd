/*
 * Turns the words after "convert" into one ConvertRequest or one refusal message. A
 * QCommandLineParser declares the options. The checks then run in a fixed order: canvas size,
 * output folder, background, anchor, fit, output options, jobs, memory, inputs and shard. The
 * first failure returns with error set and no request, so a line is either accepted whole or
 * refused. Help and version return before any check. The work here only reads: it stats the output
 * folder, measures the --size-of picture, opens the list and scans folder arguments for pictures.
 */
#include "app/cli/ConvertArguments.h"

#include "app/cli/ColorText.h"
#include "app/cli/FolderArguments.h"
#include "app/cli/PlacementText.h"
#include "app/cli/ReachablePath.h"
#include "app/cli/Shard.h"
#include "convert/FileNameBytes.h"
#include "convert/OutputFormat.h"
#include "convert/PictureLimits.h"
#include "convert/PictureMeasure.h"
#include "folders/PathTests.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QThread>

#include <sys/stat.h>

namespace kelvara {

namespace {

// Only ASCII digits pass, so "+5", "-3", " 5" and "5.0" are refused before toInt. toInt then fails
// on numbers beyond int, such as "99999999999". "0" and "000" give 0 and are refused, while "007"
// gives 7.
std::optional<int> WholeNumberAtLeastOne(const QString& text) {
    // Built once and reused by every call.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1)
        return std::nullopt;
    return value;
}

// "same, bmp, jpg, gif, png, tif": the values --format takes, each format
// once, by the extension its files get.
QString FormatChoices() {
    // "same" always comes first, ahead of the formats in table order.
    QStringList choices{QStringLiteral("same")};
    for (const PictureExtension& known : kPictureExtensions) {
        // An alias such as jpeg fails this test, because the extension given back for its format
        // differs from the alias.
        if (ExtensionForFormat(known.format) == QLatin1String(known.extension))
            choices.append(QLatin1String(known.extension));
    }
    return choices.join(QStringLiteral(", "));
}

// Exact, case-sensitive matches only; any other text yields nullopt, which ReadOutputOptions
// reports.
std::optional<ExistingFiles> ExistingFilesFromText(const QString& text) {
    if (text == QLatin1String("replace"))
        return ExistingFiles::Replace;
    if (text == QLatin1String("skip"))
        return ExistingFiles::Skip;
    if (text == QLatin1String("rename"))
        return ExistingFiles::Rename;
    return std::nullopt;
}

// The output options, or the reason they are refused.
QString ReadOutputOptions(const QCommandLineParser& parser, const QCommandLineOption& format,
                          const QCommandLineOption& quality, const QCommandLineOption& existing,
                          OutputOptions* options) {
    // Each option is read only when it was given, so options not given keep OutputOptions' own
    // defaults. The default strings declared for --format, --quality and --existing are never read
    // here.
    if (parser.isSet(format)) {
        const QString text = parser.value(format);
        // The text is compared with "same" ignoring case, so "SAME" skips the check. Whatever
        // OutputFormatForExtension returns for that text is stored. Any other text must map to a
        // format other than None.
        const OutputFormat chosen = OutputFormatForExtension(text);
        if (text.compare(QLatin1String("same"), Qt::CaseInsensitive) != 0 &&
            chosen == OutputFormat::None)
            return QStringLiteral("--format takes one of %1 (given \"%2\")")
                .arg(FormatChoices(), text);
        options->format = chosen;
    }
    if (parser.isSet(quality)) {
        const std::optional<int> value = WholeNumberAtLeastOne(parser.value(quality));
        // "101" passes the digit test but is over 100; "0" was already refused by the helper.
        if (!value || *value > 100)
            return QStringLiteral("--quality must be a whole number from 1 to 100 (given \"%1\")")
                .arg(parser.value(quality));
        options->quality = *value;
    }
    if (parser.isSet(existing)) {
        const std::optional<ExistingFiles> value = ExistingFilesFromText(parser.value(existing));
        if (!value)
            return QStringLiteral("--existing takes replace, skip or rename (given \"%1\")")
                .arg(parser.value(existing));
        options->existing = *value;
    }
    // An empty string means every given option was accepted; the caller tests isEmpty.
    return QString();
}

} // namespace

// The request is filled in step by step and attached only at the very end.
ParsedConvertArguments ParseConvertArguments(const QStringList& arguments) {
    ParsedConvertArguments parsed;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "Centres each picture, unscaled, on a canvas of the given size filled with the\n"
            "background colour, and writes it into the output folder under its own name, in\n"
            "the format its extension names (%1) or the one --format chooses.\n"
            "A smaller picture gets a margin; a larger one is cut off equally at both sides\n"
            "(--anchor puts it against a side or corner instead, --fit shrink scales a larger\n"
            "one down to fit).\n"
            "\n"
            "Exit status: 0 when every file was written, 1 when some were not (each one gets\n"
            "a line \"path: reason\" on standard error), 2 when the command line is wrong\n"
            "(nothing is written then). At the end a line \"N of M files written\" follows\n"
            "(with how many failed or were skipped), unless --quiet. Control characters in\n"
            "names are shown escaped in these lines (\\n, \\x1b ...; a backslash as \\\\).")
            .arg(PictureExtensionList(QString(), QStringLiteral(", "))));
    // Qt's own help option would also list --help-all, for Qt's options,
    // which a command without a window has no use for.
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help and exit."));
    const QCommandLineOption versionOption(QStringLiteral("version"),
                                           QStringLiteral("Show the program's version and exit."));
    const QCommandLineOption quietOption(
        {QStringLiteral("q"), QStringLiteral("quiet")},
        QStringLiteral("No progress bar and no summary line; the lines for files not written "
                       "still appear."));
    const QCommandLineOption widthOption(QStringLiteral("width"),
                                         QStringLiteral("Canvas width in pixels (with --height)."),
                                         QStringLiteral("W"));
    const QCommandLineOption heightOption(QStringLiteral("height"),
                                          QStringLiteral("Canvas height in pixels (with --width)."),
                                          QStringLiteral("H"));
    const QCommandLineOption sizeOfOption(
        QStringLiteral("size-of"),
        QStringLiteral("Take the canvas size from this picture instead of --width and --height. "
                       "It is converted only if it is also listed."),
        QStringLiteral("FILE"));
    const QCommandLineOption outputOption(QStringLiteral("output"),
                                          QStringLiteral("Existing folder to write into."),
                                          QStringLiteral("DIR"));
    // The default "black" means value() is never empty, so an unset --background still goes
    // through the colour check below.
    const QCommandLineOption backgroundOption(
        QStringLiteral("background"),
        QStringLiteral("Canvas colour: #RRGGBB or an SVG colour name (default black), or "
                       "transparent: PNG, TIFF and WebP then keep an alpha channel (the "
                       "picture's own transparency too) and GIF a transparent colour (a pixel "
                       "less than half opaque becomes transparent); JPEG and BMP have no "
                       "transparency and are flattened onto white."),
        QStringLiteral("COLOR"), QStringLiteral("black"));
    // The default "center" is what AnchorFromText receives when --anchor is absent; likewise
    // "crop" for --fit.
    const QCommandLineOption anchorOption(
        QStringLiteral("anchor"),
        QStringLiteral("Where the picture sits on the canvas: center (or centre), north, south, "
                       "east, west, northeast, northwest, southeast or southwest (default "
                       "center). The margin, or the cut of a larger picture, all goes to the "
                       "other side."),
        QStringLiteral("WHERE"), QStringLiteral("center"));
    const QCommandLineOption fitOption(
        QStringLiteral("fit"),
        QStringLiteral("What happens to a picture larger than the canvas: crop (the default) "
                       "draws it at its own size and cuts what falls outside; shrink scales it "
                       "down, keeping its aspect ratio, until it fits inside the canvas. A "
                       "smaller picture is never enlarged."),
        QStringLiteral("HOW"), QStringLiteral("crop"));
    const QCommandLineOption jobsOption(
        QStringLiteral("jobs"),
        QStringLiteral("Files converted at once (default: the number of cores)."),
        QStringLiteral("N"));
    const QCommandLineOption listOption(
        QStringLiteral("list"),
        QStringLiteral("Read input paths from FILE, or standard input for -, one path a line "
                       "(the file system's bytes, UTF-8 as a rule); blank lines are ignored, a "
                       "line with a NUL byte is refused. They come before the FILE arguments; "
                       "the list is read while the files are converted."),
        QStringLiteral("FILE|-"));
    const QCommandLineOption shardOption(
        QStringLiteral("shard"),
        QStringLiteral("Convert only shard K of N of the list: the positions i (from 0) with "
                       "i mod N = K - 1. The N shards of one list are disjoint and cover it, so N "
                       "machines can share a batch; an empty shard writes nothing and exits 0."),
        QStringLiteral("K/N"));
    const QCommandLineOption memoryOption(
        QStringLiteral("memory"),
        QStringLiteral("Memory the files converted at once may use together, in MB of 1,048,576 "
                       "bytes (default: 1024 or a quarter of the memory, whichever is smaller). "
                       "A file that needs more on its own is not converted; files wait for each "
                       "other to stay within it."),
        QStringLiteral("MB"));
    const QCommandLineOption formatOption(
        QStringLiteral("format"),
        QStringLiteral("The format every picture is written in: %1 (jpeg and tiff also accepted). "
                       "The name gets the format's extension (photo.png becomes photo.jpg); "
                       "\"same\" (the default) writes each in the format its extension names.")
            .arg(FormatChoices()),
        QStringLiteral("FORMAT"), QStringLiteral("same"));
    const QCommandLineOption qualityOption(
        QStringLiteral("quality"),
        QStringLiteral("JPEG and WebP quality, 1 to 100 (default 75). From 90 up JPEG keeps the "
                       "colour at full resolution (4:4:4); below, it is stored at half the "
                       "resolution each way (4:2:0)."),
        QStringLiteral("Q"), QStringLiteral("75"));
    const QCommandLineOption stripOption(
        QStringLiteral("strip"),
        QStringLiteral("Leave out the photo details: EXIF, XMP, IPTC and comments, and an sRGB "
                       "colour profile, which changes nothing shown (the resolution stays)."));
    const QCommandLineOption existingOption(
        QStringLiteral("existing"),
        QStringLiteral("What to do with a file already at an output path: replace it (the "
                       "default); skip the picture, keeping the file, which counts as done; or "
                       "rename, writing name-1.ext, name-2.ext ... beside it, never replacing "
                       "anything. Two files of one run with the same output name: with replace "
                       "the later one is kept and each replaced one is reported (exit status 1); "
                       "with skip the later one is not written (reported); with rename each gets "
                       "its own name."),
        QStringLiteral("replace|skip|rename"), QStringLiteral("replace"));
    const QCommandLineOption inPlaceOption(
        QStringLiteral("in-place"),
        QStringLiteral("Allow a picture whose output path is its own file to be replaced by the "
                       "result. Without it such a picture is not written (reported, exit status "
                       "1) and stays as it was."));
    const QCommandLineOption keepFoldersOption(
        QStringLiteral("keep-folders"),
        QStringLiteral("Write each picture found in a folder argument under its path below that "
                       "folder (pics/2024/a.jpg as DIR/2024/a.jpg), making the subfolders; "
                       "symbolic links in DIR are not followed."));
    // The parser lists the options in the help text in this order.
    parser.addOptions({helpOption,     versionOption, widthOption,       heightOption,
                       sizeOfOption,   outputOption,  backgroundOption,  anchorOption,
                       fitOption,      formatOption,  qualityOption,     stripOption,
                       existingOption, inPlaceOption, keepFoldersOption, jobsOption,
                       memoryOption,   listOption,    shardOption,       quietOption});
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("Pictures to convert. A folder stands for every picture in it and in its "
                       "subfolders, found as the window's folder add finds them (dot-named "
                       "folders and \"~\" files left out)."),
        QStringLiteral("[FILE...]"));

    // parse() rather than process(), so an unknown option or a missing value becomes a message
    // here instead of ending the process.
    if (!parser.parse(arguments)) {
        parsed.error = parser.errorText();
        return parsed;
    }
    // Help is checked before version and before every value check, so "--help --width x" still
    // shows help.
    if (parser.isSet(helpOption)) {
        parsed.helpRequested = true;
        const QString generated = parser.helpText();
        // The generated text starts with Qt's own usage line. mid(indexOf('\n')) drops that line,
        // and the hand-written usage takes its place.
        parsed.helpText =
            QStringLiteral(
                "Usage: kelvara convert (--width W --height H | --size-of FILE) --output DIR\n"
                "                       [--background COLOR] [--anchor WHERE] [--fit HOW]\n"
                "                       [--format FORMAT] [--quality Q] [--strip]\n"
                "                       [--existing replace|skip|rename] [--in-place]\n"
                "                       [--keep-folders] [--jobs N] [--memory MB]\n"
                "                       [--list FILE|-] [--shard K/N] [--quiet]\n"
                "                       [FILE...]\n"
                "       kelvara convert --version") +
            generated.mid(generated.indexOf(QLatin1Char('\n')));
        return parsed;
    }
    if (parser.isSet(versionOption)) {
        parsed.versionRequested = true;
        return parsed;
    }

    ConvertRequest request;
    request.quiet = parser.isSet(quietOption);
    // A lone --width or --height counts as a typed size, so it is refused below as "go together",
    // not as a missing size.
    const bool typedSize = parser.isSet(widthOption) || parser.isSet(heightOption);
    if (typedSize && parser.isSet(sizeOfOption)) {
        parsed.error = QStringLiteral("give either --width and --height or --size-of, not both");
        return parsed;
    }
    if (!typedSize && !parser.isSet(sizeOfOption)) {
        parsed.error = QStringLiteral("give the canvas size: --width and --height, or --size-of");
        return parsed;
    }
    if (typedSize) {
        if (!parser.isSet(widthOption) || !parser.isSet(heightOption)) {
            parsed.error = QStringLiteral("--width and --height go together");
            return parsed;
        }
        const std::optional<int> width = WholeNumberAtLeastOne(parser.value(widthOption));
        const std::optional<int> height = WholeNumberAtLeastOne(parser.value(heightOption));
        if (!width || !height) {
            parsed.error = QStringLiteral("width and height must be whole numbers of at least 1 "
                                          "(given \"%1\" and \"%2\")")
                               .arg(parser.value(widthOption), parser.value(heightOption));
            return parsed;
        }
        request.targetWidth = *width;
        request.targetHeight = *height;
    } else {
        const QString sizeFile = parser.value(sizeOfOption);
        // The message names the path as typed (sizeFile), not the one passed to MeasurePicture.
        const MeasuredSize size = MeasurePicture(ReachablePath(sizeFile).path());
        if (!size.ok) {
            parsed.error =
                QStringLiteral("cannot take the size of %1: %2").arg(sizeFile, size.message);
            return parsed;
        }
        request.targetWidth = size.width;
        request.targetHeight = size.height;
    }
    // The product is taken in 64 bits: 100000 × 100000 = 10,000,000,000 would overflow int. A size
    // taken from --size-of is limited here too.
    if (qint64(request.targetWidth) * request.targetHeight > kMaxCanvasPixels) {
        parsed.error = CanvasTooLargeMessage(request.targetWidth, request.targetHeight);
        return parsed;
    }

    // The empty test also catches an --output that was given with an empty value.
    if (!parser.isSet(outputOption) || parser.value(outputOption).isEmpty()) {
        parsed.error = QStringLiteral("give the output folder with --output");
        return parsed;
    }
    request.outputFolder = parser.value(outputOption);
    struct stat outputFolder {};
    // stat follows symbolic links, so a link to a folder is accepted; a path that exists but is
    // not a folder is refused.
    if (::stat(FileNameBytes(request.outputFolder).constData(), &outputFolder) != 0 ||
        !S_ISDIR(outputFolder.st_mode)) {
        parsed.error =
            QStringLiteral("the output folder %1 does not exist").arg(request.outputFolder);
        return parsed;
    }

    const QString backgroundText = parser.value(backgroundOption);
    // "transparent" in any case sets the flag and leaves background at its default.
    if (backgroundText.compare(QLatin1String("transparent"), Qt::CaseInsensitive) == 0) {
        request.options.transparent = true;
    } else {
        const std::optional<RgbColor> colour = RgbColorFromText(backgroundText);
        if (!colour) {
            parsed.error = QStringLiteral("unknown colour \"%1\": use #RRGGBB, an SVG colour "
                                          "name or transparent")
                               .arg(backgroundText);
            return parsed;
        }
        request.background = *colour;
    }

    const std::optional<Anchor> anchor = AnchorFromText(parser.value(anchorOption));
    if (!anchor) {
        parsed.error = QStringLiteral("unknown anchor \"%1\": use center, north, south, east, "
                                      "west, northeast, northwest, southeast or southwest")
                           .arg(parser.value(anchorOption));
        return parsed;
    }
    request.options.anchor = *anchor;

    const std::optional<FitMode> fit = FitFromText(parser.value(fitOption));
    if (!fit) {
        parsed.error =
            QStringLiteral("unknown fit \"%1\": use crop or shrink").arg(parser.value(fitOption));
        return parsed;
    }
    request.options.fit = *fit;

    if (const QString refusal = ReadOutputOptions(parser, formatOption, qualityOption,
                                                  existingOption, &request.options);
        !refusal.isEmpty()) {
        parsed.error = refusal;
        return parsed;
    }
    request.options.strip = parser.isSet(stripOption);
    request.options.inPlace = parser.isSet(inPlaceOption);
    request.options.keepFolders = parser.isSet(keepFoldersOption);

    // Used unless --jobs is given.
    request.jobs = QThread::idealThreadCount();
    if (parser.isSet(jobsOption)) {
        const std::optional<int> jobs = WholeNumberAtLeastOne(parser.value(jobsOption));
        if (!jobs) {
            parsed.error =
                QStringLiteral("--jobs must be a whole number of at least 1 (given \"%1\")")
                    .arg(parser.value(jobsOption));
            return parsed;
        }
        request.jobs = *jobs;
    }

    if (parser.isSet(memoryOption)) {
        const std::optional<int> megabytes = WholeNumberAtLeastOne(parser.value(memoryOption));
        if (!megabytes) {
            parsed.error =
                QStringLiteral("--memory must be a whole number of megabytes, at least 1 (given "
                               "\"%1\")")
                    .arg(parser.value(memoryOption));
            return parsed;
        }
        // Widened to qint64 before multiplying: 4096 MB is 4,294,967,296 bytes, beyond int. A
        // value of 0 is impossible here, so 0 still means the default.
        request.memoryBytes = qint64(*megabytes) * 1024 * 1024;
    }

    // Created even without --list, because the file arguments and the shard are kept in the same
    // object.
    request.inputs = std::make_shared<InputPaths>();
    // The list is opened before the positional arguments are looked at, so an unreadable list is
    // the error reported first.
    if (parser.isSet(listOption) && !request.inputs->openList(parser.value(listOption))) {
        parsed.error = QStringLiteral("cannot read the list %1").arg(parser.value(listOption));
        return parsed;
    }
    QStringList fileArguments;
    QStringList argumentFolders;
    QStringList emptyFolders;
    // fileArguments and argumentFolders stay the same length. A path given directly gets an empty
    // folder entry, and each picture found in a folder gets that folder. For example, "a.jpg pics"
    // with two pictures in pics gives [a.jpg, p1, p2] and ["", pics, pics].
    for (const QString& argument : parser.positionalArguments()) {
        // A path that is not a folder is passed on as a file even if it does not exist; that is
        // reported when it is converted.
        if (!FolderExists(argument)) {
            fileArguments.append(argument);
            argumentFolders.append(QString());
            continue;
        }
        const FolderArgument folder = PicturesInFolderArgument(argument);
        // One unreadable folder refuses the whole line, so nothing is written.
        if (!folder.failure.isEmpty()) {
            parsed.error =
                QStringLiteral("cannot read the folder %1: %2").arg(argument, folder.failure);
            return parsed;
        }
        // An empty folder is not an error by itself; it only names the folders in the message
        // below when nothing at all is left to convert.
        if (folder.pictures.isEmpty())
            emptyFolders.append(argument);
        fileArguments += folder.pictures;
        argumentFolders += QStringList(folder.pictures.size(), argument);
    }
    // With --list an empty argument list is allowed, since whether anything comes in is known only
    // while the list is read.
    if (!parser.isSet(listOption) && fileArguments.isEmpty()) {
        // For example, "pics" holding no picture as the only argument gives "no picture (...)
        // found in pics".
        parsed.error = emptyFolders.isEmpty()
                           ? QStringLiteral("no file to convert")
                           : QStringLiteral("no picture (bmp, gif, jpg, jpeg, png, tif, tiff) "
                                            "found in %1")
                                 .arg(emptyFolders.join(QStringLiteral(", ")));
        return parsed;
    }
    request.inputs->setFileArguments(fileArguments, argumentFolders);
    // The shard is checked after the inputs are set up, so a bad --shard is reported after any
    // list or folder errors.
    if (parser.isSet(shardOption)) {
        const std::optional<Shard> shard = ShardFromText(parser.value(shardOption));
        if (!shard) {
            parsed.error = QStringLiteral("--shard takes K/N with whole numbers 1 <= K <= N "
                                          "(given \"%1\")")
                               .arg(parser.value(shardOption));
            return parsed;
        }
        request.inputs->setShard(*shard);
    }
    // Only here does request get a value; every earlier return leaves it unset, with error or a
    // help or version flag instead.
    parsed.request = request;
    return parsed;
}

} // namespace kelvara
