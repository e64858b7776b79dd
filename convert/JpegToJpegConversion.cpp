#include "convert/JpegToJpegConversion.h"

#include "convert/AtomicOutputFile.h"
#include "convert/CanvasComposition.h"
#include "convert/ColourProfile.h"
#include "convert/DescriptorWrites.h"
#include "convert/ImageWriter.h"
#include "convert/InputFile.h"
#include "convert/JpegDecoding.h"
#include "convert/JpegInput.h"
#include "convert/PhotoDetails.h"
#include "convert/PictureKind.h"
#include "convert/PictureLimits.h"
#include "convert/PictureOrientation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kelvara {

namespace {

// The writer's JPEG settings (ImageWriter): the chosen quality, libjpeg's
// default 4:2:0 sampling below kFullColourJpegQuality and 4:4:4 from it,
// optimised Huffman tables where the canvas allows them.

struct DescriptorDestination {
    jpeg_destination_mgr pub;
    int descriptor = -1;
    int writeError = 0;
    JOCTET buffer[1 << 16];
};

void StartDestination(j_compress_ptr info) {
    auto* destination = reinterpret_cast<DescriptorDestination*>(info->dest);
    destination->pub.next_output_byte = destination->buffer;
    destination->pub.free_in_buffer = sizeof destination->buffer;
}

boolean FlushFullBuffer(j_compress_ptr info) {
    auto* destination = reinterpret_cast<DescriptorDestination*>(info->dest);
    if (!WriteAll(destination->descriptor, destination->buffer, sizeof destination->buffer,
                  &destination->writeError))
        ERREXIT(info, JERR_FILE_WRITE);
    StartDestination(info);
    return TRUE;
}

void FlushRest(j_compress_ptr info) {
    auto* destination = reinterpret_cast<DescriptorDestination*>(info->dest);
    const size_t used = sizeof destination->buffer - destination->pub.free_in_buffer;
    if (!WriteAll(destination->descriptor, destination->buffer, used, &destination->writeError))
        ERREXIT(info, JERR_FILE_WRITE);
}

// Everything libjpeg holds for one job. Its destructor releases it, so the
// phases below may leave by longjmp at any libjpeg call: they hold nothing of
// their own that would need a destructor.
struct Session {
    jpeg_decompress_struct in;
    jpeg_compress_struct out;
    JpegErrorManager inErrors;
    JpegErrorManager outErrors;
    DescriptorDestination destination;
    std::shared_ptr<InputFile> input;
    JpegInputSource source;
    bool outCreated = false;
    std::vector<JSAMPLE> decodedRow;
    std::vector<JSAMPLE> pictureRow; // background with the picture's span
    std::vector<JSAMPLE> marginRow;  // background only
    // Set when the photo's colour profile is an RGB one other than sRGB:
    // the shown part of each row is converted to sRGB and the old profile
    // is not copied.
    std::shared_ptr<const RowsToSrgb> toSrgb;

