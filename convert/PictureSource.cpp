#include "convert/PictureSource.h"

#include "convert/BmpReader.h"
#include "convert/ImagingSession.h"
#include "convert/InOrderReads.h"
#include "convert/InputFile.h"
#include "convert/JpegInput.h"
#include "convert/JpegRegionDecoder.h"
#include "convert/JpegStreamDecoder.h"
#include "convert/LabColour.h"
#include "convert/PictureKind.h"
#include "convert/PictureLimits.h"
#include "convert/PictureSizeScan.h"
#include "convert/PngStructure.h"
#include "convert/VipsErrorText.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace kelvara {

namespace {

// A truncated or corrupt picture must fail, never come out padded with grey.
// "error" catches truncation and decoder errors while still reading the many
// camera and web files that only raise warnings (extraneous bytes before a
// marker, a slightly wrong colour profile), which "warning" would refuse.
// The library lets corrupt JPEG data through as warnings, so a baseline JPEG
// is decoded by our own strict decoder (JpegRegionDecoder.h,
// JpegStreamDecoder.h), and any other JPEG is checked by CheckJpegData before
// the library decodes it.
constexpr const char* kFailOn = "error";

QString TooLargeText(qint64 width, qint64 height, int bands = 0) {
    const bool tooLong = std::max(width, height) > kMaxPictureSide;
    const bool tooManyPixels = width * height > kMaxPicturePixels;
    if (tooLong)
        return QStringLiteral("picture of %1 pixels is too large; a side may be at most %2 "
                              "pixels long")
            .arg(QStringLiteral("%1 × %2").arg(width).arg(height))
            .arg(kMaxPictureSide);
    return PictureTooLargeMessage(width, height, tooManyPixels ? 0 : bands);
}

PictureHeader ReadLibraryHeader(const std::shared_ptr<InputFile>& input, PictureKind kind,
                                const char* loader) {
    PictureHeader header;
    header.input = input;
    header.kind = kind;
    try {
        const vips::VSource source(NewLibrarySource(input));
        vips::VImage image;
        vips::VImage::call(loader, vips::VImage::option()
                                       ->set("source", source)
                                       ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                       ->set("fail_on", kFailOn)
                                       ->set("out", &image));
        header.width = image.width();
        header.height = image.height();
        header.bands = image.bands();
        header.lazyImage = InOrderReads(image);
        header.decoder = PictureDecoder::Vips;
        header.ok = true;
    } catch (const vips::VError& error) {
        header.message = PictureFailureText(header, error);
    }
    return header;
}

PictureHeader ReadBmpPictureHeader(const QString& path) {
    PictureHeader header;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        header.message = file.errorString();
        return header;
    }
    const BmpHeaderResult bmp = ReadBmpHeader(file);
    if (!bmp.ok) {
        header.message = bmp.message;
        return header;
    }
    header.width = bmp.layout.width;
    header.height = bmp.layout.height;
    header.bands = bmp.layout.bands();
    header.decoder = PictureDecoder::Bmp;
    header.ok = true;
    return header;
}

PictureArea ReadBmpPictureArea(const QString& path, const PictureHeader& header,
                               const QRect& neededArea) {
    PictureArea area;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        area.message = file.errorString();
        return area;
    }
    const BmpHeaderResult bmp = ReadBmpHeader(file);
    if (!bmp.ok || bmp.layout.width != header.width || bmp.layout.height != header.height ||
        bmp.layout.bands() != header.bands) {
        area.message = QStringLiteral("BMP file changed while it was read");
        return area;
    }
    const BmpArea pixels = DecodeBmpArea(file, bmp.layout, neededArea);
    area.ok = pixels.ok;
    area.message = pixels.message;
    area.pixels = pixels.pixels;
    area.origin = pixels.origin;
    return area;
}

