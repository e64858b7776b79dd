/*
 * Handles the buttons that fill the file list and the ones that pick the output folder and the
 * background colour. Each handler runs its work as numbered steps of a GuardedSteps tied to the
 * handler's name, and passes those numbers with that location to FillSizeList as its report place.
 * New rows go in through AddListRow or AddListRows, and FillSizeList then measures them. A folder
 * add walks the tree through FolderTreeForWindow, which keeps the window responsive and counts
 * progress. It also honours the stop flag that m_stopFolderAdds and m_folderAdds share across
 * nested adds.
 */
#include "app/Form1.h"

#include "app/ReportLines.h"
#include "convert/OutputFormat.h"
#include "filelist/PathText.h"
#include "folders/FolderTreeFiles.h"
#include "folders/SubfolderWalk.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kelvara {

// The real folder tree, letting the window's events run at every folder the
// walk enters and at every folder whose files are listed, and reporting the
// walk's own failures under its location text. A folder add in progress
// (`progress` given) shows how far it got and ends when the user stops it,
// keeping the pictures listed so far.
FolderTreeAccess Form1::FolderTreeForWindow(FolderAddProgress* progress) {
    WalkHooks hooks;
    hooks.yieldToEventLoop = [] { QCoreApplication::processEvents(); };
    // A stop ends the walk at its next folder; the folders already listed
    // keep their pictures.
    hooks.stopRequested = [this, progress] { return progress && m_stopFolderAdds; };
    hooks.reportError = [this](const QString& description) {
        ReportApplicationError(*m_env.dialogs, FolderWalkLocation(), kFolderWalkLine, description);
    };
    FolderTreeAccess access = RealFolderTree(hooks);
    // The original lister is captured by value as list so the replacement can call it; calling
    // access.listFiles from inside would call this lambda again.
    access.listFiles = [this, progress, list = access.listFiles](
                           const QString& folder, const QString& pattern, QString* failure) {
        QCoreApplication::processEvents();
        // Adds without progress, such as drops, list every folder without counting or stop checks.
        if (!progress)
            return list(folder, pattern, failure);
        // After a stop every remaining folder lists as empty, so the walk collects nothing more.
        if (m_stopFolderAdds)
            return QStringList();
        const QStringList names = list(folder, pattern, failure);
        ++progress->folders;
        // A name starting with '~' is never counted; other names count only when HasImageExtension
        // accepts them.
        for (const QString& name : names)
            if (!name.startsWith(u'~') && HasImageExtension(name))
                ++progress->pictures;
        // While a conversion run exists the progress bar belongs to it, so the count is not shown.
        if (!m_run)
            SetProgress(0, QStringLiteral("Adding: %1 folders walked, %2 pictures found")
                               .arg(progress->folders)
                               .arg(progress->pictures));
        return names;
    };
    return access;
}

void Form1::PushButton4_Click() {
    GuardedSteps steps(*m_env.dialogs, FormLocation(QStringLiteral("PushButton4_Click")));
    // Qt's dialog has no name buffer to overflow, so any number of files
    // can be chosen at once.
    QStringList chosen;
    steps.step(112, [&] {
        chosen = m_env.dialogs->chooseOpenFiles(
            QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"),
            QStringLiteral("All Pictures (%1)")
                .arg(PictureExtensionList(QStringLiteral("*."), QStringLiteral(" "))));
    });
    // A cancelled dialog returns no files and nothing is added.
    if (steps.test(114, [&] { return chosen.isEmpty(); }))
        return;
    // One file is added as the dialog returned it; several are first rebuilt from folder and name,
    // normalized, then added together.
    if (steps.test(118, [&] { return chosen.size() == 1; })) {
        steps.step(122, [&] { AddListRow(chosen.constFirst()); });
        steps.step(124, [&] { FillSizeList(ReportPlace{steps.location(), 124}); });
        return;
    }
    QStringList rows;
    for (const QString& path : chosen) {
        steps.step(138, [&] {
            const QFileInfo file(path);
            rows.append(NormalizePath(file.path() + u'/' + file.fileName()));
        });
    }
    steps.step(142, [&] { AddListRows(rows); });
    steps.step(146, [&] { FillSizeList(ReportPlace{steps.location(), 146}); });
}

