#pragma once

#include <QString>

#include <csetjmp>
#include <cstdio>

// jpeglib.h first: it defines what jerror.h tests to list the arithmetic-coding codes.
#include <jpeglib.h>
#include <jerror.h>

namespace kelvara {

// libjpeg reports fatal errors through error_exit, which must not return: it
// jumps back to the function that set `escape`. Warnings about damaged or
// missing data are fatal too (a cut file would otherwise come out padded with
// grey), while the harmless ones many camera files raise (stray bytes before
// a marker, an unknown JFIF revision, a bad colour profile) are let through,
// as the library's loader does with fail_on=error.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

// Points `info->err` at `manager` with the handlers above.
void InstallJpegErrorManager(jpeg_common_struct* info, JpegErrorManager* manager);

// A report for a file libjpeg found damaged, worded as the library's own JPEG
// loader words it, so a file gets the same report whichever decoder read it.
QString JpegDamageMessage(const char* libjpegMessage);

} // namespace kelvara