    Session() {
        InstallJpegErrorManager(reinterpret_cast<j_common_ptr>(&in), &inErrors);
        jpeg_create_decompress(&in);
        LimitJpegScans(&in, &inErrors);
    }
    ~Session() {
        jpeg_destroy_decompress(&in);
        if (outCreated)
            jpeg_destroy_compress(&out);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

// A photo that a viewer turns (EXIF orientation) needs the library's
// pipeline, and so does one whose colour profile is neither sRGB nor an RGB
// profile this path can convert row by row (grey, CMYK). Sets the session's
// conversion when its profile asks for one.
bool TakenByThisPath(Session& session) {
    jpeg_decompress_struct& in = session.in;
    for (jpeg_saved_marker_ptr marker = in.marker_list; marker; marker = marker->next) {
        const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(marker->data),
                                                        qsizetype(marker->data_length));
        if (marker->marker == JPEG_APP0 + 1 && data.startsWith(QByteArray("Exif\0\0", 6)) &&
            OrientationFromExif(data) != 1)
            return false;
    }
    JOCTET* profile = nullptr;
    unsigned int profileSize = 0;
    if (!jpeg_read_icc_profile(&in, &profile, &profileSize))
        return true;
    bool taken = IsSrgbProfile(profile, profileSize);
    if (!taken && in.num_components == 3) {
        session.toSrgb = RowsToSrgbFor(profile, profileSize);
        taken = session.toSrgb != nullptr;
    }
    std::free(profile);
    return taken;
}

// The resolution the file states, or 72 dpi: never the bare pixel aspect
// that libjpeg writes by default.
void CopyResolution(const jpeg_decompress_struct& in, jpeg_compress_struct& out) {
    constexpr UINT8 kDotsPerInch = 1;
    if (in.saw_JFIF_marker && in.density_unit != 0 && in.X_density > 0 && in.Y_density > 0) {
        out.density_unit = in.density_unit;
        out.X_density = in.X_density;
        out.Y_density = in.Y_density;
    } else {
        out.density_unit = kDotsPerInch;
        out.X_density = out.Y_density = 72;
    }
}

// The saved markers, in their order, after the encoder's JFIF header; EXIF
// as ExifForWrittenCopy makes it (the pixels are upright: this path only
// takes photos shown as stored, and the thumbnail would be of another
// picture); the profile only when the numbers are still in it (so an sRGB
// one, which a picture without one is read as). With `strip` none is
// carried, as the library's saver then carries none.
void CopyPhotoDetails(const jpeg_decompress_struct& in, jpeg_compress_struct& out, bool keepProfile,
                      bool strip) {
    if (strip)
        return;
    for (jpeg_saved_marker_ptr marker = in.marker_list; marker; marker = marker->next) {
        const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(marker->data),
                                                        qsizetype(marker->data_length));
        if (!keepProfile && marker->marker == JPEG_APP0 + 2 &&
            data.startsWith(QByteArray("ICC_PROFILE\0", 12)))
            continue;
        if (marker->marker == JPEG_APP0 + 1 && data.startsWith(QByteArray("Exif\0\0", 6))) {
            const QByteArray exif = ExifForWrittenCopy(data.constData(), size_t(data.size()));
            if (!exif.isEmpty() && exif.size() <= 65533)
                jpeg_write_marker(&out, marker->marker,
                                  reinterpret_cast<const JOCTET*>(exif.constData()),
                                  unsigned(exif.size()));
            continue;
        }
        jpeg_write_marker(&out, marker->marker, marker->data, marker->data_length);
    }
}

// The header and the checks that decide whether this path takes the job.
bool ReadHeader(Session& session) {
    if (setjmp(session.inErrors.escape))
        return false;
    UseJpegInput(&session.in, &session.source, *session.input);
    // Photo details (EXIF, XMP, the profile, IPTC, comments) go into the copy.
    for (int marker : {JPEG_APP0 + 1, JPEG_APP0 + 2, JPEG_APP0 + 13, int(JPEG_COM)})
        jpeg_save_markers(&session.in, marker, 0xFFFF);
    jpeg_read_header(&session.in, TRUE);
    session.inErrors.readingScans = true;
    if (!TakenByThisPath(session))
        return false;
    return IsPlainJpeg(session.in) && JpegWithinPictureLimit(session.in);
}

enum class Stage { Done, Decoding, Encoding };

struct Layout {
    QPoint placement; // the picture's corner on the canvas
    QRect visible;    // the part of the picture the canvas shows
    int canvasWidth = 0;
    int canvasHeight = 0;
};

Stage ComposeAndEncode(Session& session, const Layout& layout, const OutputOptions& options,
                       int descriptor) {
    if (setjmp(session.inErrors.escape))
        return Stage::Decoding;
    if (setjmp(session.outErrors.escape))
        return Stage::Encoding;
    jpeg_decompress_struct& in = session.in;
    jpeg_compress_struct& out = session.out;
    // Grey pictures come out as three equal channels, as the pipeline's
    // conversion to RGB makes them.
    StartExactDecompress(in, JCS_RGB);
    const QRect& visible = layout.visible;
    const size_t spanOffset = CropAndSkipToArea(in, visible);
    session.decodedRow.resize(size_t(in.output_width) * 3);
    const size_t spanBytes = size_t(visible.width()) * 3;
    JSAMPLE* const spanTarget =
        session.pictureRow.data() + size_t(layout.placement.x() + visible.left()) * 3;

    InstallJpegErrorManager(reinterpret_cast<j_common_ptr>(&out), &session.outErrors);
    jpeg_create_compress(&out);
    session.outCreated = true;
    session.destination.descriptor = descriptor;
    session.destination.pub.init_destination = StartDestination;
    session.destination.pub.empty_output_buffer = FlushFullBuffer;
    session.destination.pub.term_destination = FlushRest;
    out.dest = &session.destination.pub;
    out.image_width = JDIMENSION(layout.canvasWidth);
    out.image_height = JDIMENSION(layout.canvasHeight);
    out.input_components = 3;
    out.in_color_space = JCS_RGB;
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, options.quality, TRUE);
    if (KeepsFullColour(options.quality))
        out.comp_info[0].h_samp_factor = out.comp_info[0].v_samp_factor = 1;
    out.optimize_coding =
        OptimisesJpegTables(layout.canvasWidth, layout.canvasHeight, options.quality);
    CopyResolution(in, out);
    jpeg_start_compress(&out, TRUE);
    CopyPhotoDetails(in, out, session.toSrgb == nullptr, options.strip);

