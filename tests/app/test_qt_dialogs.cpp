#include "app/QtUserDialogs.h"

#include <QApplication>
#include <QDir>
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
};

void QtDialogsTest::lineBreaksOfReports() {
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
    watchdog.start(20000);
    const QString chosen = dialogs.chooseFolder("Please select folder:", startFolder);
    QCOMPARE(shownPrompt, QString("Please select folder:"));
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

QTEST_MAIN(QtDialogsTest)
#include "test_qt_dialogs.moc"
