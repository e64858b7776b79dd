#pragma once

#include "convert/PictureKind.h"

#include <sys/types.h>

namespace kelvara {

// Starts the imaging library for the whole process: only the JPEG, PNG, GIF,
// TIFF and WebP decoders may open files (the others, and every loader marked
// untrusted, are blocked), the operation cache is off so a file rewritten
// during the session is read afresh, and each picture's pipeline runs on one
// thread because parallelism comes from converting several files at once.
// Call once from the main thread before any other thread starts. Returns false
// when the library cannot start; calling it again afterwards is harmless.
bool StartImaging(const char* argv0);

// The library's loaders a file may reach, the continuously fuzzed ones: the
// kind of file each reads, its class name (what StartImaging leaves
// unblocked) and the operation that reads that kind from a source (what a
// picture is opened with: the file is read through the descriptor that was
// checked to be a regular file, never opened again by its name). GIF is read
// by libnsgif ("Nsgif") in this library version, by its own decoder ("Gif")
// in others; unblocking a name that does not exist is harmless.
struct TrustedLoader {
    PictureKind kind;
    const char* className;
    const char* sourceOperation;
};
inline constexpr TrustedLoader kTrustedLoaders[] = {
    {PictureKind::Jpeg, "VipsForeignLoadJpeg", "jpegload_source"},
    {PictureKind::Png, "VipsForeignLoadPng", "pngload_source"},
    {PictureKind::Gif, "VipsForeignLoadNsgif", "gifload_source"},
    {PictureKind::Gif, "VipsForeignLoadGif", "gifload_source"},
    {PictureKind::Tiff, "VipsForeignLoadTiff", "tiffload_source"},
    {PictureKind::Webp, "VipsForeignLoadWebp", "webpload_source"},
};

// The operation of kTrustedLoaders that reads `kind` from a source; nullptr
// for a kind the library is not trusted to read.
constexpr const char* TrustedSourceOperation(PictureKind kind) {
    for (const TrustedLoader& loader : kTrustedLoaders)
        if (loader.kind == kind)
            return loader.sourceOperation;
    return nullptr;
}

// Shuts the library down; nothing of the imaging code may run afterwards.
void StopImaging();

// The permission bits a plain create of a new file gives in this process
// (0666 without the umask). Read once, since asking for the umask changes it.
mode_t PlainCreateMode();

} // namespace kelvara
