#include "convert/JpegStreamDecoder.h"

#include "convert/InputFile.h"
#include "convert/JpegDecoding.h"
#include "convert/JpegInput.h"
#include "convert/PictureLimits.h"

#include <vips/vips.h>

#include <cstdio>

namespace kelvara {

namespace {

// Everything libjpeg holds for one picture; it lives as long as the lazy
// picture does and is released when the library closes it.
struct StreamState {
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    JpegInputSource source;
    std::shared_ptr<InputFile> input;
    bool created = false;
    bool failed = false;
    char failure[JMSG_LENGTH_MAX + 128] = {};

    StreamState() = default;
    ~StreamState() {
        if (created)
            jpeg_destroy_decompress(&info);
    }
    StreamState(const StreamState&) = delete;
    StreamState& operator=(const StreamState&) = delete;
};

enum class HeaderResult { Started, NotPlain, TooLarge, Failed };

// Plain C from setjmp to the end: the state is the caller's.
HeaderResult StartDecoding(StreamState& state, int shrink) {
    jpeg_decompress_struct& info = state.info;
    if (setjmp(state.errors.escape))
        return HeaderResult::Failed;
    LimitJpegScans(&info, &state.errors);
    UseJpegInput(&info, &state.source, *state.input);
    jpeg_read_header(&info, TRUE);
    state.errors.readingScans = true;
    if (!JpegWithinPictureLimit(info))
        return HeaderResult::TooLarge;
    if (!IsPlainJpeg(info))
        return HeaderResult::NotPlain;
    info.scale_num = 1;
    info.scale_denom = unsigned(shrink);
    StartExactDecompress(info, info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB);
    return HeaderResult::Started;
}

void RememberFailure(StreamState& state) {
    state.failed = true;
    const QByteArray text =
        (state.input->readError() != 0 ? state.input->readFailure() : JpegFailureText(state.errors))
            .toUtf8();
    std::snprintf(state.failure, sizeof state.failure, "%s", text.constData());
}

// Plain C from setjmp to the end. Reads the rows of `area` (the next ones
// in the file) into `out`; after the last row the file is read to its end
// marker, so damage there fails as well.
bool ReadRows(StreamState& state, VipsRegion* out, const VipsRect& area) {
    jpeg_decompress_struct& info = state.info;
    if (setjmp(state.errors.escape))
        return false;
    for (int y = area.top; y < area.top + area.height; ++y)
        ReadJpegRow(info, VIPS_REGION_ADDR(out, 0, y));
    if (info.output_scanline == info.output_height)
        jpeg_finish_decompress(&info);
    return true;
}

int GenerateRows(VipsRegion* out, void*, void* client, void*, gboolean*) {
    auto* state = static_cast<StreamState*>(client);
    const VipsRect& area = out->valid;
    if (!state->failed && (area.left != 0 || area.width != int(state->info.output_width) ||
                           area.top != int(state->info.output_scanline))) {
        state->failed = true;
        std::snprintf(state->failure, sizeof state->failure, "%s",
                      "the JPEG decoder was asked for its rows out of order");
    }
    if (!state->failed && !ReadRows(*state, out, area))
        RememberFailure(*state);
    if (state->failed) {
        vips_error("kelvara", "%s", state->failure);
        return -1;
    }
    return 0;
}

void ReleaseState(VipsImage*, gpointer client) {
    delete static_cast<StreamState*>(client);
}

} // namespace

JpegStream StreamJpeg(const std::shared_ptr<InputFile>& input, int shrink) {
    JpegStream stream;
    auto state = std::make_unique<StreamState>();
    state->input = input;
    InstallJpegErrorManager(reinterpret_cast<j_common_ptr>(&state->info), &state->errors);
    jpeg_create_decompress(&state->info);
    state->created = true;
    switch (StartDecoding(*state, shrink)) {
    case HeaderResult::Started:
        break;
    case HeaderResult::NotPlain:
        return stream;
    case HeaderResult::TooLarge:
        stream.status = JpegRegion::Status::Failed;
        stream.message = PictureTooLargeMessage(state->info.image_width, state->info.image_height);
        return stream;
    case HeaderResult::Failed:
        RememberFailure(*state);
        stream.status = JpegRegion::Status::Failed;
        stream.message = QString::fromUtf8(state->failure);
        return stream;
    }

    const jpeg_decompress_struct& info = state->info;
    const int bands = info.output_components;
    VipsImage* image = vips_image_new();
    vips_image_init_fields(image, int(info.output_width), int(info.output_height), bands,
                           VIPS_FORMAT_UCHAR, VIPS_CODING_NONE,
                           bands == 1 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB, 1.0,
                           1.0);
    vips_image_pipelinev(image, VIPS_DEMAND_STYLE_THINSTRIP, nullptr);
    StreamState* owned = state.release();
    g_signal_connect(image, "close", G_CALLBACK(ReleaseState), owned);
    VipsImage* ordered = nullptr;
    // The decoder reads forwards only; the library's sequential cache hands
    // the rows out in order and keeps the few a resampling kernel reads again.
    if (vips_image_generate(image, nullptr, GenerateRows, nullptr, owned, nullptr) != 0 ||
        vips_sequential(image, &ordered, "tile_height", 8, nullptr) != 0) {
        g_object_unref(image);
        stream.status = JpegRegion::Status::Failed;
        stream.message = QString::fromUtf8(vips_error_buffer());
        vips_error_clear();
        return stream;
    }
    g_object_unref(image);
    stream.status = JpegRegion::Status::Decoded;
    stream.pixels = vips::VImage(ordered);
    return stream;
}

} // namespace kelvara
