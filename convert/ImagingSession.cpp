#include "convert/ImagingSession.h"

#include <QFile>
#include <QImageReader>

#include <vips/vips.h>

#include <sys/stat.h>

#include <mutex>

namespace kelvara {

namespace {

bool imagingStarted = false;

// Enough for the largest picture accepted with four bytes a pixel.
constexpr int kQtReaderAllocationLimitMegabytes = 1100;

// Pipelines report failures through their error buffer and every file's
// failure is reported with its own message; the library's console warnings
// ("error in tile ...", "read gave 2 warnings") would only repeat them on
// stderr, where the command line keeps its own lines.
void DropLibraryWarning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

mode_t ReadUmaskOnce() {
    // /proc tells it without changing it; fall back to the set-and-restore
    // pair, safe here because this runs before other threads start.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        while (!status.atEnd()) {
            const QByteArray line = status.readLine();
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    const mode_t mask = umask(022);
    umask(mask);
    return mask;
}

} // namespace

mode_t PlainCreateMode() {
    static std::once_flag once;
    static mode_t mask = 022;
    std::call_once(once, [] { mask = ReadUmaskOnce(); });
    return 0666 & ~mask;
}

bool StartImaging(const char* argv0) {
    if (imagingStarted)
        return true;
    // The library loads its plug-in modules (HEIF, JPEG XL, ImageMagick,
    // PDF, OpenSlide) from below $VIPSHOME at start-up. None of them may read
    // a file here, so none is loaded: a home without modules keeps those
    // decoders out of the process and saves their start-up on every run.
    g_setenv("VIPSHOME", "/nonexistent/kelvara-no-vips-modules", TRUE);
    if (VIPS_INIT(argv0 ? argv0 : "kelvara") != 0)
        return false;
    imagingStarted = true;

    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignLoad", TRUE);
    for (const TrustedLoader& loader : kTrustedLoaders)
        vips_operation_block_set(loader.className, FALSE);

    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    vips_cache_set_max_files(0);
    vips_concurrency_set(1);

    g_log_set_handler("VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                      DropLibraryWarning, nullptr);

    QImageReader::setAllocationLimit(kQtReaderAllocationLimitMegabytes);
    PlainCreateMode();
    return true;
}

void StopImaging() {
    if (!imagingStarted)
        return;
    vips_shutdown();
    imagingStarted = false;
}

} // namespace kelvara
