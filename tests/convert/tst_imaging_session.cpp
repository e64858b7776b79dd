#include "convert/ImagingSession.h"

#include <QCoreApplication>
#include <QTest>

#include <vips/vips.h>

// Only the decoders this program trusts are in the process at all: the
// library's plug-in modules (ImageMagick, PDF, HEIF, ...) are never loaded,
// and the built-in loaders it does not use are blocked.
class ImagingSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY(kelvara::StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }
    void loaders_data() {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<bool>("present");
        QTest::newRow("jpeg") << "jpegload" << true;
        QTest::newRow("png") << "pngload" << true;
        QTest::newRow("tiff") << "tiffload" << true;
        QTest::newRow("imagemagick module") << "magickload" << false;
        QTest::newRow("pdf module") << "pdfload" << false;
        QTest::newRow("heif module") << "heifload" << false;
    }
    void loaders() {
        QFETCH(QString, nickname);
        QFETCH(bool, present);
        const GType type = vips_type_find("VipsOperation", qPrintable(nickname));
        QCOMPARE(type != 0, present);
    }
};

QTEST_GUILESS_MAIN(ImagingSessionTest)
#include "tst_imaging_session.moc"
