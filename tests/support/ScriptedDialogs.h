#pragma once

#include "app/UserDialogs.h"

#include <QList>
#include <QQueue>

#include <functional>
#include <optional>

namespace kelvara::testing {

// Stands in for every dialog: records what the program showed and answers
// questions, prompts and pickers from prepared answers. A dialog that asks
// for an answer nobody prepared is recorded as unexpected and cancelled.
class ScriptedDialogs : public UserDialogs {
public:
    enum class Kind {
        Notice,
        ErrorReport,
        YesNo,
        Prompt,
        OpenFiles,
        Folder,
        Color,
        OpenUrl,
        About,
        CopyableList
    };

    struct Shown {
        Kind kind;
        QString text;    // message, prompt, title or address
        QString caption; // caption, or the start folder / default answer / filter
    };

    QList<Shown> shown;
    QStringList unexpected;
    // Questions the program closed itself while they were open.
    int closedQuestions = 0;

    // Runs while a dialog is open (after it was recorded, before it is
    // answered), so a test can let things happen behind a modal dialog.
    std::function<void(const Shown&)> whileOpen;

    QQueue<bool> yesNoAnswers;
    // Answers to a notice's second button; none means OK. Such a notice is
    // recorded as a notice, and what it offered in offers.
    QQueue<bool> offerAnswers;
    QStringList offers;
    // Answers to the run's offer to stop showing reports; none means "keep showing".
    QQueue<bool> quietAnswers;
    QQueue<QString> promptAnswers;
    QQueue<QStringList> openFilesAnswers;
    QQueue<QString> folderAnswers;
    QQueue<std::optional<quint32>> colorAnswers;

    void notice(const QString& text, const QString& caption) override;
    bool noticeOffering(const QString& text, const QString& caption, const QString& offer) override;
    void errorReport(const QString& text) override;
    bool errorReportOfferingQuiet(const QString& text) override;
    void showCopyableList(const QString& caption, const QString& heading,
                          const QString& text) override;
    bool askYesNo(const QString& text, const QString& caption) override;
    void closeOpenQuestion() override;
    QString promptText(const QString& prompt, const QString& caption,
                       const QString& defaultAnswer) override;
    QStringList chooseOpenFiles(const QString& title, const QString& filter) override;
    QString chooseFolder(const QString& prompt, const QString& startFolder) override;
    std::optional<quint32> chooseColor(quint32 initialColor) override;
    void about(const QString& caption, const QString& richText) override;
    void openUrl(const QUrl& url) override;

    // Texts of what was shown of one kind, in order.
    QStringList texts(Kind kind) const;
    QStringList notices() const { return texts(Kind::Notice); }
    QStringList errorReports() const { return texts(Kind::ErrorReport); }
    void clear() {
        shown.clear();
        unexpected.clear();
        closedQuestions = 0;
        offers.clear();
    }

private:
    void record(Kind kind, const QString& text, const QString& caption);
    bool m_questionOpen = false;
    bool m_questionClosed = false;
};

} // namespace kelvara::testing
