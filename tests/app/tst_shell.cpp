/*
 * Runs unit checks on the window's helpers without a display. It covers path clean-up, the error
 * report text, and GuardedSteps, which reports a failing step through a dialogs object and then
 * lets later steps run. It also covers title shortening, text-to-number conversion, the settings
 * file, the two list models and the output folder chosen at first start. Each data-driven slot
 * fills a table in its _data partner, and QtTest runs the body once per row. ScriptedDialogs
 * collects the reports so they can be read back. Tests that touch disk work in a fresh
 * QTemporaryDir.
 */
#include "app/ErrorReport.h"
#include "app/NumberText.h"
#include "app/OutputFolderDefault.h"
#include "app/SettingsStore.h"
#include "app/ShortTitle.h"
#include "filelist/FileListModel.h"
#include "filelist/PathText.h"
#include "filelist/SizeListModel.h"
#include "support/ScriptedDialogs.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;
using kelvara::testing::ScriptedDialogs;

class ShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalizePath_data();
    void normalizePath();
    void errorReportText_data();
    void errorReportText();
    void guardedStepsReportAndResume();
    void failingTestCountsAsPassed();
    void shortTitle_data();
    void shortTitle();
    void numbers_data();
    void numbers();
    void settingsRoundTrip();
    void settingsKeysAreLiteral();
    void unreadableStoreIsKeptAndSetAside();
    void listModelsKeepDuplicatesAndPassTheModelTester();
    void sizeRowsMoveAsRows();
    void outputFolderAtFirstStart_data();
    void outputFolderAtFirstStart();
};

// The rows pin how runs of separators shrink. Inside a path, two become one, but three or four
// become two. Any run at the start folds to one. A path that is only separators becomes "/".
void ShellTest::normalizePath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unchanged absolute") << "/home/ann/a.jpg"
                                        << "/home/ann/a.jpg";
    QTest::newRow("unchanged relative") << "pics/a.jpg"
                                        << "pics/a.jpg";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("doubled inside") << "/home//a.jpg"
                                    << "/home/a.jpg";
    QTest::newRow("three inside give two") << "pics///a.jpg"
                                           << "pics//a.jpg";
    QTest::newRow("four inside give two") << "pics////a.jpg"
                                          << "pics//a.jpg";
    // Built by joining, so the row matches what a caller gets when it appends a name to the root
    // folder.
    QTest::newRow("root joined with a name") << QString("/") + "/" + "a.jpg"
                                             << "/a.jpg";
    QTest::newRow("two leading") << "//srv/a.jpg"
                                 << "/srv/a.jpg";
    QTest::newRow("three leading and doubled") << "///srv//a.jpg"
                                               << "/srv/a.jpg";
    QTest::newRow("root alone") << "/"
                                << "/";
    QTest::newRow("separators only") << "////"
                                     << "/";
    // Same case for a folder that already ends in a separator: the joined double separator must
    // collapse to one.
    QTest::newRow("folder with trailing separator joined") << QString("/pics/") + "/" + "b.png"
                                                           << "/pics/b.png";
}

void ShellTest::normalizePath() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(NormalizePath(path), expected);
}

// Expected layout: the description, then CR LF, then the location with "at line N", then two CRs,
// then the support sentence. An empty description still keeps the leading CR LF.
void ShellTest::errorReportText_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("expected");
    const QString support = "Please email screenshot of this message to support@kelvara.example";
    QTest::newRow("start-up")
        << "File not found" << 158
        << "File not found\r\nin Morrodel2021/08/31.Form1.Form_Load at line 158\r\r" + support;
    QTest::newRow("empty description")
        << "" << 102 << "\r\nin Morrodel2021/08/31.Form1.Form_Load at line 102\r\r" + support;
}

void ShellTest::errorReportText() {
    QFETCH(QString, description);
    QFETCH(int, line);
    QFETCH(QString, expected);
    // FormLocation builds the location text from the routine name, and ApplicationErrorText places
    // it after the description.
    QCOMPARE(ApplicationErrorText(FormLocation("Form_Load"), line, description), expected);
}

// step() runs the action and returns true when nothing was thrown. A StepFailure or a
// std::runtime_error is caught and reported with its message and the step's number, and false
// comes back. The "ran" list shows that steps 102 and 104 added nothing and that 106 still ran
// after them.
void ShellTest::guardedStepsReportAndResume() {
    ScriptedDialogs dialogs;
    GuardedSteps steps(dialogs, FormLocation("PushButton2_Click"));
    QStringList ran;
    QVERIFY(steps.step(100, [&] { ran << "100"; }));
    QVERIFY(!steps.step(102, [&] { throw StepFailure("first"); }));
    QVERIFY(!steps.step(104, [&] { throw std::runtime_error("second"); }));
    QVERIFY(steps.step(106, [&] { ran << "106"; }));
    QCOMPARE(ran, QStringList({"100", "106"}));
    const QStringList reports = dialogs.errorReports();
    QCOMPARE(reports.size(), 2);
    // Each report opens with the thrown message, so the exception text reaches the dialog word for
    // word.
    QVERIFY(reports[0].startsWith(
        "first\r\nin Morrodel2021/08/31.Form1.PushButton2_Click at line 102\r\r"));
    QVERIFY(reports[1].startsWith(
        "second\r\nin Morrodel2021/08/31.Form1.PushButton2_Click at line 104\r\r"));
    QVERIFY(reports[1].endsWith("support@kelvara.example"));
}

