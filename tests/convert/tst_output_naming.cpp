/*
 * Checks the helpers that turn an input path into an output: taking the file name after the last
 * separator, splitting it at its last dot, joining it onto an output folder, mapping an extension
 * to an output format, and building conversion jobs from settings. Each check is a data-driven
 * pair: the _data slot lists rows, and the slot of the same name fetches each row and compares one
 * helper's result. The last test builds jobs with JobFor and JobsFor, which must give the same
 * answers as the helpers.
 */
#include "convert/ConversionJob.h"
#include "convert/OutputFormat.h"
#include "convert/OutputNaming.h"

#include <QTest>

// Registering the enum lets QTest keep OutputFormat values in its row data and lets QFETCH read
// them back.
Q_DECLARE_METATYPE(kelvara::OutputFormat)

using namespace kelvara;

class OutputNamingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only the text after the last '/' counts. A path with no '/' is all name, and a trailing '/'
    // leaves an empty name rather than the folder's.
    void fileName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("full path") << "/in/my.photo.JPG"
                                   << "my.photo.JPG";
        QTest::newRow("no separator") << "photo.png"
                                      << "photo.png";
        QTest::newRow("trailing separator") << "/in/folder/"
                                            << "";
        QTest::newRow("root file") << "/a.bmp"
                                   << "a.bmp";
    }
    void fileName() {
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        QCOMPARE(GetFileName(path), fileName);
    }

    // The split is at the last dot of the file name, and the dot stays with baseName. With no dot
    // the whole name is taken as the extension and baseName is empty, so '/in/README' gives
    // extension 'README'. A dot in a folder name is ignored, and '.png' splits into '.' and 'png'.
    void splitName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("baseName");
        QTest::newRow("two dots") << "/in/my.photo.JPG"
                                  << "JPG"
                                  << "my.photo.";
        QTest::newRow("one dot") << "/in/photo.Jpg"
                                 << "Jpg"
                                 << "photo.";
        QTest::newRow("no dot") << "/in/README"
                                << "README"
                                << "";
        QTest::newRow("ends in dot") << "/in/photo."
                                     << ""
                                     << "photo.";
        QTest::newRow("hidden file") << "/in/.png"
                                     << "png"
                                     << ".";
        QTest::newRow("dot in folder only") << "/in.d/photo"
                                            << "photo"
                                            << "";
    }
    void splitName() {
        QFETCH(QString, path);
        QFETCH(QString, extension);
        QFETCH(QString, baseName);
        const FileNameParts parts = SplitFileName(path);
        QCOMPARE(parts.extension, extension);
        QCOMPARE(parts.baseName, baseName);
        // Whatever the split, the two parts joined must give back the file name, so no character
        // is lost or doubled.
        QCOMPARE(parts.baseName + parts.extension, GetFileName(path));
    }

    // OutputPathFor puts the input's file name, unchanged, into the folder and adds a '/' only
    // when the folder lacks one, so the root '/' gives '/a.gif' and not '//a.gif'.
    void outputPath_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("folder with separator") << "/out/"
                                               << "/in/my.photo.JPG"
                                               << "/out/my.photo.JPG";
        // Joined as the text stood, this would have been "/outphoto.png" in the parent folder.
        QTest::newRow("folder without separator") << "/out"
                                                  << "/in/photo.png"
                                                  << "/out/photo.png";
        QTest::newRow("root") << "/"
                              << "/in/a.gif"
                              << "/a.gif";
        QTest::newRow("name without dot") << "/out/"
                                          << "/in/README"
                                          << "/out/README";
    }
    void outputPath() {
        QFETCH(QString, folder);
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(OutputPathFor(folder, input), output);
    }

    // Matching ignores case ('Jpg', 'TIF', 'WebP') but not blanks: 'jpg ' is not trimmed and gives
    // None, as do unknown, empty and whole-name extensions. Several spellings map to one format,
    // such as jpg, jpeg, jfif, jpe and jif to Jpeg.
    void formatForExtension_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<OutputFormat>("format");
        QTest::newRow("bmp") << "bmp" << OutputFormat::Bmp;
        QTest::newRow("Jpg") << "Jpg" << OutputFormat::Jpeg;
        QTest::newRow("jpeg") << "jpeg" << OutputFormat::Jpeg;
        QTest::newRow("GIF") << "GIF" << OutputFormat::Gif;
        QTest::newRow("png") << "png" << OutputFormat::Png;
        QTest::newRow("TIF") << "TIF" << OutputFormat::Tiff;
        QTest::newRow("Tiff") << "Tiff" << OutputFormat::Tiff;
        QTest::newRow("jfif") << "jfif" << OutputFormat::Jpeg;
        QTest::newRow("JPE") << "JPE" << OutputFormat::Jpeg;
        QTest::newRow("jif") << "jif" << OutputFormat::Jpeg;
        QTest::newRow("WebP") << "WebP" << OutputFormat::Webp;
        QTest::newRow("heic") << "heic" << OutputFormat::None;
        QTest::newRow("empty") << "" << OutputFormat::None;
        QTest::newRow("jpg with blank") << "jpg " << OutputFormat::None;
        QTest::newRow("whole name") << "README" << OutputFormat::None;
    }
    void formatForExtension() {
        QFETCH(QString, extension);
        QFETCH(OutputFormat, format);
        QCOMPARE(OutputFormatForExtension(extension), format);
    }

    // The one place jobs are built: every setting reaches the job, the
    // output is named after the input and the format follows its extension.
    void jobForNamesOutputAndFormat() {
        const JobSettings settings{QStringLiteral("/srv/out"), 640, 480, RgbColor{1, 2, 3}};
        const ConversionJob job = JobFor(QStringLiteral("/photos/my.photo.JPG"), settings);
        QCOMPARE(job.inputPath, QStringLiteral("/photos/my.photo.JPG"));
        QCOMPARE(job.outputPath, QStringLiteral("/srv/out/my.photo.JPG"));
        QCOMPARE(job.targetWidth, 640);
        QCOMPARE(job.targetHeight, 480);
        QVERIFY(job.background == (RgbColor{1, 2, 3}));
        QCOMPARE(job.format, OutputFormat::Jpeg);
        // JobsFor gives one job per input, in order, even for an extension with no format
        // ('notes.txt' gets None), and a bare relative name still lands in the output folder.
        const std::vector<ConversionJob> jobs =
            JobsFor({QStringLiteral("a.png"), QStringLiteral("notes.txt")}, settings);
        QCOMPARE(jobs.size(), size_t(2));
        QCOMPARE(jobs[0].outputPath, QStringLiteral("/srv/out/a.png"));
        QCOMPARE(jobs[1].format, OutputFormat::None);
    }
};

// Runs the tests with a core application only, so no display is needed. The moc include below
// builds the meta-object for this Q_OBJECT class, which is declared in a .cpp file.
QTEST_GUILESS_MAIN(OutputNamingTest)
#include "tst_output_naming.moc"
