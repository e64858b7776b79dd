#pragma once

#include "convert/MemoryBudget.h"
#include "convert/MemoryEstimate.h"
#include "convert/PictureConversion.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace kelvara {

struct BatchSummary {
    size_t delivered = 0; // results handed to onResult, rows 0 .. delivered-1
    size_t written = 0;
    bool stopped = false;      // shouldStop ended the batch early
    qint64 peakMemoryHeld = 0; // the most the running jobs' estimates added up to
};

// The memory all jobs of a batch share (MemoryBudget.h): each job's peak is
// estimated from its header and canvas before it starts, and it starts only
// when that fits beside the running jobs' estimates.
struct BatchMemory {
    qint64 budgetBytes = DefaultMemoryBudget();
    // Ends the reason a job too large for the whole budget fails with, for a
    // front end that lets the user raise it (" — raise it with --memory").
    QString raiseHint;
    // EstimateJobMemory and ConvertPicture when empty; tests give stand-ins.
    std::function<MemoryEstimate(const ConversionJob&)> estimate;
    std::function<ConversionResult(const ConversionJob&)> convert;
};

// Converts the jobs on `workers` threads (0 or less: one per core), one file
// per worker, and hands each result to `onResult` on the calling thread in
// row order, the first row first. Files are started in row order with a
// bounded look-ahead, so memory stays flat however long the list is.
//
// The outcome is the one converting the rows one after another would give:
// a job that writes where an earlier job reads or writes, or reads what an
// earlier job writes (same path text, or the same file reached by another
// name), waits for that earlier job, so of two rows with one output name the
// later row's file is the one that remains.
//
// Jobs wait for memory as BatchMemory says; a job whose estimate alone is
// above the budget fails without starting, with a reason naming the size.
// Where memory is short after all (a job's estimate cannot be reserved from
// the system at that moment), the row fails and the batch goes on.
//
// `shouldStop` is asked after each result; once it says yes no further file
// is started, the files already started are finished, their results are
// delivered as far as the rows run on without a gap, and the batch returns. Stale temporary files
// in each output folder are cleaned first. Blocks until done, so a window runs it on a thread of
// its own and forwards the results with queued signals.
BatchSummary RunBatch(const std::vector<ConversionJob>& jobs, int workers,
                      const std::function<void(size_t index, const ConversionResult&)>& onResult,
                      const std::function<bool()>& shouldStop = {}, const BatchMemory& memory = {});

// The next job of a batch read as it runs (a list streamed from a pipe), or
// nothing at the end. Called on the thread that runs the batch, never while
// a result is being handed over.
using JobSource = std::function<std::optional<ConversionJob>()>;

// RunBatch over jobs pulled from `nextJob` one by one, no further ahead of
// the row being delivered than the look-ahead, so a list of any length
// starts at once and is never held whole. `onResult` gets each row's job
// with its result. Everything else is as above.
BatchSummary RunBatch(const JobSource& nextJob, int workers,
                      const std::function<void(size_t index, const ConversionJob&,
                                               const ConversionResult&)>& onResult,
                      const std::function<bool()>& shouldStop = {}, const BatchMemory& memory = {});

// For each job, the earlier jobs it must wait for (the latest earlier job
// touching each file it touches). Exposed for tests.
std::vector<std::vector<size_t>> BatchDependencies(const std::vector<ConversionJob>& jobs);

} // namespace kelvara
