#pragma once

#include "convert/JpegErrorManager.h"

#include <QString>

namespace kelvara {

class InputFile;

// A libjpeg source that reads an InputFile in blocks. A failed read ends the
// decode (JERR_FILE_READ) and is remembered by the InputFile, so the report
// names the failed read, not a damaged picture.
struct JpegInputSource {
    jpeg_source_mgr pub;
    const InputFile* input = nullptr;
    qint64 position = 0;
    JOCTET buffer[1 << 16];
};

// Points `info->src` at `source`, reading `input` from its start.
void UseJpegInput(jpeg_decompress_struct* info, JpegInputSource* source, const InputFile& input);

// Decodes the whole JPEG in `input` strictly, keeping no pixels: every scan
// entropy-decoded (at 1/8 scale, so the rest costs little), the scan limit
// enforced, every warning about damaged or missing data an error, read to
// its end marker. Empty when the file is sound, else why it is not. The
// imaging library's own JPEG loader lets such damage through as warnings,
// so a JPEG is checked with this before the library decodes it.
QString CheckJpegData(const InputFile& input);

} // namespace kelvara
