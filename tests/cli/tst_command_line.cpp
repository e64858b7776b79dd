/*
 * Exercises the convert command end to end by starting the command-line runner as a child process
 * with no display and a private home. Each test feeds it arguments and standard input, then checks
 * the exit code, the stderr lines and the files left in "out". The exit codes seen are 0 when all
 * is written, 1 when some file is not, and 2 for a wrong command line. initTestCase fixes the
 * folder paths once, and init empties "in" and "out" before each slot, so outputs() sees only that
 * slot's files. Where bytes or scheduling cannot travel through QProcess alone, tests call the
 * parser directly or go through bash, GNU parallel or an array script.
 */
#include "app/cli/ConvertArguments.h"
#include "app/cli/InputPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

class CommandLineTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set in initTestCase below the temporary folder. Input and output are recreated by init; the
    // home folder persists for the whole run.
    QString m_inputFolder;
    QString m_outputFolder;
    QString m_home;

    // Result of one runner process. An exitCode of -1 means it timed out or did not exit normally.
    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Runs the command line the way a script would: no display, a home
    // folder of its own (so any settings file it wrote would show there).
    Run run(const QStringList& arguments, const QByteArray& standardInput = QByteArray(),
            qint64 addressSpaceLimit = 0) {
        QProcess process;
        // The modifier runs in the child between fork and exec, so only the runner gets the
        // address-space limit, with soft and hard limits equal. A limit of 0 sets nothing.
        if (addressSpaceLimit > 0)
            process.setChildProcessModifier([addressSpaceLimit] {
                const struct rlimit limit { rlim_t(addressSpaceLimit), rlim_t(addressSpaceLimit) };
                ::setrlimit(RLIMIT_AS, &limit);
            });
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The runner gets no display variable or platform override to connect with.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        // Any settings file the runner wrote would land in m_home, where convertsAFolder looks for
        // it.
        environment.insert(QStringLiteral("HOME"), m_home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/.config"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KELVARA_CLI_RUNNER), arguments);
        // Closing the write channel gives the runner end of input. With the default empty array, a
        // --list - reader sees an empty list at once.
        process.write(standardInput);
        process.closeWriteChannel();
        // After 120 seconds the default Run, with exit code -1, is returned so the comparisons
        // fail instead of hanging.
        if (!process.waitForFinished(120000))
            return Run{};
        return Run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                   QString::fromUtf8(process.readAllStandardOutput()),
                   QString::fromUtf8(process.readAllStandardError())};
    }

    // The format is passed explicitly, so a file's content can differ from its name; for example,
    // d.tiff below holds a PNG. qFatal stops the whole test program when writing fails.
    QString makePicture(const QString& name, int width, int height, QRgb colour,
                        const char* format) {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = m_inputFolder + QLatin1Char('/') + name;
        QImageWriter writer(path, format);
        if (!writer.write(picture))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // The format is decided from content, so a misnamed file still decodes. Converting to RGB32
    // lets pixels compare against qRgb values and drops any alpha.
    static QImage read(const QString& path) {
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        return reader.read().convertToFormat(QImage::Format_RGB32);
    }

    // Top level of "out" only, hidden files included so leftover temporary files would show, and
    // sorted by name so lists compare in a fixed order.
    QStringList outputs() const {
        return QDir(m_outputFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_inputFolder = m_dir.filePath(QStringLiteral("in"));
        m_outputFolder = m_dir.filePath(QStringLiteral("out"));
        m_home = m_dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(m_home));
    }

    // Runs before every slot and every data row, so pictures and outputs never carry over.
    void init() {
        QDir(m_inputFolder).removeRecursively();
        QDir(m_outputFolder).removeRecursively();
        QVERIFY(QDir().mkpath(m_inputFolder));
        QVERIFY(QDir().mkpath(m_outputFolder));
    }

    // Exit 2, nothing written and a reason on stderr for every wrong line.
    void wrongCommandLines_data() {
        // "reason" is a fragment expected somewhere in stderr. "@photo", "@out" and "@missing" are
        // replaced in the test body, because the real paths exist only then.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        const QString photo = QStringLiteral("@photo");
        const QString out = QStringLiteral("@out");
        QTest::newRow("both size forms")
            << QStringList{"convert",   "--width", "10",       "--height", "10",
                           "--size-of", photo,     "--output", out,        photo}
            << "not both";
        QTest::newRow("no size") << QStringList{"convert", "--output", out, photo} << "canvas size";
        QTest::newRow("width alone")
            << QStringList{"convert", "--width", "10", "--output", out, photo} << "go together";
        // Zero, a fraction, a negative number and a value beyond int all fail the whole-number
        // check with the same wording.
        QTest::newRow("width 0") << QStringList{"convert", "--width",  "0", "--height",
                                                "10",      "--output", out, photo}
                                 << "whole numbers";
        QTest::newRow("width 12.5")
            << QStringList{"convert", "--width", "12.5", "--height", "10", "--output", out, photo}
            << "whole numbers";
        QTest::newRow("negative height")
            << QStringList{"convert", "--width", "10", "--height", "-3", "--output", out, photo}
            << "whole numbers";
        QTest::newRow("height beyond int")
            << QStringList{"convert",     "--width",  "10", "--height",
                           "99999999999", "--output", out,  photo}
            << "whole numbers";
        // 100000 × 100000 passes the number check but is refused as too large.
        QTest::newRow("canvas too large")
            << QStringList{"convert", "--width",  "100000", "--height",
                           "100000",  "--output", out,      photo}
            << "too large";
        QTest::newRow("bad colour")
            << QStringList{"convert",      "--width", "10",       "--height", "10",
                           "--background", "#12345",  "--output", out,        photo}
            << "colour";
        QTest::newRow("transparent misspelt")
            << QStringList{"convert",      "--width",     "10",       "--height", "10",
                           "--background", "transparant", "--output", out,        photo}
            << "colour";
        QTest::newRow("jobs 0") << QStringList{"convert", "--width", "10",       "--height", "10",
                                               "--jobs",  "0",       "--output", out,        photo}
                                << "--jobs";
        // Zero, negative, fractional, unit-suffixed, out-of-range and empty budgets are all
        // refused by name.
        for (const char* memory : {"0", "-5", "1.5", "10GB", "99999999999", ""})
            QTest::newRow(qPrintable(QStringLiteral("memory \"%1\"").arg(memory)))
                << QStringList{"convert",  "--width", "10",       "--height", "10",
                               "--memory", memory,    "--output", out,        photo}
                << "--memory";
        // Only crop and shrink are accepted in fit() below; the near-synonyms and the empty word
        // tried here are refused.
        for (const char* fit : {"", "scale", "shrink-to-fit", "contain"})
            QTest::newRow(qPrintable(QStringLiteral("fit \"%1\"").arg(fit)))
                << QStringList{"convert", "--width", "10",       "--height", "10",
                               "--fit",   fit,       "--output", out,        photo}
                << "unknown fit";
        // The spellings accepted are shown in anchor() below. Abbreviations, hyphenated forms,
        // "middle" and "top" are refused.
        for (const char* anchor : {"middle", "", "north-east", "nw", "top"})
            QTest::newRow(qPrintable(QStringLiteral("anchor \"%1\"").arg(anchor)))
                << QStringList{"convert",  "--width", "10",       "--height", "10",
                               "--anchor", anchor,    "--output", out,        photo}
                << "unknown anchor";
        QTest::newRow("missing output folder")
            << QStringList{"convert", "--width",  "10",       "--height",
                           "10",      "--output", "@missing", photo}
            << "does not exist";
        QTest::newRow("no output option")
            << QStringList{"convert", "--width", "10", "--height", "10", photo} << "--output";
        QTest::newRow("unreadable list")
            << QStringList{"convert",  "--width", "10",     "--height", "10",
                           "--output", out,       "--list", "@missing"}
            << "cannot read the list";
        QTest::newRow("unreadable size file")
            << QStringList{"convert", "--size-of", "@missing", "--output", out, photo}
            << "cannot take the size";
        QTest::newRow("unknown option")
            << QStringList{"convert",      "--width",  "10", "--height", "10",
                           "--frobnicate", "--output", out,  photo}
            << "frobnicate";
        QTest::newRow("no file") << QStringList{"convert", "--width",  "10", "--height",
                                                "10",      "--output", out}
                                 << "no file";
        QTest::newRow("unknown command") << QStringList{"transmogrify", photo} << "unknown command";
        // K must run from 1 to N, so 0/3 and 4/3 are refused, as is "2" with no "/N".
        QTest::newRow("shard 0/3")
            << QStringList{"convert", "--width", "10",       "--height", "10",
                           "--shard", "0/3",     "--output", out,        photo}
            << "--shard";
        QTest::newRow("shard 4/3")
            << QStringList{"convert", "--width", "10",       "--height", "10",
                           "--shard", "4/3",     "--output", out,        photo}
            << "--shard";
        // The message lists the accepted words. A comma list and "same" with a trailing blank are
        // refused.
        for (const char* format : {"webm", "", "jpg,png", "same "})
            QTest::newRow(qPrintable(QStringLiteral("format \"%1\"").arg(format)))
                << QStringList{"convert",  "--width", "10",       "--height", "10",
                               "--format", format,    "--output", out,        photo}
                << "--format takes one of same, bmp, jpg, gif, png, tif";
        // Quality must be a whole number from 1 to 100, so 0, 101, 7.5, -1, a word and the empty
        // text all fail.
        for (const char* quality : {"0", "101", "7.5", "-1", "high", ""})
            QTest::newRow(qPrintable(QStringLiteral("quality \"%1\"").arg(quality)))
                << QStringList{"convert",   "--width", "10",       "--height", "10",
                               "--quality", quality,   "--output", out,        photo}
                << "--quality must be a whole number from 1 to 100";
        // Only replace, skip and rename are accepted, and case matters: "Skip" is refused.
        for (const char* existing : {"overwrite", "Skip", ""})
            QTest::newRow(qPrintable(QStringLiteral("existing \"%1\"").arg(existing)))
                << QStringList{"convert",    "--width", "10",       "--height", "10",
                               "--existing", existing,  "--output", out,        photo}
                << "--existing takes replace, skip or rename";
        QTest::newRow("shard without N")
            << QStringList{"convert", "--width", "10",       "--height", "10",
                           "--shard", "2",       "--output", out,        photo}
            << "--shard";
    }
    void wrongCommandLines() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        // A valid picture exists in every row, so the refusal can come only from the fault the row
        // names.
        const QString photo =
            makePicture(QStringLiteral("photo.png"), 20, 10, qRgb(1, 2, 3), "png");
        arguments.replaceInStrings(QStringLiteral("@photo"), photo);
        arguments.replaceInStrings(QStringLiteral("@out"), m_outputFolder);
        arguments.replaceInStrings(QStringLiteral("@missing"),
                                   m_dir.filePath(QStringLiteral("missing")));
        const Run result = run(arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(reason), qPrintable(result.err));
        // Even with a readable picture present, nothing reaches "out" before the command line is
        // refused.
        QVERIFY(outputs().isEmpty());
    }

    // The help must name every option and start with the usage line. "-h" gives identical text.
    // "--help" given without a command also exits 0.
    void help() {
        const Run result = run({QStringLiteral("convert"), QStringLiteral("--help")});
        QCOMPARE(result.exitCode, 0);
        for (const char* option :
             {"--width", "--height", "--size-of", "--output", "--background", "--jobs", "--memory",
              "--list", "--anchor", "--format", "--quality", "--strip", "--existing", "--in-place",
              "--keep-folders", "--fit"})
            QVERIFY2(result.out.contains(QLatin1String(option)), option);
        QVERIFY(result.out.startsWith(QLatin1String("Usage: kelvara convert")));
        // What a transparent canvas becomes in the formats without transparency.
        QVERIFY2(result.out.simplified().contains(QLatin1String(
                     "JPEG and BMP have no transparency and are flattened onto white")),
                 qPrintable(result.out));
        // Every option the help lists works.
        QVERIFY2(!result.out.contains(QLatin1String("--help-all")), qPrintable(result.out));
        QCOMPARE(run({QStringLiteral("convert"), QStringLiteral("-h")}).out, result.out);
        QCOMPARE(run({QStringLiteral("--help")}).exitCode, 0);
    }

    void version_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("program") << QStringList{"--version"};
        QTest::newRow("convert") << QStringList{"convert", "--version"};
    }
    void version() {
        QFETCH(QStringList, arguments);
        const Run result = run(arguments);
        QCOMPARE(result.exitCode, 0);
        // KELVARA_VERSION is glued into the literal at compile time, and the version goes to
        // stdout with stderr left empty.
        QCOMPARE(result.out, QStringLiteral("kelvara " KELVARA_VERSION "\n"));
        QCOMPARE(result.err, QString());
    }

    // A folder of photos converts with exit 0, only the summary on stderr (no
    // progress bar when stderr is no terminal), no settings written.
    void convertsAFolder() {
        QStringList files;
        // Pictures include b.JPG, which is larger than the canvas, and d.tiff, which holds PNG
        // data. Outputs keep each input name and its case.
        files << makePicture(QStringLiteral("a.png"), 30, 20, qRgb(255, 0, 0), "png")
              << makePicture(QStringLiteral("b.JPG"), 200, 100, qRgb(0, 255, 0), "jpg")
              << makePicture(QStringLiteral("c.bmp"), 64, 48, qRgb(0, 0, 255), "bmp")
              << makePicture(QStringLiteral("d.tiff"), 64, 48, qRgb(0, 0, 255), "png");
        const Run result =
            run(QStringList{QStringLiteral("convert"), QStringLiteral("--width"),
                            QStringLiteral("64"), QStringLiteral("--height"), QStringLiteral("48"),
                            QStringLiteral("--output"), m_outputFolder, QStringLiteral("--jobs"),
                            QStringLiteral("2")} +
                files);
        QCOMPARE(result.exitCode, 0);
        // Only the summary reaches stderr. With stderr a pipe here, no progress output is
        // expected.
        QCOMPARE(result.err, QStringLiteral("4 of 4 files written\n"));
        QCOMPARE(outputs(), (QStringList{"a.png", "b.JPG", "c.bmp", "d.tiff"}));
        for (const char* name : {"a.png", "b.JPG", "c.bmp"})
            QCOMPARE(read(m_outputFolder + QLatin1Char('/') + QLatin1String(name)).size(),
                     QSize(64, 48));
        // The 30 × 20 red picture is centred on 64 × 48, so pixel (0,0) is margin, and it is black
        // when no --background is given.
        QCOMPARE(read(m_outputFolder + QStringLiteral("/a.png")).pixel(0, 0),
                 qRgb(0, 0, 0)); // black by default
        // An empty home shows the runner wrote no settings or cache files.
        QVERIFY(QDir(m_home)
                    .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .isEmpty());
    }

    // A folder argument is walked as the window's folder add walks it: every
    // picture extension at any depth, the same skip rules, links followed
    // once; its pictures come in walk order, between the other arguments.
    void folderArguments() {
        // The tree holds a hidden .cache folder, a name starting with '~' and a .txt file with PNG
        // content. The "up" link points back to pics and so forms a cycle. Exactly four outputs
        // mean all three were skipped and the cycle added no repeats.
        QVERIFY(QDir().mkpath(m_inputFolder + QStringLiteral("/pics/sub/deeper")));
        QVERIFY(QDir().mkpath(m_inputFolder + QStringLiteral("/pics/.cache")));
        makePicture(QStringLiteral("pics/a.png"), 8, 8, qRgb(255, 0, 0), "png");
        makePicture(QStringLiteral("pics/sub/b.jpg"), 8, 8, qRgb(255, 0, 0), "jpg");
        makePicture(QStringLiteral("pics/sub/deeper/c.bmp"), 8, 8, qRgb(255, 0, 0), "bmp");
        makePicture(QStringLiteral("pics/.cache/thumb.png"), 8, 8, qRgb(255, 0, 0), "png");
        makePicture(QStringLiteral("pics/~lock.png"), 8, 8, qRgb(255, 0, 0), "png");
        // Holds PNG data but is still skipped, so pictures in a folder are picked by extension,
        // not by content.
        makePicture(QStringLiteral("pics/notes.txt"), 8, 8, qRgb(255, 0, 0), "png");
        QVERIFY(QFile::link(QStringLiteral(".."), m_inputFolder + QStringLiteral("/pics/sub/up")));
        const QString single = makePicture(QStringLiteral("z.gif"), 8, 8, qRgb(0, 0, 255), "png");

        const QStringList arguments{QStringLiteral("convert"),
                                    QStringLiteral("--width"),
                                    QStringLiteral("8"),
                                    QStringLiteral("--height"),
                                    QStringLiteral("8"),
                                    QStringLiteral("--output"),
                                    m_outputFolder,
                                    m_inputFolder + QStringLiteral("/pics"),
                                    single};
        const Run result = run(arguments);
        QCOMPARE(result.err, QStringLiteral("4 of 4 files written\n"));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(outputs(), (QStringList{"a.png", "b.jpg", "c.bmp", "z.gif"}));

        // The parser is called directly with a program name in front, mirroring argv, to read the
        // order and origin of the inputs. next() yields entries until it returns an empty
        // optional.
        const kelvara::ParsedConvertArguments parsed = kelvara::ParseConvertArguments(
            QStringList{QStringLiteral("kelvara")} + arguments.mid(1));
        QVERIFY(parsed.request);
        const QString pics = m_inputFolder + QStringLiteral("/pics");
        QStringList paths;
        QStringList folders;
        while (const std::optional<kelvara::InputEntry> entry = parsed.request->inputs->next()) {
            paths.append(entry->path);
            folders.append(entry->folder);
        }
        QCOMPARE(paths,
                 (QStringList{pics + QStringLiteral("/a.png"), pics + QStringLiteral("/sub/b.jpg"),
                              pics + QStringLiteral("/sub/deeper/c.bmp"), single}));
        // Each entry from the folder records the folder argument pics as its folder, even when it
        // sits deeper. The single file given directly has an empty folder.
        QCOMPARE(folders, (QStringList{pics, pics, pics, QString()}));
    }

    // A folder with no picture, or one that cannot be read, is a wrong
    // command line: nothing is written.
    void folderArgumentsWithoutPictures() {
        // The only picture sits in a hidden folder, so the folder counts as having none. The
        // refusal names the folder and ends with exit 2.
        QVERIFY(QDir().mkpath(m_inputFolder + QStringLiteral("/empty/.cache")));
        makePicture(QStringLiteral("empty/.cache/thumb.png"), 8, 8, qRgb(255, 0, 0), "png");
        const QStringList size{QStringLiteral("convert"),
                               QStringLiteral("--width"),
                               QStringLiteral("8"),
                               QStringLiteral("--height"),
                               QStringLiteral("8"),
                               QStringLiteral("--output"),
                               m_outputFolder};
        const Run empty = run(size + QStringList{m_inputFolder + QStringLiteral("/empty")});
        QCOMPARE(empty.exitCode, 2);
        QVERIFY2(empty.err.contains(QStringLiteral("no picture")), qPrintable(empty.err));
        QVERIFY2(empty.err.contains(m_inputFolder + QStringLiteral("/empty")),
                 qPrintable(empty.err));
        QCOMPARE(outputs(), QStringList{});
    }

    // A file whose name names no format is skipped with a line that says
    // so, without calling a name that has no dot "the extension".
    void namesWithoutFormatAreSkipped() {
        // README has no dot and photo.heic names no writable format; both are skipped. web.WEBP is
        // accepted despite its upper-case extension. Two skipped files give exit 1.
        const QString noDot = makePicture(QStringLiteral("README"), 10, 10, qRgb(1, 2, 3), "png");
        const QString heic =
            makePicture(QStringLiteral("photo.heic"), 10, 10, qRgb(1, 2, 3), "png");
        const QString webp = makePicture(QStringLiteral("web.WEBP"), 10, 10, qRgb(1, 2, 3), "png");
        const Run result =
            run({QStringLiteral("convert"), QStringLiteral("--width"), QStringLiteral("20"),
                 QStringLiteral("--height"), QStringLiteral("20"), QStringLiteral("--output"),
                 m_outputFolder, noDot, heic, webp});
        QCOMPARE(result.exitCode, 1);
        const QString written = QStringLiteral(
            "this program writes (bmp, jpg, jpeg, gif, png, tif, tiff, jfif, jpe, jif, webp)");
        // The two "not written" lines differ in wording: one says the name has no extension, the
        // other quotes the extension.
        QCOMPARE(
            result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            QStringList({noDot +
                             ": not written: the name has no extension that names a "
                             "format " +
                             written,
                         heic + ": not written: the extension \"heic\" names no format " + written,
                         "1 of 3 files written, 2 skipped"}));
        QCOMPARE(outputs(), QStringList{QStringLiteral("web.WEBP")});
    }

    // Each file not written gets one "path: reason" line; the others are written.
    void someFilesFail() {
        const QString good = makePicture(QStringLiteral("good.png"), 10, 10, qRgb(1, 2, 3), "png");
        // notes.txt holds a PNG but is skipped for its extension. broken.jpg has a picture name
        // but undecodable bytes, so it counts as failed rather than skipped.
        const QString text = makePicture(QStringLiteral("notes.txt"), 10, 10, qRgb(1, 2, 3), "png");
        const QString broken = m_inputFolder + QStringLiteral("/broken.jpg");
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("definitely not a jpeg");
        file.close();
        const Run result =
            run({QStringLiteral("convert"), QStringLiteral("--width"), QStringLiteral("20"),
                 QStringLiteral("--height"), QStringLiteral("20"), QStringLiteral("--output"),
                 m_outputFolder, good, text, broken});
        QCOMPARE(result.exitCode, 1);
        const QStringList lines = result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // One line per file not written, in the order the files were given, then the summary.
        QVERIFY2(lines[0].startsWith(text + QStringLiteral(": ")), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(broken + QStringLiteral(": ")), qPrintable(lines[1]));
        QCOMPARE(lines[2], QStringLiteral("1 of 3 files written, 1 failed, 1 skipped"));
        QCOMPARE(outputs(), QStringList{QStringLiteral("good.png")});

        // --quiet removes only the summary. The per-file lines and exit code 1 remain.
        const Run quiet =
            run({QStringLiteral("convert"), QStringLiteral("--quiet"), QStringLiteral("--width"),
                 QStringLiteral("20"), QStringLiteral("--height"), QStringLiteral("20"),
                 QStringLiteral("--output"), m_outputFolder, good, text, broken});
        QCOMPARE(quiet.exitCode, 1);
        QCOMPARE(quiet.err, lines[0] + QLatin1Char('\n') + lines[1] + QLatin1Char('\n'));
    }

    // A name cannot forge a report line or reach the terminal's controls:
    // each failure stays one line, its control characters escaped.
    void controlCharactersInNamesAreEscaped() {
        // The name holds a newline, ESC, and BEL. The report must show them as \n, \x1b and \x07,
        // so stderr stays two lines and carries no raw ESC.
        const QString forged =
            m_inputFolder + QStringLiteral("/a.png: written\nb\x1b]0;title\x07.png");
        QFile file(forged);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        const Run result =
            run({QStringLiteral("convert"), QStringLiteral("--width"), QStringLiteral("20"),
                 QStringLiteral("--height"), QStringLiteral("20"), QStringLiteral("--output"),
                 m_outputFolder, forged});
        QCOMPARE(result.exitCode, 1);
        const QStringList lines = result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(m_inputFolder +
                                     QStringLiteral("/a.png: written\\nb\\x1b]0;title\\x07.png: ")),
                 qPrintable(lines[0]));
        QVERIFY(!result.err.contains(QChar(0x1b)));
        QCOMPARE(lines[1], QStringLiteral("0 of 1 files written, 1 failed"));
    }

    // A file that needs more memory than --memory allows fails with a reason
    // naming the size and the option; a budget that fits converts it.
    void memoryBudget() {
        // A 2000 × 2000 canvas is refused under a 30 MB budget with a message naming the estimate,
        // the canvas, the format and the option. The same file converts under 100 MB.
        const QString small =
            makePicture(QStringLiteral("small.gif"), 10, 10, qRgb(1, 2, 3), "png");
        const QStringList common{QStringLiteral("convert"),
                                 QStringLiteral("--width"),
                                 QStringLiteral("2000"),
                                 QStringLiteral("--height"),
                                 QStringLiteral("2000"),
                                 QStringLiteral("--output"),
                                 m_outputFolder,
                                 QStringLiteral("--memory")};
        Run result = run(common + QStringList{QStringLiteral("30"), small});
        QCOMPARE(result.exitCode, 1);
        // The "×" and "—" in the pattern are literal characters that must match exactly.
        QVERIFY2(result.err.contains(QRegularExpression(QStringLiteral(
                     "small.gif: needs about [0-9]+ MB of memory for a 2000 × 2000 GIF canvas; "
                     "the limit is 30 MB — raise it with --memory\n"))),
                 qPrintable(result.err));
        QVERIFY(outputs().isEmpty());
        result = run(common + QStringList{QStringLiteral("100"), small});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(outputs(), QStringList{QStringLiteral("small.gif")});
    }

    // Where memory runs out after all (here an address-space limit below the
    // budget given), the row that needs it fails with a reason and the batch
    // goes on: the GIF writer's allocation must not end the process, and no
    // temporary file is left.
    void allocationFailureFailsOneRow() {
#ifdef __SANITIZE_ADDRESS__
        // A compile-time guard: under AddressSanitizer the address-space limit would break the
        // process, so the slot is skipped.
        QSKIP("AddressSanitizer's shadow memory does not fit under an address-space limit");
#endif
        const QString huge = makePicture(QStringLiteral("huge.gif"), 10, 10, qRgb(1, 2, 3), "png");
        const QString next = makePicture(QStringLiteral("next.png"), 10, 10, qRgb(1, 2, 3), "png");
        // A 16000 × 16000 canvas passes the 100000 MB budget, but the child's address space is
        // capped at 1536 MiB. --jobs 1 converts huge.gif before next.png. The row fails with a
        // reason and the next file is still written.
        const Run result =
            run({QStringLiteral("convert"), QStringLiteral("--width"), QStringLiteral("16000"),
                 QStringLiteral("--height"), QStringLiteral("16000"), QStringLiteral("--memory"),
                 QStringLiteral("100000"), QStringLiteral("--jobs"), QStringLiteral("1"),
                 QStringLiteral("--output"), m_outputFolder, huge, next},
                QByteArray(), qint64(1536) * 1024 * 1024);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(
            result.err.contains(huge + QStringLiteral(": not enough memory free: needs about ")),
            qPrintable(result.err));
        // outputs() lists hidden files too, so the single entry shows no temporary file was left
        // by the failed row.
        QCOMPARE(outputs(), QStringList{QStringLiteral("next.png")});
    }

    // --size-of takes the canvas from a picture, which is converted only when listed.
    void sizeOfAnotherPicture() {
        // The canvas takes model.png's 300 × 200 size. model.png itself is written only in the
        // second run, where it is also listed. There it is converted onto its own size and must
        // come back unchanged pixel for pixel.
        const QString model =
            makePicture(QStringLiteral("model.png"), 300, 200, qRgb(9, 9, 9), "png");
        const QString other =
            makePicture(QStringLiteral("other.png"), 30, 20, qRgb(200, 0, 0), "png");
        Run result = run({QStringLiteral("convert"), QStringLiteral("--size-of"), model,
                          QStringLiteral("--output"), m_outputFolder, other});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(outputs(), QStringList{QStringLiteral("other.png")});
        QCOMPARE(read(m_outputFolder + QStringLiteral("/other.png")).size(), QSize(300, 200));
        result = run({QStringLiteral("convert"), QStringLiteral("--size-of"), model,
                      QStringLiteral("--output"), m_outputFolder, model});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(read(m_outputFolder + QStringLiteral("/model.png")),
                 read(model)); // pixel for pixel
    }

    // --list reads UTF-8 paths, skipping blank lines, before the FILE arguments;
    // "-" reads standard input.
    void listOfPaths() {
        const QString first =
            makePicture(QStringLiteral("première photo.png"), 10, 10, qRgb(1, 2, 3), "png");
        const QString second =
            makePicture(QStringLiteral("second.png"), 10, 10, qRgb(1, 2, 3), "png");
        const QString third =
            makePicture(QStringLiteral("third.png"), 10, 10, qRgb(1, 2, 3), "png");
        // The list has a leading blank line, a CR LF ending, an empty line and a whitespace-only
        // line. Only the two paths count, and the CR must not stay on the first name.
        const QByteArray list = "\n" + first.toUtf8() + "\r\n\n   \n" + second.toUtf8() + "\n";
        const QString listPath = m_dir.filePath(QStringLiteral("list.txt"));
        QFile file(listPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(list);
        file.close();
        // third is a FILE argument, converted after the two list entries.
        Run result =
            run({QStringLiteral("convert"), QStringLiteral("--width"), QStringLiteral("12"),
                 QStringLiteral("--height"), QStringLiteral("12"), QStringLiteral("--output"),
                 m_outputFolder, QStringLiteral("--list"), listPath, third});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(outputs(),
                 (QStringList{QStringLiteral("première photo.png"), QStringLiteral("second.png"),
                              QStringLiteral("third.png")}));
        // Empties both folders mid-slot, so the second run's outputs come only from the list on
        // standard input.
        init();
        makePicture(QStringLiteral("première photo.png"), 10, 10, qRgb(1, 2, 3), "png");
        makePicture(QStringLiteral("second.png"), 10, 10, qRgb(1, 2, 3), "png");
        result = run({QStringLiteral("convert"), QStringLiteral("--width"), QStringLiteral("12"),
                      QStringLiteral("--height"), QStringLiteral("12"), QStringLiteral("--output"),
                      m_outputFolder, QStringLiteral("--list"), QStringLiteral("-")},
                     list);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(outputs(),
                 (QStringList{QStringLiteral("première photo.png"), QStringLiteral("second.png")}));
    }

    // A list line that cannot be a path is refused with its line number;
    // the other lines are converted.
    void badListLineIsRefused_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("reason");
        // The explicit length 26 keeps the embedded NUL: 12 bytes for "@in/good.png", 1 NUL, and
        // 13 for "@in/other.png".
        QTest::newRow("NUL byte") << QByteArray("@in/good.png\0@in/other.png", 26)
                                  << "list: line 2 of the list holds a NUL byte";
        // PATH_MAX + 10 bytes of 'x' is longer than any path the system allows.
        QTest::newRow("longer than a path")
            << QByteArray(PATH_MAX + 10, 'x') << "list: line 2 of the list is longer than any path";
    }
    void badListLineIsRefused() {
        QFETCH(QByteArray, line);
        QFETCH(QString, reason);
        const QString good = makePicture(QStringLiteral("good.png"), 4, 4, qRgb(1, 2, 3), "png");
        makePicture(QStringLiteral("other.png"), 4, 4, qRgb(1, 2, 3), "png");
        line.replace("@in", QFile::encodeName(m_inputFolder));
        const Run result =
            run({QStringLiteral("convert"), QStringLiteral("--width"), QStringLiteral("8"),
                 QStringLiteral("--height"), QStringLiteral("8"), QStringLiteral("--output"),
                 m_outputFolder, QStringLiteral("--list"), QStringLiteral("-")},
                QFile::encodeName(good) + '\n' + line + '\n');
        QCOMPARE(result.exitCode, 1);
        const QStringList lines = result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(reason), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("1 of 2 files written, 1 failed"));
        // Only good.png appears. The path after the NUL is not read as a second entry, so
        // other.png is never written.
        QCOMPARE(outputs(), QStringList{QStringLiteral("good.png")});
    }

    // A name whose bytes are not UTF-8 converts, from the list and from the
    // command line, and its output keeps the same bytes; a report shows the
    // bytes escaped.
    void namesThatAreNotUtf8_data() {
        QTest::addColumn<QString>("via");
        QTest::newRow("list") << "list";
        QTest::newRow("argument") << "argument";
        QTest::newRow("--size-of") << "size-of";
    }
    void namesThatAreNotUtf8() {
        QFETCH(QString, via);
        // The bytes 0xff and 0xe9 here do not form valid UTF-8, so neither the folder name nor the
        // file name decodes as text.
        const QByteArray folderBytes = QFile::encodeName(m_inputFolder) + "/d\xff";
        const QByteArray picture = folderBytes + "/caf\xe9.png";
        const QByteArray written = QFile::encodeName(m_outputFolder) + "/caf\xe9.png";
        // Qt's own clean-up between tests cannot reach these names.
        const auto removeByBytes = qScopeGuard([&] {
            ::unlink(picture.constData());
            ::rmdir(folderBytes.constData());
            ::unlink(written.constData());
        });
        QCOMPARE(::mkdir(folderBytes.constData(), 0755), 0);
        const QByteArray missing = QFile::encodeName(m_inputFolder) + "/gon\xe9.png";
        const QString plain = makePicture(QStringLiteral("plain.png"), 4, 4, qRgb(1, 2, 3), "png");
        // The picture is made under a plain name, then renamed to the byte path, which
        // QImageWriter cannot name.
        QCOMPARE(::rename(QFile::encodeName(plain).constData(), picture.constData()), 0);

        // QProcess passes arguments as text, which would lose the bytes:
        // a script written here passes them.
        const QByteArray options =
            "--width 8 --height 8 --output '" + QFile::encodeName(m_outputFolder) + "' ";
        const QString scriptPath = m_dir.filePath(QStringLiteral("run.sh"));
        QFile script(scriptPath);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // set -- makes $1 the picture and $2 the missing file. The list variant pipes both through
        // --list -, the argument variant passes both on the command line, and the size-of variant
        // uses the picture as both size source and input.
        const QByteArray command =
            via == QLatin1String("list")
                ? "printf '%s\\n%s\\n' \"$1\" \"$2\" | exec \"$KELVARA\" convert " + options +
                      "--list -\n"
            : via == QLatin1String("argument")
                ? "exec \"$KELVARA\" convert " + options + "\"$1\" \"$2\"\n"
                : "exec \"$KELVARA\" convert --size-of \"$1\" --output '" +
                      QFile::encodeName(m_outputFolder) + "' \"$1\"\n";
        script.write("set -- '" + picture + "' '" + missing + "'\n" + command);
        script.close();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KELVARA"), QStringLiteral(KELVARA_CLI_RUNNER));
        // Fixes a UTF-8 locale, in which these bytes are invalid, regardless of the machine's
        // setting.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("bash"), {scriptPath});
        QVERIFY(process.waitForFinished(60000));
        const QByteArray errors = process.readAllStandardError();
        if (via == QLatin1String("size-of")) {
            QCOMPARE(errors, QByteArray("1 of 1 files written\n"));
            QCOMPARE(process.exitCode(), 0);
        } else {
            // The missing name is reported with its invalid byte written as \xe9 text. The size-of
            // variant has no missing file, so it writes one file cleanly.
            QCOMPARE(errors, QFile::encodeName(m_inputFolder) + "/gon\\xe9.png: file not found\n" +
                                 "1 of 2 files written, 1 failed\n");
            QCOMPARE(process.exitCode(), 1);
        }
        struct stat info {};
        // stat on the raw bytes confirms the output kept the input's exact name and is a non-empty
        // regular file.
        QCOMPARE(::stat(written.constData(), &info), 0);
        QVERIFY(S_ISREG(info.st_mode) && info.st_size > 0);
    }

    // A list read from a pipe is converted as it comes: the first file is
    // written while the list is still open.
    void listFromAPipeStartsAtOnce() {
        // stdin stays open here, unlike in run().
        const QString first = makePicture(QStringLiteral("first.png"), 4, 4, qRgb(1, 2, 3), "png");
        const QString second =
            makePicture(QStringLiteral("second.png"), 4, 4, qRgb(1, 2, 3), "png");
        QProcess process;
        process.start(QStringLiteral(KELVARA_CLI_RUNNER),
                      {QStringLiteral("convert"), QStringLiteral("--width"), QStringLiteral("8"),
                       QStringLiteral("--height"), QStringLiteral("8"), QStringLiteral("--output"),
                       m_outputFolder, QStringLiteral("--list"), QStringLiteral("-")});
        QVERIFY(process.waitForStarted());
        process.write(QFile::encodeName(first) + '\n');
        // Polls outputs() for up to 60 seconds while events are processed. The runner still
        // running afterwards shows it wrote first.png before the list ended.
        QTRY_COMPARE_WITH_TIMEOUT(outputs(), QStringList{QStringLiteral("first.png")}, 60000);
        QCOMPARE(process.state(), QProcess::Running);
        process.write(QFile::encodeName(second) + '\n');
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(outputs(), (QStringList{"first.png", "second.png"}));
    }

    // One list spread by a real scheduler: GNU parallel runs the four shards
    // side by side, and the cluster script runs them as a job array would.
    // Every file is written, and by exactly one shard (the shards' written
    // counts add up to the number of files).
    void shardsUnderAScheduler_data() {
        QTest::addColumn<QString>("scheduler");
        QTest::newRow("GNU parallel") << "parallel";
        QTest::newRow("Slurm array script") << "slurm";
    }
    void shardsUnderAScheduler() {
        QFETCH(QString, scheduler);
        const QString parallel = QStandardPaths::findExecutable(QStringLiteral("parallel"));
        if (scheduler == QLatin1String("parallel") && parallel.isEmpty())
            QSKIP("GNU parallel is not installed (scripts/install-deps installs it)");
        // 41 is not divisible by 4, so the shards hold 10 or 11 files, and each must write at
        // least 41 / 4 = 10.
        constexpr int kFiles = 41;
        QByteArray list;
        QStringList expected;
        for (int i = 0; i < kFiles; ++i) {
            // Two-digit zero-padded names, f00 to f40, make name order match creation order for
            // the final comparison. Widths cycle from 3 to 7.
            const QString name = QStringLiteral("f%1.png").arg(i, 2, 10, QLatin1Char('0'));
            list += QFile::encodeName(makePicture(name, 3 + i % 5, 4, qRgb(i, 2, 3), "png")) + '\n';
            expected << name;
        }
        const QString listPath = m_dir.filePath(QStringLiteral("all.txt"));
        QFile file(listPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(list);
        file.close();

        QString summaries;
        if (scheduler == QLatin1String("parallel")) {
            QProcess process;
            // parallel replaces {} with each of 1 to 4 given after ":::". It runs four runners at
            // most four at a time, each converting with one job of its own. Their stderr is
            // collected together.
            process.start(parallel, {QStringLiteral("--jobs"),
                                     QStringLiteral("4"),
                                     QStringLiteral(KELVARA_CLI_RUNNER),
                                     QStringLiteral("convert"),
                                     QStringLiteral("--width"),
                                     QStringLiteral("8"),
                                     QStringLiteral("--height"),
                                     QStringLiteral("8"),
                                     QStringLiteral("--output"),
                                     m_outputFolder,
                                     QStringLiteral("--jobs"),
                                     QStringLiteral("1"),
                                     QStringLiteral("--list"),
                                     listPath,
                                     QStringLiteral("--shard"),
                                     QStringLiteral("{}/4"),
                                     QStringLiteral(":::"),
                                     QStringLiteral("1"),
                                     QStringLiteral("2"),
                                     QStringLiteral("3"),
                                     QStringLiteral("4")});
            QVERIFY(process.waitForFinished(120000));
            QCOMPARE(process.exitCode(), 0);
            summaries = QString::fromUtf8(process.readAllStandardError());
        } else {
            // Tasks numbered from 0, as "sbatch --array=0-3" numbers them.
            for (int task = 0; task < 4; ++task) {
                QProcess process;
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                // Task ids 0 to 3 with MIN 0 and COUNT 4. The script receives the list, output
                // folder, size and runner path only through the environment.
                environment.insert(QStringLiteral("SLURM_ARRAY_TASK_ID"), QString::number(task));
                environment.insert(QStringLiteral("SLURM_ARRAY_TASK_MIN"), QStringLiteral("0"));
                environment.insert(QStringLiteral("SLURM_ARRAY_TASK_COUNT"), QStringLiteral("4"));
                environment.insert(QStringLiteral("SLURM_CPUS_PER_TASK"), QStringLiteral("1"));
                environment.insert(QStringLiteral("LIST"), listPath);
                environment.insert(QStringLiteral("OUT"), m_outputFolder);
                environment.insert(QStringLiteral("SIZE"), QStringLiteral("8x8"));
                environment.insert(QStringLiteral("KELVARA"), QStringLiteral(KELVARA_CLI_RUNNER));
                process.setProcessEnvironment(environment);
                process.start(QStringLiteral("bash"), {QStringLiteral(KELVARA_SLURM_SCRIPT)});
                QVERIFY(process.waitForFinished(120000));
                QCOMPARE(process.exitCode(), 0);
                summaries += QString::fromUtf8(process.readAllStandardError());
            }
        }
        const QStringList lines = summaries.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        int written = 0;
        // Every shard's summary must read "N of N files written" with nothing failed or skipped.
        // The counts must add up to 41, and every output must be 8 × 8.
        static const QRegularExpression summary(QStringLiteral("^(\\d+) of (\\d+) files written$"));
        for (const QString& line : lines) {
            const QRegularExpressionMatch match = summary.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            QCOMPARE(match.captured(1), match.captured(2));
            QVERIFY(match.captured(1).toInt() >= kFiles / 4);
            written += match.captured(1).toInt();
        }
        QCOMPARE(written, kFiles);
        QCOMPARE(outputs(), expected);
        for (const QString& name : expected)
            QCOMPARE(read(m_outputFolder + QLatin1Char('/') + name).size(), QSize(8, 8));
    }

    void backgroundColour_data() {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QRgb>("margin");
        QTest::newRow("#FF0000") << "#FF0000" << qRgb(255, 0, 0);
        // RoyalBlue is the standard SVG colour 65, 105, 225.
        QTest::newRow("RoyalBlue") << "RoyalBlue" << qRgb(65, 105, 225);
        QTest::newRow("WHITE") << "WHITE" << qRgb(255, 255, 255);
    }
    void backgroundColour() {
        QFETCH(QString, colour);
        QFETCH(QRgb, margin);
        const QString photo = makePicture(QStringLiteral("p.png"), 4, 4, qRgb(1, 2, 3), "png");
        const Run result =
            run({QStringLiteral("convert"), QStringLiteral("--width"), QStringLiteral("10"),
                 QStringLiteral("--height"), QStringLiteral("10"), QStringLiteral("--background"),
                 colour, QStringLiteral("--output"), m_outputFolder, photo});
        QCOMPARE(result.exitCode, 0);
        const QImage canvas = read(m_outputFolder + QStringLiteral("/p.png"));
        QCOMPARE(canvas.pixel(0, 0), margin);
        // The 4 × 4 picture is centred at offset (10 - 4) / 2 = 3, covering 3 to 6, so (5,5) is
        // picture and (0,0) is margin.
        QCOMPARE(canvas.pixel(5, 5), qRgb(1, 2, 3));
    }

    // --background transparent, in any case: the margins of a PNG are
    // transparent and the picture opaque; a JPEG, which has no transparency,
    // gets white margins.
    void transparentBackground_data() {
        QTest::addColumn<QString>("word");
        QTest::newRow("transparent") << "transparent";
        QTest::newRow("Transparent") << "Transparent";
        QTest::newRow("TRANSPARENT") << "TRANSPARENT";
    }
    void transparentBackground() {
        QFETCH(QString, word);
        const QString png = makePicture(QStringLiteral("p.png"), 4, 4, qRgb(1, 2, 3), "png");
        const QString jpeg = makePicture(QStringLiteral("j.jpg"), 8, 8, qRgb(0, 0, 0), "jpg");
        const Run result =
            run({QStringLiteral("convert"), QStringLiteral("--width"), QStringLiteral("16"),
                 QStringLiteral("--height"), QStringLiteral("16"), QStringLiteral("--background"),
                 word, QStringLiteral("--output"), m_outputFolder, png, jpeg});
        QCOMPARE(result.exitCode, 0);
        // Read without converting to RGB32, so the alpha channel survives.
        QImageReader reader(m_outputFolder + QStringLiteral("/p.png"));
        const QImage canvas = reader.read();
        QVERIFY(canvas.hasAlphaChannel());
        QCOMPARE(qAlpha(canvas.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(canvas.pixel(15, 15)), 0);
        // The 4 × 4 picture sits at offset 6 on 16 × 16, covering 6 to 9, so (7,7) is the opaque
        // picture and both corners are transparent margin.
        QCOMPARE(canvas.pixel(7, 7), qRgba(1, 2, 3, 255));
        const QImage flattened = read(m_outputFolder + QStringLiteral("/j.jpg"));
        // The 8 × 8 JPEG covers 4 to 11 on its canvas. The thresholds of 250 and 5 allow for
        // JPEG's lossy values at white margin and black picture.
        QVERIFY(qGray(flattened.pixel(0, 0)) >= 250);
        QVERIFY(qGray(flattened.pixel(7, 7)) <= 5);
    }

    // The anchor word, in either spelling and any case, puts a 4 x 4 picture
    // against that side of a 10 x 10 canvas.
    void anchor_data() {
        // Centred means offset (10 - 4) / 2 = 3. An east or south side puts the picture at 10 - 4
        // = 6 on that axis. The expected point is the picture's top-left corner.
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QPoint>("corner");
        QTest::newRow("centre") << "centre" << QPoint(3, 3);
        QTest::newRow("CENTER") << "CENTER" << QPoint(3, 3);
        QTest::newRow("northwest") << "northwest" << QPoint(0, 0);
        QTest::newRow("SouthEast") << "SouthEast" << QPoint(6, 6);
        QTest::newRow("east") << "east" << QPoint(6, 3);
        QTest::newRow("south") << "south" << QPoint(3, 6);
    }
    void anchor() {
        QFETCH(QString, anchor);
        QFETCH(QPoint, corner);
        const QString photo = makePicture(QStringLiteral("p.png"), 4, 4, qRgb(1, 2, 3), "png");
        const Run result =
            run({QStringLiteral("convert"), QStringLiteral("--width"), QStringLiteral("10"),
                 QStringLiteral("--height"), QStringLiteral("10"), QStringLiteral("--background"),
                 QStringLiteral("white"), QStringLiteral("--anchor"), anchor,
                 QStringLiteral("--output"), m_outputFolder, photo});
        QCOMPARE(result.exitCode, 0);
        const QImage canvas = read(m_outputFolder + QStringLiteral("/p.png"));
        int picturePixels = 0;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                picturePixels += canvas.pixel(x, y) == qRgb(1, 2, 3);
        // Exactly 16 matching pixels show the picture was placed once and not cut. The white
        // background keeps the margin distinct from the colour 1, 2, 3.
        QCOMPARE(picturePixels, 16);
        QCOMPARE(canvas.pixel(corner), qRgb(1, 2, 3));
        // The corner plus (3, 3) is the picture's opposite corner, so both ends of the 4 × 4 block
        // are checked.
        QCOMPARE(canvas.pixel(corner + QPoint(3, 3)), qRgb(1, 2, 3));
    }

    // --fit shrink scales a larger picture down into the canvas, keeping
    // its shape; crop, the default, cuts it.
    void fit_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QRect>("picture"); // where the picture's colour is, on 10 x 10
        // The 40 × 20 picture is one colour, so a crop to 10 × 10 fills the whole canvas with it.
        QTest::newRow("default") << QStringList() << QRect(0, 0, 10, 10);
        QTest::newRow("crop") << QStringList{"--fit", "crop"} << QRect(0, 0, 10, 10);
        // Shrink scales by 10 / 40 = 0.25 to 10 × 5. Centring gives (10 - 5) / 2, shown here as
        // row 2, so rows 2 to 6 hold the picture. With south it moves to rows 5 to 9.
        QTest::newRow("shrink") << QStringList{"--fit", "shrink"} << QRect(0, 2, 10, 5);
        QTest::newRow("SHRINK, south")
            << QStringList{"--fit", "SHRINK", "--anchor", "south"} << QRect(0, 5, 10, 5);
    }
    void fit() {
        QFETCH(QStringList, options);
        QFETCH(QRect, picture);
        const QString photo = makePicture(QStringLiteral("p.png"), 40, 20, qRgb(1, 2, 3), "png");
        const Run result =
            run(QStringList{QStringLiteral("convert"), QStringLiteral("--width"),
                            QStringLiteral("10"), QStringLiteral("--height"), QStringLiteral("10"),
                            QStringLiteral("--background"), QStringLiteral("white"),
                            QStringLiteral("--output"), m_outputFolder, photo} +
                options);
        QCOMPARE(result.exitCode, 0);
        const QImage canvas = read(m_outputFolder + QStringLiteral("/p.png"));
        QCOMPARE(canvas.size(), QSize(10, 10));
        // Every pixel must be exactly the picture colour or white, so scaling must not blend edge
        // pixels into the margin.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                QCOMPARE(canvas.pixel(x, y),
                         picture.contains(x, y) ? qRgb(1, 2, 3) : qRgb(255, 255, 255));
    }

    // An output folder named without its trailing separator still gets the
    // files inside it, not beside it under glued names.
    // Shards of one list write disjoint parts that add up to the whole;
    // an empty shard writes nothing and succeeds.
    void shards() {
        QStringList files;
        // Five files, s0 to s4.
        for (int i = 0; i < 5; ++i)
            files << makePicture(QStringLiteral("s%1.png").arg(i), 4, 4, qRgb(9, 9, 9), "png");
        const QStringList base{QStringLiteral("convert"),
                               QStringLiteral("--width"),
                               QStringLiteral("6"),
                               QStringLiteral("--height"),
                               QStringLiteral("6"),
                               QStringLiteral("--output"),
                               m_outputFolder};
        QCOMPARE(run(base + QStringList{QStringLiteral("--shard"), QStringLiteral("2/3")} + files)
                     .exitCode,
                 0);
        // Shard 2/3 writes the files at positions 1 and 4, every third file starting from the
        // second.
        QCOMPARE(outputs(), (QStringList{"s1.png", "s4.png"}));
        // 7/7 selects position 6, which none of the five files has. The empty shard exits 0, and
        // the unchanged list shows it wrote nothing.
        QCOMPARE(run(base + QStringList{QStringLiteral("--shard"), QStringLiteral("7/7")} + files)
                     .exitCode,
                 0);
        QCOMPARE(outputs(), (QStringList{"s1.png", "s4.png"}));
        QCOMPARE(run(base + QStringList{QStringLiteral("--shard"), QStringLiteral("1/3")} + files)
                     .exitCode,
                 0);
        // "out" is not emptied between runs, so after shards 1/3 (s0, s3) and 3/3 (s2) all five
        // files are present, each written by one shard.
        QCOMPARE(run(base + QStringList{QStringLiteral("--shard"), QStringLiteral("3/3")} + files)
                     .exitCode,
                 0);
        QCOMPARE(outputs(), (QStringList{"s0.png", "s1.png", "s2.png", "s3.png", "s4.png"}));
    }

    // The output options from the command line: what is written where, the
    // lines on stderr and the exit status. Pictures are 8 x 8 PNGs made under
    // "in"; "@in" and "@out" stand for the two folders; a name given under
    // "there" is written into "out" first as an earlier file.
    void outputOptions_data() {
        QTest::addColumn<QStringList>("pictures");
        QTest::addColumn<QStringList>("there");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("errors");      // a line of stderr, "*" for any text
        QTest::addColumn<QStringList>("written"); // files below "out" after the run
        // Two inputs in different folders share the name photo.png and so map to the same output
        // unless a folder tree is kept.
        const QStringList two{"x/photo.png", "y/photo.png"};
        const QStringList fromTwo{"@in/x/photo.png", "@in/y/photo.png"};
        // --format jpeg gives the output the .jpg extension.
        QTest::newRow("format and quality")
            << QStringList{"photo.png"} << QStringList{}
            << QStringList{"--format", "jpeg", "--quality", "95", "@in/photo.png"} << 0
            << "1 of 1 files written" << QStringList{"photo.jpg"};
        QTest::newRow("skip keeps the file there")
            << QStringList{"a.png", "b.png"} << QStringList{"a.png"}
            << QStringList{"--existing", "skip", "@in/a.png", "@in/b.png"} << 0
            << "1 of 2 files written, 1 already there and kept" << QStringList{"a.png", "b.png"};
        QTest::newRow("rename writes beside it")
            << QStringList{"a.png"} << QStringList{"a.png"}
            << QStringList{"--existing", "rename", "@in/a.png"} << 0 << "1 of 1 files written"
            << QStringList{"a-1.png", "a.png"};
        // The default replace writes the second photo.png over the first. That gives exit 1, a
        // line naming file 1, and a summary counting one overwrite.
        QTest::newRow("same name twice, replace")
            << two << QStringList{} << fromTwo << 1
            << "@in/y/photo.png: written over @out/photo.png, the output path of file 1 of this "
               "run too (--existing rename keeps both)"
            << QStringList{"photo.png"};
        QTest::newRow("same name twice, replace, summary")
            << two << QStringList{} << fromTwo << 1
            << "2 of 2 files written, 1 over the output of an earlier file"
            << QStringList{"photo.png"};
        // Rename writes the second file beside the first as photo-1.png, and the run succeeds.
        QTest::newRow("same name twice, rename")
            << two << QStringList{} << QStringList{"--existing", "rename"} + fromTwo << 0
            << "2 of 2 files written" << QStringList{"photo-1.png", "photo.png"};
        QTest::newRow("same name twice, skip")
            << two << QStringList{} << QStringList{"--existing", "skip"} + fromTwo << 1
            << "@in/y/photo.png: not written: an earlier file of this run has the same output "
               "path @out/photo.png"
            << QStringList{"photo.png"};
        // --keep-folders given the input folder writes x/ and y/ below "out", so no names clash.
        QTest::newRow("same name twice, folder tree kept")
            << two << QStringList{} << QStringList{"--keep-folders", "@in"} << 0
            << "2 of 2 files written" << QStringList{"x/photo.png", "y/photo.png"};
        // The tree is kept relative to the folder argument pics, so pics/2024/june/b.png becomes
        // 2024/june/b.gif. The file argument d.png goes to the top level.
        QTest::newRow("folder tree, nested, beside a file argument")
            << QStringList{"pics/a.png", "pics/2024/june/b.png", "pics/2024/c.png", "d.png"}
            << QStringList{}
            << QStringList{"--keep-folders", "--format", "gif", "@in/pics", "@in/d.png"} << 0
            << "4 of 4 files written"
            << QStringList{"2024/c.gif", "2024/june/b.gif", "a.gif", "d.gif"};
    }
    void outputOptions() {
        QFETCH(QStringList, pictures);
        QFETCH(QStringList, there);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, errors);
        QFETCH(QStringList, written);
        for (const QString& picture : pictures) {
            // makePicture creates no folders, so each picture's folder is made first.
            QVERIFY(QDir().mkpath(QFileInfo(m_inputFolder + QLatin1Char('/') + picture).path()));
            makePicture(picture, 8, 8, qRgb(10, 20, 30), "png");
        }
        for (const QString& name : there) {
            QFile file(m_outputFolder + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // "an earlier file" is 15 bytes, the size checked after the run.
            file.write("an earlier file");
        }
        arguments.replaceInStrings(QStringLiteral("@in"), m_inputFolder);
        const Run result =
            run(QStringList{QStringLiteral("convert"), QStringLiteral("--width"),
                            QStringLiteral("10"), QStringLiteral("--height"), QStringLiteral("10"),
                            QStringLiteral("--output"), m_outputFolder} +
                arguments);
        QCOMPARE(result.exitCode, exitCode);
        const QString line = QString(errors)
                                 .replace(QStringLiteral("@in"), m_inputFolder)
                                 .replace(QStringLiteral("@out"), m_outputFolder);
        // The expected line must equal one whole line of stderr after the placeholders are filled
        // in.
        QVERIFY2(result.err.split(QLatin1Char('\n')).contains(line), qPrintable(result.err));
        QStringList files;
        // Lists files at any depth, as paths relative to "out", sorted for comparison.
        QDirIterator found(m_outputFolder, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (found.hasNext())
            files << found.next().mid(m_outputFolder.size() + 1);
        files.sort();
        QCOMPARE(files, written);
        for (const QString& name : there) // skip and rename never write over it
            QCOMPARE(QFile(m_outputFolder + QLatin1Char('/') + name).size(), qint64(15));
        // Only the quality row runs this. ImageMagick's identify must report quality 95 and a 1x1
        // sampling factor for all three components, meaning no chroma subsampling.
        if (arguments.contains(QStringLiteral("--quality")))
            QCOMPARE(
                QProcess::execute(QStringLiteral("sh"),
                                  {QStringLiteral("-c"),
                                   QStringLiteral("test \"$(identify -format '%Q %[jpeg:"
                                                  "sampling-factor]' '%1')\" = '95 1x1,1x1,1x1'")
                                       .arg(m_outputFolder + QStringLiteral("/photo.jpg"))}),
                0);
    }

    // A picture whose output path is its own file is not written unless
    // --in-place allows it, however the folder is named.
    void ownFileAsOutput_data() {
        QTest::addColumn<QString>("outputFolder");
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("input folder") << "@in" << false;
        QTest::newRow("input folder through a link") << "@link" << false;
        QTest::newRow("input folder, --in-place") << "@in" << true;
    }
    void ownFileAsOutput() {
        QFETCH(QString, outputFolder);
        QFETCH(bool, inPlace);
        const QString photo = makePicture(QStringLiteral("photo.png"), 4, 4, qRgb(1, 2, 3), "png");
        const QString link = m_dir.filePath(QStringLiteral("link"));
        // An earlier row created the link, and QFile::link does not replace an existing path, so
        // it is removed first.
        QFile::remove(link);
        QVERIFY(QFile::link(m_inputFolder, link));
        // The picture's bytes before the run, to show afterwards whether it was written over.
        const QByteArray before = [&] {
            QFile file(photo);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QStringList arguments{QStringLiteral("convert"),
                              QStringLiteral("--width"),
                              QStringLiteral("8"),
                              QStringLiteral("--height"),
                              QStringLiteral("8"),
                              QStringLiteral("--output"),
                              QString(outputFolder)
                                  .replace(QStringLiteral("@in"), m_inputFolder)
                                  .replace(QStringLiteral("@link"), link),
                              photo};
        if (inPlace)
            arguments << QStringLiteral("--in-place");
        const Run result = run(arguments);
        // Without --in-place the picture is refused with exit 1. With it, the run succeeds and the
        // file changes, now holding an 8 × 8 canvas.
        QCOMPARE(result.exitCode, inPlace ? 0 : 1);
        QFile file(photo);
        QVERIFY(file.open(QIODevice::ReadOnly));
        if (inPlace) {
            QCOMPARE(result.err, QStringLiteral("1 of 1 files written\n"));
            QVERIFY(file.readAll() != before);
            return;
        }
        QCOMPARE(file.readAll(), before);
        // The refusal names the picture first, then the computed output path, then the option that
        // would allow it.
        QVERIFY2(result.err.startsWith(photo + QStringLiteral(": not written: its output path ")),
                 qPrintable(result.err));
        QVERIFY2(result.err.contains(QStringLiteral(
                     " is the picture itself, which would be replaced (--in-place allows it)\n")),
                 qPrintable(result.err));
        QVERIFY2(result.err.endsWith(QStringLiteral("0 of 1 files written, 1 failed\n")),
                 qPrintable(result.err));
        // The input folder holds only the untouched picture, with no temporary or renamed copy.
        QCOMPARE(QDir(m_inputFolder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"photo.png"});
    }

    void outputFolderWithoutSeparator() {
        const QString photo = makePicture(QStringLiteral("p.png"), 4, 4, qRgb(1, 2, 3), "png");
        // QTemporaryDir::filePath gives a folder path without a trailing separator, which is the
        // case this slot covers.
        QVERIFY(!m_outputFolder.endsWith(QLatin1Char('/')));
        QCOMPARE(run({QStringLiteral("convert"), QStringLiteral("--width"), QStringLiteral("8"),
                      QStringLiteral("--height"), QStringLiteral("8"), QStringLiteral("--output"),
                      m_outputFolder, photo})
                     .exitCode,
                 0);
        QCOMPARE(outputs(), QStringList{QStringLiteral("p.png")});
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_command_line.moc"
