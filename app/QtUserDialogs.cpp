#include "app/QtUserDialogs.h"

#include "app/ColorRef.h"

#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace kelvara {

QString WithPlainLineBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QtUserDialogs::QtUserDialogs(QWidget* owner) : m_owner(owner) {}

void QtUserDialogs::notice(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, WithPlainLineBreaks(text), QMessageBox::Ok,
                    m_owner);
    box.exec();
}

void QtUserDialogs::errorReport(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Application Error"),
                    WithPlainLineBreaks(text), QMessageBox::Ok, m_owner);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

bool QtUserDialogs::errorReportOfferingQuiet(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Application Error"),
                    WithPlainLineBreaks(text), QMessageBox::Ok, m_owner);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.setCheckBox(new QCheckBox(QStringLiteral("Show no more reports until this run ends")));
    box.exec();
    return box.checkBox()->isChecked();
}

void QtUserDialogs::showCopyableList(const QString& caption, const QString& heading,
                                     const QString& text) {
    QDialog dialog(m_owner);
    dialog.setWindowTitle(caption);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(heading));
    auto* list = new QPlainTextEdit(text);
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setMinimumSize(560, 240);
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QPushButton* copy = buttons->addButton(QStringLiteral("Copy"), QDialogButtonBox::ActionRole);
    QObject::connect(copy, &QPushButton::clicked, list,
                     [list] { QGuiApplication::clipboard()->setText(list->toPlainText()); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.exec();
}

bool QtUserDialogs::askYesNo(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::Question, caption, WithPlainLineBreaks(text),
                    QMessageBox::Yes | QMessageBox::No, m_owner);
    return box.exec() == QMessageBox::Yes;
}

QString QtUserDialogs::promptText(const QString& prompt, const QString& caption,
                                  const QString& defaultAnswer) {
    bool accepted = false;
    const QString answer = QInputDialog::getText(m_owner, caption, WithPlainLineBreaks(prompt),
                                                 QLineEdit::Normal, defaultAnswer, &accepted);
    return accepted ? answer : QString();
}

QStringList QtUserDialogs::chooseOpenFiles(const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileNames(m_owner, title, QString(), filter);
}

QString QtUserDialogs::chooseFolder(const QString& prompt, const QString& startFolder) {
    QFileDialog dialog(m_owner, prompt);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::FileName, prompt);
    if (!startFolder.isEmpty() && QFileInfo(startFolder).isDir())
        dialog.setDirectory(startFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString folder = QDir::cleanPath(dialog.selectedFiles().constFirst());
    if (!QFileInfo(folder).isDir())
        return {};
    return folder; // cleanPath leaves no trailing separator, except on "/"
}

std::optional<quint32> QtUserDialogs::chooseColor(quint32 initialColor) {
    const QColor chosen = QColorDialog::getColor(QColorFromColorRef(initialColor), m_owner);
    if (!chosen.isValid())
        return std::nullopt;
    return ColorRefFromQColor(chosen);
}

void QtUserDialogs::openUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

} // namespace kelvara
