#include "convert/JpegErrorManager.h"

namespace kelvara {

namespace {

[[noreturn]] void LeaveWithError(j_common_ptr info) {
    auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->escape, 1);
}

bool WarningMeansDamage(int code) {
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        return true;
    default:
        return false;
    }
}

void OnMessage(j_common_ptr info, int level) {
    if (level >= 0)
        return; // trace output
    if (WarningMeansDamage(info->err->msg_code))
        LeaveWithError(info);
    ++info->err->num_warnings;
}

void Silent(j_common_ptr) {}

} // namespace

QString JpegDamageMessage(const char* libjpegMessage) {
    return QStringLiteral("VipsJpeg: %1").arg(QString::fromLocal8Bit(libjpegMessage));
}

void InstallJpegErrorManager(jpeg_common_struct* info, JpegErrorManager* manager) {
    info->err = jpeg_std_error(&manager->pub);
    manager->pub.error_exit = LeaveWithError;
    manager->pub.emit_message = OnMessage;
    manager->pub.output_message = Silent;
    manager->message[0] = '\0';
}

} // namespace kelvara
