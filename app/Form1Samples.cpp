/*
 * Records the sample pictures found in the program's samples folder as one scrambled setting, then
 * later reads that record back to add to the file list each recorded picture that still exists and
 * is not yet listed. After loading, it offers to open the samples folder. PushButton8_Click runs
 * the load as step 100 and then refreshes the size list as step 110. The load can only find what
 * RecordSampleFiles stored earlier.
 */
#include "app/Form1.h"

#include "app/ProgramFiles.h"
#include "app/Scrambler.h"
#include "folders/FolderFiles.h"

#include <QCoreApplication>
#include <QUrl>

namespace kelvara {

namespace {
const QString kSnapshotKey = QStringLiteral("Snapshot");
} // namespace

// Remembers which sample pictures came with the program, so that loading
// them later finds exactly those that are still there.
void Form1::RecordSampleFiles() {
    // Each entry is stored as a full path, folder plus "/" plus name, so loading needs no folder
    // to resolve it.
    const QString folder = m_env.programFolder + kSamplesFolder;
    QStringList paths;
    for (const QString& name : GetFolderFiles(folder, QStringLiteral("*.*")))
        paths.append(folder + u'/' + name);
    // The paths are joined with "|" into one text before scrambling; LoadSampleFiles unscrambles
    // with the same key and splits on the same character.
    m_env.settings->SaveSetting(kSnapshotKey, ScrambleText(paths.join(u'|'), kSampleListKey, [] {
                                    QCoreApplication::processEvents();
                                }));
}

// Every row is compared by exact, case-sensitive text, so a path differing only in case counts as
// absent.
bool Form1::IsInList(const QString& text) const {
    bool found = false;
    for (const QString& row : m_fileList.texts())
        found |= (row == text);
    return found;
}

void Form1::LoadSampleFiles() {
    const QString stored = m_env.settings->GetSetting(kSnapshotKey, QStringLiteral("False"));
    const QString list =
        UnscrambleText(stored, kSampleListKey, [] { QCoreApplication::processEvents(); });
    // An empty text gives no parts here, where QString::split would give one empty part.
    const QStringList parts = list.isEmpty() ? QStringList() : list.split(u'|');
    // Pictures deleted since they were recorded are passed over, and ones already listed are not
    // added twice.
    for (const QString& part : parts)
        if (FileExists(part) && !IsInList(part))
            AddListRow(part);
    const bool open = m_env.dialogs->askYesNo(
        QStringLiteral("Would you like this software to open the folder where these sample files "
                       "are stored (so that you can view them before working with them)?"),
        m_applicationTitle);
    if (open)
        m_env.dialogs->openUrl(QUrl::fromLocalFile(m_env.programFolder + kSamplesFolder + u'/'));
}

void Form1::PushButton8_Click() {
    GuardedSteps steps(*m_env.dialogs, FormLocation(QStringLiteral("PushButton8_Click")));
    steps.step(100, [&] { LoadSampleFiles(); });
    // The size-list step is handed the same step number, 110, for its own reports.
    steps.step(110, [&] { FillSizeList(ReportPlace{steps.location(), 110}); });
}

} // namespace kelvara
