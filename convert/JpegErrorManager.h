#pragma once

#include <QString>

#include <csetjmp>
#include <cstdio>

// jpeglib.h first: it defines what jerror.h tests to list the arithmetic-coding codes.
#include <jpeglib.h>
#include <jerror.h>

namespace kelvara {

// Most scans a progressive JPEG may have. Encoders write about ten (libjpeg's
// default script) and the most searching ones a few dozen; a file that
// repeats its scans thousands of times makes the decoder pass over every
// coefficient each time, seconds for a file of a few hundred kilobytes.
inline constexpr int kMaxJpegScans = 100;

// libjpeg reports fatal errors through error_exit, which must not return: it
// jumps back to the function that set `escape`. Warnings about damaged or
// missing data are fatal too (a cut file would otherwise come out padded with
// grey, corrupt data with smeared blocks), while the harmless ones many
// camera files raise (stray bytes between the header's segments, an unknown
// JFIF revision, a bad colour profile) are let through.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    jpeg_progress_mgr progress;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
    int code = 0;              // libjpeg's message code of the failure
    bool tooManyScans = false; // the failure is the scan limit's
    // Set once the header has been read: more than a few stray bytes before
    // a marker in the compressed data mean it did not decode as written.
    bool readingScans = false;
};

// Points `info->err` at `manager` with the handlers above.
void InstallJpegErrorManager(jpeg_common_struct* info, JpegErrorManager* manager);

// Stops decoding with an error once the file has more than kMaxJpegScans
// scans. Call after jpeg_create_decompress (which clears the hook).
void LimitJpegScans(jpeg_decompress_struct* info, JpegErrorManager* manager);

// Why a file failed in libjpeg, in plain words, libjpeg's own text after it.
QString JpegFailureText(const JpegErrorManager& manager);
QString JpegFailureText(int code, bool tooManyScans, const char* libjpegMessage);

} // namespace kelvara
