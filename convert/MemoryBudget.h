#pragma once

#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>

namespace kelvara {

// The memory all jobs of one batch share. A job reserves its estimated peak
// before it starts and gives it back when it ends; a job that does not fit
// beside the running ones waits.
//
// Waiting jobs are served lowest row first, and a later row never goes ahead
// of a waiting earlier one: the earliest waiter only waits for running jobs,
// which never wait, so every job that fits the budget on its own runs in the
// end (no deadlock, no starvation), and rows finish roughly in the order
// they are delivered.
class MemoryBudget {
public:
    explicit MemoryBudget(qint64 limitBytes);

    qint64 limit() const { return m_limit; }

    // Blocks until `bytes` fits, then holds it for `row`. False at once,
    // holding nothing, when `bytes` alone is above the limit.
    bool acquire(size_t row, qint64 bytes);
    void release(qint64 bytes);

    // The most held at once so far (for tests and benchmarks).
    qint64 peakHeld() const;

    // How many rows are waiting for memory now (for tests).
    size_t waitingRows() const;

private:
    const qint64 m_limit;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::set<size_t> m_waiting; // rows, lowest first
    qint64 m_held = 0;
    qint64 m_peak = 0;
};

// The budget a batch gets when none is given: 1 GiB or a quarter of the
// memory this process may use (the machine's, or less where a control group
// or a resource limit caps it), whichever is smaller.
qint64 DefaultMemoryBudget();

// The memory this process may use at most, in bytes: physical memory, a
// control group's limit or an address-space limit, whichever is smallest.
qint64 UsableMemoryBytes();

// True when `bytes` more could be allocated at this moment: a huge block is
// reserved and given back untouched. Libraries that abort the process when an
// allocation fails (GLib's g_malloc) are only started when this holds, so an
// address-space or control-group limit fails one row, not the whole batch.
// Small amounts are taken as available.
bool CanAllocateNow(qint64 bytes);

// "2.1 GB", "640 MB": binary units (1 MB = 1,048,576 bytes), as the
// --memory option counts them.
QString MemorySizeText(qint64 bytes);

inline constexpr qint64 kMebibyte = qint64(1) << 20;

} // namespace kelvara
