/*
 * Shows the program's notices, questions and pickers as modal Qt dialogs parented to the owner
 * widget; each box is built on the stack and run with exec, so a call returns only after the user
 * answers. Message texts pass through WithPlainLineBreaks, and the notices, error reports and
 * questions are widened to their caption by ShowWideEnoughForCaption. ask keeps the open box in
 * m_openQuestion for the length of its exec, which lets closeOpenQuestion end it from an event
 * handled meanwhile. chooseOpenFiles remembers its folder between calls.
 */
#include "app/QtUserDialogs.h"

#include "app/ColorRef.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QSpacerItem>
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

// CR LF must be replaced before lone CR: the other order would turn each CR LF into two line
// breaks.
QString WithPlainLineBreaks(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

int MessageBoxWidthForCaption(const QString& caption) {
    // The title bar's font is the window manager's; the application's font
    // with a fifth more is a fair stand-in. Its buttons and margins take
    // about 160 pixels more.
    const QFontMetrics metrics(QApplication::font());
    // Integer arithmetic, truncating: a caption 400 pixels wide gives 400 * 6 / 5 + 160 = 640.
    return metrics.horizontalAdvance(caption) * 6 / 5 + 160;
}

namespace {

// A short text ("Done.") makes a box too narrow for its own caption: a row
// of empty space below the buttons keeps it wide enough. Called once the
// box is complete, since changing its buttons or check box lays it out anew.
int ShowWideEnoughForCaption(QMessageBox& box) {
    // The spacer goes in a new bottom row spanning every column and has zero height, so it forces
    // only width; a layout that is not a grid gets no spacer and the box shows at its own width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(MessageBoxWidthForCaption(box.windowTitle()), 0,
                                      QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    // The result is exec's, the pressed standard button's value, which ask compares with
    // QMessageBox::Yes.
    return box.exec();
}

} // namespace

QtUserDialogs::QtUserDialogs(QWidget* owner) : m_owner(owner) {}

void QtUserDialogs::notice(const QString& text, const QString& caption) {
    QMessageBox box(QMessageBox::NoIcon, caption, WithPlainLineBreaks(text), QMessageBox::Ok,
                    m_owner);
    // The result is ignored: a notice has only OK.
    ShowWideEnoughForCaption(box);
}

bool QtUserDialogs::noticeOffering(const QString& text, const QString& caption,
                                   const QString& offer) {
    QMessageBox box(QMessageBox::NoIcon, caption, WithPlainLineBreaks(text), QMessageBox::Ok,
                    m_owner);
    // Pressing either button closes the box; which one was pressed is read from clickedButton
    // after exec.
    QPushButton* offered = box.addButton(offer, QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    // Escape counts as OK, so dismissing the box this way returns false.
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == offered;
}

void QtUserDialogs::errorReport(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Application Error"),
                    WithPlainLineBreaks(text), QMessageBox::Ok, m_owner);
    // Selectable text lets the user copy the report out of the box.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    ShowWideEnoughForCaption(box);
}

bool QtUserDialogs::errorReportOfferingQuiet(const QString& text) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Application Error"),
                    WithPlainLineBreaks(text), QMessageBox::Ok, m_owner);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The box takes the check box as its own; its state is read after exec, however the box was
    // closed.
    box.setCheckBox(new QCheckBox(QStringLiteral("Show no more reports until this run ends")));
    ShowWideEnoughForCaption(box);
    return box.checkBox()->isChecked();
}

void QtUserDialogs::showCopyableList(const QString& caption, const QString& heading,
                                     const QString& text) {
    // The layout, label, list and buttons become children of the dialog and are freed with it when
    // the function returns.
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
    // The list is the connection's context, so the connection ends with the list.
    QObject::connect(copy, &QPushButton::clicked, list,
                     [list] { QGuiApplication::clipboard()->setText(list->toPlainText()); });
    // Only OK is connected; Escape rejects the dialog without it.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.exec();
}

