/*
 * Checks where a picture lands on a canvas and what the written canvas holds, both through
 * PlacementFor alone and through a whole ConvertPicture run. Each conversion row writes a pattern
 * picture into one temporary folder, converts it to a lossless PNG at the canvas size, and reads
 * the result back with Qt. The result is then compared pixel by pixel against ExpectedCanvas.
 * initTestCase must succeed first, since it starts the imaging session that every conversion
 * needs.
 */
#include "TestPictures.h"

#include "convert/CanvasComposition.h"
#include "convert/ImagingSession.h"
#include "convert/PictureConversion.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;
using namespace kelvara::testing;

// Registering Anchor lets it be a QTest column type, used by addColumn<Anchor> and QFETCH in
// anchoredPixels.
Q_DECLARE_METATYPE(kelvara::Anchor)

class CanvasCompositionTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Every input and the single output live in m_dir, so each conversion overwrites the same
    // out.png.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Converts a w x h pattern picture onto W x H as a lossless PNG, and reads it back.
    QImage convert(int pictureWidth, int pictureHeight, int canvasWidth, int canvasHeight,
                   RgbColor background, const QString& inputName = QStringLiteral("picture.png"),
                   Anchor anchor = Anchor::Center) {
        const QString input = MakePatternPicture(path(inputName), pictureWidth, pictureHeight);
        // The output is always out.png in PNG format, so pixels can be compared exactly.
        ConversionJob job{input,       path(QStringLiteral("out.png")),
                          canvasWidth, canvasHeight,
                          background,  OutputFormat::Png};
        job.options.anchor = anchor;
        const ConversionResult result = ConvertPicture(job);
        // On failure the stage and message are logged, so the failing row shows why, and a null
        // QImage is returned instead of a read-back.
        if (!result.written)
            qWarning("conversion failed at stage %d: %s", int(result.failedAt),
                     qPrintable(result.message));
        return result.written ? ReadWithQt(job.outputPath) : QImage();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // StartImaging receives the test binary's own path and must succeed once, before any
        // conversion runs.
        QVERIFY(StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }

    // The half pixel is always rounded down: the extra margin goes right and
    // down, and when cropping the extra cut comes off the left and top.
    void placement_data() {
        // Here the canvas columns come before the picture columns, the reverse of
        // composedPixels_data.
        QTest::addColumn<int>("canvasWidth");
        QTest::addColumn<int>("canvasHeight");
        QTest::addColumn<int>("pictureWidth");
        QTest::addColumn<int>("pictureHeight");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::newRow("200x100 on 400x300") << 400 << 300 << 200 << 100 << 100 << 100;
        QTest::newRow("400x300 on 400x300") << 400 << 300 << 400 << 300 << 0 << 0;
        QTest::newRow("800x600 on 400x300") << 400 << 300 << 800 << 600 << -200 << -150;
        // Here 400 - 201 = 199 and half of it rounds down to 99, so the odd pixel of margin goes
        // to the right.
        QTest::newRow("201x100 on 400x300") << 400 << 300 << 201 << 100 << 99 << 100;
        QTest::newRow("pad odd both ways") << 100 << 100 << 51 << 49 << 24 << 25;
        QTest::newRow("crop by one") << 100 << 100 << 101 << 101 << -1 << -1;
        // Across, 100 - 103 = -3 and half rounds down to -2, cutting two columns on the left and
        // one on the right. Down, 100 - 97 = 3 gives 1.
        QTest::newRow("crop by three") << 100 << 100 << 103 << 97 << -2 << 1;
        QTest::newRow("1x1 canvas, 2x2 picture") << 1 << 1 << 2 << 2 << -1 << -1;
        // The differences are 2147483646 and -2147483646, which still fit in an int, and their
        // halves are ±1073741823.
        QTest::newRow("huge difference")
            << 2147483647 << 1 << 1 << 2147483647 << 1073741823 << -1073741823;
    }
    void placement() {
        QFETCH(int, canvasWidth);
        QFETCH(int, canvasHeight);
        QFETCH(int, pictureWidth);
        QFETCH(int, pictureHeight);
        QFETCH(int, left);
        QFETCH(int, top);
        QCOMPARE(
            PlacementFor(canvasWidth, canvasHeight, pictureWidth, pictureHeight, Anchor::Center),
            QPoint(left, top));
    }

    // Every anchor, for a picture with margins (30 x 20 on 50 x 40), one
    // that is cut by odd amounts (71 x 53), and one cut across and padded
    // down: the picture's edge lies on the canvas's edge of its side, the
    // margin or the cut going wholly to the other side; along the other
    // direction it stays centred, half pixel rounded down. Through a whole
    // conversion, every pixel compared.
    void anchoredPixels_data() {
        QTest::addColumn<Anchor>("anchor");
        QTest::addColumn<int>("pictureWidth");
        QTest::addColumn<int>("pictureHeight");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        // Each entry gives the expected left and top on a 50 x 40 canvas for the three picture
        // sizes noted on the fields.
        const struct {
            const char* name;
            Anchor anchor;
            QPoint margin; // 30 x 20
            QPoint cut;    // 71 x 53
            QPoint mixed;  // 71 x 20
        } rows[] = {
            {"center", Anchor::Center, {10, 10}, {-11, -7}, {-11, 10}},
            {"north", Anchor::North, {10, 0}, {-11, 0}, {-11, 0}},
            {"south", Anchor::South, {10, 20}, {-11, -13}, {-11, 20}},
            {"east", Anchor::East, {20, 10}, {-21, -7}, {-21, 10}},
            {"west", Anchor::West, {0, 10}, {0, -7}, {0, 10}},
            {"northeast", Anchor::NorthEast, {20, 0}, {-21, 0}, {-21, 0}},
            {"northwest", Anchor::NorthWest, {0, 0}, {0, 0}, {0, 0}},
            {"southeast", Anchor::SouthEast, {20, 20}, {-21, -13}, {-21, 20}},
            {"southwest", Anchor::SouthWest, {0, 20}, {0, -13}, {0, 20}},
        };
        // Three rows per anchor give 27 rows in all, named after the anchor and the case.
        for (const auto& row : rows) {
            QTest::addRow("%s, margins", row.name)
                << row.anchor << 30 << 20 << row.margin.x() << row.margin.y();
            QTest::addRow("%s, cut", row.name)
                << row.anchor << 71 << 53 << row.cut.x() << row.cut.y();
            QTest::addRow("%s, cut across, margins down", row.name)
                << row.anchor << 71 << 20 << row.mixed.x() << row.mixed.y();
        }
    }
    void anchoredPixels() {
        QFETCH(Anchor, anchor);
        QFETCH(int, pictureWidth);
        QFETCH(int, pictureHeight);
        QFETCH(int, left);
        QFETCH(int, top);
        // The placement is checked on its own first, so a wrong offset fails here rather than as a
        // pixel difference.
        QCOMPARE(PlacementFor(50, 40, pictureWidth, pictureHeight, anchor), QPoint(left, top));
        const QImage canvas =
            convert(pictureWidth, pictureHeight, 50, 40, RgbColor{0x11, 0x22, 0x33},
                    QStringLiteral("picture.png"), anchor);
        // ExpectedCanvas builds the canvas from the offsets alone, independent of the conversion
        // code.
        const QImage expected =
            ExpectedCanvas(50, 40, pictureWidth, pictureHeight, left, top, qRgb(0x11, 0x22, 0x33));
        // An empty string from FirstDifference means no pixel differs.
        QCOMPARE(FirstDifference(canvas, expected), QString());
    }

    // Every pixel of the written canvas, for padding and cropping with even
    // and odd differences, against the canvas worked out independently.
    void composedPixels_data() {
        QTest::addColumn<int>("pictureWidth");
        QTest::addColumn<int>("pictureHeight");
        QTest::addColumn<int>("canvasWidth");
        QTest::addColumn<int>("canvasHeight");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::newRow("200x100 on 400x300") << 200 << 100 << 400 << 300 << 100 << 100;
        QTest::newRow("400x300 on 400x300") << 400 << 300 << 400 << 300 << 0 << 0;
        QTest::newRow("800x600 on 400x300") << 800 << 600 << 400 << 300 << -200 << -150;
        QTest::newRow("201x100 on 400x300") << 201 << 100 << 400 << 300 << 99 << 100;
        QTest::newRow("50x50 on 100x100") << 50 << 50 << 100 << 100 << 25 << 25;
        QTest::newRow("100x100 on 100x100") << 100 << 100 << 100 << 100 << 0 << 0;
        QTest::newRow("300x50 on 100x100") << 300 << 50 << 100 << 100 << -100 << 25;
        QTest::newRow("odd pad 51x49 on 100x100") << 51 << 49 << 100 << 100 << 24 << 25;
        QTest::newRow("odd crop 101x103 on 100x100") << 101 << 103 << 100 << 100 << -1 << -2;
        // Across, 100 - 301 = -201 halves downward to -101. Down, 100 - 21 = 79 gives 39.
        QTest::newRow("crop one way, pad the other") << 301 << 21 << 100 << 100 << -101 << 39;
        // The smallest case: a one-pixel picture at (1, 0) on a 3 x 2 canvas, with margin on the
        // left, the right and below.
        QTest::newRow("1x1 on 3x2") << 1 << 1 << 3 << 2 << 1 << 0;
    }
    void composedPixels() {
        QFETCH(int, pictureWidth);
        QFETCH(int, pictureHeight);
        QFETCH(int, canvasWidth);
        QFETCH(int, canvasHeight);
        QFETCH(int, left);
        QFETCH(int, top);
        const QImage canvas = convert(pictureWidth, pictureHeight, canvasWidth, canvasHeight,
                                      RgbColor{0x11, 0x22, 0x33});
        const QImage expected = ExpectedCanvas(canvasWidth, canvasHeight, pictureWidth,
                                               pictureHeight, left, top, qRgb(0x11, 0x22, 0x33));
        QCOMPARE(FirstDifference(canvas, expected), QString());
    }

    void backgroundColour_data() {
        QTest::addColumn<QRgb>("margin");
        QTest::newRow("black, the default") << qRgb(0, 0, 0);
        QTest::newRow("white") << qRgb(255, 255, 255);
        QTest::newRow("pure red") << qRgb(255, 0, 0);
        QTest::newRow("pure blue") << qRgb(0, 0, 255);
    }
    void backgroundColour() {
        QFETCH(QRgb, margin);
        const QImage canvas =
            convert(50, 50, 100, 100,
                    RgbColor{quint8(qRed(margin)), quint8(qGreen(margin)), quint8(qBlue(margin))});
        QCOMPARE(FirstDifference(canvas, ExpectedCanvas(100, 100, 50, 50, 25, 25, margin)),
                 QString());
    }

    // Each file starts from a fresh canvas: nothing of a large picture shows
    // around the small one converted after it.
    void smallPictureAfterLargeOne() {
        // The large picture is cropped onto out.png first. Its input gets its own name, so the two
        // pattern files do not overwrite each other.
        QVERIFY(!convert(300, 300, 100, 100, RgbColor{255, 255, 255}, QStringLiteral("large.png"))
                     .isNull());
        const QImage small =
            convert(20, 10, 100, 100, RgbColor{255, 255, 255}, QStringLiteral("small.png"));
        // A 20 x 10 picture on 100 x 100 sits at (80/2, 90/2) = (40, 45). Any pixel left over from
        // the large picture would show as a difference in the white margin.
        QCOMPARE(
            FirstDifference(small, ExpectedCanvas(100, 100, 20, 10, 40, 45, qRgb(255, 255, 255))),
            QString());
    }
};

// A QCoreApplication without a GUI is enough, and it must exist before initTestCase asks for
// applicationFilePath.
QTEST_GUILESS_MAIN(CanvasCompositionTest)
#include "tst_canvas_composition.moc"
