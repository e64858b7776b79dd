/*
 * Error handling for libjpeg decoding. InstallJpegErrorManager replaces the library's handlers, so
 * fatal errors and damage warnings longjmp back to the caller's setjmp, leaving libjpeg's text and
 * code in the manager. LimitJpegScans adds a progress hook that does the same once the scan count
 * passes kMaxJpegScans. JpegFailureText then turns the stored code or scan flag into plain words.
 * The handlers reach the manager by casting info->err, so the manager must outlive the decompress
 * object.
 */
#include "convert/JpegErrorManager.h"

#include <cstring>

namespace kelvara {

namespace {

// Stray bytes allowed before a marker once the scans are read: 16 pass, 17 fail.
constexpr int kStrayBytesTolerated = 16;

[[noreturn]] void LeaveWithError(j_common_ptr info) {
    // The cast works because pub is JpegErrorManager's first member and info->err points at it.
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    manager->code = info->err->msg_code;
    std::longjmp(manager->escape, 1);
}

// The listed warnings fail the decode; every other warning is counted and decoding goes on.
bool WarningMeansDamage(const JpegErrorManager& manager, int code) {
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    case JWRN_EXTRANEOUS_DATA:
        // A few stray bytes before the end marker are a known habit of some
        // cameras; many mean the compressed data did not decode as written.
        return manager.readingScans && manager.pub.msg_parm.i[0] > kStrayBytesTolerated;
    default:
        return false;
    }
}

void OnMessage(j_common_ptr info, int level) {
    // libjpeg passes -1 for a warning and 0 or more for trace messages.
    if (level >= 0)
        return; // trace output
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    if (WarningMeansDamage(*manager, info->err->msg_code))
        LeaveWithError(info);
    // A tolerated warning is only counted; output_message is Silent, so nothing is printed.
    ++info->err->num_warnings;
}

void Silent(j_common_ptr) {}

void CheckScanCount(j_common_ptr info) {
    // The progress hook is shared through the common struct; only a decompressor has a scan number
    // to check.
    if (!info->is_decompressor)
        return;
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    // With the limit of 100, scan 100 passes and scan 101 stops the decode.
    if (decompress->input_scan_number <= kMaxJpegScans)
        return;
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    manager->tooManyScans = true;
    // message carries only the count; JpegFailureText sees tooManyScans and writes its own
    // sentence, so code is left as it was.
    std::snprintf(manager->message, sizeof manager->message, "%d scans",
                  decompress->input_scan_number);
    std::longjmp(manager->escape, 1);
}

QString WithDetail(const QString& sentence, const char* libjpegMessage) {
    // A null or empty libjpeg text leaves the sentence without detail.
    if (!libjpegMessage || !*libjpegMessage)
        return sentence;
    return QStringLiteral("%1 (libjpeg: %2)").arg(sentence, QString::fromLocal8Bit(libjpegMessage));
}

} // namespace

void InstallJpegErrorManager(jpeg_common_struct* info, JpegErrorManager* manager) {
    // jpeg_std_error fills pub with the library's defaults first; three of the handlers are then
    // replaced.
    info->err = jpeg_std_error(&manager->pub);
    manager->pub.error_exit = LeaveWithError;
    manager->pub.emit_message = OnMessage;
    manager->pub.output_message = Silent;
    // Cleared so a manager read before any failure gives no text, no code and no scan flag.
    manager->message[0] = '\0';
    manager->code = 0;
    manager->tooManyScans = false;
    manager->readingScans = false;
}

void LimitJpegScans(jpeg_decompress_struct* info, JpegErrorManager* manager) {
    // Zeroed so the progress counters start clean; only progress_monitor is set.
    std::memset(&manager->progress, 0, sizeof manager->progress);
    manager->progress.progress_monitor = CheckScanCount;
    info->progress = &manager->progress;
}

QString JpegFailureText(const JpegErrorManager& manager) {
    return JpegFailureText(manager.code, manager.tooManyScans, manager.message);
}

QString JpegFailureText(int code, bool tooManyScans, const char* libjpegMessage) {
    // The scan flag is tested first, since the scan limit never sets code.
    if (tooManyScans)
        return QStringLiteral("the JPEG file has more than %1 scans, more than any encoder "
                              "writes: a damaged file or one made to stall decoders")
            .arg(kMaxJpegScans);
    // Codes are grouped by cause: data that ends early, entropy data that does not decode, scans
    // that do not fit, sample precision, an unread compression process and a failed read; any
    // other code is a generic damaged file.
    switch (code) {
    case JWRN_JPEG_EOF:
    case JERR_INPUT_EOF:
    case JERR_INPUT_EMPTY:
        return WithDetail(QStringLiteral("the file ends before its picture data does: cut short "
                                         "or damaged"),
                          libjpegMessage);
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_EXTRANEOUS_DATA:
        return WithDetail(QStringLiteral("the picture data is damaged: its compressed data does "
                                         "not decode"),
                          libjpegMessage);
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
    case JERR_BAD_PROGRESSION:
        return WithDetail(QStringLiteral("the picture data is damaged: its scans do not fit "
                                         "together"),
                          libjpegMessage);
    case JERR_BAD_PRECISION:
        return WithDetail(QStringLiteral("JPEG files with other than 8-bit samples (such as "
                                         "12-bit medical pictures) are not read"),
                          libjpegMessage);
    case JERR_SOF_UNSUPPORTED:
    case JERR_NOT_COMPILED:
        return WithDetail(QStringLiteral("the file uses a kind of JPEG compression this program "
                                         "does not read"),
                          libjpegMessage);
    case JERR_FILE_READ:
        return WithDetail(QStringLiteral("the file cannot be read"), libjpegMessage);
    case JERR_OUT_OF_MEMORY:
        return QStringLiteral("not enough memory for this picture");
    default:
        return WithDetail(QStringLiteral("damaged JPEG file"), libjpegMessage);
    }
}

} // namespace kelvara
