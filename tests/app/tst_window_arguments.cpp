/*
 * Checks how an argument list is sorted between the command-line mode and the window. It also
 * checks how the window turns leftover arguments into list paths or an error text. Finally it
 * starts the built program to show that toolkit options are consumed before the window's parser
 * sees the rest. One sandbox folder serves all slots, and "<sandbox>" in data rows is replaced by
 * its path.
 */
#include "app/WindowArguments.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;

class WindowArgumentsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commandOrWindow_data();
    void commandOrWindow();
    void pathsForTheList();
    void toolkitOptionsReachTheToolkit_data();
    void toolkitOptionsReachTheToolkit();

private:
    // Created once per test object and kept for every slot, so files made in one slot remain for
    // the next.
    QTemporaryDir m_sandbox;
};

// Command words, help and version flags, and any unknown first word, even a misspelt command,
// select the command line. No arguments, toolkit options such as -style or -platform, or an
// existing file or folder keep the window.
void WindowArgumentsTest::commandOrWindow_data() {
    QTest::addColumn<QStringList>("arguments"); // after the program name
    QTest::addColumn<bool>("commandLine");
    QTest::newRow("nothing") << QStringList{} << false;
    QTest::newRow("convert") << QStringList{"convert", "--width", "5"} << true;
    QTest::newRow("help") << QStringList{"help"} << true;
    QTest::newRow("--help") << QStringList{"--help"} << true;
    QTest::newRow("-h") << QStringList{"-h"} << true;
    QTest::newRow("--version") << QStringList{"--version"} << true;
    QTest::newRow("mistyped command") << QStringList{"conver"} << true;
    QTest::newRow("-style fusion") << QStringList{"-style", "fusion"} << false;
    QTest::newRow("-platform xcb") << QStringList{"-platform", "xcb"} << false;
    QTest::newRow("-reverse") << QStringList{"-reverse"} << false;
    QTest::newRow("-qwindowgeometry") << QStringList{"-qwindowgeometry", "600x400+0+0"} << false;
    QTest::newRow("a picture") << QStringList{"<sandbox>/a.png"} << false;
    QTest::newRow("a folder") << QStringList{"<sandbox>"} << false;
}

void WindowArgumentsTest::commandOrWindow() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, commandLine);
    QFile(m_sandbox.filePath("a.png")).open(QIODevice::WriteOnly);
    arguments.replaceInStrings("<sandbox>", m_sandbox.path());
    // IsCommandLineCommand receives the full argv-style list, with the program name first.
    arguments.prepend("kelvara");
    QCOMPARE(IsCommandLineCommand(arguments), commandLine);
}

void WindowArgumentsTest::pathsForTheList() {
    QFile(m_sandbox.filePath("a.png")).open(QIODevice::WriteOnly);
    QDir().mkpath(m_sandbox.filePath("sub"));
    QVERIFY(QDir::setCurrent(m_sandbox.path()));
    // Relative paths resolve against the current folder, set to the sandbox. "sub/" loses its
    // trailing slash and "./a.png" is resolved. The repeated a.png is kept in place.
    const WindowArguments parsed = ParseWindowArguments({"kelvara", "a.png", "sub/", "./a.png"});
    QCOMPARE(parsed.error, QString());
    QCOMPARE(parsed.paths, QStringList({m_sandbox.filePath("a.png"), m_sandbox.filePath("sub"),
                                        m_sandbox.filePath("a.png")}));
    // An unknown option and a missing path each give a one-line error that quotes the argument as
    // typed.
    QCOMPARE(ParseWindowArguments({"kelvara", "a.png", "-nosuchoption"}).error,
             QString("unknown option \"-nosuchoption\""));
    QCOMPARE(ParseWindowArguments({"kelvara", "gone.png"}).error,
             QString("no such file or folder: gone.png"));
}

// The real program: the toolkit takes its own options, and what it leaves
// is checked by the window's parser, which names only the leftover.
void WindowArgumentsTest::toolkitOptionsReachTheToolkit_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("-reverse") << QStringList{"-reverse", "-nosuchoption"}
                              << "kelvara: unknown option \"-nosuchoption\"";
    QTest::newRow("-style, -platform")
        << QStringList{"-style", "fusion", "-platform", "offscreen", "gone.png"}
        << "kelvara: no such file or folder: gone.png";
    QTest::newRow("-qwindowgeometry")
        << QStringList{"-qwindowgeometry", "600x400+0+0", "-x"} << "kelvara: unknown option \"-x\"";
}

void WindowArgumentsTest::toolkitOptionsReachTheToolkit() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess program;
    program.setWorkingDirectory(m_sandbox.path());
    // KELVARA_PROGRAM_DIR gives the folder of the built program. The wait allows 60 seconds.
    program.start(qEnvironmentVariable("KELVARA_PROGRAM_DIR") + "/kelvara", arguments);
    QVERIFY(program.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    QCOMPARE(program.exitCode(), 2);
    QVERIFY2(errors.contains(message), qPrintable(errors));
    // Neither toolkit option appears in stderr, showing the toolkit removed them before the window
    // checked what was left.
    QVERIFY2(!errors.contains("-reverse") && !errors.contains("-style"), qPrintable(errors));
}

QTEST_MAIN(WindowArgumentsTest)
#include "tst_window_arguments.moc"
