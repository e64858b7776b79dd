#pragma once

#include "app/Form1.h"
#include "convert/PictureConversion.h"

#include <QThread>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace kelvara {

// A conversion run in progress: the snapshot of jobs it converts, the thread
// that runs them, and the results that have arrived but not been shown.
struct Form1::Run {
    std::vector<ConversionJob> jobs;
    std::unique_ptr<QThread> worker;
    std::atomic<bool> stopRequested{false};
    std::deque<std::pair<size_t, ConversionResult>> pendingResults;
    bool draining = false;
    bool batchEnded = false;
    // The user asked to see no more reports in this run.
    bool quiet = false;
    // The rows of the list the run was started with, the left-out ones too.
    size_t rowCount = 0;
    size_t writtenCount = 0;
    // Rows whose file was already there and kept (ExistingFiles::Skip).
    size_t keptCount = 0;
    size_t deliveredCount = 0;
    // Every failure of the run, "path: at line N: reason", for the list at the end.
    QStringList failures;
    // Rows not converted for a reason that is no failure, "path: reason":
    // the plan left them out, or the extension names no format.
    QStringList notConverted;
};

} // namespace kelvara
