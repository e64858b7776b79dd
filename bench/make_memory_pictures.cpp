// Writes the pictures the memory benchmark converts: small files that make a
// decoder or a writer hold a whole picture (interlaced 16-bit PNG,
// progressive JPEG, one-strip TIFF, RLE BMP, a GIF with a huge screen) next
// to the streaming kinds of the same size, so their peaks can be compared.
//
//     make_memory_pictures FOLDER [SIDE]
//
// SIDE (default 16383) is the side of the square pictures.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <tiffio.h>
#include <vips/vips8>

#include <cstdio>
#include <vector>

namespace {

// A picture that compresses well but is not flat: soft diagonal bands.
vips::VImage Bands(int side, int bands, VipsBandFormat format) {
    vips::VImage xy = vips::VImage::xyz(side, side);
    vips::VImage sum = (xy[0] + xy[1]) % 256;
    std::vector<vips::VImage> channels;
    for (int band = 0; band < bands; ++band)
        channels.push_back((sum + band * 60) % 256);
    vips::VImage picture = vips::VImage::bandjoin(channels).cast(format);
    if (format == VIPS_FORMAT_USHORT)
        picture = (picture * 257).cast(format);
    return picture.copy(vips::VImage::option()->set(
        "interpretation",
        format == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB));
}

bool WriteOneStripTiff(const QString& path, int side, int samples, int bitsPerSample,
                       int sampleFormat, int compression) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w8");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, sampleFormat);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, side);
    const tmsize_t rowBytes = tmsize_t(side) * samples * bitsPerSample / 8;
    std::vector<unsigned char> strip(size_t(rowBytes) * size_t(side));
    for (int y = 0; y < side; ++y)
        for (tmsize_t x = 0; x < rowBytes; ++x)
            strip[size_t(y) * size_t(rowBytes) + size_t(x)] =
                bitsPerSample == 32 ? (x % 4 == 3 ? 0x3F : 0) : (unsigned char)((x + y) & 0xFF);
    const bool ok = TIFFWriteEncodedStrip(tiff, 0, strip.data(), tmsize_t(strip.size())) >= 0;
    TIFFClose(tiff);
    return ok;
}

void Put16(QByteArray& bytes, quint16 value) {
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

void Put32(QByteArray& bytes, quint32 value) {
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

// An 8-bit RLE BMP of side x side whose data ends the picture at once: every
// pixel is palette entry 0.
QByteArray RleBmp(int side) {
    QByteArray info;
    Put32(info, 40);
    Put32(info, quint32(side));
    Put32(info, quint32(side));
    Put16(info, 1);
    Put16(info, 8);
    Put32(info, 1); // BI_RLE8
    Put32(info, 2);
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, 256);
    Put32(info, 0);
    QByteArray palette(256 * 4, '\0');
    for (int i = 0; i < 256; ++i)
        palette[i * 4 + 1] = char(i);
    const QByteArray data("\x00\x01", 2); // end of bitmap
    QByteArray file("BM");
    const quint32 offset = 14 + quint32(info.size() + palette.size());
    Put32(file, offset + quint32(data.size()));
    Put32(file, 0);
    Put32(file, offset);
    return file + info + palette + data;
}

// A 1 x 1 GIF: the canvas alone decides how much the writer holds.
QByteArray TinyGif() {
    QByteArray gif("GIF89a");
    Put16(gif, 1);
    Put16(gif, 1);
    gif.append("\x80\x00\x00", 3);                // global table of 2 colours
    gif.append("\xff\x00\x00\x00\x00\xff", 6);    // red, blue
    gif.append("\x2c\0\0\0\0\x01\0\x01\0\0", 10); // image descriptor
    gif.append("\x02\x02\x44\x01\x00\x3b", 6);    // LZW data, end
    return gif;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || VIPS_INIT(argv[0]) != 0) {
        std::fprintf(stderr, "usage: make_memory_pictures FOLDER [SIDE]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int side = argc > 2 ? QByteArray(argv[2]).toInt() : 16383;
    auto name = [&](const char* file) { return (folder + QLatin1Char('/') + file).toStdString(); };
    try {
        const vips::VImage rgba16 = Bands(side, 4, VIPS_FORMAT_USHORT);
        rgba16.pngsave(name("png16-interlaced.png").c_str(),
                       vips::VImage::option()->set("interlace", true)->set("compression", 9));
        rgba16.pngsave(name("png16-plain.png").c_str(),
                       vips::VImage::option()->set("compression", 9));
        const vips::VImage rgb = Bands(side, 3, VIPS_FORMAT_UCHAR);
        rgb.jpegsave(name("jpeg-progressive.jpg").c_str(),
                     vips::VImage::option()->set("interlace", true)->set("Q", 50));
        rgb.jpegsave(name("jpeg-baseline.jpg").c_str(), vips::VImage::option()->set("Q", 50));
        rgb.pngsave(name("png8-plain.png").c_str(), vips::VImage::option()->set("compression", 9));
        rgb.tiffsave(
            name("tiff-rgb-strips.tif").c_str(),
            vips::VImage::option()->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE));
        rgb.webpsave(name("webp.webp").c_str(), vips::VImage::option()->set("lossless", true));
    } catch (const vips::VError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    const bool ok = WriteOneStripTiff(QString::fromStdString(name("tiff-float-onestrip.tif")), side,
                                      1, 32, SAMPLEFORMAT_IEEEFP, COMPRESSION_ADOBE_DEFLATE) &&
                    WriteOneStripTiff(QString::fromStdString(name("tiff-rgb-onestrip.tif")), side,
                                      3, 8, SAMPLEFORMAT_UINT, COMPRESSION_ADOBE_DEFLATE) &&
                    WriteFile(QString::fromStdString(name("bmp-rle.bmp")), RleBmp(side)) &&
                    WriteFile(QString::fromStdString(name("tiny.gif")), TinyGif());
    vips_shutdown();
    return ok ? 0 : 1;
}
