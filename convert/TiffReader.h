#pragma once

#include <QString>
#include <QtGlobal>

#include <array>

#include <vips/vips8>

namespace kelvara {

class InputFile;

// What the first directory of a TIFF says about how its pixels are stored,
// as far as choosing a reader and its memory go. Values are those of the
// tags (compression 6 is old-style JPEG, photometric 6 YCbCr, 8 CIELab,
// planar 2 separate planes, sample format 3 floating point).
struct TiffLayout {
    quint32 width = 0;
    quint32 height = 0;
    int bitsPerSample = 1;
    int samplesPerPixel = 1;
    int extraSamples = 0;
    int sampleFormat = 1;
    int photometric = -1; // -1: the tag is missing
    int compression = 1;
    int planar = 1;
    bool tiled = false;
    quint32 rowsPerStrip = 0; // strips: rows in each
    quint32 tileWidth = 0;    // tiles: their size
    quint32 tileHeight = 0;
    std::array<int, 2> subsampling{1, 1}; // YCbCr chroma subsampling
};

// Which reader takes a TIFF. The imaging library's own loader takes every
// TIFF it reads correctly (and streams it). Some variants that scanners and
// older software write it refuses, or reads with wrong colours; those go to
// libtiff instead: through its RGBA interface (old-style JPEG, YCbCr with
// or without chroma subsampling outside new-style JPEG, tiled pictures with
// separate planes other than grey or RGB), or sample by sample (integer
// samples of a size other than 1, 2, 4, 8, 16 or 32 bits, such as 12-bit
// scans; 64-bit floating point; grey or RGB tiles with separate planes).
// Both decode the first page whole.
enum class TiffReadPath { Library, Rgba, Samples };

TiffReadPath ChooseTiffReadPath(const TiffLayout& layout);

// Bytes a libtiff read of `layout` holds at its peak: the decoded picture
// and the buffer of one strip or tile (of every plane).
qint64 EstimateTiffDecodeBytes(const TiffLayout& layout);

struct TiffHeader {
    bool ok = false; // libtiff read the first directory
    QString message;
    TiffLayout layout;
    TiffReadPath path = TiffReadPath::Library;
    int bands = 0;       // of the pixels a libtiff read gives (Rgba, Samples)
    int orientation = 1; // the Orientation tag, 1 to 8
    // CIELab pictures: the reference white as XYZ with Y = 100, from the
    // WhitePoint tag; without one, D50, as Adobe's Photoshop TIFF notes and
    // libtiff take it (TIFF 6.0 itself gives no default).
    std::array<double, 3> labWhite{96.42, 100.0, 82.49};
};

// Reads the first directory of the TIFF open in `input` with libtiff.
TiffHeader ReadTiffHeader(const InputFile& input);

struct TiffPixels {
    bool ok = false;
    QString message; // why the picture cannot be read, in plain words
    // The whole first page as stored (not turned by its orientation), in
    // memory: 8-bit sRGB (Rgba), 16-bit grey or RGB scaled to the full
    // 16 bits, or 32-bit floating point as the library takes a float TIFF
    // (Samples); alpha kept, not premultiplied. It carries the file's ICC
    // profile and resolution.
    vips::VImage pixels;
};

// Decodes the first page of the TIFF open in `input` along `header`'s path
// (Rgba or Samples), under the picture limits checked before. libtiff's
// warnings are dropped and its errors become the reason.
TiffPixels DecodeTiff(const InputFile& input, const TiffHeader& header);

} // namespace kelvara
