/*
 * Runs whole conversions through ConvertPicture into a fresh output folder and checks the written
 * files from outside, mostly with ImageMagick's identify. It covers the chosen format, extension
 * and JPEG quality, photo details kept or stripped, what happens when the output name is taken,
 * renaming by concurrent writers, and folder trees kept below the output folder. Each test saves a
 * generated input under m_in, builds a job with JobFor from the settings helper, converts it and
 * then inspects m_out. StartImaging must succeed once before any conversion.
 */
#include "ExifFixtures.h"
#include "TestPictures.h"

#include "convert/AtomicOutputFile.h"
#include "convert/ConversionJob.h"
#include "convert/ImagingSession.h"
#include "convert/PictureConversion.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <vips/vips8>

#include <thread>
#include <vector>

Q_DECLARE_METATYPE(kelvara::OutputFormat)
Q_DECLARE_METATYPE(kelvara::ExistingFiles)

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// A JPEG photo carrying EXIF, XMP, IPTC, an sRGB profile and a comment,
// written by the imaging library (the comment put in by hand after SOI).
QByteArray PhotoWithDetails(int orientation) {
    // The EXIF block carries the given orientation and a Make tag whose text DetailsIn later
    // searches for.
    const QByteArray exif =
        ExifBlock(orientation, {{EXIF_IFD_0, EXIF_TAG_MAKE, "Tarnwick Optics"}});
    const QByteArray xmp("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf="
                         "\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>");
    const QByteArray record = QByteArray::fromHex("1c0274000a") + "(c) Tarnw.";
    // The record is wrapped as a Photoshop image resource. Its size goes in as two bytes with the
    // high one zero, so the record must stay under 256 bytes, and an odd size gets one zero pad
    // byte so the data stays at even length.
    QByteArray iptc = QByteArray("Photoshop 3.0\0", 14) + "8BIM" +
                      QByteArray::fromHex("040400000000") + char(0) + char(record.size()) + record;
    if (record.size() % 2)
        iptc.append('\0');
    // The test pattern is encoded as PNG in memory, loaded by libvips and converted to 8-bit sRGB.
    // copy() gives an image of its own, so the blobs set below change nothing shared.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    PatternImage(64, 48).save(&buffer, "PNG");
    vips::VImage picture =
        vips::VImage::new_from_buffer(png.constData(), size_t(png.size()), "")
            .icc_transform("srgb",
                           vips::VImage::option()->set("input_profile", "srgb")->set("depth", 8))
            .copy();
    vips_image_set_blob_copy(picture.get_image(), VIPS_META_EXIF_NAME, exif.constData(),
                             size_t(exif.size()));
    vips_image_set_blob_copy(picture.get_image(), VIPS_META_XMP_NAME, xmp.constData(),
                             size_t(xmp.size()));
    vips_image_set_blob_copy(picture.get_image(), VIPS_META_IPTC_NAME, iptc.constData(),
                             size_t(iptc.size()));
    // libvips allocates the encoded bytes; they are copied into the QByteArray and the buffer is
    // then released with g_free.
    void* encoded = nullptr;
    size_t size = 0;
    picture.write_to_buffer(".jpg", &encoded, &size);
    QByteArray jpeg(static_cast<const char*>(encoded), qsizetype(size));
    g_free(encoded);
    const QByteArray comment("a note from the photographer");
    // A JPEG COM segment is marker FF FE, then a big-endian length that counts its own two bytes,
    // then the text. Here that length is 28 + 2 = 30, so the bytes are 0x00 0x1E.
    QByteArray segment("\xFF\xFE", 2);
    segment.append(char((comment.size() + 2) >> 8)).append(char((comment.size() + 2) & 0xFF));
    jpeg.insert(2, segment + comment);
    return jpeg;
}

