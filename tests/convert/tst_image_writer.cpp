#include "TestPictures.h"

#include "convert/AtomicOutputFile.h"
#include "convert/ImageWriter.h"
#include "convert/PictureConversion.h"
#include "convert/ImagingSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <vips/vips8>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

Q_DECLARE_METATYPE(kelvara::OutputFormat)

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// A W x H canvas whose top row is red and whose other rows are a pattern, so
// a BMP's row order and a decoder's size can both be checked.
vips::VImage PatternCanvas(int width, int height) {
    vips::VImage xy = vips::VImage::xyz(width, height);
    vips::VImage topRow = xy[1] == 0;
    vips::VImage red = topRow.ifthenelse(255, (xy[0] * 3 + xy[1]) & 255);
    vips::VImage green = topRow.ifthenelse(0, (xy[1] * 5) & 255);
    vips::VImage blue = topRow.ifthenelse(0, (xy[0] + xy[1] * 7) & 255);
    vips::VImage canvas = vips::VImage::bandjoin({red, green, blue}).cast(VIPS_FORMAT_UCHAR);
    return canvas.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// A canvas no JPEG can hold: the format's sides end at 65535 pixels.
vips::VImage TooWideForJpeg() {
    return vips::VImage::black(70000, 2, vips::VImage::option()->set("bands", 3))
        .cast(VIPS_FORMAT_UCHAR);
}

quint32 U32(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}
qint32 I32(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}
quint16 U16(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// Opens an output file for `path` in a child process running as `user` and
// returns the reason it was refused (empty when it opened).
QString OpenAsUser(const passwd& user, const QString& path) {
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.pw_gid) != 0 ||
            ::setuid(user.pw_uid) != 0)
            ::_exit(2);
        AtomicOutputFile file(path);
        QString reason;
        if (file.open(&reason))
            reason.clear();
        const QByteArray text = reason.toUtf8();
        const bool sent =
            ::write(channel[1], text.constData(), size_t(text.size())) == ssize_t(text.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(channel[1]);
    QByteArray received;
    char buffer[512];
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        received.append(buffer, count);
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return QStringLiteral("the child process failed");
    return QString::fromUtf8(received);
}

} // namespace

class ImageWriterTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }

    void init() {
        for (const QString& name : FolderEntries(m_dir.path())) {
            if (QFileInfo(path(name)).isDir())
                QDir(path(name)).removeRecursively();
            else
                QFile::remove(path(name));
        }
    }

    // Each format read back by decoders that share nothing with the writer.
    void writtenFormatsDecodeElsewhere_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<OutputFormat>("format");
        QTest::addColumn<QString>("identified");
        QTest::newRow("jpeg") << "out.jpg" << OutputFormat::Jpeg << "401x301 JPEG";
        QTest::newRow("gif") << "out.gif" << OutputFormat::Gif << "401x301 GIF";
        QTest::newRow("png") << "out.png" << OutputFormat::Png << "401x301 PNG";
        QTest::newRow("tiff") << "out.tif" << OutputFormat::Tiff << "401x301 TIFF";
        QTest::newRow("webp") << "out.webp" << OutputFormat::Webp << "401x301 WEBP";
        // ImageMagick names a BMP with the 40-byte info header "BMP3".
        QTest::newRow("bmp") << "out.bmp" << OutputFormat::Bmp << "401x301 BMP3";
    }
    void writtenFormatsDecodeElsewhere() {
        QFETCH(QString, name);
        QFETCH(OutputFormat, format);
        QFETCH(QString, identified);
        const QString output = path(name);
        QVERIFY(WriteCanvas(PatternCanvas(401, 301), output, format).written);
        QCOMPARE(IdentifyText(output), identified);
        const QString reference = path(QStringLiteral("reference.png"));
        PatternCanvas(401, 301).pngsave(qPrintable(reference));
        if (format == OutputFormat::Webp) {
            // libwebp's own decoder. Lossy at quality 75: this sawtooth
            // pattern comes back 6.7 levels off on average (JPEG at the
            // same quality 7.2); a lower quality or another picture is
            // further off.
            const QImage decoded = DecodeWithDwebp(output);
            QCOMPARE(decoded.size(), QSize(401, 301));
            const double difference = MeanDifference(decoded, ReadWithQt(reference));
            QVERIFY2(difference < 8.0, qPrintable(QString::number(difference)));
            const QString info = QString::fromUtf8(
                RunTool(QStringLiteral("webpmux"), {QStringLiteral("-info"), output}));
            QVERIFY2(info.contains(QLatin1String("Canvas size: 401 x 301")), qPrintable(info));
            return;
        }
        // Qt reads TIFF only with an extra plugin: ImageMagick turns it into PNG for Qt.
        QString readable = output;
        if (format == OutputFormat::Tiff) {
            readable = path(QStringLiteral("tiff-as.png"));
            RunTool(QStringLiteral("convert"), {output, QStringLiteral("png:") + readable});
        }
        QCOMPARE(ReadWithQt(readable).size(), QSize(401, 301));
        if (format == OutputFormat::Jpeg) {
            const QByteArray pnm =
                RunTool(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), output});
            QVERIFY(pnm.startsWith("P6\n401 301\n255\n"));
            QCOMPARE(RunTool(QStringLiteral("identify"),
                             {QStringLiteral("-format"),
                              QStringLiteral("%Q %[jpeg:sampling-factor]"), output}),
                     QByteArray("75 2x2,1x1,1x1"));
        }
        if (format == OutputFormat::Tiff) {
            const QString info = QString::fromUtf8(RunTool(QStringLiteral("tiffinfo"), {output}));
            QVERIFY2(info.contains(QLatin1String("Image Width: 401 Image Length: 301")),
                     qPrintable(info));
            QVERIFY2(info.contains(QLatin1String("Compression Scheme: LZW")), qPrintable(info));
            QVERIFY2(info.contains(QLatin1String("Bits/Sample: 8")), qPrintable(info));
        }
        if (format == OutputFormat::Png)
            QCOMPARE(RunTool(QStringLiteral("identify"),
                             {QStringLiteral("-format"), QStringLiteral("%z %[channels]"), output}),
                     QByteArray("8 srgb"));
        if (format == OutputFormat::Gif)
            QCOMPARE(RunTool(QStringLiteral("identify"),
                             {QStringLiteral("-format"), QStringLiteral("%z"), output}),
                     QByteArray("8"));
        // Lossless formats keep every pixel.
        if (format == OutputFormat::Png || format == OutputFormat::Tiff ||
            format == OutputFormat::Bmp) {
            QCOMPARE(FirstDifference(ReadWithQt(readable), ReadWithQt(reference)), QString());
        }
    }

    // A GIF canvas of few colours keeps them: up to 256 exactly; with a few
    // more the two closest become one (the rarer taking the commoner's
    // colour) until 256 are left, so a margin keeps its colour. Read back by
    // Qt's GIF decoder, which shares nothing with the writer.
    void gifKeepsItsOwnColours_data() {
        QTest::addColumn<QImage>("canvas");
        QTest::addColumn<QImage>("expected");
        const auto spaced = [](int i) { // 2 to 16 levels apart from each other
            return qRgb((i % 16) * 16 + 8, (i / 16) * 16 + 8, 100);
        };
        QImage solid(5, 3, QImage::Format_RGB32);
        solid.fill(qRgb(12, 34, 56));
        QTest::newRow("one colour") << solid << solid;

        QImage full(32, 16, QImage::Format_RGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                full.setPixel(x, y, spaced(y * 16 + x / 2));
        full.setPixel(30, 15, qRgb(0x99, 0x66, 0x33)); // in place of the 256th
        full.setPixel(31, 15, qRgb(0x99, 0x66, 0x33));
        QTest::newRow("256 colours") << full << full;

        // 255 spaced colours and one pixel of (1, 0, 0) on a black margin:
        // 257 colours, the closest pair being the margin and that pixel.
        QImage margin(40, 20, QImage::Format_RGB32);
        margin.fill(qRgb(0, 0, 0));
        for (int i = 0; i < 255; ++i)
            margin.setPixel(2 + i % 32, 2 + i / 32, spaced(i));
        margin.setPixel(35, 15, qRgb(1, 0, 0));
        QImage mergedIntoMargin = margin;
        mergedIntoMargin.setPixel(35, 15, qRgb(0, 0, 0));
        QTest::newRow("257 colours, the rarest joins the margin") << margin << mergedIntoMargin;

        // The same with the near pair inside the picture: the pixel of
        // (9, 8, 100) covers fewer pixels than (8, 8, 100), so takes it.
        QImage inside = margin;
        inside.setPixel(35, 15, qRgb(9, 8, 100));
        QImage mergedInside = inside;
        mergedInside.setPixel(35, 15, spaced(0));
        QTest::newRow("257 colours, the rarer of two near ones moves") << inside << mergedInside;

        // A transparent canvas: 255 colours, #996633 among them, on a margin
        // of nothing; a pixel less than half opaque is the transparent
        // entry, the 256th, and one at half is drawn opaque.
        QImage clear(40, 20, QImage::Format_ARGB32);
        clear.fill(qRgba(0, 0, 0, 0));
        for (int i = 0; i < 254; ++i)
            clear.setPixel(2 + i % 32, 2 + i / 32, spaced(i));
        clear.setPixel(35, 15, qRgba(0x99, 0x66, 0x33, 128));
        clear.setPixel(36, 15, qRgba(0x99, 0x66, 0x33, 127));
        QImage drawn = clear;
        drawn.setPixel(35, 15, qRgb(0x99, 0x66, 0x33));
        drawn.setPixel(36, 15, qRgba(0, 0, 0, 0));
        QTest::newRow("255 colours and the transparent one") << clear << drawn;
    }
    void gifKeepsItsOwnColours() {
        QFETCH(QImage, canvas);
        QFETCH(QImage, expected);
        const vips::VImage image = VipsFromQt(canvas, canvas.hasAlphaChannel());
        const QString output = path(QStringLiteral("few.gif"));
        const WriteOutcome outcome = WriteCanvas(image, output, OutputFormat::Gif);
        QVERIFY2(outcome.written, qPrintable(outcome.message));
        // Read back by ImageMagick, which shows the transparent entry.
        const QByteArray rgba =
            RunTool(QStringLiteral("convert"), {output, QStringLiteral("rgba:-")});
        QCOMPARE(rgba.size(), qsizetype(canvas.width()) * canvas.height() * 4);
        const QImage written(reinterpret_cast<const uchar*>(rgba.constData()), canvas.width(),
                             canvas.height(), QImage::Format_RGBA8888);
        QCOMPARE(FirstDifference(written.convertToFormat(QImage::Format_ARGB32),
                                 expected.convertToFormat(QImage::Format_ARGB32)),
                 QString());
    }

    // A canvas of too many colours for its own palette goes to the library's
    // quantiser after it was read once; one that streams from a decoder
    // which reads forwards only (a baseline JPEG) is composed again for it.
    void gifOfManyColoursFromAStreamingDecoder() {
        const vips::VImage xy = vips::VImage::xyz(120, 80);
        const QString input = path(QStringLiteral("gradient.jpg"));
        vips::VImage::bandjoin({xy[0] * 2, xy[1] * 3, xy[0] + xy[1]})
            .cast(VIPS_FORMAT_UCHAR)
            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
            .jpegsave(qPrintable(input), vips::VImage::option()->set("Q", 95));
        ConversionJob job = JobFor(input, JobSettings{m_dir.path(), 160, 100, RgbColor{0, 0, 0}});
        job.format = OutputFormat::Gif;
        job.outputPath = path(QStringLiteral("gradient.gif"));
        const ConversionResult result = ConvertPicture(job);
        QVERIFY2(result.written, qPrintable(result.message));
        const QImage written = ReadWithQt(job.outputPath);
        QCOMPARE(written.size(), QSize(160, 100));
        const QImage picture = written.convertToFormat(QImage::Format_RGB32).copy(20, 10, 120, 80);
        const double difference =
            MeanDifference(picture, ReadWithQt(input).convertToFormat(QImage::Format_RGB32));
        QVERIFY2(difference < 4.0, qPrintable(QString::number(difference)));
    }

    // Uncompressed 24-bit, 40-byte info header, rows bottom-up and padded to
    // four bytes: 3 pixels of 3 bytes make a 12-byte row.
    void bmpHeaderBytes() {
        const QString output = path(QStringLiteral("small.bmp"));
        QVERIFY(WriteCanvas(PatternCanvas(3, 2), output, OutputFormat::Bmp).written);
        const QByteArray bytes = ReadAll(output);
        QCOMPARE(bytes.size(), 54 + 2 * 12);
        QCOMPARE(bytes.left(2), QByteArray("BM"));
        QCOMPARE(U32(bytes, 2), quint32(bytes.size()));
        QCOMPARE(U32(bytes, 6), quint32(0));
        QCOMPARE(U32(bytes, 10), quint32(54));
        QCOMPARE(U32(bytes, 14), quint32(40));
        QCOMPARE(I32(bytes, 18), 3);
        QCOMPARE(I32(bytes, 22), 2); // positive: bottom-up
        QCOMPARE(U16(bytes, 26), quint16(1));
        QCOMPARE(U16(bytes, 28), quint16(24));
        QCOMPARE(U32(bytes, 30), quint32(0)); // BI_RGB
        QCOMPARE(U32(bytes, 34), quint32(2 * 12));
        // Last row in the file is the canvas's top row, red, stored blue-green-red.
        QCOMPARE(bytes.mid(54 + 12, 12),
                 QByteArray("\x00\x00\xff\x00\x00\xff\x00\x00\xff\x00\x00\x00", 12));
        // First row in the file is the bottom row (y = 1): red 3x+1, green 5, blue x+7.
        QCOMPARE(bytes.mid(54, 12),
                 QByteArray("\x07\x05\x01\x08\x05\x04\x09\x05\x07\x00\x00\x00", 12));
    }

    void existingFileIsReplaced() {
        const QString output = path(QStringLiteral("old.png"));
        MakeSolidPicture(output, 7, 7, qRgb(1, 2, 3));
        QVERIFY(WriteCanvas(PatternCanvas(20, 10), output, OutputFormat::Png).written);
        QCOMPARE(ReadWithQt(output).size(), QSize(20, 10));
        QCOMPARE(FolderEntries(m_dir.path()), QStringList{QStringLiteral("old.png")});
    }

    void missingFolderWritesNothing() {
        QVERIFY(!WriteCanvas(PatternCanvas(20, 10), path(QStringLiteral("no/such/folder/a.png")),
                             OutputFormat::Png)
                     .written);
        QVERIFY(FolderEntries(m_dir.path()).isEmpty());
    }

    void noFormatWritesNothing() {
        QVERIFY(
            !WriteCanvas(PatternCanvas(20, 10), path(QStringLiteral("a.webp")), OutputFormat::None)
                 .written);
        QVERIFY(FolderEntries(m_dir.path()).isEmpty());
    }

    // A write that fails, whatever the cause, leaves the earlier file at the
    // path byte for byte and no temporary file.
    void failedWriteKeepsEarlierFile_data() {
        QTest::addColumn<QString>("cause");
        QTest::newRow("encoder refuses the size") << "encoder";
        QTest::newRow("file size limit, as on a full disk") << "disk full";
        QTest::newRow("output path is a folder") << "folder";
    }
    void failedWriteKeepsEarlierFile() {
        QFETCH(QString, cause);
        const QString output = path(QStringLiteral("photo.jpg"));
        vips::VImage canvas = PatternCanvas(600, 400);
        if (cause == QLatin1String("folder")) {
            QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("photo.jpg")));
            MakeSolidPicture(output + QStringLiteral("/inside.png"), 5, 5, qRgb(9, 9, 9));
        } else {
            MakeSolidPicture(output, 5, 5, qRgb(9, 9, 9));
        }
        const QByteArray before = ReadAll(
            cause == QLatin1String("folder") ? output + QStringLiteral("/inside.png") : output);

        WriteOutcome outcome;
        if (cause == QLatin1String("encoder")) {
            outcome = WriteCanvas(TooWideForJpeg(), output, OutputFormat::Jpeg);
        } else if (cause == QLatin1String("disk full")) {
            struct rlimit saved {};
            getrlimit(RLIMIT_FSIZE, &saved);
            struct rlimit small = saved;
            small.rlim_cur = 4096;
            const auto previous = std::signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &small);
            outcome = WriteCanvas(canvas, output, OutputFormat::Jpeg);
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, previous);
        } else {
            outcome = WriteCanvas(canvas, output, OutputFormat::Jpeg);
        }
        QVERIFY(!outcome.written);
        QVERIFY(!outcome.message.isEmpty());
        qDebug() << cause << "->" << outcome.message;
        QCOMPARE(ReadAll(cause == QLatin1String("folder") ? output + QStringLiteral("/inside.png")
                                                          : output),
                 before);
        QCOMPARE(FolderEntries(m_dir.path()), QStringList{QStringLiteral("photo.jpg")});
    }

    // A canvas longer than a format's side limit fails with that limit
    // named, before any file is created, in the writer and in a conversion.
    void canvasBeyondTheFormatsLimit_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("reason");
        QTest::newRow("JPEG") << int(OutputFormat::Jpeg) << 65501 << 2
                              << "a JPEG file holds at most 65500 pixels a side; the canvas is "
                                 "65501 × 2";
        QTest::newRow("GIF") << int(OutputFormat::Gif) << 2 << 65536
                             << "a GIF file holds at most 65535 pixels a side; the canvas is "
                                "2 × 65536";
        QTest::newRow("PNG") << int(OutputFormat::Png) << 268000000 << 1
                             << "a PNG file holds at most 10000000 pixels a side; the canvas is "
                                "268000000 × 1";
        QTest::newRow("WebP") << int(OutputFormat::Webp) << 16384 << 2
                              << "a WebP file holds at most 16383 pixels a side; the canvas is "
                                 "16384 × 2";
    }
    void canvasBeyondTheFormatsLimit() {
        QFETCH(int, format);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, reason);
        const QString output = path(QStringLiteral("wide.out"));
        // Widened by embedding, as a conversion's canvas is: the library
        // makes no plain image beyond its longest side.
        const vips::VImage canvas =
            vips::VImage::black(1, 1, vips::VImage::option()->set("bands", 3))
                .cast(VIPS_FORMAT_UCHAR)
                .embed(0, 0, width, height);
        const WriteOutcome outcome = WriteCanvas(canvas, output, OutputFormat(format));
        QVERIFY(!outcome.written);
        QCOMPARE(outcome.message, reason);

        ConversionJob job;
        job.inputPath = MakeSolidPicture(path(QStringLiteral("small.png")), 3, 3, qRgb(1, 2, 3));
        job.outputPath = output;
        job.targetWidth = width;
        job.targetHeight = height;
        job.format = OutputFormat(format);
        const ConversionResult result = ConvertPicture(job);
        QCOMPARE(result.failedAt, ConversionStage::Write);
        QCOMPARE(result.message, reason);
        QCOMPARE(FolderEntries(m_dir.path()), QStringList{QStringLiteral("small.png")});
    }

    void newFileGetsPlainCreateMode() {
        const QString output = path(QStringLiteral("fresh.png"));
        QVERIFY(WriteCanvas(PatternCanvas(4, 4), output, OutputFormat::Png).written);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(output).constData(), &info), 0);
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(info.st_mode & 0777, 0666 & ~mask);
    }

    void replacedFileKeepsItsMode() {
        const QString output = path(QStringLiteral("private.png"));
        MakeSolidPicture(output, 5, 5, qRgb(9, 9, 9));
        QCOMPARE(::chmod(QFile::encodeName(output).constData(), 0640), 0);
        QVERIFY(WriteCanvas(PatternCanvas(4, 4), output, OutputFormat::Png).written);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(output).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0640));
    }

    // A symbolic link at the output name is replaced by the new file; what it
    // points to, inside or outside the folder, is left alone.
    void symbolicLinkIsReplaced_data() {
        QTest::addColumn<QString>("pointsTo");
        QTest::newRow("a file outside the folder") << "file";
        QTest::newRow("a named pipe outside the folder") << "fifo";
        QTest::newRow("nothing") << "dangling";
    }
    void symbolicLinkIsReplaced() {
        QFETCH(QString, pointsTo);
        QTemporaryDir elsewhere;
        QVERIFY(elsewhere.isValid());
        const QString kept = elsewhere.filePath(QStringLiteral("keep.png"));
        if (pointsTo == QLatin1String("file"))
            MakeSolidPicture(kept, 5, 5, qRgb(9, 9, 9));
        else if (pointsTo == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(kept).constData(), 0644), 0);
        const QByteArray before = pointsTo == QLatin1String("file") ? ReadAll(kept) : QByteArray();
        const QString link = path(QStringLiteral("photo.png"));
        QVERIFY(QFile::link(kept, link));

        const WriteOutcome outcome = WriteCanvas(PatternCanvas(8, 6), link, OutputFormat::Png);
        QVERIFY2(outcome.written, qPrintable(outcome.message));
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(ReadWithQt(link).size(), QSize(8, 6));
        QCOMPARE(FolderEntries(m_dir.path()), QStringList{QStringLiteral("photo.png")});
        struct stat info {};
        if (pointsTo == QLatin1String("file"))
            QCOMPARE(ReadAll(kept), before);
        else if (pointsTo == QLatin1String("fifo"))
            QVERIFY(::lstat(QFile::encodeName(kept).constData(), &info) == 0 &&
                    S_ISFIFO(info.st_mode));
        else
            QVERIFY(!QFileInfo::exists(kept));
        QCOMPARE(FolderEntries(elsewhere.path()), pointsTo == QLatin1String("dangling")
                                                      ? QStringList{}
                                                      : QStringList{QStringLiteral("keep.png")});
    }

    // Only a regular file or a link is ever replaced: anything else at the
    // output name refuses the write and stays as it was.
    void specialFileAtOutputNameIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder") << "folder"
                                << "the output path is a folder";
        QTest::newRow("named pipe") << "fifo"
                                    << "the output path is a named pipe (FIFO)";
        QTest::newRow("socket") << "socket"
                                << "the output path is a socket";
        QTest::newRow("device") << "device"
                                << "the output path is a device";
    }
    void specialFileAtOutputNameIsRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString output = path(QStringLiteral("photo.png"));
        const QByteArray name = QFile::encodeName(output);
        int socketDescriptor = -1;
        const auto closeSocket = qScopeGuard([&] {
            if (socketDescriptor >= 0)
                ::close(socketDescriptor);
        });
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("photo.png")));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(name.constData(), 0644), 0);
        } else if (kind == QLatin1String("socket")) {
            socketDescriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            QVERIFY(size_t(name.size()) < sizeof address.sun_path);
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            QCOMPARE(
                ::bind(socketDescriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        } else if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            QSKIP("this process may not make a device node");
        }
        struct stat before {};
        QCOMPARE(::lstat(name.constData(), &before), 0);

        const WriteOutcome outcome = WriteCanvas(PatternCanvas(8, 6), output, OutputFormat::Png);
        QVERIFY(!outcome.written);
        QCOMPARE(outcome.message, reason);
        struct stat after {};
        QCOMPARE(::lstat(name.constData(), &after), 0);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(FolderEntries(m_dir.path()), QStringList{QStringLiteral("photo.png")});
    }

    // A file its user may not write is not replaced, though the folder would
    // let a rename do it. Run as an unprivileged user; root may write it.
    void writeProtectedFileIsKept() {
        const QString output = path(QStringLiteral("kept.png"));
        MakeSolidPicture(output, 5, 5, qRgb(9, 9, 9));
        const QByteArray before = ReadAll(output);
        QCOMPARE(::chmod(QFile::encodeName(output).constData(), 0444), 0);

        QString reason;
        if (::geteuid() != 0) {
            AtomicOutputFile file(output);
            QVERIFY(!file.open(&reason));
        } else {
            const passwd* user = ::getpwnam("nobody");
            if (user == nullptr)
                QSKIP("no unprivileged user to run as");
            QCOMPARE(::chown(QFile::encodeName(output).constData(), user->pw_uid, user->pw_gid), 0);
            // The unprivileged user may write into the folder, so only the
            // file's own protection stands in the way.
            QCOMPARE(::chmod(QFile::encodeName(m_dir.path()).constData(), 0777), 0);
            const auto restore =
                qScopeGuard([&] { ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700); });
            reason = OpenAsUser(*user, output);
        }
        QCOMPARE(reason, QStringLiteral("the existing file is write-protected"));
        QCOMPARE(ReadAll(output), before);
        QCOMPARE(FolderEntries(m_dir.path()), QStringList{QStringLiteral("kept.png")});
    }

    // Root may write any file, so it replaces a protected one, keeping the
    // protection, owner and group: converting in place as root changes the
    // pictures and nothing else about the files.
    void replacedFileKeepsOwnerAndGroup() {
        if (::geteuid() != 0)
            QSKIP("only root may give a file to another user");
        const passwd* user = ::getpwnam("nobody");
        if (user == nullptr)
            QSKIP("no other user to give the file to");
        const QString output = path(QStringLiteral("theirs.png"));
        MakeSolidPicture(output, 5, 5, qRgb(9, 9, 9));
        const QByteArray name = QFile::encodeName(output);
        QCOMPARE(::chown(name.constData(), user->pw_uid, user->pw_gid), 0);
        QCOMPARE(::chmod(name.constData(), 0440), 0);

        QVERIFY(WriteCanvas(PatternCanvas(8, 6), output, OutputFormat::Png).written);
        QCOMPARE(ReadWithQt(output).size(), QSize(8, 6));
        struct stat info {};
        QCOMPARE(::stat(name.constData(), &info), 0);
        QCOMPARE(info.st_uid, user->pw_uid);
        QCOMPARE(info.st_gid, user->pw_gid);
        QCOMPARE(info.st_mode & 07777, mode_t(0440));
    }

    // The temporary name is short, so an output path just under the system's
    // length limit is written like any other.
    void pathNearTheLengthLimitIsWritten() {
        QString folder = m_dir.path();
        const QString step = QString(200, QLatin1Char('d'));
        const qsizetype nameLength = 5; // "a.png"
        while (QFile::encodeName(folder).size() + 1 + step.size() + 1 + nameLength < PATH_MAX - 1) {
            folder += QLatin1Char('/') + step;
            QVERIFY(QDir().mkdir(folder));
        }
        const qsizetype rest = PATH_MAX - 1 - QFile::encodeName(folder).size() - 2 - nameLength;
        folder += QLatin1Char('/') + QString(rest, QLatin1Char('e'));
        QVERIFY(QDir().mkdir(folder));
        const QString output = folder + QStringLiteral("/a.png");
        QCOMPARE(QFile::encodeName(output).size(), qsizetype(PATH_MAX - 1));

        const WriteOutcome outcome = WriteCanvas(PatternCanvas(8, 6), output, OutputFormat::Png);
        QVERIFY2(outcome.written, qPrintable(outcome.message));
        QCOMPARE(FolderEntries(folder), QStringList{QStringLiteral("a.png")});
    }

    void staleTemporariesAreCleaned() {
        const QString stale = path(QStringLiteral(".a.png.kelvara-Ab12Cd"));
        const QString young = path(QStringLiteral(".b.png.kelvara-Xy34Zw"));
        const QString locked = path(QStringLiteral(".c.png.kelvara-Lk56Mn"));
        const QString notOurs = path(QStringLiteral(".d.png.kelvara-short"));
        const QString plain = path(QStringLiteral("e.png.kelvara-Ab12Cd"));
        for (const QString& name : {stale, young, locked, notOurs, plain})
            WriteAll(name, "x");
        const struct utimbuf longAgo { 1000000, 1000000 };
        for (const QString& name : {stale, locked, notOurs, plain})
            QCOMPARE(::utime(QFile::encodeName(name).constData(), &longAgo), 0);
        // Another conversion still writing holds the lock on its file.
        const int holder = ::open(QFile::encodeName(locked).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(holder >= 0);
        QCOMPARE(::flock(holder, LOCK_EX), 0);

        QCOMPARE(CleanStaleTemporaries(m_dir.path()), 1);
        ::close(holder);
        QVERIFY(!QFile::exists(stale));
        for (const QString& name : {young, locked, notOurs, plain})
            QVERIFY2(QFile::exists(name), qPrintable(name));
    }

    void temporaryNameShape_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ours");
        QTest::newRow("ours") << ".photo.jpg.kelvara-a1B2c3" << true;
        QTest::newRow("name with dots") << ".my.photo.JPG.kelvara-ZZZZZZ" << true;
        QTest::newRow("not hidden") << "photo.jpg.kelvara-a1B2c3" << false;
        QTest::newRow("five characters") << ".photo.jpg.kelvara-a1B2c" << false;
        QTest::newRow("another program") << ".photo.jpg.tmp-a1B2c3" << false;
    }
    void temporaryNameShape() {
        QFETCH(QString, name);
        QFETCH(bool, ours);
        QCOMPARE(IsTemporaryOutputName(name), ours);
    }

    // While a write is under way its temporary file is locked and hidden.
    void temporaryFileIsLockedWhileOpen() {
        AtomicOutputFile file(path(QStringLiteral("target.png")));
        QString error;
        QVERIFY(file.open(&error));
        const QString name = QFileInfo(file.temporaryPath()).fileName();
        QVERIFY2(IsTemporaryOutputName(name), qPrintable(name));
        QVERIFY(name.startsWith(QLatin1String(".target.png.kelvara-")));
        QCOMPARE(CleanStaleTemporaries(m_dir.path(), std::chrono::seconds(0)), 0);
        QVERIFY(QFile::exists(file.temporaryPath()));
    }

    void longNameStillGetsATemporaryFile() {
        const QString name = QString(240, QLatin1Char('n')) + QStringLiteral(".png");
        QVERIFY(WriteCanvas(PatternCanvas(4, 4), path(name), OutputFormat::Png).written);
        QCOMPARE(FolderEntries(m_dir.path()), QStringList{name});
    }
};

QTEST_GUILESS_MAIN(ImageWriterTest)
#include "tst_image_writer.moc"
