#include "TestPictures.h"

#include "convert/ImagingSession.h"
#include "convert/PictureMeasure.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <vips/vips8>

using namespace kelvara;
using namespace kelvara::testing;

class PictureMeasureTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }

    void measure_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("png 640x480") << "a.png" << 640 << 480;
        QTest::newRow("jpeg 100x50") << "b.jpg" << 100 << 50;
        QTest::newRow("bmp 31x17") << "c.bmp" << 31 << 17;
        QTest::newRow("gif 12x34") << "d.gif" << 12 << 34;
        QTest::newRow("tiff 7x9") << "e.tif" << 7 << 9;
    }
    void measure() {
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(int, height);
        if (name.endsWith(QLatin1String(".gif")) || name.endsWith(QLatin1String(".tif")))
            vips::VImage::black(width, height).write_to_file(qPrintable(path(name)));
        else
            MakePatternPicture(path(name), width, height);
        const MeasuredSize size = MeasurePicture(path(name));
        QVERIFY2(size.ok, qPrintable(size.message));
        QCOMPARE(size.width, width);
        QCOMPARE(size.height, height);
    }

    void unmeasurable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << "missing.png" << QByteArray();
        QTest::newRow("zero bytes") << "empty.jpg" << QByteArray("");
        QTest::newRow("text") << "notes.png" << QByteArray("not a picture at all");
        QTest::newRow("bmp magic only") << "broken.bmp" << QByteArray("BM\x01\x02", 4);
    }
    void unmeasurable() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        if (name != QLatin1String("missing.png"))
            WriteAll(path(name), content);
        const MeasuredSize size = MeasurePicture(path(name));
        QVERIFY(!size.ok);
        QVERIFY(!size.message.isEmpty());
    }

    // Headers only: a file whose pixel data is cut off still measures.
    void pixelsAreNotDecoded() {
        MakePatternPicture(path(QStringLiteral("whole.jpg")), 900, 700);
        const QByteArray bytes = ReadAll(path(QStringLiteral("whole.jpg")));
        WriteAll(path(QStringLiteral("cut.jpg")), bytes.left(bytes.size() / 3));
        const MeasuredSize size = MeasurePicture(path(QStringLiteral("cut.jpg")));
        QVERIFY(size.ok);
        QCOMPARE(QSize(size.width, size.height), QSize(900, 700));
    }

    // Many files on several threads give the same answers, in list order,
    // one measurement failing in the middle not disturbing the others.
    void manyFilesInOrder() {
        QStringList paths;
        for (int i = 0; i < 60; ++i) {
            const QString name = QStringLiteral("m%1.png").arg(i);
            if (i == 30)
                WriteAll(path(name), "damaged");
            else
                MakePatternPicture(path(name), 10 + i, 5 + 2 * i);
            paths << path(name);
        }
        const std::vector<MeasuredSize> sizes = MeasurePictures(paths, 3);
        QCOMPARE(sizes.size(), size_t(60));
        for (int i = 0; i < 60; ++i) {
            QCOMPARE(sizes[size_t(i)].ok, i != 30);
            if (i != 30)
                QCOMPARE(QSize(sizes[size_t(i)].width, sizes[size_t(i)].height), QSize(10 + i, 5 + 2 * i));
        }
    }
};

QTEST_GUILESS_MAIN(PictureMeasureTest)
#include "tst_picture_measure.moc"