// A TIFF goes to the library's loader unless libtiff reads its first
// directory and finds a variant that loader refuses or misreads.
PictureHeader ReadTiffPictureHeader(const std::shared_ptr<InputFile>& input) {
    auto tiff = std::make_shared<TiffHeader>(ReadTiffHeader(*input));
    if (!tiff->ok || tiff->path == TiffReadPath::Library) {
        PictureHeader header =
            ReadLibraryHeader(input, PictureKind::Tiff, TrustedSourceOperation(PictureKind::Tiff));
        if (tiff->ok)
            header.tiff = tiff;
        return header;
    }
    PictureHeader header;
    header.input = input;
    header.kind = PictureKind::Tiff;
    const TiffLayout& layout = tiff->layout;
    if (layout.width == 0 || layout.height == 0) {
        header.message = QStringLiteral("the picture data is damaged (the TIFF gives no size)");
        return header;
    }
    if (tiff->bands == 0) {
        header.message = QStringLiteral("the file uses a variant of its format this program does "
                                        "not read (%1-bit TIFF samples with this colour kind)")
                             .arg(layout.bitsPerSample);
        return header;
    }
    header.width = int(std::min<quint32>(layout.width, INT_MAX));
    header.height = int(std::min<quint32>(layout.height, INT_MAX));
    header.bands = tiff->bands;
    header.decoder = PictureDecoder::Tiff;
    header.tiff = tiff;
    header.ok = true;
    return header;
}

PictureArea ReadTiffPictureArea(const PictureHeader& header) {
    PictureArea area;
    const TiffPixels pixels = DecodeTiff(*header.input, *header.tiff);
    area.ok = pixels.ok;
    area.message = pixels.message;
    area.pixels = pixels.pixels;
    return area;
}

// The WebP decoder says "unable to parse image" whatever the fault. A file
// shorter than its RIFF header says was cut short; otherwise the fault lies
// in the picture data and `libraryFailure` is given back.
QString WebpFailure(const InputFile& input, const QString& libraryFailure) {
    const QByteArray& head = input.head();
    if (head.size() < 8)
        return libraryFailure;
    const qint64 claimed = qint64(qFromLittleEndian<quint32>(head.constData() + 4)) + 8;
    if (claimed <= input.size())
        return libraryFailure;
    return QStringLiteral("the file ends before its picture data does: cut short or damaged "
                          "(its RIFF header gives %1 bytes, the file holds %2)")
        .arg(claimed)
        .arg(input.size());
}

// A JPEG larger than the canvas is decoded only where the canvas shows it;
// one that fits whole streams through the library's loader.
bool WantsJpegRegionDecoder(const PictureHeader& header, const QRect& neededArea) {
    return header.kind == PictureKind::Jpeg && !neededArea.isEmpty() &&
           !neededArea.contains(QRect(0, 0, header.width, header.height));
}

// The largest factor the JPEG decoder may shrink by for `target` and still
// leave a factor of two to the resampling (as the library's thumbnailer does).
int JpegShrinkFactor(const QSize& stored, const QSize& target) {
    const double shrink = std::min(double(stored.width()) / std::max(1, target.width()),
                                   double(stored.height()) / std::max(1, target.height()));
    for (int factor : {8, 4, 2})
        if (shrink >= 2.0 * factor)
            return factor;
    return 1;
}

// A whole JPEG, at 1/`factor` of its size. A baseline file is decoded
// strictly by our own decoder as the pipeline reads it; any other kind
// (progressive, CMYK) is checked strictly first, then read by the library's
// loader, which would let damage through.
PictureArea ReadWholeJpeg(const PictureHeader& header, int factor) {
    PictureArea area;
    const JpegStream stream = StreamJpeg(header.input, factor);
    if (stream.status == JpegRegion::Status::Failed) {
        area.message = stream.message;
        return area;
    }
    if (stream.status == JpegRegion::Status::Decoded) {
        area.pixels = stream.pixels;
        area.ok = true;
        return area;
    }
    area.message = CheckJpegData(*header.input);
    if (!area.message.isEmpty())
        return area;
    if (factor == 1) {
        area.pixels = header.lazyImage;
        area.ok = true;
        return area;
    }
    try {
        const vips::VSource source(NewLibrarySource(header.input));
        vips::VImage::call(TrustedSourceOperation(header.kind),
                           vips::VImage::option()
                               ->set("source", source)
                               ->set("access", VIPS_ACCESS_SEQUENTIAL)
                               ->set("fail_on", kFailOn)
                               ->set("shrink", factor)
                               ->set("out", &area.pixels));
        area.ok = true;
    } catch (const vips::VError& error) {
        area.message = PictureFailureText(header, error);
    }
    return area;
}

} // namespace

