// The Lanczos 3 reduction that shrinks pictures to fit: its levels against
// the kernel worked out in double precision, with every instruction set it
// can use; a flat picture staying flat to its edges; and any area of the
// lazy result read alone giving the same levels as the whole.

#include "TestPictures.h"

#include "convert/ImagingSession.h"
#include "convert/LanczosReduction.h"

#include <QCoreApplication>
#include <QTest>

#include <vips/vips8>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace kelvara;

Q_DECLARE_METATYPE(kelvara::SumInstructions)

namespace {

struct Levels {
    int width = 0;
    int height = 0;
    int bands = 0;
    std::vector<uint8_t> data;

    int at(int x, int y, int band) const {
        return data[(size_t(y) * size_t(width) + size_t(x)) * size_t(bands) + size_t(band)];
    }
};

Levels LevelsOf(const vips::VImage& image) {
    const QByteArray bytes = kelvara::testing::PixelBytes(image);
    return Levels{image.width(), image.height(), image.bands(),
                  std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

vips::VImage PictureOf(const Levels& levels) {
    return vips::VImage::new_from_memory(const_cast<uint8_t*>(levels.data.data()),
                                         levels.data.size(), levels.width, levels.height,
                                         levels.bands, VIPS_FORMAT_UCHAR)
        .copy_memory();
}

Levels Noise(int width, int height, int bands, unsigned seed) {
    Levels levels{width, height, bands, std::vector<uint8_t>(size_t(width) * height * bands)};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, 255);
    for (uint8_t& value : levels.data)
        value = uint8_t(level(random));
    return levels;
}

double Lanczos3(double x) {
    x = std::fabs(x);
    if (x == 0)
        return 1;
    if (x >= 3)
        return 0;
    return 3 * std::sin(std::numbers::pi * x) * std::sin(std::numbers::pi * x / 3) /
           (std::numbers::pi * std::numbers::pi * x * x);
}

// The weights of every input for output `o`, in double precision: the
// kernel stretched by the factor, centred on the output pixel's centre,
// inputs beyond the edges left out and the rest scaled to add up to one.
std::vector<double> Weights(int inputSize, int outputSize, int o) {
    const double factor = double(inputSize) / outputSize;
    std::vector<double> weights(static_cast<size_t>(inputSize));
    double sum = 0;
    for (int i = 0; i < inputSize; ++i) {
        weights[size_t(i)] = Lanczos3((i + 0.5 - (o + 0.5) * factor) / factor);
        sum += weights[size_t(i)];
    }
    for (double& weight : weights)
        weight /= sum;
    return weights;
}

int Rounded(double level) {
    return std::clamp(int(std::lround(level)), 0, 255);
}

// Columns after rows, each pass rounded to whole levels as the reduction
// stores them.
Levels Reference(const Levels& in, int width, int height) {
    Levels rows{in.width, height, in.bands,
                std::vector<uint8_t>(size_t(in.width) * height * in.bands)};
    for (int y = 0; y < height; ++y) {
        const std::vector<double> weights = Weights(in.height, height, y);
        for (int x = 0; x < in.width; ++x)
            for (int band = 0; band < in.bands; ++band) {
                double sum = 0;
                for (int i = 0; i < in.height; ++i)
                    sum += weights[size_t(i)] * in.at(x, i, band);
                rows.data[(size_t(y) * in.width + x) * in.bands + band] = uint8_t(Rounded(sum));
            }
    }
    Levels out{width, height, in.bands, std::vector<uint8_t>(size_t(width) * height * in.bands)};
    for (int x = 0; x < width; ++x) {
        const std::vector<double> weights = Weights(in.width, width, x);
        for (int y = 0; y < height; ++y)
            for (int band = 0; band < in.bands; ++band) {
                double sum = 0;
                for (int i = 0; i < in.width; ++i)
                    sum += weights[size_t(i)] * rows.at(i, y, band);
                out.data[(size_t(y) * width + x) * in.bands + band] = uint8_t(Rounded(sum));
            }
    }
    return out;
}

// The largest difference of two pictures of one size, and where it is.
QString Compare(const Levels& actual, const Levels& expected, int tolerance) {
    if (actual.width != expected.width || actual.height != expected.height ||
        actual.bands != expected.bands)
        return QStringLiteral("sizes differ");
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            for (int band = 0; band < actual.bands; ++band)
                if (std::abs(actual.at(x, y, band) - expected.at(x, y, band)) > tolerance)
                    return QStringLiteral("(%1, %2) band %3: %4, expected %5")
                        .arg(x)
                        .arg(y)
                        .arg(band)
                        .arg(actual.at(x, y, band))
                        .arg(expected.at(x, y, band));
    return QString();
}

} // namespace

class LanczosReductionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(StartImaging(qPrintable(QCoreApplication::applicationFilePath())));
    }

    void cleanup() { LimitSumInstructions(SumInstructions::Widest); }

    void matchesTheKernel_data() {
        QTest::addColumn<SumInstructions>("instructions");
        QTest::addColumn<int>("bands");
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        const struct {
            const char* name;
            QSize from;
            QSize to;
        } sizes[] = {
            // Odd sizes: windows clamped at both edges, an odd output at
            // the end of a row, a tail after the wide sums.
            {"97x61 to 40x33", QSize(97, 61), QSize(40, 33)},
            {"factor just over 1", QSize(75, 50), QSize(74, 49)},
            {"one side kept", QSize(33, 40), QSize(33, 13)},
            {"a row into one pixel", QSize(7, 1), QSize(1, 1)},
            {"narrower than the window", QSize(5, 6), QSize(2, 3)},
            {"factor 4.5", QSize(90, 45), QSize(20, 10)},
        };
        const struct {
            const char* name;
            SumInstructions instructions;
        } sets[] = {{"widest", SumInstructions::Widest},
                    {"SSE2", SumInstructions::Sse2},
                    {"plain", SumInstructions::Plain}};
        for (const auto& set : sets)
            for (int bands : {1, 3, 4})
                for (const auto& size : sizes)
                    QTest::addRow("%s, %d bands, %s", set.name, bands, size.name)
                        << set.instructions << bands << size.from << size.to;
    }

    // Uniform noise, the hardest case for the fixed-point weights: every
    // level within one of the kernel worked out in double precision.
    void matchesTheKernel() {
        QFETCH(SumInstructions, instructions);
        QFETCH(int, bands);
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        LimitSumInstructions(instructions);
        const Levels noise = Noise(from.width(), from.height(), bands, 11);
        const Levels reduced =
            LevelsOf(ReducedWithLanczos3(PictureOf(noise), to.width(), to.height()));
        QCOMPARE(Compare(reduced, Reference(noise, to.width(), to.height()), 1), QString());
    }

    // The weights that reach past an edge are left out and the rest add up
    // to exactly one: a flat picture comes out flat, also at its edges.
    void flatStaysFlat() {
        for (SumInstructions instructions :
             {SumInstructions::Widest, SumInstructions::Sse2, SumInstructions::Plain}) {
            LimitSumInstructions(instructions);
            for (const int level : {0, 1, 200, 255}) {
                Levels flat{101, 67, 3, std::vector<uint8_t>(size_t(101) * 67 * 3, uint8_t(level))};
                Levels expected{37, 29, 3,
                                std::vector<uint8_t>(size_t(37) * 29 * 3, uint8_t(level))};
                QCOMPARE(
                    Compare(LevelsOf(ReducedWithLanczos3(PictureOf(flat), 37, 29)), expected, 0),
                    QString());
            }
        }
    }

    // Each area of the lazy result is worked out from the rows and columns
    // it needs alone: read by itself it gives the levels it has in the whole.
    void anyAreaMatchesTheWhole() {
        const Levels noise = Noise(301, 203, 3, 5);
        const vips::VImage reduced = ReducedWithLanczos3(PictureOf(noise), 113, 71);
        const Levels whole = LevelsOf(reduced);
        for (const QRect& area : {QRect(0, 0, 1, 1), QRect(112, 70, 1, 1), QRect(37, 5, 3, 60),
                                  QRect(50, 0, 63, 71), QRect(1, 33, 111, 2)}) {
            const Levels part =
                LevelsOf(reduced.extract_area(area.x(), area.y(), area.width(), area.height()));
            for (int y = 0; y < area.height(); ++y)
                for (int x = 0; x < area.width(); ++x)
                    for (int band = 0; band < 3; ++band)
                        QVERIFY2(part.at(x, y, band) == whole.at(area.x() + x, area.y() + y, band),
                                 qPrintable(QStringLiteral("(%1, %2) of (%3, %4) %5 x %6")
                                                .arg(x)
                                                .arg(y)
                                                .arg(area.x())
                                                .arg(area.y())
                                                .arg(area.width())
                                                .arg(area.height())));
        }
    }

    // What it takes: 8-bit pictures of one to four bands without alpha;
    // anything else is the library's to scale.
    void takesEightBitPicturesWithoutAlpha() {
        const vips::VImage grey = vips::VImage::black(4, 4);
        QVERIFY(ReducibleWithLanczos3(grey.cast(VIPS_FORMAT_UCHAR)));
        QVERIFY(ReducibleWithLanczos3(
            vips::VImage::bandjoin({grey, grey, grey})
                .cast(VIPS_FORMAT_UCHAR)
                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))));
        QVERIFY(!ReducibleWithLanczos3(grey.cast(VIPS_FORMAT_USHORT)));
        QVERIFY(!ReducibleWithLanczos3(
            vips::VImage::bandjoin({grey, grey, grey, grey})
                .cast(VIPS_FORMAT_UCHAR)
                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))));
        QVERIFY_THROWS_EXCEPTION(vips::VError,
                                 ReducedWithLanczos3(grey.cast(VIPS_FORMAT_UCHAR), 5, 4));
    }
};

QTEST_GUILESS_MAIN(LanczosReductionTest)
#include "tst_lanczos_reduction.moc"
