#pragma once

#include "ChildProcess.h"

#include "convert/PictureConversion.h"

#include <QMap>
#include <QString>

#include <vector>

namespace kelvara::testing {

struct RowReport {
    bool delivered = false;
    bool written = false;
    ConversionStage failedAt = ConversionStage::None;
    QString message;
};

struct BatchReport {
    ChildOutcome child;
    std::vector<RowReport> rows;                // of the last round
    std::vector<std::pair<int, int>> openFiles; // per round: before, after
};

// Runs `jobs` as one batch in reliability_batch_child and reads its report.
// The child builds each job with JobFor from its input, output folder, size
// and colour, so each job's output path must be the one JobFor gives.
BatchReport RunBatchInChild(const std::vector<ConversionJob>& jobs, const QString& jobFile,
                            const ChildFaults& faults = {}, int workers = 2, int rounds = 1,
                            bool leakCheck = false);

} // namespace kelvara::testing
