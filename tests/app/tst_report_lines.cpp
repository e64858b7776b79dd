// What only the window knows: the step numbers and location texts its reports
// quote for each place a conversion or a folder add can fail, and the colour
// integer it stores.
#include "app/ColorRef.h"
#include "app/ReportLines.h"

#include <QTest>

Q_DECLARE_METATYPE(kelvara::ConversionStage)
Q_DECLARE_METATYPE(kelvara::OutputFormat)
Q_DECLARE_METATYPE(kelvara::FolderAddFailure)

using namespace kelvara;

class ReportLinesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reportLine_data() {
        QTest::addColumn<ConversionStage>("stage");
        QTest::addColumn<OutputFormat>("format");
        QTest::addColumn<int>("line");
        QTest::newRow("load") << ConversionStage::Load << OutputFormat::Png << 156;
        QTest::newRow("canvas") << ConversionStage::Canvas << OutputFormat::Jpeg << 164;
        QTest::newRow("write bmp") << ConversionStage::Write << OutputFormat::Bmp << 174;
        QTest::newRow("write jpg") << ConversionStage::Write << OutputFormat::Jpeg << 178;
        QTest::newRow("write gif") << ConversionStage::Write << OutputFormat::Gif << 182;
        QTest::newRow("write png") << ConversionStage::Write << OutputFormat::Png << 186;
        QTest::newRow("write tif") << ConversionStage::Write << OutputFormat::Tiff << 190;
        QTest::newRow("write webp") << ConversionStage::Write << OutputFormat::Webp << 191;
        QTest::newRow("nothing failed") << ConversionStage::None << OutputFormat::Png << 0;
    }
    void reportLine() {
        QFETCH(ConversionStage, stage);
        QFETCH(OutputFormat, format);
        QFETCH(int, line);
        QCOMPARE(ReportLineFor(stage, format), line);
    }

    void folderAddLine_data() {
        QTest::addColumn<FolderAddFailure>("failure");
        QTest::addColumn<int>("line");
        QTest::newRow("list files") << FolderAddFailure::ListFiles << 122;
        QTest::newRow("read attributes") << FolderAddFailure::ReadAttributes << 136;
    }
    void folderAddLine() {
        QFETCH(FolderAddFailure, failure);
        QFETCH(int, line);
        QCOMPARE(ReportLineFor(failure), line);
    }

    void folderWalkPlace() {
        QCOMPARE(FolderWalkLocation(),
                 u"in Dunmarrow2021/08/31.AddFolder.GetSubDirectories2016 "_qs);
        QCOMPARE(kFolderWalkLine, 150);
    }

    void colorRef_data() {
        QTest::addColumn<quint32>("colorRef");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::newRow("black") << quint32(0) << 0 << 0 << 0;
        QTest::newRow("255 is pure red") << quint32(255) << 255 << 0 << 0;
        QTest::newRow("pure green") << quint32(0xFF00) << 0 << 255 << 0;
        QTest::newRow("0xFF0000 is pure blue") << quint32(0xFF0000) << 0 << 0 << 255;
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
        const QColor shown = QColorFromColorRef(colorRef);
        QCOMPARE(shown, QColor(red, green, blue));
        QCOMPARE(ColorRefFromQColor(shown), colorRef & 0xFFFFFF);
    }
};

QTEST_GUILESS_MAIN(ReportLinesTest)
#include "tst_report_lines.moc"
