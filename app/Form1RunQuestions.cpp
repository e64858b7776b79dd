#include "app/Form1.h"

namespace kelvara {

namespace {

// More than this many shared output paths are counted, not listed, so the
// question still fits on the screen.
constexpr size_t kClashesListed = 10;

QString OriginalsQuestion(size_t count) {
    if (count == 1)
        return QStringLiteral("1 picture would replace its original. Replace it?");
    return QStringLiteral("%1 pictures would replace their originals. Replace them?").arg(count);
}

// Each shared output path with the rows (numbered from 1, as the list
// counts them) that would be written there, in run order.
QString ClashesQuestion(const OutputPlan& plan, const std::vector<OutputRow>& rows) {
    QString text = plan.clashes.size() == 1
                       ? QStringLiteral("1 output file would be written by more than one picture "
                                        "of this run; the last one written replaces the others:")
                       : QStringLiteral("%1 output files would each be written by more than one "
                                        "picture of this run; at each, the last one written "
                                        "replaces the others:")
                             .arg(plan.clashes.size());
    const size_t listed = std::min(plan.clashes.size(), kClashesListed);
    for (size_t clash = 0; clash < listed; ++clash) {
        const OutputClash& shared = plan.clashes[clash];
        text += QStringLiteral("\n\n") + shared.outputPath + QStringLiteral(" from");
        for (size_t row : shared.rows)
            text += QStringLiteral("\n    row %1: %2").arg(row + 1).arg(rows[row].inputPath);
    }
    if (plan.clashes.size() > listed)
        text += QStringLiteral("\n\nand %1 more.").arg(plan.clashes.size() - listed);
    text += QStringLiteral("\n\n\"Save under a new name\" keeps them all. Convert anyway?");
    return text;
}

} // namespace

// Plans the run's output paths and asks before anything is lost that the
// user may not expect: a picture replaced by its own result, or a result
// replaced by another of the same run. Nothing when the user says No.
// With "Skip" a later row of a shared output path is left out, as an
// existing file would be (listed at the end); with "Save under a new name"
// nothing is shared. Neither asks.
std::optional<OutputPlan> Form1::PlanRun(JobSettings settings) {
    const std::vector<OutputRow> rows = FileRows();
    OutputPlan plan = PlanOutputs(rows, settings);
    if (!plan.replacingOriginals.empty()) {
        if (!m_env.dialogs->askYesNoDefaultNo(OriginalsQuestion(plan.replacingOriginals.size()),
                                              m_applicationTitle))
            return std::nullopt;
        settings.options.inPlace = true;
        plan = PlanOutputs(rows, settings);
    }
    if (!plan.clashes.empty() && settings.options.existing == ExistingFiles::Replace &&
        !m_env.dialogs->askYesNoDefaultNo(ClashesQuestion(plan, rows), m_applicationTitle))
        return std::nullopt;
    return plan;
}

} // namespace kelvara
