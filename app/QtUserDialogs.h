#pragma once

#include "app/UserDialogs.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace kelvara {

// The real dialogs: Qt's message boxes, input dialog, file, folder and
// colour dialogs, and the desktop's URL opener.
class QtUserDialogs : public UserDialogs {
public:
    explicit QtUserDialogs(QWidget* owner = nullptr);
    void setOwner(QWidget* owner) { m_owner = owner; }

    void notice(const QString& text, const QString& caption) override;
    bool noticeOffering(const QString& text, const QString& caption, const QString& offer) override;
    void errorReport(const QString& text) override;
    bool errorReportOfferingQuiet(const QString& text) override;
    void showCopyableList(const QString& caption, const QString& heading,
                          const QString& text) override;
    bool askYesNo(const QString& text, const QString& caption) override;
    bool askYesNoDefaultNo(const QString& text, const QString& caption) override;
    void closeOpenQuestion() override;
    QString promptText(const QString& prompt, const QString& caption,
                       const QString& defaultAnswer) override;
    QStringList chooseOpenFiles(const QString& title, const QString& filter) override;
    QString chooseFolder(const QString& prompt, const QString& startFolder) override;
    std::optional<quint32> chooseColor(quint32 initialColor) override;
    void about(const QString& caption, const QString& richText) override;
    void openUrl(const QUrl& url) override;

private:
    bool ask(const QString& text, const QString& caption, QMessageBox::StandardButton byDefault);

    QPointer<QWidget> m_owner;
    QPointer<QMessageBox> m_openQuestion;
    // Where the next open-file dialog starts: the home folder at first, then
    // the folder the last chosen files came from.
    QString m_openFilesFolder;
};

// The width a message box needs so that the window manager can show its
// whole caption in the title bar.
int MessageBoxWidthForCaption(const QString& caption);

// A message text with CR LF or lone CR line breaks, as a Qt label wants it.
QString WithPlainLineBreaks(QString text);

} // namespace kelvara
