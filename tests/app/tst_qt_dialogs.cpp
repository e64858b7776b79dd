/*
 * Drives QtUserDialogs against real Qt dialogs. Each test queues an answer with AnswerNextDialog
 * before making the blocking call, so the answer runs inside the dialog's own event loop and can
 * inspect or press it. The tests cover line-break cleanup of reports, where the folder and file
 * pickers start, and message box titles, icons, widths and default buttons. They also check which
 * button a notice with an extra action reports as pressed.
 */
#include "app/QtUserDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kelvara;

namespace {

// Runs `answer` on the modal dialog as soon as it is shown.
template <typename Dialog> void AnswerNextDialog(std::function<void(Dialog*)> answer) {
    // A zero-delay timer fires only once an event loop runs, which here is the modal loop of the
    // dialog the caller opens next. QTRY_VERIFY then polls until that dialog is the active modal
    // widget of the expected type.
    QTimer::singleShot(0, [answer] {
        QTRY_VERIFY(qobject_cast<Dialog*>(QApplication::activeModalWidget()) != nullptr);
        answer(qobject_cast<Dialog*>(QApplication::activeModalWidget()));
    });
}

} // namespace

class QtDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lineBreaksOfReports();
    void folderPicker_data();
    void folderPicker();
    void errorReportShowsTheTextAndWarning();
    void noticeIsWideEnoughForItsCaption();
    void questionHasNoIconAndCanBeClosed();
    void enterGivesTheDefaultAnswer();
    void dialogsStartInTheHomeFolder();
    void noticeOfferingTellsWhichButton_data();
    void noticeOfferingTellsWhichButton();
};

void QtDialogsTest::lineBreaksOfReports() {
    // Both "\r\n" and a lone "\r" become "\n", so "\r\r" turns into a blank line.
    QCOMPARE(WithPlainLineBreaks("a\r\nb\r\rc"), QString("a\nb\n\nc"));
}

void QtDialogsTest::folderPicker_data() {
    QTest::addColumn<QString>("start");  // relative to the sandbox, "" for none
    QTest::addColumn<QString>("choose"); // what the user confirms, "<cancel>" to cancel
    QTest::addColumn<QString>("expected");
    QTest::newRow("preselects the start folder") << "a/b"
                                                 << "<current>"
                                                 << "a/b";
    QTest::newRow("a subfolder") << "a"
                                 << "a/b"
                                 << "a/b";
    QTest::newRow("the root") << "a"
                              << "/"
                              << "/";
    QTest::newRow("cancel") << "a"
                            << "<cancel>"
                            << "";
}

void QtDialogsTest::folderPicker() {
    QFETCH(QString, start);
    QFETCH(QString, choose);
    QFETCH(QString, expected);
    QTemporaryDir sandbox;
    QDir().mkpath(sandbox.filePath("a/b"));
    // An empty start column passes a null folder instead of the sandbox root.
    const QString startFolder = start.isEmpty() ? QString() : sandbox.filePath(start);
    QtUserDialogs dialogs;
    QString shownPrompt;
    AnswerNextDialog<QFileDialog>([&](QFileDialog* dialog) {
        shownPrompt = dialog->windowTitle();
        if (choose == "<cancel>") {
            dialog->reject();
            return;
        }
        if (choose == "<current>") {
            // Canonical paths stay equal even when the temporary folder is reached through a link.
            QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(startFolder).canonicalPath());
        } else {
            // Going to a folder and confirming it, as a user does; a typed
            // name would depend on the dialog having listed its folder yet.
            dialog->setDirectory(choose.startsWith('/') ? choose : sandbox.filePath(choose));
        }
        QMetaObject::invokeMethod(dialog, "accept"); // what the Choose button does
    });
    // Never hang on a dialog the answer above left open: close it, and the
    // comparison below fails instead.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget* left = QApplication::activeModalWidget())
            QMetaObject::invokeMethod(left, "reject");
    });
    // Twenty seconds leaves room for a slow dialog before the watchdog rejects it.
    watchdog.start(20000);
    const QString chosen = dialogs.chooseFolder("Please select folder:", startFolder);
    QCOMPARE(shownPrompt, QString("Please select folder:"));
    // The root and the empty result of a cancel are taken as they are; every other row is resolved
    // inside the sandbox.
    const QString wanted =
        expected.isEmpty() || expected == "/" ? expected : sandbox.filePath(expected);
    QCOMPARE(chosen, wanted);
}

void QtDialogsTest::errorReportShowsTheTextAndWarning() {
    QtUserDialogs dialogs;
    AnswerNextDialog<QMessageBox>([](QMessageBox* box) {
        QCOMPARE(box->windowTitle(), QString("Application Error"));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->text(), QString("gone\nin X at line 3\n\nPlease"));
        box->accept();
    });
    dialogs.errorReport("gone\r\nin X at line 3\r\rPlease");
}

