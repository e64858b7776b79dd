#include "convert/VipsErrorText.h"

#include <vips/vips8>

#include <condition_variable>
#include <mutex>

namespace kelvara {

namespace {

QString TidyMessage(const char* text) {
    QString message = QString::fromUtf8(text).trimmed();
    message.replace(QLatin1Char('\n'), QLatin1String("; "));
    if (message.isEmpty())
        message = QStringLiteral("the imaging library failed without giving a reason");
    return message;
}

// Work waiting to run alone goes first, so a steady stream of files cannot
// keep a failed one waiting until the end of the batch.
struct LibraryGate {
    std::mutex mutex;
    std::condition_variable changed;
    int workInside = 0;
    int aloneWaiting = 0;
    bool aloneInside = false;
};

LibraryGate& Gate() {
    static LibraryGate gate;
    return gate;
}

thread_local int scopeDepth = 0;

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

LibraryWork::LibraryWork() {
    if (scopeDepth++ > 0)
        return;
    LibraryGate& gate = Gate();
    std::unique_lock lock(gate.mutex);
    gate.changed.wait(lock, [&] { return !gate.aloneInside && gate.aloneWaiting == 0; });
    ++gate.workInside;
}

LibraryWork::~LibraryWork() {
    if (--scopeDepth > 0)
        return;
    LibraryGate& gate = Gate();
    {
        std::lock_guard lock(gate.mutex);
        --gate.workInside;
    }
    gate.changed.notify_all();
}

LibraryWorkAlone::LibraryWorkAlone() {
    if (scopeDepth++ > 0)
        return;
    LibraryGate& gate = Gate();
    std::unique_lock lock(gate.mutex);
    ++gate.aloneWaiting;
    gate.changed.wait(lock, [&] { return !gate.aloneInside && gate.workInside == 0; });
    --gate.aloneWaiting;
    gate.aloneInside = true;
    vips_error_clear(); // lines other threads left before they finished
}

LibraryWorkAlone::~LibraryWorkAlone() {
    if (--scopeDepth > 0)
        return;
    LibraryGate& gate = Gate();
    {
        std::lock_guard lock(gate.mutex);
        gate.aloneInside = false;
    }
    gate.changed.notify_all();
}

} // namespace kelvara
