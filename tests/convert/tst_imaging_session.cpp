#include "convert/ImagingSession.h"

#include <QCoreApplication>
#include <QTest>

#include <vips/vips.h>

Q_DECLARE_METATYPE(kelvara::PictureKind)

namespace {

// Whether the library refuses to run the operation of that nickname; an
// operation it does not have counts as refused.
bool IsBlocked(const char* nickname) {
    const GType type = vips_type_find("VipsOperation", nickname);
    if (type == 0)
        return true;
    const auto operationClass = static_cast<VipsOperationClass*>(g_type_class_ref(type));
    const bool blocked = operationClass->flags & VIPS_OPERATION_BLOCKED;
    g_type_class_unref(operationClass);
    return blocked;
}

} // namespace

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

    // Each kind the library reads for us is opened with a loader that
    // StartImaging left unblocked; the library's other loaders stay blocked.
    void sourceOperations_data() {
        QTest::addColumn<kelvara::PictureKind>("kind");
        QTest::addColumn<bool>("readByLibrary");
        QTest::newRow("jpeg") << kelvara::PictureKind::Jpeg << true;
        QTest::newRow("png") << kelvara::PictureKind::Png << true;
        QTest::newRow("gif") << kelvara::PictureKind::Gif << true;
        QTest::newRow("tiff") << kelvara::PictureKind::Tiff << true;
        QTest::newRow("webp") << kelvara::PictureKind::Webp << true;
        QTest::newRow("bmp, read by our own reader") << kelvara::PictureKind::Bmp << false;
        QTest::newRow("other known kind") << kelvara::PictureKind::OtherKnown << false;
    }
    void sourceOperations() {
        QFETCH(kelvara::PictureKind, kind);
        QFETCH(bool, readByLibrary);
        const char* operation = kelvara::TrustedSourceOperation(kind);
        QCOMPARE(operation != nullptr, readByLibrary);
        if (operation)
            QVERIFY2(!IsBlocked(operation), operation);
    }
    void untrustedLoadersBlocked_data() {
        QTest::addColumn<QByteArray>("nickname");
        QTest::newRow("ppm") << QByteArray("ppmload_source");
        QTest::newRow("matrix") << QByteArray("matrixload_source");
        QTest::newRow("vips") << QByteArray("vipsload_source");
        QTest::newRow("svg") << QByteArray("svgload_source");
    }
    void untrustedLoadersBlocked() {
        QFETCH(QByteArray, nickname);
        QVERIFY(IsBlocked(nickname.constData()));
    }
};

QTEST_GUILESS_MAIN(ImagingSessionTest)
#include "tst_imaging_session.moc"
