#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace kelvara {

// Every modal thing the program shows or asks goes through this interface:
// the window gets Qt's dialogs, the tests a scripted stand-in that records
// what was shown and answers from a prepared list, so nothing ever blocks.
class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    // A plain notice: the text, one OK button, no icon.
    virtual void notice(const QString& text, const QString& caption) = 0;

    // A notice with OK and a second button named offer (such as "Open
    // Folder"); true when the user pressed that one.
    virtual bool noticeOffering(const QString& text, const QString& caption,
                                const QString& offer) = 0;

    // The "Application Error" report: the exact report text (with its CR LF
    // and CR line breaks), a warning icon and one OK button.
    virtual void errorReport(const QString& text) = 0;

    // The same report during a conversion run, with the offer to show no
    // further reports for the rest of the run. True when the user took it.
    virtual bool errorReportOfferingQuiet(const QString& text) = 0;

    // A list of texts the user can read and copy (a run's failures).
    virtual void showCopyableList(const QString& caption, const QString& heading,
                                  const QString& text) = 0;

    // A question with Yes and No buttons; true for Yes.
    virtual bool askYesNo(const QString& text, const QString& caption) = 0;

    // The same question where Yes loses files (an original replaced): No is
    // the default button, the answer Enter gives.
    virtual bool askYesNoDefaultNo(const QString& text, const QString& caption) {
        return askYesNo(text, caption);
    }

    // Closes the question of askYesNo that is open now, if any, as if the
    // user had answered No.
    virtual void closeOpenQuestion() = 0;

    // A one-line text prompt preset with defaultAnswer. Cancel gives the
    // empty text, as does an emptied answer.
    virtual QString promptText(const QString& prompt, const QString& caption,
                               const QString& defaultAnswer) = 0;

    // Multi-select open-file dialog. Returns the chosen paths in the
    // dialog's order, or an empty list on cancel.
    virtual QStringList chooseOpenFiles(const QString& title, const QString& filter) = 0;

    // Folder picker: only existing folders can be confirmed. Returns the
    // path without a trailing separator (except the root "/"), or the empty
    // text on cancel. startFolder is preselected when it exists.
    virtual QString chooseFolder(const QString& prompt, const QString& startFolder) = 0;

    // Colour dialog preset with a 0x00BBGGRR colour; nothing on cancel.
    virtual std::optional<quint32> chooseColor(quint32 initialColor) = 0;

    // The About box: a caption and a short rich text whose links open in
    // the browser.
    virtual void about(const QString& caption, const QString& richText) = 0;

    // Hands an address or a local folder to the desktop (browser, file
    // manager). Never runs a command line.
    virtual void openUrl(const QUrl& url) = 0;
};

} // namespace kelvara
