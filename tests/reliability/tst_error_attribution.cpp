// The imaging library keeps one error buffer for the whole process. When
// several files of a batch fail at the same moment on different workers,
// each file's report must still carry its own failure, never another file's
// text or a mixture.

#include "HostileFiles.h"
#include "TestPictures.h"

#include "convert/BatchRunner.h"
#include "convert/ImagingSession.h"
#include "convert/OutputNaming.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// Larger than every picture, so each is decoded whole by the library's own
// loaders, whose failures go through its shared buffer.
constexpr int kCanvasWidth = 320;
constexpr int kCanvasHeight = 240;
constexpr int kRounds = 6;

struct BrokenFile {
    QString fileName;
    QByteArray content;
    QString reasonContains; // a phrase only this kind of failure gives
    bool onDisk = true;
};

QByteArray CorruptCrc(QByteArray png) {
    const qsizetype data = png.indexOf("IDAT");
    png[data + 8] = char(png[data + 8] ^ 0x55);
    return png;
}

std::vector<BrokenFile> BrokenFiles() {
    const QImage noise = NoisePicture(300, 200, 3);
    const QByteArray jpeg = EncodedPicture(noise, "jpg");
    const QByteArray png = EncodedPicture(noise, "png");
    const QByteArray gif = EncodedPicture(noise, "gif");
    const QByteArray tiff = EncodedPicture(noise, "tif");
    const QByteArray webp = EncodedPicture(noise, "webp");
    return {
        {"cut.jpg", jpeg.left(jpeg.size() / 2), "libjpeg: Premature end"},
        {"cut.png", png.left(png.size() / 2), "a chunk header at byte"},
        {"cut.gif", gif.left(gif.size() / 2), "end of GIF source data"},
        {"cut.tif", tiff.left(tiff.size() * 9 / 10), "TIFF directory"},
        {"webp-cut.png", webp.left(webp.size() / 2), "webp"},
        {"crc.png", CorruptCrc(png), "checksum of the IDAT chunk"},
        {"strips.tif", TiffOneStrip(300, 200, 1000000, 60000), "TIFFFillStrip"},
        {"offset.bmp", BmpHeader(300, 200, 1000000, 600), "BMP file"},
        {"drawing.png", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"/>",
         "SVG files"},
        {"portable.gif", QByteArray("P6\n2 2\n255\n") + QByteArray(12, '\x7f'), "PPM files"},
        {"huge.png", PngHeaderOnly(100000, 100000), "100000 × 100000"},
        {"huge.gif", GifHugeScreen(65535, 65535), "65535 × 65535"},
        {"huge.tif", TiffOneStrip(90000, 90000, 8, 1), "90000 × 90000"},
        {"huge.bmp", BmpHeader(80000, 80000, 54), "80000 × 80000"},
        {"missing.png", QByteArray(), "not found", false},
        {"header.jpg", jpeg.left(jpeg.indexOf("\xFF\xDA") + 14), "libjpeg: Premature end"},
    };
}

} // namespace

class ErrorAttributionTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::vector<BrokenFile> m_files;
    std::vector<ConversionJob> m_jobs;

    std::vector<ConversionResult> runBatch(int workers) {
        std::vector<ConversionResult> results(m_jobs.size());
        RunBatch(m_jobs, workers,
                 [&](size_t index, const ConversionResult& result) { results[index] = result; });
        return results;
    }

    // Empty when the report is this file's own, else what is wrong with it.
    QString Misattribution(size_t index, const ConversionResult& result) const {
        if (result.written)
            return QStringLiteral("written");
        const QString& own = m_files[index].reasonContains;
        if (result.message.count(own) != 1)
            return QStringLiteral("\"%1\" not once in \"%2\"").arg(own, result.message);
        for (size_t other = 0; other < m_files.size(); ++other) {
            if (other == index)
                continue;
            if (result.message.contains(m_files[other].fileName))
                return QStringLiteral("names %1: \"%2\"")
                    .arg(m_files[other].fileName, result.message);
            const QString& theirs = m_files[other].reasonContains;
            if (theirs != own && result.message.contains(theirs))
                return QStringLiteral("holds \"%1\": \"%2\"").arg(theirs, result.message);
        }
        return QString();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(StartImaging("tst_error_attribution"));
        const QString inputFolder = m_dir.filePath(QStringLiteral("in"));
        const QString outputFolder = m_dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(inputFolder));
        QVERIFY(QDir().mkpath(outputFolder));
        m_files = BrokenFiles();
        for (const BrokenFile& file : m_files) {
            const QString path = inputFolder + QLatin1Char('/') + file.fileName;
            if (file.onDisk)
                WriteAll(path, file.content);
            m_jobs.push_back(
                JobFor(path, JobSettings{outputFolder, kCanvasWidth, kCanvasHeight, {}}));
        }
    }

    // One file at a time, each report names its own failure.
    void oneWorker() {
        const std::vector<ConversionResult> results = runBatch(1);
        for (size_t i = 0; i < results.size(); ++i)
            qDebug() << m_files[i].fileName << "->" << results[i].message;
        for (size_t i = 0; i < results.size(); ++i) {
            QVERIFY2(Misattribution(i, results[i]).isEmpty(),
                     qPrintable(Misattribution(i, results[i])));
        }
    }

    void severalWorkers_data() {
        QTest::addColumn<int>("workers");
        QTest::newRow("2 workers") << 2;
        QTest::newRow("4 workers") << 4;
    }
    void severalWorkers() {
        QFETCH(int, workers);
        for (int round = 0; round < kRounds; ++round) {
            const std::vector<ConversionResult> results = runBatch(workers);
            for (size_t i = 0; i < results.size(); ++i) {
                const QString wrong = Misattribution(i, results[i]);
                QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("round %1, %2: %3")
                                                         .arg(round)
                                                         .arg(m_files[i].fileName, wrong)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(ErrorAttributionTest)
#include "tst_error_attribution.moc"
