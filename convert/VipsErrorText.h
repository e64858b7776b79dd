#pragma once

#include <QString>

namespace vips {
class VError;
}

namespace kelvara {

// The message a failed libvips call left, trimmed, for one file's report.
// The library's error buffer is shared by all threads, so it is cleared right
// away to keep this file's text out of the next file's report.
QString MessageFromVipsError(const vips::VError& error);

// Same, for a failed call of the C interface: takes and clears the buffer.
QString TakeVipsErrorMessage();

} // namespace kelvara