void QtDialogsTest::noticeIsWideEnoughForItsCaption() {
    QtUserDialogs dialogs;
    int width = 0;
    AnswerNextDialog<QMessageBox>([&](QMessageBox* box) {
        width = box->width();
        box->accept();
    });
    dialogs.notice("Done.", "Kelvara");
    // The notice must be at least MessageBoxWidthForCaption wide. That width in turn must exceed
    // the caption's drawn width plus 100 pixels.
    QVERIFY2(width >= MessageBoxWidthForCaption("Kelvara"), qPrintable(QString::number(width)));
    QVERIFY(MessageBoxWidthForCaption("Kelvara") >
            QFontMetrics(QApplication::font()).horizontalAdvance("Kelvara") + 100);
}

void QtDialogsTest::questionHasNoIconAndCanBeClosed() {
    QtUserDialogs dialogs;
    // Critical is a starting value the question never uses, so if the answer never runs, the icon
    // check fails.
    QMessageBox::Icon icon = QMessageBox::Critical;
    AnswerNextDialog<QMessageBox>([&](QMessageBox* box) {
        icon = box->icon();
        dialogs.closeOpenQuestion(); // as the window does when the question is moot
    });
    // Closing the open question from inside its own loop counts as No.
    QVERIFY(!dialogs.askYesNo("Open?", "Kelvara"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    dialogs.closeOpenQuestion(); // none open: nothing happens
}

// Enter answers Yes to a plain question, and No to one whose Yes loses files.
void QtDialogsTest::enterGivesTheDefaultAnswer() {
    QtUserDialogs dialogs;
    for (const bool risky : {false, true}) {
        AnswerNextDialog<QMessageBox>(
            [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
        // Enter presses the default button: Yes for askYesNo, giving true, and No for
        // askYesNoDefaultNo, giving false.
        const bool answer = risky ? dialogs.askYesNoDefaultNo("Replace them?", "Kelvara")
                                  : dialogs.askYesNo("Open?", "Kelvara");
        QCOMPARE(answer, !risky);
    }
}

// The folder picker without a start folder and the first open-file dialog
// start at the top of the user's own tree; the next open-file dialog where
// the last files came from.
void QtDialogsTest::dialogsStartInTheHomeFolder() {
    QTemporaryDir home;
    QDir().mkpath(home.filePath("pics"));
    QFile picture(home.filePath("pics/a.png"));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    picture.close();
    const QByteArray oldHome = qgetenv("HOME");
    // HOME is replaced before any dialog opens, so the user's tree is the temporary folder.
    qputenv("HOME", QFile::encodeName(home.path()));
    QtUserDialogs dialogs;
    QStringList startedIn;
    AnswerNextDialog<QFileDialog>([&](QFileDialog* dialog) {
        startedIn << QDir(dialog->directory()).canonicalPath();
        dialog->reject();
    });
    QCOMPARE(dialogs.chooseFolder("Please select folder:", QString()), QString());
    AnswerNextDialog<QFileDialog>([&](QFileDialog* dialog) {
        startedIn << QDir(dialog->directory()).canonicalPath();
        dialog->selectFile(home.filePath("pics/a.png"));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QCOMPARE(dialogs.chooseOpenFiles("Add File(s)", "All (*)"),
             QStringList{home.filePath("pics/a.png")});
    AnswerNextDialog<QFileDialog>([&](QFileDialog* dialog) {
        startedIn << QDir(dialog->directory()).canonicalPath();
        dialog->reject();
    });
    QVERIFY(dialogs.chooseOpenFiles("Add File(s)", "All (*)").isEmpty());
    qputenv("HOME", oldHome);
    const QString top = QDir(home.path()).canonicalPath();
    // Accepting pics/a.png in the first open-file dialog is what moves the second one into pics.
    QCOMPARE(startedIn, QStringList({top, top, top + "/pics"}));
}

void QtDialogsTest::noticeOfferingTellsWhichButton_data() {
    QTest::addColumn<QString>("press"); // a button's text, or "<Esc>"
    QTest::addColumn<bool>("offerTaken");
    QTest::newRow("Open Folder") << "Open Folder" << true;
    QTest::newRow("OK") << "OK" << false;
    QTest::newRow("Esc") << "<Esc>" << false;
}

void QtDialogsTest::noticeOfferingTellsWhichButton() {
    QFETCH(QString, press);
    QFETCH(bool, offerTaken);
    QtUserDialogs dialogs;
    AnswerNextDialog<QMessageBox>([press](QMessageBox* box) {
        QCOMPARE(box->text(), QString("Done."));
        QCOMPARE(box->buttons().size(), 2);
        if (press == "<Esc>") {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        // Mnemonic ampersands are stripped before matching. Only the offered button counts as
        // taken; OK and Esc both return false.
        for (QAbstractButton* button : box->buttons())
            if (button->text().remove('&') == press)
                button->click();
    });
    QCOMPARE(dialogs.noticeOffering("Done.", "Kelvara", "Open Folder"), offerTaken);
}

QTEST_MAIN(QtDialogsTest)
#include "tst_qt_dialogs.moc"
