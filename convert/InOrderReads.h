#pragma once

#include <vips/vips8>

namespace kelvara {

// The picture a top-to-bottom loader gives (`access` sequential), with every
// request reaching that loader in order and in short steps: a request below
// the rows read so far first reads the rows in between, a few hundred at a
// time. The library's sequential reader serves one tall skip as a single
// request whose cache strips it gathers in a list, at a cost growing with the
// square of their number (a 1 × 5,000,000 picture cut in its middle took
// minutes) and holding every skipped row at once; in steps both stay small.
vips::VImage InOrderReads(const vips::VImage& loaded);

} // namespace kelvara