void Form1::PushButton1_Click() {
    GuardedSteps steps(*m_env.dialogs, FormLocation(QStringLiteral("PushButton1_Click")));
    QString extension;
    steps.step(100, [&] {
        extension = m_env.dialogs->promptText(
            QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                           "files, doc for all doc files, etc.)"),
            m_applicationTitle,
            m_env.settings->GetSetting(QStringLiteral("Extension"), QStringLiteral("jpg")));
        // Only a non-empty answer is saved, so a cancelled prompt keeps the previous default.
        if (!extension.isEmpty())
            m_env.settings->SaveSetting(QStringLiteral("Extension"), extension);
    });
    if (steps.test(102, [&] { return extension.isEmpty(); }))
        return;
    QString folder;
    steps.step(
        104, [&] { folder = BrowseForFolder(QStringLiteral("Please select folder:"), QString()); });
    if (steps.test(106, [&] { return folder.isEmpty(); }))
        return;
    steps.step(334, [&] { m_env.settings->SaveSetting(QStringLiteral("LastFolder"), folder); });

    steps.step(112, [&] { BeginBusy(); });
    // Counts folder adds in progress; the walk runs the event loop, so another add can start
    // inside this one.
    ++m_folderAdds;
    UpdateStopButton();
    QStringList found;
    bool stopped = false;
    FolderAddProgress progress;
    steps.step(116, [&] {
        found = CollectImageFilesInFolderTree(
            folder, extension, FolderTreeForWindow(&progress),
            [&steps](FolderAddFailure failure, const QString& description) {
                ReportApplicationError(steps.dialogs(), steps.location(), ReportLineFor(failure),
                                       description);
            });
        // Read here, before the flag is cleared below, so a stopped add shows no notice.
        stopped = m_stopFolderAdds;
    });
    // The stop flag is cleared only when the last nested add ends, so one stop ends them all.
    if (--m_folderAdds == 0)
        m_stopFolderAdds = false;
    UpdateStopButton();
    if (!m_run)
        SetProgress(0, QStringLiteral("Progress Bar"));
    // Rows found before a stop are still added.
    steps.step(136, [&] { AddListRows(found, folder); });
    if (found.isEmpty() && !stopped && !m_closing) {
        // Named as it was matched: ".jpg" and "*.jpg" both looked for "jpg".
        const QString matched = NormalizeTypedExtension(extension);
        m_env.dialogs->notice(
            matched == QLatin1String("*")
                ? QStringLiteral("No pictures were found in %1.").arg(folder)
                : QStringLiteral("No pictures with the extension %1 were found in %2.")
                      .arg(matched, folder),
            m_applicationTitle);
    }
    steps.step(140, [&] { FillSizeList(ReportPlace{steps.location(), 140}); });
    // Matches the BeginBusy above, so the hourglass goes once no other busy operation remains.
    steps.step(142, [&] { EndBusy(); });
}

QString Form1::BrowseForFolder(const QString& prompt, const QString& startFolder) {
    return m_env.dialogs->chooseFolder(prompt, startFolder);
}

void Form1::PushButton5_Click() {
    GuardedSteps steps(*m_env.dialogs, FormLocation(QStringLiteral("PushButton5_Click")));
    QString folder;
    steps.step(100, [&] {
        const QString startFolder =
            m_env.settings->GetSetting(QStringLiteral("LastFolderDot"), QString());
        folder = BrowseForFolder(QStringLiteral("Please select folder:"), startFolder);
    });
    if (steps.test(102, [&] { return folder.isEmpty(); }))
        return;
    bool endsWithSeparator = false;
    steps.step(104, [&] {
        // LastFolderDot is read above as the dialog's start folder, so the next choice opens here.
        m_env.settings->SaveSetting(QStringLiteral("LastFolderDot"), folder);
        endsWithSeparator = folder.endsWith(u'/');
    });
    // Text2 always ends with a separator: a chosen "/data/out" becomes "/data/out/".
    if (!endsWithSeparator)
        steps.step(106, [&] { SetBoxText(Text2, folder + u'/', &Form1::Text2_Change); });
    else
        steps.step(108, [&] { SetBoxText(Text2, folder, &Form1::Text2_Change); });
}

void Form1::PushButton3_Click() {
    GuardedSteps steps(*m_env.dialogs, FormLocation(QStringLiteral("PushButton3_Click")));
    quint32 color = m_swatchColor;
    // Cancel leaves the colour the dialog was given, which is stored again.
    steps.step(102,
               [&] { color = m_env.dialogs->chooseColor(m_swatchColor).value_or(m_swatchColor); });
    // The colour is stored as its decimal number.
    steps.step(
        104, [&] { m_env.settings->SaveSetting(QStringLiteral("Color"), QString::number(color)); });
    steps.step(106, [&] { SetSwatchColor(color); });
}

} // namespace kelvara
