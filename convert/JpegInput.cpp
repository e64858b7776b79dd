/*
 * A libjpeg data source over InputFile, and a strict whole-file check built on it. UseJpegInput
 * sets the source's callbacks. FillBuffer reads the next 64 KiB block at position through readAt,
 * and SkipData moves position past data not yet read, so the file is read forwards only.
 * CheckJpegData runs a full decode at 1/8 scale under the strict error manager. It reports why the
 * decode failed and prefers a failed read over libjpeg's text.
 */
#include "convert/JpegInput.h"

#include "convert/InputFile.h"

#include <memory>
#include <vector>

namespace kelvara {

namespace {

JpegInputSource* SourceOf(j_decompress_ptr info) {
    return reinterpret_cast<JpegInputSource*>(info->src);
}

void StartSource(j_decompress_ptr info) {
    // Rewinds to the file's start whenever libjpeg starts the source.
    SourceOf(info)->position = 0;
}

boolean FillBuffer(j_decompress_ptr info) {
    JpegInputSource* source = SourceOf(info);
    const qint64 got =
        source->input->readAt(source->buffer, sizeof source->buffer, source->position);
    // readAt has already kept the error number, which callers report in place of libjpeg's text.
    if (got < 0)
        ERREXIT(info, JERR_FILE_READ);
    if (got == 0) {
        // As libjpeg's own sources do: warn (an error here) and end the data.
        WARNMS(info, JWRN_JPEG_EOF);
        // The fake end marker is used only if the warning returns; with the manager of
        // JpegErrorManager.cpp, JWRN_JPEG_EOF jumps out first.
        source->buffer[0] = JOCTET(0xFF);
        source->buffer[1] = JOCTET(JPEG_EOI);
        source->pub.next_input_byte = source->buffer;
        source->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    source->position += got;
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = size_t(got);
    return TRUE;
}

void SkipData(j_decompress_ptr info, long count) {
    if (count <= 0)
        return;
    JpegInputSource* source = SourceOf(info);
    // A skip inside the buffer only advances the pointer: skipping 10 of 100 buffered bytes leaves
    // 90.
    if (size_t(count) <= source->pub.bytes_in_buffer) {
        source->pub.next_input_byte += count;
        source->pub.bytes_in_buffer -= size_t(count);
        return;
    }
    // position is the file offset just past the buffer, so a longer skip drops the buffer and
    // moves on unread: 100 bytes buffered and a count of 300 moves position 200 further, where the
    // next FillBuffer reads.
    source->position += qint64(count) - qint64(source->pub.bytes_in_buffer);
    source->pub.bytes_in_buffer = 0;
}

void EndSource(j_decompress_ptr) {}

// Made on the heap by CheckJpegData, outside Check's frame, so it stays valid after a longjmp and
// is destroyed there.
struct CheckState {
    jpeg_decompress_struct info;
    JpegErrorManager errors;
    JpegInputSource source;
    std::vector<JSAMPLE> row;
};

// Plain C from setjmp to the end, except `state`, which the caller owns.
bool Check(CheckState& state, const InputFile& input) {
    jpeg_decompress_struct& info = state.info;
    if (setjmp(state.errors.escape))
        return false;
    // The scan hook goes on after jpeg_create_decompress, which the caller has done.
    LimitJpegScans(&info, &state.errors);
    UseJpegInput(&info, &state.source, input);
    jpeg_read_header(&info, TRUE);
    // From here on, more than 16 stray bytes before a marker count as damage.
    state.errors.readingScans = true;
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    // A single row buffer, reused for every row and never looked at.
    state.row.resize(size_t(info.output_width) * size_t(info.output_components));
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {state.row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1)
            ERREXIT(&info, JERR_INPUT_EOF);
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace

void UseJpegInput(jpeg_decompress_struct* info, JpegInputSource* source, const InputFile& input) {
    source->input = &input;
    source->position = 0;
    source->pub.init_source = StartSource;
    source->pub.fill_input_buffer = FillBuffer;
    source->pub.skip_input_data = SkipData;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = EndSource;
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
    info->src = &source->pub;
}

QString CheckJpegData(const InputFile& input) {
    auto state = std::make_unique<CheckState>();
    // Installed before creation, since jpeg_create_decompress needs err already set.
    InstallJpegErrorManager(reinterpret_cast<j_common_ptr>(&state->info), &state->errors);
    jpeg_create_decompress(&state->info);
    const bool sound = Check(*state, input);
    // Destroyed on both paths, also after a longjmp out of Check.
    jpeg_destroy_decompress(&state->info);
    if (sound)
        return QString();
    const QString readFailure = input.readFailure();
    // A failed read wins, since libjpeg then only saw JERR_FILE_READ.
    return readFailure.isEmpty() ? JpegFailureText(state->errors) : readFailure;
}

} // namespace kelvara
