#pragma once

#include "convert/ConversionJob.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace kelvara {

// One row of a batch as a front end has it: the picture, and, for a row
// found by walking a folder (a folder add, a dropped folder, a folder named
// on the command line), the folder it was found in.
struct OutputRow {
    QString inputPath;
    QString sourceFolder; // empty: the row was named itself
};

// The job for one row, placed as the planner places it (below the output
// folder, and with the folder tree kept below the folder path the row has
// inside its source folder), without looking at other rows or at the disk:
// cheap enough for every row of a long list on the window's thread. When the
// row does not lie inside its source folder it keeps no place there and
// `refusal`, if given, says so; otherwise `refusal` is left empty.
ConversionJob JobForRow(const OutputRow& row, const JobSettings& settings,
                        QString* refusal = nullptr);

// What becomes of one row.
struct PlannedRow {
    // Ready for RunBatch; not to be run when `refusal` is set.
    ConversionJob job;
    // Why the row must not be converted, in plain words, or empty: its
    // output would replace its own input and the options do not allow it;
    // it does not lie inside the folder it was found in; or, with Skip, an
    // earlier row of the batch has the same output path.
    QString refusal;
    // The output path is the input file itself (the same file, whatever the
    // path's spelling), and with Replace it would be written over. Refused
    // unless options.inPlace; Skip and Rename never replace it.
    bool replacesOriginal = false;
    // The earlier row (numbered from 0) whose output path this row shares:
    // with Replace this row's file replaces that row's; with Skip this row
    // is refused. Not set with Rename, where each row gets its own name.
    std::optional<size_t> sameOutputAs;
};

// A 128-bit digest of an output path, so a batch of millions of rows keeps
// a few dozen bytes a row to find shared output paths.
struct OutputPathDigest {
    quint64 first = 0;
    quint64 second = 0;
    friend bool operator==(const OutputPathDigest&, const OutputPathDigest&) = default;
};
size_t qHash(const OutputPathDigest& digest, size_t seed = 0) noexcept;

// Plans the rows of one batch in order, one at a time, so a batch read as it
// runs (a list piped to the command line) is planned as it comes: each row's
// output path (the output folder, the folder path below it when the folder
// tree is kept, the name in the chosen format), whether it would replace its
// own input, and which earlier row has the same output path. The window and
// the command line both plan here, so they cannot differ.
class OutputPlanner {
public:
    explicit OutputPlanner(const JobSettings& settings);

    PlannedRow plan(const OutputRow& row);

private:
    JobSettings m_settings;
    size_t m_nextRow = 0;
    QHash<OutputPathDigest, size_t> m_lastRowByOutput;
};

// Rows that share one output path, in row order.
struct OutputClash {
    QString outputPath;
    std::vector<size_t> rows; // with Replace, the last row's file is the one that remains
};

// A whole batch planned at once, for a front end that asks before it runs.
struct OutputPlan {
    std::vector<PlannedRow> rows; // one for each row given, in order
    // Rows whose output would replace their own input (replacesOriginal),
    // refused unless options.inPlace: "N pictures would replace their
    // originals" when not empty. Planning again with inPlace set clears their
    // refusals.
    std::vector<size_t> replacingOriginals;
    // Output paths that more than one row has (Replace and Skip).
    std::vector<OutputClash> clashes;

    // The jobs of the rows that are not refused, in row order.
    std::vector<ConversionJob> jobsToRun() const;
};

OutputPlan PlanOutputs(const std::vector<OutputRow>& rows, const JobSettings& settings);

} // namespace kelvara
