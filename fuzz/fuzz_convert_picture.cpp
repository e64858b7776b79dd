// Arbitrary bytes as an input file, through the same conversion a batch runs
// for one row: content sniffing, header checks, decoding, centring on a small
// canvas (cut, or shrunk to fit) and writing it in each format. Beyond "no
// crash", every outcome must be a clean one: written means the file is there,
// not written means a reason and no file, and no temporary file is ever left
// behind.

#include "convert/AtomicOutputFile.h"
#include "convert/ImagingSession.h"
#include "convert/PictureConversion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdlib.h>

namespace {

struct Workspace {
    QString inputPath;
    QString outputFolder;
};

Workspace* workspace = nullptr;

struct Target {
    const char* name;
    kelvara::OutputFormat format;
    int width;
    int height;
    kelvara::FitMode fit = kelvara::FitMode::Crop;
};

// Canvases smaller than most inputs (the picture is cut, or shrunk to fit)
// and larger than some (margins), so every branch of the placement runs.
constexpr Target kTargets[] = {
    {"out.jpg", kelvara::OutputFormat::Jpeg, 24, 16},
    {"out.png", kelvara::OutputFormat::Png, 61, 47},
    {"out.gif", kelvara::OutputFormat::Gif, 24, 16},
    {"out.tif", kelvara::OutputFormat::Tiff, 61, 47},
    {"out.bmp", kelvara::OutputFormat::Bmp, 33, 9},
    {"out.webp", kelvara::OutputFormat::Webp, 24, 16},
    {"fit.png", kelvara::OutputFormat::Png, 24, 16, kelvara::FitMode::Shrink},
    {"fit.jpg", kelvara::OutputFormat::Jpeg, 7, 45, kelvara::FitMode::Shrink},
};

void Fail(const char* what, const QString& detail) {
    std::fprintf(stderr, "fuzz_convert_picture: %s: %s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    (void)argc;
    if (!kelvara::StartImaging((*argv)[0]))
        Fail("start", QStringLiteral("the imaging library did not start"));
    QByteArray base = qgetenv("TMPDIR");
    if (base.isEmpty())
        base = "/tmp";
    QByteArray pattern = base + "/kelvara-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        Fail("start", QStringLiteral("cannot make a work folder"));
    const QString root = QFile::decodeName(pattern);
    workspace = new Workspace{root + QStringLiteral("/picture"), root + QStringLiteral("/out")};
    QDir().mkpath(workspace->outputFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        QFile input(workspace->inputPath);
        if (!input.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            input.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            Fail("fixture", workspace->inputPath);
    }
    for (const Target& target : kTargets) {
        kelvara::ConversionJob job;
        job.inputPath = workspace->inputPath;
        job.outputPath = workspace->outputFolder + QLatin1Char('/') + QLatin1String(target.name);
        job.targetWidth = target.width;
        job.targetHeight = target.height;
        job.background = kelvara::RgbColor{0x99, 0x66, 0x33};
        job.format = target.format;
        job.options.fit = target.fit;

        const kelvara::ConversionResult result = kelvara::ConvertPicture(job);
        const QFileInfo written(job.outputPath);
        if (result.written != written.exists())
            Fail("outcome and file disagree", job.outputPath);
        if (result.written && written.size() == 0)
            Fail("empty output", job.outputPath);
        if (!result.written &&
            (result.message.isEmpty() || result.failedAt == kelvara::ConversionStage::None))
            Fail("failure without a reason", job.outputPath);
        const QStringList left = QDir(workspace->outputFolder)
                                     .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString& name : left) {
            if (kelvara::IsTemporaryOutputName(name))
                Fail("temporary file left", name);
        }
        QFile::remove(job.outputPath);
    }
    return 0;
}
