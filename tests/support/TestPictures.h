#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <vips/vips8>

namespace kelvara::testing {

// A PNG claiming width x height whose pixel data is a few bytes.
QByteArray PngHeaderOnly(quint32 width, quint32 height);

// A GIF whose logical screen and only image claim width x height pixels.
QByteArray GifHugeScreen(quint16 width, quint16 height);

// A little-endian grey TIFF of width x height in one strip of `stripBytes`
// bytes at `stripOffset`, with no pixel data of its own.
QByteArray TiffOneStrip(quint32 width, quint32 height, quint32 stripOffset, quint32 stripBytes);

// A 24-bit BMP header of width x height saying its rows start at
// `pixelOffset`, followed by `trailingBytes` zero bytes.
QByteArray BmpHeader(qint32 width, qint32 height, quint32 pixelOffset, int trailingBytes = 0);

// A colour that differs in every pixel of a picture up to 256 x 256 and
// still tells far pixels apart beyond: red = x, green = y, blue = 128 plus a
// tile number, each taken modulo 256.
QRgb PatternPixel(int x, int y);

// A w x h picture of PatternPixel colours.
QImage PatternImage(int width, int height);

// A w x h picture of one colour, with alpha when the colour has it.
QImage SolidImage(int width, int height, QRgb colour);

// An 80 x 40 picture, opaque white in its 41 left columns and fully
// transparent red in the others: a scaled edge shows whether the colour of
// transparent pixels reaches anything.
QImage WhiteBesideTransparentRed();

// Writes a w x h pattern picture with Qt's writer; the format follows the
// extension (png, bmp, ...). Returns the path.
QString MakePatternPicture(const QString& path, int width, int height);

// Writes a w x h picture of one colour (alpha kept) with Qt's writer.
QString MakeSolidPicture(const QString& path, int width, int height, QRgb colour);

// The canvas the conversion must produce: background everywhere, pattern
// pixels where the picture lands with its corner at (left, top).
QImage ExpectedCanvas(int canvasWidth, int canvasHeight, int pictureWidth, int pictureHeight,
                      int left, int top, QRgb background);

// Reads a picture with Qt's reader, whatever its name says, as RGB32.
QImage ReadWithQt(const QString& path);

// The mean difference per colour channel between two pictures (0 to 255), for
// comparisons through a lossy step; far above 255 when their sizes differ.
double MeanDifference(const QImage& first, const QImage& second);

// `image` as an 8-bit sRGB picture of the imaging library, with its own
// copy of the pixels: three bands, or four when `withAlpha`.
vips::VImage VipsFromQt(const QImage& image, bool withAlpha = false);

// Every sample of `image`, computed, row after row and band after band.
QByteArray PixelBytes(const vips::VImage& image);

// First pixel with a channel (alpha included) more than `tolerance` away, as
// text, or empty when there is none.
QString FirstDifference(const QImage& actual, const QImage& expected, int tolerance = 0);

// Runs an independent decoder and returns its standard output (empty on failure).
QByteArray RunTool(const QString& program, const QStringList& arguments);

// A WebP file decoded by libwebp's own dwebp, which shares no code with the
// imaging library's reader; a null image when it does not decode.
QImage DecodeWithDwebp(const QString& path);

// "WxH FORMAT" as ImageMagick's identify sees the file.
QString IdentifyText(const QString& path);

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);

// Names in `folder`, hidden ones included.
QStringList FolderEntries(const QString& folder);

} // namespace kelvara::testing
