/*
 * Lists the output writers this build can use by asking the imaging library's type registry
 * whether each saver operation exists. The MIME lookup searches that list.
 */
#include "convert/EncoderLookup.h"

#include <vips/vips.h>

namespace kelvara {

namespace {

bool LibraryHasOperation(const char* nickname) {
    // vips_type_find gives 0 when no operation with that nickname is registered.
    return vips_type_find("VipsOperation", nickname) != 0;
}

} // namespace

std::vector<Encoder> AvailableEncoders() {
    struct Candidate {
        OutputFormat format;
        const char* saver; // nullptr: written by this program
    };
    static const Candidate candidates[] = {
        {OutputFormat::Bmp, nullptr},
        {OutputFormat::Jpeg, "jpegsave_target"},
        {OutputFormat::Gif, "gifsave_target"},
        {OutputFormat::Png, "pngsave_target"},
        {OutputFormat::Tiff, "tiffsave_target"},
    };
    std::vector<Encoder> encoders;
    for (const Candidate& candidate : candidates) {
        if (!candidate.saver || LibraryHasOperation(candidate.saver))
            encoders.push_back(Encoder{MimeTypeFor(candidate.format), candidate.format});
    }
    return encoders;
}

std::optional<Encoder> FindEncoderByMime(const QString& mimeType) {
    // The list is rebuilt on each lookup in its fixed order, so when two encoders match, the
    // earlier one wins.
    for (const Encoder& encoder : AvailableEncoders()) {
        if (encoder.mimeType.compare(mimeType, Qt::CaseInsensitive) == 0)
            return encoder;
    }
    return std::nullopt;
}

} // namespace kelvara
