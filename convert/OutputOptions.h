#pragma once

#include "convert/OutputFormat.h"

namespace kelvara {

// Where the picture sits on the canvas, for margins and cuts alike.
enum class Anchor {
    Center,
    North,
    South,
    East,
    West,
    NorthEast,
    NorthWest,
    SouthEast,
    SouthWest,
};

// What happens to a picture larger than the canvas in either direction.
enum class FitMode {
    Crop,   // drawn at its own size; what falls outside the canvas is cut
    Shrink, // scaled down (never up) to fit inside the canvas, aspect kept
};

// What happens when a file already exists at a row's output path.
enum class ExistingFiles {
    Replace, // the new file takes its place
    Skip,    // the existing file stays; the row counts as done
    Rename,  // the new file is written as "name-1.ext", "name-2.ext", ...
};

// The choices a user makes about what is written. Every default is the
// behaviour a user who never opens the options gets: each picture in the
// format its extension names, quality 75, centred, cut when larger, on the
// chosen colour, replacing what is there, photo details kept.
struct OutputOptions {
    OutputFormat format = OutputFormat::None; // None: each picture's own format
    int quality = 75;                         // JPEG and WebP, 1..100
    FitMode fit = FitMode::Crop;
    Anchor anchor = Anchor::Center;
    bool transparent = false; // a transparent canvas instead of the colour
    bool keepFolders = false; // rows found in a folder keep their path below it
    ExistingFiles existing = ExistingFiles::Replace;
    bool inPlace = false; // a row may replace its own input file
    bool strip = false;   // drop EXIF, XMP, IPTC and comments

    friend bool operator==(const OutputOptions&, const OutputOptions&) = default;
};

} // namespace kelvara
