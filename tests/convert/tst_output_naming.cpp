#include "convert/BackgroundColor.h"
#include "convert/OutputFormat.h"
#include "convert/OutputNaming.h"

#include <QTest>

Q_DECLARE_METATYPE(kelvara::OutputFormat)

using namespace kelvara;

class OutputNamingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        QCOMPARE(parts.baseName + parts.extension, GetFileName(path));
    }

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

    void formatForExtension_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<OutputFormat>("format");
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<int>("writeLine");
        QTest::newRow("bmp") << "bmp" << OutputFormat::Bmp << "image/bmp" << 174;
        QTest::newRow("Jpg") << "Jpg" << OutputFormat::Jpeg << "image/jpeg" << 178;
        QTest::newRow("jpeg") << "jpeg" << OutputFormat::Jpeg << "image/jpeg" << 178;
        QTest::newRow("GIF") << "GIF" << OutputFormat::Gif << "image/gif" << 182;
        QTest::newRow("png") << "png" << OutputFormat::Png << "image/png" << 186;
        QTest::newRow("TIF") << "TIF" << OutputFormat::Tiff << "image/tiff" << 190;
        QTest::newRow("Tiff") << "Tiff" << OutputFormat::Tiff << "image/tiff" << 190;
        QTest::newRow("webp") << "webp" << OutputFormat::None << "" << 0;
        QTest::newRow("empty") << "" << OutputFormat::None << "" << 0;
        QTest::newRow("jpg with blank") << "jpg " << OutputFormat::None << "" << 0;
        QTest::newRow("whole name") << "README" << OutputFormat::None << "" << 0;
    }
    void formatForExtension() {
        QFETCH(QString, extension);
        QFETCH(OutputFormat, format);
        QFETCH(QString, mimeType);
        QFETCH(int, writeLine);
        QCOMPARE(OutputFormatForExtension(extension), format);
        QCOMPARE(MimeTypeFor(format), mimeType);
        QCOMPARE(WriteLineFor(format), writeLine);
    }

    void colorRef_data() {
        QTest::addColumn<quint32>("colorRef");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::newRow("black") << quint32(0) << 0 << 0 << 0;
        QTest::newRow("pure red") << quint32(255) << 255 << 0 << 0;
        QTest::newRow("pure green") << quint32(0xFF00) << 0 << 255 << 0;
        QTest::newRow("pure blue") << quint32(0xFF0000) << 0 << 0 << 255;
        QTest::newRow("white") << quint32(0xFFFFFF) << 255 << 255 << 255;
        QTest::newRow("top byte ignored") << quint32(0x12332211) << 0x11 << 0x22 << 0x33;
    }
    void colorRef() {
        QFETCH(quint32, colorRef);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        const RgbColor rgb = RgbFromColorRef(colorRef);
        QCOMPARE(int(rgb.red), red);
        QCOMPARE(int(rgb.green), green);
        QCOMPARE(int(rgb.blue), blue);
        QCOMPARE(ColorRefFromRgb(rgb), colorRef & 0xFFFFFF);
    }
};

QTEST_GUILESS_MAIN(OutputNamingTest)
#include "tst_output_naming.moc"
