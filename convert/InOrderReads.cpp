#include "convert/InOrderReads.h"

#include <algorithm>
#include <mutex>

namespace kelvara {

namespace {

// Rows read per step; each step is a few cache strips of the loader.
constexpr int kStepRows = 128;

struct ReadPosition {
    vips::VImage loaded;
    std::mutex lock;
    int rowsRead = 0; // the loader has been asked for every row above
};

// The loader's own reader takes one request at a time, so holding the lock
// through the request costs no parallelism.
int GenerateInOrder(VipsRegion* out, void* sequence, void* /*a*/, void* b, gboolean* /*stop*/) {
    auto* in = static_cast<VipsRegion*>(sequence);
    auto* position = static_cast<ReadPosition*>(b);
    const VipsRect* wanted = &out->valid;
    const std::lock_guard<std::mutex> guard(position->lock);
    while (position->rowsRead < wanted->top) {
        VipsRect step{0, position->rowsRead, 1,
                      std::min(kStepRows, wanted->top - position->rowsRead)};
        if (vips_region_prepare(in, &step) != 0)
            return -1;
        position->rowsRead = VIPS_RECT_BOTTOM(&step);
    }
    if (vips_region_prepare(in, const_cast<VipsRect*>(wanted)) != 0 ||
        vips_region_region(out, in, const_cast<VipsRect*>(wanted), wanted->left, wanted->top) != 0)
        return -1;
    position->rowsRead = std::max(position->rowsRead, VIPS_RECT_BOTTOM(wanted));
    return 0;
}

void ForgetPosition(VipsImage* /*image*/, ReadPosition* position) {
    delete position;
}

} // namespace

vips::VImage InOrderReads(const vips::VImage& loaded) {
    VipsImage* in = loaded.get_image();
    VipsImage* out = vips_image_new();
    auto* position = new ReadPosition{loaded, {}, 0};
    g_signal_connect(out, "postclose", G_CALLBACK(ForgetPosition), position);
    if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, in, nullptr) != 0 ||
        vips_image_generate(out, vips_start_one, GenerateInOrder, vips_stop_one, in, position) !=
            0) {
        g_object_unref(out);
        throw vips::VError();
    }
    return vips::VImage(out);
}

} // namespace kelvara