    const int firstPictureRow = layout.placement.y() + visible.top();
    const int endPictureRow = firstPictureRow + visible.height();
    for (int y = 0; y < layout.canvasHeight; ++y) {
        JSAMPROW row = session.marginRow.data();
        if (y >= firstPictureRow && y < endPictureRow) {
            ReadJpegRow(in, session.decodedRow.data());
            if (session.toSrgb)
                session.toSrgb->convert(session.decodedRow.data() + spanOffset, spanTarget,
                                        size_t(visible.width()));
            else
                std::memcpy(spanTarget, session.decodedRow.data() + spanOffset, spanBytes);
            row = session.pictureRow.data();
        }
        jpeg_write_scanlines(&out, &row, 1);
    }
    FinishJpegDecompress(in, session.decodedRow.data());
    jpeg_finish_compress(&out);
    return Stage::Done;
}

} // namespace

std::optional<ConversionResult> ConvertJpegToJpegDirectly(const ConversionJob& job) {
    if (job.format != OutputFormat::Jpeg || job.targetWidth <= 0 || job.targetHeight <= 0 ||
        qint64(job.targetWidth) * job.targetHeight > kMaxCanvasPixels)
        return std::nullopt;
    // Whatever this path does not take (a file that cannot be opened
    // included) goes the general way, which gives the reason.
    QString openFailure;
    std::shared_ptr<InputFile> input = InputFile::Open(job.inputPath, &openFailure);
    if (!input || SniffPictureKind(input->head()).kind != PictureKind::Jpeg)
        return std::nullopt;
    Session session;
    session.input = input;
    if (!ReadHeader(session))
        return std::nullopt;

    const int pictureWidth = int(session.in.image_width);
    const int pictureHeight = int(session.in.image_height);
    // A picture shrunk to fit is resampled: the general path does that.
    if (DrawnSize(job.targetWidth, job.targetHeight, QSize(pictureWidth, pictureHeight),
                  job.options.fit) != QSize(pictureWidth, pictureHeight))
        return std::nullopt;
    Layout layout;
    layout.canvasWidth = job.targetWidth;
    layout.canvasHeight = job.targetHeight;
    layout.placement = PlacementFor(job.targetWidth, job.targetHeight, pictureWidth, pictureHeight,
                                    job.options.anchor);
    layout.visible = VisiblePictureArea(layout.placement, job.targetWidth, job.targetHeight,
                                        pictureWidth, pictureHeight);
    if (layout.visible.isEmpty())
        return std::nullopt;

    // JPEG has no transparency: a transparent canvas is white.
    const RgbColor background =
        CanvasFillFor(job.background, job.options.transparent, job.format).colour;
    session.marginRow.resize(size_t(job.targetWidth) * 3);
    for (size_t x = 0; x < size_t(job.targetWidth); ++x) {
        session.marginRow[x * 3] = background.red;
        session.marginRow[x * 3 + 1] = background.green;
        session.marginRow[x * 3 + 2] = background.blue;
    }
    session.pictureRow = session.marginRow;

    AtomicOutputFile file(job.outputPath, job.options.existing, job.outputRoot);
    QString message;
    ConversionResult kept;
    kept.keptExisting = true;
    if (!file.open(&message))
        return file.keptExisting() ? kept : FailedConversion(ConversionStage::Write, message);
    switch (ComposeAndEncode(session, layout, job.options, file.descriptor())) {
    case Stage::Decoding:
        return FailedConversion(ConversionStage::Load, session.input->readError() != 0
                                                           ? session.input->readFailure()
                                                           : JpegFailureText(session.inErrors));
    case Stage::Encoding:
        return FailedConversion(
            ConversionStage::Write,
            session.destination.writeError
                ? QString::fromLocal8Bit(std::strerror(session.destination.writeError))
                : QString::fromLocal8Bit(session.outErrors.message));
    case Stage::Done:
        break;
    }
    if (!file.commit(&message))
        return file.keptExisting() ? kept : FailedConversion(ConversionStage::Write, message);
    ConversionResult result;
    result.written = true;
    result.writtenPath = file.writtenPath();
    return result;
}

} // namespace kelvara