QString PictureFailureText(const PictureHeader& header, const vips::VError& error) {
    const QString libraryFailure = LoadFailureText(error, header.input.get());
    if (!header.input || header.input->readError() != 0)
        return libraryFailure;
    const InputFile& input = *header.input;
    // The library refuses a side above its limit without a word.
    const std::optional<QSize> size = ScanPictureSize(input);
    if (size && std::max(size->width(), size->height()) > kMaxPictureSide)
        return TooLargeText(size->width(), size->height());
    QString failure = libraryFailure;
    if (header.kind == PictureKind::Png) {
        failure = PngStructureFailure(input, libraryFailure);
    } else if (header.kind == PictureKind::Webp) {
        failure = WebpFailure(input, libraryFailure);
    } else if (header.kind == PictureKind::Jpeg) {
        // The JPEG decoder of our own names what it refused (12-bit
        // samples, damage) in the words the other JPEG paths use.
        const QString jpegFailure = CheckJpegData(input);
        if (!jpegFailure.isEmpty())
            failure = jpegFailure;
    }
    return input.readError() != 0 ? input.readFailure() : failure;
}

PictureHeader ReadPictureHeader(const QString& path) {
    PictureHeader header;
    std::shared_ptr<InputFile> input = InputFile::Open(path, &header.message);
    if (!input)
        return header;
    const SniffedKind sniffed = SniffPictureKind(input->head());
    if (sniffed.kind == PictureKind::Bmp)
        return ReadBmpPictureHeader(path);
    if (sniffed.kind == PictureKind::Tiff)
        return ReadTiffPictureHeader(input);
    if (const char* loader = TrustedSourceOperation(sniffed.kind))
        return ReadLibraryHeader(input, sniffed.kind, loader);
    header.message = UnreadKindText(sniffed);
    return header;
}

PictureHeader OpenPicture(const QString& path) {
    PictureHeader header = ReadPictureHeader(path);
    if (!header.ok)
        return header;
    const qint64 pixels = qint64(header.width) * header.height;
    if (pixels > kMaxPicturePixels || pixels * header.bands > kMaxPictureSamples ||
        std::max(header.width, header.height) > kMaxPictureSide) {
        header.ok = false;
        header.lazyImage = vips::VImage();
        header.message = TooLargeText(header.width, header.height, header.bands);
    }
    return header;
}

PictureArea ReadPictureArea(const QString& path, const PictureHeader& header,
                            const QRect& neededArea) {
    if (header.decoder == PictureDecoder::Bmp)
        return ReadBmpPictureArea(path, header, neededArea);
    if (header.decoder == PictureDecoder::Tiff)
        return ReadTiffPictureArea(header);
    PictureArea area;
    if (WantsJpegRegionDecoder(header, neededArea)) {
        const JpegRegion region = DecodeJpegRegionInput(*header.input, neededArea);
        if (region.status == JpegRegion::Status::Failed) {
            area.message = region.message;
            return area;
        }
        if (region.status == JpegRegion::Status::Decoded) {
            area.pixels = region.pixels;
            area.origin = region.origin;
            area.ok = true;
            return area;
        }
    }
    if (header.kind == PictureKind::Jpeg)
        return ReadWholeJpeg(header, 1);
    area.pixels = header.lazyImage;
    if (IsLabPicture(header.lazyImage))
        area.pixels = LabToSrgb(header.lazyImage,
                                header.tiff ? header.tiff->labWhite : TiffHeader().labWhite);
    area.ok = true;
    return area;
}

PictureArea ReadPictureForShrinking(const QString& path, const PictureHeader& header,
                                    const QSize& target) {
    const QRect whole(0, 0, header.width, header.height);
    const int factor = header.kind == PictureKind::Jpeg && header.decoder == PictureDecoder::Vips
                           ? JpegShrinkFactor(whole.size(), target)
                           : 1;
    if (factor == 1)
        return ReadPictureArea(path, header, whole);
    return ReadWholeJpeg(header, factor);
}

int OrientationOf(const PictureHeader& header) {
    if (header.decoder == PictureDecoder::Tiff && header.tiff)
        return header.tiff->orientation;
    VipsImage* image = header.lazyImage.get_image();
    return header.decoder == PictureDecoder::Vips && image ? vips_image_get_orientation(image) : 1;
}

} // namespace kelvara