// test() returns the predicate's answer, except that a predicate which throws is reported and
// counted as true. A plain false produces no report, which is why only one report is counted.
void ShellTest::failingTestCountsAsPassed() {
    ScriptedDialogs dialogs;
    GuardedSteps steps(dialogs, FormLocation("Form_Load"));
    QVERIFY(steps.test(102, [] { return true; }));
    QVERIFY(!steps.test(102, [] { return false; }));
    QVERIFY(steps.test(102, []() -> bool { throw StepFailure("unreadable"); }));
    QCOMPARE(dialogs.errorReports().size(), 1);
}

// No blank means the whole name comes back. At both 30 and 50 characters the final blank-separated
// word is dropped. The 46-character row ending in "bbb ccc" loses both short words, leaving only
// the 38 a's.
void ShellTest::shortTitle_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString forty = QString(40, 'a');
    QTest::newRow("no blank: whole name") << "Kelvara"
                                          << "Kelvara";
    QTest::newRow("50 characters, last word of 9") << forty + " " + QString(9, 'b') << forty;
    QTest::newRow("30 characters still lose the last word")
        << QString(20, 'a') + " " + QString(9, 'b') << QString(20, 'a');
    const QString thirtyEight = QString(38, 'a');
    QTest::newRow("46 characters, last two words of 3") << thirtyEight + " bbb ccc" << thirtyEight;
}

void ShellTest::shortTitle() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(ShortTitle(name), expected);
}

// Half-way values round to even, so 12.5 gives 12 and 13.5 gives 14. Blanks around the digits are
// accepted, but trailing letters such as "12px" are not. 3000000000 is above the 32-bit maximum of
// 2147483647, so it overflows.
void ShellTest::numbers_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // -99999 = Type mismatch, -88888 = Overflow
    QTest::newRow("plain") << "640" << 640;
    QTest::newRow("blanks around") << " 480 " << 480;
    QTest::newRow("half to even down") << "12.5" << 12;
    QTest::newRow("half to even up") << "13.5" << 14;
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("empty") << "" << -99999;
    QTest::newRow("letters") << "abc" << -99999;
    QTest::newRow("number then letters") << "12px" << -99999;
    QTest::newRow("too big") << "3000000000" << -88888;
}

void ShellTest::numbers() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    try {
        // When ToInt32 throws, this comparison never completes and the catch checks the message
        // picked from the row's marker value.
        QCOMPARE(ToInt32(text), expected);
    } catch (const StepFailure& failure) {
        QCOMPARE(QString(failure.what()), expected == -99999 ? "Type mismatch" : "Overflow");
    }
    // 16-bit conversion refuses what does not fit.
    QVERIFY_THROWS_EXCEPTION(StepFailure, ToInt16("40000"));
}

// GetSetting gives the default only when the key is absent, and an integer default comes back as
// its text. The values saved here include an empty string, a comma with a trailing slash, and a
// newline with '=' and brackets. The inner block destroys both stores before the file is reopened.
void ShellTest::settingsRoundTrip() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Tarnwick.conf");
    {
        SettingsStore store(path);
        QCOMPARE(store.GetSetting("Text3", "100"), QString("100"));
        QCOMPARE(store.GetSetting("Size Option", 1), QString("1"));
        QVERIFY(store.SaveSetting("Text3", ""));
        QVERIFY(store.SaveSetting("Text2", "/home/ann/out, new/"));
        QVERIFY(store.SaveSetting("Text4", "line\nbreak = [x]"));
        // Durable at once: another reader sees it without any flush.
        SettingsStore other(path);
        QCOMPARE(other.GetSetting("Text3", "100"), QString());
    }
    SettingsStore reopened(path);
    // The key exists with an empty value, so the default "100" must not be substituted.
    QCOMPARE(reopened.GetSetting("Text3", "100"), QString()); // empty, not the default
    QCOMPARE(reopened.GetSetting("Text2", ""), QString("/home/ann/out, new/"));
    QCOMPARE(reopened.GetSetting("Text4", ""), QString("line\nbreak = [x]"));
}

// Reads the raw file to pin its format: the section header the store writes, and the space inside
// a key, which appears as %20.
void ShellTest::settingsKeysAreLiteral() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Tarnwick.conf");
    SettingsStore store(path);
    store.SaveSetting("Size Option", "2");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY2(content.contains("[Kelvara]"), content.constData());
    QVERIFY2(content.contains("Size%20Option=2"), content.constData());
}

