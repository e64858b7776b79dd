#include "convert/VipsErrorText.h"

#include <vips/vips8>

namespace kelvara {

namespace {

QString TidyMessage(const char* text) {
    QString message = QString::fromUtf8(text).trimmed();
    message.replace(QLatin1Char('\n'), QLatin1String("; "));
    if (message.isEmpty())
        message = QStringLiteral("the imaging library failed without giving a reason");
    return message;
}

} // namespace

QString MessageFromVipsError(const vips::VError& error) {
    const QString message = TidyMessage(error.what());
    vips_error_clear();
    return message;
}

QString TakeVipsErrorMessage() {
    char* text = vips_error_buffer_copy();
    const QString message = TidyMessage(text);
    g_free(text);
    return message;
}

} // namespace kelvara