// The photo details a file carries, by name: "exif", "xmp", "iptc" and
// "comment" when their text is in its bytes or in what ImageMagick reads
// from it (a PNG's XMP is compressed), so a detail cannot hide in a block a
// reader skips; "icc" when ImageMagick finds a profile.
QStringList DetailsIn(const QString& path) {
    // The raw bytes and identify's verbose report are searched together, but the profile is judged
    // by the report alone. Names are added in a fixed order, which callers rely on when they
    // compare joined lists.
    const QByteArray verbose =
        RunTool(QStringLiteral("identify"), {QStringLiteral("-verbose"), path});
    const QByteArray text = ReadAll(path) + verbose;
    QStringList found;
    if (text.contains("Tarnwick Optics"))
        found << QStringLiteral("exif");
    if (text.contains("adobe:ns:meta"))
        found << QStringLiteral("xmp");
    if (text.contains("(c) Tarnw."))
        found << QStringLiteral("iptc");
    if (text.contains("a note from the photographer"))
        found << QStringLiteral("comment");
    if (verbose.contains("Profile-icc"))
        found << QStringLiteral("icc");
    return found;
}

// ImageMagick's names of the EXIF tags a file carries ("exif:Make").
QStringList ExifTagsIn(const QString& path) {
    const QString verbose =
        QString::fromUtf8(RunTool(QStringLiteral("identify"), {QStringLiteral("-verbose"), path}));
    // Every match of 'exif:' followed by letters is collected, duplicates included, so an empty
    // list means identify reported no EXIF tag at all.
    static const QRegularExpression tag(QStringLiteral("exif:[A-Za-z]+"));
    QStringList tags;
    for (const QRegularExpressionMatch& match : tag.globalMatch(verbose))
        tags << match.captured();
    return tags;
}

} // namespace

class OutputOptionsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // m_in and m_out are paths inside m_dir, which lasts the whole run; init recreates both
    // folders empty.
    QString m_in;
    QString m_out;

    // The default target is 40x30, a 4:3 box like the 64x48 pattern, with a fixed background
    // colour and the given options, writing into m_out.
    JobSettings settings(const OutputOptions& options, int width = 40, int height = 30) const {
        return JobSettings{m_out, width, height, RgbColor{0x20, 0x40, 0x60}, options};
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // The imaging library is started once, given the program's path, before any test converts;
        // a false return fails the run here.
        QVERIFY(StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }

    // Runs before each test and each data row. Removing and remaking the folders keeps earlier
    // outputs out of the exact listings of m_out and out of what a Skip or Rename row finds.
    void init() {
        m_in = m_dir.filePath(QStringLiteral("in"));
        m_out = m_dir.filePath(QStringLiteral("out"));
        QDir(m_in).removeRecursively();
        QDir(m_out).removeRecursively();
        QVERIFY(QDir().mkpath(m_in));
        QVERIFY(QDir().mkpath(m_out));
    }

    // The chosen format is written under the format's extension, at the
    // chosen quality, with full colour resolution from 90 up; ImageMagick
    // reads back what was written. A JPEG input goes the direct JPEG path,
    // a PNG input the library's.
    void formatAndQualityReadBack_data() {
        // The identified column is identify's answer in the query chosen below. A '.JPEG' input
        // keeps that extension, a PNG turned into JPEG gets '.jpg', and None keeps the input's
        // format and name. identify names the BMP it reads 'BMP3'.
        QTest::addColumn<QString>("input");
        QTest::addColumn<OutputFormat>("format");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("identified");
        QTest::newRow("png as jpg, default quality")
            << "photo.png" << OutputFormat::Jpeg << 75 << "photo.jpg"
            << "JPEG 40x30 75 2x2,1x1,1x1";
        QTest::newRow("png as jpg, 1") << "photo.png" << OutputFormat::Jpeg << 1 << "photo.jpg"
                                       << "JPEG 40x30 1 2x2,1x1,1x1";
        QTest::newRow("png as jpg, 89") << "photo.png" << OutputFormat::Jpeg << 89 << "photo.jpg"
                                        << "JPEG 40x30 89 2x2,1x1,1x1";
        QTest::newRow("png as jpg, 90") << "photo.png" << OutputFormat::Jpeg << 90 << "photo.jpg"
                                        << "JPEG 40x30 90 1x1,1x1,1x1";
        QTest::newRow("png as jpg, 100") << "photo.png" << OutputFormat::Jpeg << 100 << "photo.jpg"
                                         << "JPEG 40x30 100 1x1,1x1,1x1";
        QTest::newRow("jpg direct, 40") << "photo.jpg" << OutputFormat::Jpeg << 40 << "photo.jpg"
                                        << "JPEG 40x30 40 2x2,1x1,1x1";
        QTest::newRow("jpg direct, 95") << "photo.jpg" << OutputFormat::Jpeg << 95 << "photo.jpg"
                                        << "JPEG 40x30 95 1x1,1x1,1x1";
        QTest::newRow("JPEG keeps its own extension")
            << "photo.JPEG" << OutputFormat::Jpeg << 75 << "photo.JPEG"
            << "JPEG 40x30 75 2x2,1x1,1x1";
        QTest::newRow("jpg as png") << "photo.jpg" << OutputFormat::Png << 75 << "photo.png"
                                    << "PNG 40x30";
        QTest::newRow("png as tif") << "my.photo.png" << OutputFormat::Tiff << 75 << "my.photo.tif"
                                    << "TIFF 40x30";
        QTest::newRow("png as gif") << "photo.png" << OutputFormat::Gif << 75 << "photo.gif"
                                    << "GIF 40x30";
        QTest::newRow("jpg as bmp") << "photo.jpg" << OutputFormat::Bmp << 75 << "photo.bmp"
                                    << "BMP3 40x30";
        QTest::newRow("same format") << "photo.png" << OutputFormat::None << 75 << "photo.png"
                                     << "PNG 40x30";
    }
    void formatAndQualityReadBack() {
        QFETCH(QString, input);
        QFETCH(OutputFormat, format);
        QFETCH(int, quality);
        QFETCH(QString, written);
        QFETCH(QString, identified);
        const QString source = m_in + QLatin1Char('/') + input;
        const QImage picture = PatternImage(64, 48);
        // The source is saved as PNG or JPEG according to its suffix, JPEG at quality 90, so the
        // direct JPEG path has a real JPEG to start from.
        QVERIFY(picture.save(source, input.endsWith(QLatin1String("png")) ? "PNG" : "JPEG", 90));
        OutputOptions options;
        options.format = format;
        options.quality = quality;
        const ConversionJob job = JobFor(source, settings(options));
        // JobFor has already decided the output name before anything is written.
        QCOMPARE(job.outputPath, m_out + QLatin1Char('/') + written);
        const ConversionResult result = ConvertPicture(job);
        QVERIFY2(result.written, qPrintable(result.message));
        QCOMPARE(result.writtenPath, job.outputPath);
        // Exactly one file remains in m_out, so no temporary or second file is left behind.
        QCOMPARE(FolderEntries(m_out), QStringList{written});
        const QString format_ = identified.section(QLatin1Char(' '), 0, 0);
        // Only JPEG has a quality and sampling factors to report, so other formats are asked for
        // format and size alone.
        const QString query = format_ == QLatin1String("JPEG")
                                  ? QStringLiteral("%m %wx%h %Q %[jpeg:sampling-factor]")
                                  : QStringLiteral("%m %wx%h");
        QCOMPARE(QString::fromUtf8(RunTool(QStringLiteral("identify"),
                                           {QStringLiteral("-format"), query, job.outputPath})),
                 identified);
        // The picture is there: the centre of the canvas is the pattern's centre.
        if (format_ != QLatin1String("JPEG")) {
            const QString readable = m_dir.filePath(QStringLiteral("readable.png"));
            RunTool(QStringLiteral("convert"),
                    {job.outputPath + QStringLiteral("[0]"), QStringLiteral("png:") + readable});
            const QRgb centre = ReadWithQt(readable).pixel(20, 15);
            const QRgb expected = PatternPixel(32, 24);
            QVERIFY2(qAbs(qRed(centre) - qRed(expected)) < 12 &&
                         qAbs(qGreen(centre) - qGreen(expected)) < 12,
                     qPrintable(QString::number(centre, 16)));
        }
    }

    // --strip leaves EXIF, XMP, IPTC, comments and the (sRGB) profile out on
    // every path: no EXIF block at all, not even one the saver would make.
    // Without it they are kept where the format has room (the fixture really
    // carries them).
    void photoDetailsStripped_data() {
        // Orientation 1 lets JPEG to JPEG take the direct path and keep the comment as well.
        // Orientation 6 sends it through the library, which keeps everything but the comment. Each
        // other format keeps only the details listed in its row.
        QTest::addColumn<int>("orientation");
        QTest::addColumn<OutputFormat>("format");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("JPEG to JPEG, direct")
            << 1 << OutputFormat::Jpeg << QStringList{"exif", "xmp", "iptc", "comment", "icc"};
        QTest::newRow("turned JPEG to JPEG, library")
            << 6 << OutputFormat::Jpeg << QStringList{"exif", "xmp", "iptc", "icc"};
        QTest::newRow("JPEG to PNG") << 1 << OutputFormat::Png << QStringList{"exif", "xmp", "icc"};
        QTest::newRow("JPEG to TIFF") << 1 << OutputFormat::Tiff << QStringList{"xmp", "icc"};
        QTest::newRow("JPEG to WebP")
            << 1 << OutputFormat::Webp << QStringList{"exif", "xmp", "icc"};
    }
    void photoDetailsStripped() {
        QFETCH(int, orientation);
        QFETCH(OutputFormat, format);
        QFETCH(QStringList, kept);
        const QString source = m_in + QStringLiteral("/photo.jpg");
        WriteAll(source, PhotoWithDetails(orientation));
        // Checking the source first means an empty result later shows a detail was dropped by the
        // conversion.
        QCOMPARE(DetailsIn(source), (QStringList{"exif", "xmp", "iptc", "comment", "icc"}));
        // Each row converts twice, first keeping and then stripping, and both writes must land at
        // job.outputPath. Details are compared as one space-joined string, so their order counts.
        for (const bool strip : {false, true}) {
            OutputOptions options;
            options.format = format;
            options.strip = strip;
            const ConversionJob job = JobFor(source, settings(options));
            const ConversionResult result = ConvertPicture(job);
            QVERIFY2(result.written, qPrintable(result.message));
            QCOMPARE(DetailsIn(job.outputPath).join(QLatin1Char(' ')),
                     strip ? QString() : kept.join(QLatin1Char(' ')));
            if (strip)
                QCOMPARE(ExifTagsIn(job.outputPath), QStringList());
            if (strip && format == OutputFormat::Webp) // the container's own view
                QVERIFY(
                    !RunTool(QStringLiteral("webpmux"), {QStringLiteral("-info"), job.outputPath})
                         .contains("metadata"));
        }
    }

    // What is at the output path decides: Replace writes over it, Skip keeps
    // it (the row done, nothing written), Rename takes the first free
    // numbered name and replaces nothing. Both JPEG paths and the library's.
    void existingFiles_data() {
        // Rows are made for a JPEG and a PNG input. numbered turns 'photo.jpg' into
        // 'photo-%1.jpg', so arg(1) gives 'photo-1.jpg'. row() names each row after the input and
        // what is there, streams the input, and returns the row so the remaining columns can
        // follow.
        QTest::addColumn<QString>("input");
        QTest::addColumn<ExistingFiles>("existing");
        QTest::addColumn<QStringList>("there"); // "name" a file, "name/" a folder, "name@" a link
        QTest::addColumn<QString>("written");   // empty: kept
        for (const char* input : {"photo.jpg", "photo.png"}) {
            const QString name = QLatin1String(input);
            const QString numbered =
                QString(name).replace(QStringLiteral("photo."), QStringLiteral("photo-%1."));
            const auto row = [&](const char* what) -> QTestData& {
                return QTest::newRow(qPrintable(name + QStringLiteral(", ") + QLatin1String(what)))
                       << name;
            };
            row("replace") << ExistingFiles::Replace << QStringList{name} << name;
            row("skip, nothing there") << ExistingFiles::Skip << QStringList{} << name;
            row("skip, a file there") << ExistingFiles::Skip << QStringList{name} << QString();
            // A link that points nowhere still counts as taken for Skip, so nothing is written
            // through it.
            row("skip, a broken link there")
                << ExistingFiles::Skip << QStringList{name + QLatin1Char('@')} << QString();
            row("rename, nothing there") << ExistingFiles::Rename << QStringList{} << name;
            row("rename, a file there")
                << ExistingFiles::Rename << QStringList{name} << numbered.arg(1);
            row("rename, two taken")
                << ExistingFiles::Rename << QStringList{name, numbered.arg(1)} << numbered.arg(2);
            // Rename treats a folder and a link as taken, like a file: with 'photo.jpg/' and
            // 'photo-1.jpg@' there, the output is 'photo-2.jpg'.
            row("rename, a folder and a link there")
                << ExistingFiles::Rename
                << QStringList{name + QLatin1Char('/'), numbered.arg(1) + QLatin1Char('@')}
                << numbered.arg(2);
        }
    }
    void existingFiles() {
        QFETCH(QString, input);
        QFETCH(ExistingFiles, existing);
        QFETCH(QStringList, there);
        QFETCH(QString, written);
        const QString source = m_in + QLatin1Char('/') + input;
        QVERIFY(PatternImage(64, 48).save(source,
                                          input.endsWith(QLatin1String("png")) ? "PNG" : "JPEG"));
        QStringList names;
        // Each entry is made in m_out. Links point at a 'nowhere' path that is never created, so
        // they are broken. names keeps the bare names for the listing check.
        for (const QString& entry : there) {
            const bool folder = entry.endsWith(QLatin1Char('/'));
            const bool link = entry.endsWith(QLatin1Char('@'));
            const QString name = folder || link ? entry.chopped(1) : entry;
            const QString target = m_out + QLatin1Char('/') + name;
            if (folder)
                QVERIFY(QDir().mkpath(target));
            else if (link)
                QVERIFY(QFile::link(m_dir.filePath(QStringLiteral("nowhere")), target));
            else
                WriteAll(target, "an earlier file");
            names << name;
        }
        OutputOptions options;
        options.existing = existing;
        const ConversionJob job = JobFor(source, settings(options));
        const ConversionResult result = ConvertPicture(job);
        // Exactly one of written and keptExisting holds: written when the row expects a name, kept
        // when that name is empty.
        QVERIFY2(result.written || result.keptExisting, qPrintable(result.message));
        QCOMPARE(result.written, !written.isEmpty());
        QCOMPARE(result.keptExisting, written.isEmpty());
        // The expected listing is what was there plus the written name, added once, since Replace
        // writes to a name already listed.
        QStringList expected = names;
        if (!written.isEmpty()) {
            QCOMPARE(result.writtenPath, m_out + QLatin1Char('/') + written);
            QCOMPARE(IdentifyText(result.writtenPath).section(QLatin1Char(' '), 0, 0),
                     QStringLiteral("40x30"));
            if (!expected.contains(written))
                expected << written;
        }
        expected.sort();
        QCOMPARE(FolderEntries(m_out), expected); // no temporary file left
        // Only Replace writes over what was there.
        for (const QString& entry : there) {
            if (entry.endsWith(QLatin1Char('/')) || entry.endsWith(QLatin1Char('@')))
                continue;
            QCOMPARE(ReadAll(m_out + QLatin1Char('/') + entry) == "an earlier file",
                     existing != ExistingFiles::Replace);
        }
    }

    // Writers racing for one name each end with a name of their own.
    void renameNeverSharesAName() {
        // Six threads run the same Rename job at once into an empty output folder. Each thread
        // writes only its own slot of results, so the vector needs no lock. The names must be
        // photo.png and photo-1 to photo-5, each once, and the folder must hold exactly those six.
        const QString source = m_in + QStringLiteral("/photo.png");
        QVERIFY(PatternImage(64, 48).save(source, "PNG"));
        OutputOptions options;
        options.existing = ExistingFiles::Rename;
        const ConversionJob job = JobFor(source, settings(options));
        constexpr int kWriters = 6;
        std::vector<ConversionResult> results(kWriters);
        std::vector<std::thread> writers;
        for (int i = 0; i < kWriters; ++i)
            writers.emplace_back([&, i] { results[size_t(i)] = ConvertPicture(job); });
        for (std::thread& writer : writers)
            writer.join();
        QStringList written;
        for (const ConversionResult& result : results) {
            QVERIFY2(result.written, qPrintable(result.message));
            written << QFileInfo(result.writtenPath).fileName();
        }
        written.sort();
        QCOMPARE(written, (QStringList{"photo-1.png", "photo-2.png", "photo-3.png", "photo-4.png",
                                       "photo-5.png", "photo.png"}));
        QCOMPARE(FolderEntries(m_out), written);
    }

    // A kept folder tree is made below the output folder, step by step from
    // it; a link or a file on the way, or a path that leaves the folder,
    // refuses the write and nothing is written anywhere.
    void folderTree_data() {
        // Each row gives a path relative to the output folder and what to put in the way first.
        // 'folder:2024' makes part of the tree beforehand, 'link:' makes a link to a folder
        // outside, and 'file:' makes a plain file. Refusals are matched by part of their message.
        // The dot-dot row climbs from out/2024 past out into the temporary folder itself.
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("prepare"); // "link:NAME", "file:NAME" or empty
        QTest::addColumn<QString>("refusal"); // empty: written
        QTest::newRow("nested, made") << "2024/june/photo.png" << QString() << QString();
        QTest::newRow("nested, partly there") << "2024/june/photo.png"
                                              << "folder:2024" << QString();
        QTest::newRow("in the folder itself") << "photo.png" << QString() << QString();
        QTest::newRow("link on the way") << "2024/june/photo.png"
                                         << "link:2024"
                                         << "is a symbolic link";
        QTest::newRow("link deeper") << "2024/june/photo.png"
                                     << "link:2024/june"
                                     << "is a symbolic link";
        QTest::newRow("file on the way") << "2024/june/photo.png"
                                         << "file:2024"
                                         << "is not a folder";
        QTest::newRow("dot-dot") << "2024/../../photo.png" << QString() << "does not lie inside";
    }
    void folderTree() {
        QFETCH(QString, relative);
        QFETCH(QString, prepare);
        QFETCH(QString, refusal);
        const QString source = m_in + QStringLiteral("/photo.png");
        QVERIFY(PatternImage(64, 48).save(source, "PNG"));
        // elsewhere, holding an empty june folder, is where the links point, so a write that
        // followed a link would land in it. 'link:2024' would send 2024/june/photo.png to
        // elsewhere/june, and 'link:2024/june' would send it to elsewhere itself.
        const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
        QDir(elsewhere).removeRecursively();
        QVERIFY(QDir().mkpath(elsewhere + QStringLiteral("/june")));
        // prepare splits at ':' into what to make and where under m_out; with an empty prepare
        // nothing matches and nothing is made.
        const QString what = prepare.section(QLatin1Char(':'), 0, 0);
        const QString where = m_out + QLatin1Char('/') + prepare.section(QLatin1Char(':'), 1);
        if (what == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(where));
        if (what == QLatin1String("link")) {
            // A deeper link needs its parent made first, such as out/2024 for 'link:2024/june'.
            QVERIFY(QDir().mkpath(QFileInfo(where).path()));
            QVERIFY(QFile::link(elsewhere, where));
        }
        if (what == QLatin1String("file"))
            WriteAll(where, "a file");
        OutputOptions options;
        options.keepFolders = true;
        // With keepFolders on, JobFor records m_out as the job's output root. The output path is
        // then replaced by hand with the nested relative path, and the write is judged against
        // that root.
        ConversionJob job = JobFor(source, settings(options));
        QCOMPARE(job.outputRoot, m_out);
        job.outputPath = m_out + QLatin1Char('/') + relative;
        const ConversionResult result = ConvertPicture(job);
        if (refusal.isEmpty()) {
            QVERIFY2(result.written, qPrintable(result.message));
            QCOMPARE(IdentifyText(job.outputPath), QStringLiteral("40x30 PNG"));
        } else {
            QVERIFY(!result.written);
            // Refused writes fail at the write stage and give the reason in the message.
            QCOMPARE(result.failedAt, ConversionStage::Write);
            QVERIFY2(result.message.contains(refusal), qPrintable(result.message));
        }
        // Nothing ever lands outside the output folder.
        QCOMPARE(FolderEntries(elsewhere), QStringList{QStringLiteral("june")});
        QCOMPARE(FolderEntries(elsewhere + QStringLiteral("/june")), QStringList{});
        // The dot-dot path resolves to photo.png directly in the temporary folder, so its absence
        // shows the refused write left nothing there.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("photo.png"))));
    }
};

QTEST_GUILESS_MAIN(OutputOptionsTest)
#include "tst_output_options.moc"