// On a file it cannot parse, reading falls back to defaults and leaves the bytes alone. The first
// save moves those bytes to path + ".unreadable" and writes a new store that holds the saved
// value.
void ShellTest::unreadableStoreIsKeptAndSetAside() {
    QTemporaryDir dir;
    const QString path = dir.filePath("Tarnwick.conf");
    // A store Qt cannot parse: a section header that never closes.
    const QByteArray garbage("[Kelvara\nText3=1\n");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    SettingsStore store(path);
    QCOMPARE(store.GetSetting("Text3", "100"), QString("100"));
    QFile reread(path);
    QVERIFY(reread.open(QIODevice::ReadOnly));
    QCOMPARE(reread.readAll(), garbage); // reading never rewrote it
    reread.close();

    QVERIFY(store.SaveSetting("Text3", "640"));
    QCOMPARE(SettingsStore(path).GetSetting("Text3", "100"), QString("640"));
    QFile aside(path + ".unreadable");
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), garbage);
}

// The testers check every signal and the models' consistency throughout, and fail through QtTest.
// Appending "/a.jpg" twice gives a count of 4, so duplicates are kept. setSizes(2, 480, 640) fills
// the Height and Width columns of row 2. After swap(0, 2), size row 0 carries the width "640" that
// belonged to row 2.
void ShellTest::listModelsKeepDuplicatesAndPassTheModelTester() {
    FileListModel files;
    SizeListModel sizes;
    QAbstractItemModelTester fileTester(&files,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester sizeTester(&sizes,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
    files.addColumn("Images");
    sizes.addColumn("Image");
    sizes.addColumn("Height");
    sizes.addColumn(" Width");
    files.append("/a.jpg");
    files.append(QStringList{"/a.jpg", "/b.png", "/c.gif"});
    sizes.append(files.texts());
    QCOMPARE(files.count(), 4);
    QCOMPARE(files.text(1), QString("/a.jpg"));
    sizes.setSizes(2, 480, 640);
    QCOMPARE(sizes.data(sizes.index(2, 1), Qt::DisplayRole).toString(), QString("480"));
    QCOMPARE(sizes.data(sizes.index(2, 2), Qt::DisplayRole).toString(), QString("640"));
    files.swap(0, 2);
    sizes.swap(0, 2);
    QCOMPARE(files.text(0), QString("/b.png"));
    QCOMPARE(sizes.row(0).widthText, QString("640"));
    files.removeAt(3);
    sizes.removeAt(3);
    QCOMPARE(sizes.count(), 3);
    QCOMPARE(files.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Images"));
    files.clear();
    sizes.clear();
    QCOMPARE(files.count(), 0);
}

// A swap moves size rows as rows, so whatever holds on to a row (the size
// list's selection, a measurement on its way) follows it.
void ShellTest::sizeRowsMoveAsRows() {
    // The pairs cover neighbours in both orders, rows far apart, and a row swapped with itself,
    // which must change nothing. Persistent indexes are taken before the swap. A
    // QPersistentModelIndex follows a row only when the model announces a move or layout change,
    // so data rewritten in place would fail the second comparison.
    for (const auto& [first, second] : {std::pair{0, 1}, {1, 0}, {0, 4}, {4, 1}, {2, 2}}) {
        SizeListModel sizes;
        QAbstractItemModelTester tester(&sizes,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        sizes.addColumn("Image");
        const QStringList paths{"/0", "/1", "/2", "/3", "/4"};
        sizes.append(paths);
        QList<QPersistentModelIndex> held;
        for (int row = 0; row < paths.size(); ++row)
            held.append(QPersistentModelIndex(sizes.index(row, 0)));
        sizes.swap(first, second);
        QStringList expected = paths;
        expected.swapItemsAt(first, second);
        for (int row = 0; row < paths.size(); ++row) {
            QCOMPARE(sizes.row(row).path, expected[row]);
            QCOMPARE(sizes.row(held[row].row()).path, paths[row]);
        }
    }
}

// Desktop wins over Pictures. With neither folder present, the home folder itself is used, and the
// empty expectation yields home + "/".
void ShellTest::outputFolderAtFirstStart_data() {
    QTest::addColumn<QStringList>("existing"); // folders in the home folder
    QTest::addColumn<QString>("expected");
    QTest::newRow("desktop") << QStringList{"Desktop", "Pictures"} << "Desktop/";
    QTest::newRow("no desktop: pictures") << QStringList{"Pictures"} << "Pictures/";
    QTest::newRow("neither: home") << QStringList{} << "";
}

void ShellTest::outputFolderAtFirstStart() {
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    QTemporaryDir home;
    for (const QString& folder : existing)
        QVERIFY(QDir(home.path()).mkpath(folder));
    // HOME and XDG_CONFIG_HOME are pointed at the temporary home and restored before the
    // comparison. A failing QCOMPARE returns from the slot, so restoring after it could be
    // skipped.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    const QString folder = OutputFolderAtFirstStart();
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    QCOMPARE(folder, home.path() + "/" + expected);
}

QTEST_GUILESS_MAIN(ShellTest)
#include "tst_shell.moc"
