/*
 * Shares a byte budget among the jobs of a batch and sizes it from the machine's limits. A row's
 * acquire waits until it is the lowest waiting row and its bytes fit beside those held. Every
 * acquire and release wakes all waiters so each can check again. Each release must give back what
 * a matching acquire took.
 */
#include "convert/MemoryBudget.h"

#include <QFile>

#include <glib.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace kelvara {

namespace {

// 1 GiB, the default cap; four times it is also the usable memory assumed when sysconf reports
// none.
constexpr qint64 kDefaultBudgetCap = qint64(1024) * kMebibyte;

// cgroup v2 ("max" or bytes) first, then v1; nothing when neither caps it.
std::optional<qint64> ControlGroupLimit() {
    for (const char* path :
         {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        // A line that is not a number, such as cgroup v2's "max", fails toLongLong and moves on to
        // the next path.
        const qint64 value = file.readLine().trimmed().toLongLong(&ok);
        // v1 reports "no limit" as a number near 2^63.
        if (ok && value > 0 && value < (qint64(1) << 60))
            return value;
    }
    return std::nullopt;
}

} // namespace

// A negative limit becomes 0, so only requests of 0 bytes or less are granted.
MemoryBudget::MemoryBudget(qint64 limitBytes) : m_limit(std::max<qint64>(limitBytes, 0)) {}

bool MemoryBudget::acquire(size_t row, qint64 bytes) {
    if (bytes > m_limit)
        return false;
    std::unique_lock lock(m_mutex);
    m_waiting.insert(row);
    // Only the lowest waiting row may leave, and only when its bytes fit; higher rows keep waiting
    // behind it.
    m_changed.wait(lock, [&] { return *m_waiting.begin() == row && m_held + bytes <= m_limit; });
    m_waiting.erase(row);
    m_held += bytes;
    m_peak = std::max(m_peak, m_held);
    // The next waiter may fit beside this one.
    m_changed.notify_all();
    return true;
}

void MemoryBudget::release(qint64 bytes) {
    {
        std::lock_guard lock(m_mutex);
        m_held -= bytes;
    }
    m_changed.notify_all();
}

qint64 MemoryBudget::peakHeld() const {
    std::lock_guard lock(m_mutex);
    return m_peak;
}

size_t MemoryBudget::waitingRows() const {
    std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

bool CanAllocateNow(qint64 bytes) {
    // Below 64 MiB no probe is made and the amount counts as available.
    if (bytes < 64 * kMebibyte)
        return true;
    // Above glibc's mmap threshold, so the block is mapped and unmapped
    // without a page being touched.
    void* block = g_try_malloc(gsize(bytes));
    if (!block)
        return false;
    g_free(block);
    return true;
}

qint64 UsableMemoryBytes() {
    qint64 usable = qint64(::sysconf(_SC_PHYS_PAGES)) * qint64(::sysconf(_SC_PAGESIZE));
    if (usable <= 0)
        usable = kDefaultBudgetCap * 4;
    if (const std::optional<qint64> group = ControlGroupLimit())
        usable = std::min(usable, *group);
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        usable = std::min(usable, qint64(limit.rlim_cur));
    return usable;
}

qint64 DefaultMemoryBudget() {
    return std::min(kDefaultBudgetCap, UsableMemoryBytes() / 4);
}

QString MemorySizeText(qint64 bytes) {
    constexpr qint64 kGibibyte = 1024 * kMebibyte;
    if (bytes >= kGibibyte) {
        const double gigabytes = double(bytes) / double(kGibibyte);
        QString number = QString::number(gigabytes, 'f', 1);
        // For example, 2 GiB prints "2.0" and becomes "2 GB", while 2.1 GiB stays "2.1 GB".
        if (number.endsWith(QLatin1String(".0")))
            number.chop(2);
        return QStringLiteral("%1 GB").arg(number);
    }
    // Rounds up to whole mebibytes: one byte shows as "1 MB", zero as "0 MB".
    return QStringLiteral("%1 MB").arg((bytes + kMebibyte - 1) / kMebibyte);
}

} // namespace kelvara