bool QtUserDialogs::askYesNo(const QString& text, const QString& caption) {
    return ask(text, caption, QMessageBox::Yes);
}

bool QtUserDialogs::askYesNoDefaultNo(const QString& text, const QString& caption) {
    return ask(text, caption, QMessageBox::No);
}

bool QtUserDialogs::ask(const QString& text, const QString& caption,
                        QMessageBox::StandardButton byDefault) {
    QMessageBox box(QMessageBox::NoIcon, caption, WithPlainLineBreaks(text),
                    QMessageBox::Yes | QMessageBox::No, m_owner);
    box.setDefaultButton(byDefault);
    // Set only while exec runs; being a QPointer, it reads null once the box is gone.
    m_openQuestion = &box;
    const int answer = ShowWideEnoughForCaption(box);
    m_openQuestion = nullptr;
    return answer == QMessageBox::Yes;
}

void QtUserDialogs::closeOpenQuestion() {
    // done(No) makes the box's exec return No, so the waiting ask returns false.
    if (m_openQuestion)
        m_openQuestion->done(QMessageBox::No);
}

QString QtUserDialogs::promptText(const QString& prompt, const QString& caption,
                                  const QString& defaultAnswer) {
    bool accepted = false;
    const QString answer = QInputDialog::getText(m_owner, caption, WithPlainLineBreaks(prompt),
                                                 QLineEdit::Normal, defaultAnswer, &accepted);
    // Cancel gives the null text; an emptied answer gives the empty text, and both test isEmpty.
    return accepted ? answer : QString();
}

QStringList QtUserDialogs::chooseOpenFiles(const QString& title, const QString& filter) {
    // A remembered folder that has since vanished falls back to the home folder.
    if (m_openFilesFolder.isEmpty() || !QFileInfo(m_openFilesFolder).isDir())
        m_openFilesFolder = QDir::homePath();
    const QStringList chosen =
        QFileDialog::getOpenFileNames(m_owner, title, m_openFilesFolder, filter);
    // The folder of the first chosen file is kept for the next call; a cancel keeps the old one.
    if (!chosen.isEmpty())
        m_openFilesFolder = QFileInfo(chosen.constFirst()).path();
    return chosen;
}

QString QtUserDialogs::chooseFolder(const QString& prompt, const QString& startFolder) {
    QFileDialog dialog(m_owner, prompt);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::FileName, prompt);
    // The top of the user's own tree, unless a start folder that exists is given.
    if (!startFolder.isEmpty() && QFileInfo(startFolder).isDir())
        dialog.setDirectory(startFolder);
    else
        dialog.setDirectory(QDir::homePath());
    // A rejected dialog or one that selected nothing yields the empty text.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString folder = QDir::cleanPath(dialog.selectedFiles().constFirst());
    // Checked again after cleaning, since a name typed into the dialog need not be an existing
    // folder.
    if (!QFileInfo(folder).isDir())
        return {};
    return folder; // cleanPath leaves no trailing separator, except on "/"
}

std::optional<quint32> QtUserDialogs::chooseColor(quint32 initialColor) {
    // getColor returns an invalid colour when the user cancels.
    const QColor chosen = QColorDialog::getColor(QColorFromColorRef(initialColor), m_owner);
    if (!chosen.isValid())
        return std::nullopt;
    return ColorRefFromQColor(chosen);
}

void QtUserDialogs::about(const QString& caption, const QString& richText) {
    QMessageBox box(QMessageBox::NoIcon, caption, richText, QMessageBox::Ok, m_owner);
    box.setTextFormat(Qt::RichText);
    box.setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The owner's window icon when there is an owner, else the application's, drawn 64 pixels
    // wide.
    box.setIconPixmap((m_owner ? m_owner->windowIcon() : QGuiApplication::windowIcon()).pixmap(64));
    box.exec();
}

void QtUserDialogs::openUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

} // namespace kelvara
