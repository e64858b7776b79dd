#pragma once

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

// The library's loaders a file may reach: the continuously fuzzed ones, by
// class name (what StartImaging leaves unblocked) and by the nickname their
// operations start with. GIF is read by libnsgif ("Nsgif") in this library
// version, by its own decoder ("Gif") in others; unblocking a name that does
// not exist is harmless.
struct TrustedLoader {
    const char* className;
    const char* nickname;
};
inline constexpr TrustedLoader kTrustedLoaders[] = {
    {"VipsForeignLoadJpeg", "jpegload"}, {"VipsForeignLoadPng", "pngload"},
    {"VipsForeignLoadNsgif", "gifload"}, {"VipsForeignLoadGif", "gifload"},
    {"VipsForeignLoadTiff", "tiffload"}, {"VipsForeignLoadWebp", "webpload"},
};

// Shuts the library down; nothing of the imaging code may run afterwards.
void StopImaging();

// The permission bits a plain create of a new file gives in this process
// (0666 without the umask). Read once, since asking for the umask changes it.
mode_t PlainCreateMode();

} // namespace kelvara
