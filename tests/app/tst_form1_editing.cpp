/*
 * Drives the main window through a FormFixture to check editing of its file list: files and
 * folders dropped on it, rows removed by key or double-click, rows reordered by dragging, the
 * Samples button, the mouse pointers, and the text scrambler used for the stored sample snapshot.
 * Each test builds a fresh fixture, writes the files it needs into the fixture's sandbox or
 * program folder, and only then calls load(). After each action the file list and the size list
 * are compared row by row. Dialog answers are queued on fixture.dialogs before the action that
 * asks, and the texts shown are checked afterwards.
 */
#include "FormFixture.h"

#include "app/Scrambler.h"
#include "convert/ImagingSession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QUrl>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// Writes a 12 by 8 PNG when picture is true. If picture is false, or the save fails, it writes the
// bytes "text" instead, so a file with that name always exists. Parent folders are made first, so
// callers can pass nested paths such as tree/sub/b.png. Later checks read back these sizes as
// widthText "12" and heightText "8".
void MakeFile(const QString& path, bool picture = true) {
    QDir().mkpath(QFileInfo(path).path());
    if (picture) {
        QImage image(12, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        if (image.save(path, "PNG"))
            return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write("text");
}

// Returns owned mime data that carries local-file URLs in the order given. The unique_ptr keeps it
// alive across both the drag-over call and the drop call.
std::unique_ptr<QMimeData> FileDrop(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// Replaces the file list's selection with the whole of one row. It goes through the selection
// model only, so the current index is not moved.
void Select(Form1& form, int row) {
    form.ListView1->selectionModel()->select(form.fileList().index(row, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
}

} // namespace

class Form1EditingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // If StartImaging fails here, QtTest runs none of the test functions.
    void initTestCase() { QVERIFY(StartImaging("tst_form1_editing")); }
    void drops_data();
    void drops();
    void dropEventsThroughTheList();
    void removeKeysAndDoubleClick();
    void removalAndClearWaitWhileBusy();
    void dragReorderOneRowAtATime();
    void fastDragExchangesTwoRows();
    void dragPassesOverSameText();
    void chosenSizeRowFollowsItsPicture();
    void dragEndsWhenTheButtonIsNoLongerHeld();
    void localhostFileUrls();
    void scramblerRoundTrip();
    void sampleFiles();
    void sampleFolderEmpty();
    void pointers();
};

// Each row gives the names dropped and the list order expected. For folders, the expected rows put
// a folder's own files before its subfolder's, and the two folders appear in drop order.
// tree/.hidden.png and tree/~lock.jpg are left out of a folder walk, but ~lock.jpg is accepted
// when it is dropped by itself.
void Form1EditingTest::drops_data() {
    QTest::addColumn<QStringList>("dropped"); // relative to the sandbox
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("three files in order")
        << QStringList{"c.png", "a.png", "b.png"} << QStringList{"c.png", "a.png", "b.png"};
    QTest::newRow("a text file is taken too")
        << QStringList{"notes.txt"} << QStringList{"notes.txt"};
    QTest::newRow("folder: its files, then the subfolder's")
        << QStringList{"tree"} << QStringList{"tree/a.jpg", "tree/readme.txt", "tree/sub/b.png"};
    QTest::newRow("a ~ file dropped itself is taken")
        << QStringList{"tree/~lock.jpg"} << QStringList{"tree/~lock.jpg"};
    QTest::newRow("two folders") << QStringList{"other", "tree"}
                                 << QStringList{"other/z.gif", "tree/a.jpg", "tree/readme.txt",
                                                "tree/sub/b.png"};
    QTest::newRow("a folder and a file")
        << QStringList{"other", "a.png"} << QStringList{"other/z.gif", "a.png"};
}

void Form1EditingTest::drops() {
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, expected);
    FormFixture fixture;
    const QString root = fixture.sandbox.filePath("d");
    // Lays out top-level pictures, a tree with a subfolder, a ~-prefixed file and a dot-file, and
    // a second folder. The two .txt files written below are plain text, so they cannot be measured
    // as pictures.
    for (const char* name : {"a.png", "b.png", "c.png", "tree/a.jpg", "tree/sub/b.png",
                             "tree/~lock.jpg", "tree/.hidden.png", "other/z.gif"})
        MakeFile(root + "/" + name);
    MakeFile(root + "/notes.txt", false);
    MakeFile(root + "/tree/readme.txt", false);
    Form1& form = fixture.load();
    QStringList paths;
    for (const QString& name : dropped)
        paths << root + "/" + name;
    const auto data = FileDrop(paths);
    QVERIFY(form.ListView1_OLEDragOver(data.get()));
    form.ListView1_OLEDragDrop(data.get());
    QStringList added;
    for (const QString& path : form.fileList().texts())
        added << path.mid(root.size() + 1);
    QCOMPARE(added, expected);
    // The size list follows, with the pictures measured.
    QVERIFY(fixture.measured());
    QCOMPARE(form.sizeList().count(), expected.size());
    for (int row = 0; row < expected.size(); ++row) {
        QCOMPARE(form.sizeList().row(row).path, form.fileList().text(row));
        const bool picture = !expected[row].endsWith(".txt");
        // MakeFile pictures are 8 pixels high, so measured rows read "8". Text files are still
        // listed, but with an empty height.
        QCOMPARE(form.sizeList().row(row).heightText, picture ? QString("8") : QString());
    }
    // No dialog may appear, not even for the unmeasurable text files.
    QVERIFY(fixture.dialogs.shown.isEmpty());
}

void Form1EditingTest::dropEventsThroughTheList() {
    FormFixture fixture;
    const QString file = fixture.sandbox.filePath("x.png");
    MakeFile(file);
    Form1& form = fixture.load();
    QWidget* surface = form.ListView1->viewport();

    // A drag that carries only text must be refused when it enters, and dropping it must add
    // nothing.
    QMimeData text;
    text.setText("just words");
    QDragEnterEvent refusedEnter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton,
                                 Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &refusedEnter);
    QVERIFY(!refusedEnter.isAccepted());
    QDropEvent refusedDrop(QPointF(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &refusedDrop);
    QCOMPARE(form.fileList().count(), 0);

    // The same events with a file URL are accepted and add the file. This sends real events to the
    // viewport, where drops() calls the handlers directly.
    const auto files = FileDrop({file});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, files.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, files.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &drop);
    QCOMPARE(form.fileList().texts(), QStringList{file});
}

void Form1EditingTest::removeKeysAndDoubleClick() {
    FormFixture fixture;
    Form1& form = fixture.load();
    // These rows are added directly, with no files on disk behind them.
    form.AddListRows({"/p/1.png", "/p/2.png", "/p/3.png", "/p/4.png"});
    // Nothing selected: nothing happens.
    QTest::keyClick(form.ListView1, Qt::Key_Delete);
    QCOMPARE(form.fileList().count(), 4);
    Select(form, 1);
    // Backspace and X are not removal keys, so the count stays at 4 after both.
    QTest::keyClick(form.ListView1, Qt::Key_Backspace);
    QTest::keyClick(form.ListView1, Qt::Key_X);
    QCOMPARE(form.fileList().count(), 4);
    // Delete removes the selected row 1. The size list shifts with it, so its row 1 now holds
    // /p/3.png.
    QTest::keyClick(form.ListView1, Qt::Key_Delete);
    QCOMPARE(form.fileList().texts(), QStringList({"/p/1.png", "/p/3.png", "/p/4.png"}));
    QCOMPARE(form.sizeList().row(1).path, QString("/p/3.png"));
    Select(form, 2);
    // A double-click also removes the selected row. With row 2 (/p/4.png) selected, two rows
    // remain in both lists.
    form.ListView1_DblClick();
    QCOMPARE(form.fileList().texts(), QStringList({"/p/1.png", "/p/3.png"}));
    QCOMPARE(form.sizeList().count(), 2);
}

void Form1EditingTest::removalAndClearWaitWhileBusy() {
    FormFixture fixture;
    Form1& form = fixture.load();
    form.AddListRows({"/p/1.png", "/p/2.png"});
    Select(form, 0);
    // While busy the pointer is the hourglass, and Delete, double-click and Clear List
    // (PushButton7) all leave the two rows in place.
    form.BeginBusy();
    QCOMPARE(form.MousePointer(), int(PointerHourglass));
    form.ListView1_KeyDown(Qt::Key_Delete);
    form.ListView1_DblClick();
    form.PushButton7_Click();
    QCOMPARE(form.fileList().count(), 2);
    form.EndBusy();
    // click() goes through the button's own clicked signal, so this shows the clear handler is
    // reached from the real button, not only called directly.
    form.PushButton7->click();
    QCOMPARE(form.fileList().count(), 0);
    QCOMPARE(form.sizeList().count(), 0);
    form.PushButton7_Click(); // an empty list stays empty, nothing shown
    QVERIFY(fixture.dialogs.shown.isEmpty());
}

void Form1EditingTest::dragReorderOneRowAtATime() {
    FormFixture fixture;
    Form1& form = fixture.load();
    form.resize(form.size());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.AddListRows({"/p/1", "/p/2", "/p/3", "/p/4", "/p/5"});
    // The third argument becomes widthText, as the check after the drag reads "21" on the moved
    // row.
    form.sizeList().setSizes(1, 20, 21);
    Select(form, 1);
    // MouseDown followed by ItemClick starts dragging the selected row, which shows as the custom
    // list pointer.
    form.ListView1_MouseDown();
    form.ListView1_ItemClick();
    QCOMPARE(form.ListPointer(), int(PointerCustom));
    // Each move over the next row down shifts /p/2 one place: 1,2,3,4,5 becomes 1,3,2,4,5, then
    // 1,3,4,2,5, then 1,3,4,5,2.
    for (int row : {2, 3, 4})
        form.ListView1_MouseMove(
            form.ListView1->visualRect(form.fileList().index(row, 0)).center());
    form.ListView1_MouseUp();
    QCOMPARE(form.ListPointer(), int(PointerArrow));
    QCOMPARE(form.fileList().texts(), QStringList({"/p/1", "/p/3", "/p/4", "/p/5", "/p/2"}));
    // The selection follows the dragged row to its new place, row 4.
    QCOMPARE(form.ListView1->selectionModel()->selectedRows().first().row(), 4);
    // The sizes travel with their file.
    QCOMPARE(form.sizeList().row(4).path, QString("/p/2"));
    QCOMPARE(form.sizeList().row(4).widthText, QString("21"));
    // Moves without a held button reorder nothing.
    form.ListView1_MouseMove(form.ListView1->visualRect(form.fileList().index(0, 0)).center());
    QCOMPARE(form.fileList().text(0), QString("/p/1"));
}

// A single move from row 0 straight to row 3 exchanges those two rows and leaves the rows between
// them alone: 1,2,3,4 becomes 4,2,3,1.
void Form1EditingTest::fastDragExchangesTwoRows() {
    FormFixture fixture;
    Form1& form = fixture.load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.AddListRows({"/p/1", "/p/2", "/p/3", "/p/4"});
    // Through the list's own mouse events this time.
    QWidget* surface = form.ListView1->viewport();
    const QPoint first = form.ListView1->visualRect(form.fileList().index(0, 0)).center();
    const QPoint fourth = form.ListView1->visualRect(form.fileList().index(3, 0)).center();
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, first);
    // The move event is built by hand so that button is NoButton while buttons holds LeftButton,
    // as a real move during a held drag reports.
    QMouseEvent move(QEvent::MouseMove, fourth, surface->mapToGlobal(fourth), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &move);
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, fourth);
    QCOMPARE(form.fileList().texts(), QStringList({"/p/4", "/p/2", "/p/3", "/p/1"}));
}

void Form1EditingTest::dragPassesOverSameText() {
    FormFixture fixture;
    Form1& form = fixture.load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The first two rows have the same text, so moving over one of them with the other cannot be
    // seen in the texts alone.
    form.AddListRows({"/p/same", "/p/same", "/p/other"});
    Select(form, 0);
    form.ListView1_MouseDown();
    form.ListView1_ItemClick();
    form.ListView1_MouseMove(form.ListView1->visualRect(form.fileList().index(1, 0)).center());
    QCOMPARE(form.fileList().texts(), QStringList({"/p/same", "/p/same", "/p/other"}));
    // The drag item is still row 1, so the next row over swaps with it.
    form.ListView1_MouseMove(form.ListView1->visualRect(form.fileList().index(2, 0)).center());
    QCOMPARE(form.fileList().texts(), QStringList({"/p/other", "/p/same", "/p/same"}));
    form.ListView1_MouseUp();
    // A drag whose row was removed does nothing.
    Select(form, 0);
    form.ListView1_MouseDown();
    form.ListView1_ItemClick();
    // The double-click removes the held row in the middle of the drag. A later move then leaves
    // the two remaining rows as they are.
    form.ListView1_DblClick();
    form.ListView1_MouseMove(form.ListView1->visualRect(form.fileList().index(1, 0)).center());
    QCOMPARE(form.fileList().texts(), QStringList({"/p/same", "/p/same"}));
}

// The size list's chosen row is the picture the user chose: dragging file
// rows around moves it along, so a run writes at the size chosen.
void Form1EditingTest::chosenSizeRowFollowsItsPicture() {
    FormFixture fixture;
    Form1& form = fixture.load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.AddListRows({"/p/1", "/p/2", "/p/3", "/p/4", "/p/5"});
    // Each row gets distinct sizes. Row 3 (/p/4) gets 400 as its width, which identifies it after
    // the move.
    for (int row = 0; row < 5; ++row)
        form.sizeList().setSizes(row, 10 * (row + 1), 100 * (row + 1));
    // Selecting row 3 in the size list marks /p/4's size as the one chosen.
    form.ListView2->selectionModel()->select(form.sizeList().index(3, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    // Row 4 dragged up to row 1, through the list's own mouse events.
    QWidget* surface = form.ListView1->viewport();
    auto centre = [&](int row) {
        return form.ListView1->visualRect(form.fileList().index(row, 0)).center();
    };
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, centre(3));
    // Moves over rows 2, 1 and 0 carry /p/4 up one place each: 1,2,3,4,5 becomes 1,2,4,3,5, then
    // 1,4,2,3,5, then 4,1,2,3,5.
    for (int row : {2, 1, 0}) {
        QMouseEvent move(QEvent::MouseMove, centre(row), surface->mapToGlobal(centre(row)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &move);
    }
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, centre(0));
    QCOMPARE(form.fileList().texts(), QStringList({"/p/4", "/p/1", "/p/2", "/p/3", "/p/5"}));
    const QModelIndexList chosen = form.ListView2->selectionModel()->selectedRows();
    QCOMPARE(chosen.size(), 1);
    // The chosen size row is now wherever /p/4 sits, and it still carries width 400.
    QCOMPARE(form.sizeList().row(chosen.first().row()).path, QString("/p/4"));
    QCOMPARE(form.sizeList().row(chosen.first().row()).widthText, QString("400"));
    // And the keyboard goes on from where the dragged row is now.
    QCOMPARE(form.ListView1->currentIndex().row(), 0);
    QTest::keyClick(form.ListView1, Qt::Key_Down);
    QCOMPARE(form.ListView1->selectionModel()->selectedRows().first().row(), 1);
}

// A dialog that opens while a row is held takes the release: moving the
// mouse afterwards, with no button held, moves no rows.
void Form1EditingTest::dragEndsWhenTheButtonIsNoLongerHeld() {
    FormFixture fixture;
    Form1& form = fixture.load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.AddListRows({"/p/1", "/p/2", "/p/3"});
    QWidget* surface = form.ListView1->viewport();
    auto centre = [&](int row) {
        return form.ListView1->visualRect(form.fileList().index(row, 0)).center();
    };
    // Runs the same press and buttonless move twice: once plainly, and once with a WindowBlocked
    // event in between, which must put the arrow pointer back at once. In both passes, a move with
    // no button held reorders nothing.
    for (const bool blockedByDialog : {false, true}) {
        QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, centre(0));
        if (blockedByDialog) {
            QEvent blocked(QEvent::WindowBlocked);
            QCoreApplication::sendEvent(&form, &blocked);
            QCOMPARE(form.ListPointer(), int(PointerArrow));
        }
        // The release went elsewhere; the next move holds no button.
        QMouseEvent move(QEvent::MouseMove, centre(2), surface->mapToGlobal(centre(2)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &move);
        QCOMPARE(form.fileList().texts(), QStringList({"/p/1", "/p/2", "/p/3"}));
        QCOMPARE(form.ListPointer(), int(PointerArrow));
        // Releases the button, so the second pass does not begin with a press still held.
        QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, centre(2));
    }
}

void Form1EditingTest::localhostFileUrls() {
    FormFixture fixture;
    const QString file = fixture.sandbox.filePath("x.png");
    MakeFile(file);
    Form1& form = fixture.load();
    QMimeData data;
    // Both spellings of localhost are read as local files, and the same path is listed twice,
    // because duplicates are kept. The URL naming another host is left out.
    data.setUrls({QUrl("file://localhost" + file), QUrl("file://LOCALHOST" + file),
                  QUrl("file://elsewhere" + file)});
    QVERIFY(form.ListView1_OLEDragOver(&data));
    form.ListView1_OLEDragDrop(&data);
    QCOMPARE(form.fileList().texts(), QStringList({file, file}));
    QMimeData remote;
    remote.setUrls({QUrl("file://elsewhere" + file)});
    // With nothing but a file URL on another host, drag-over refuses the drop.
    QVERIFY(!form.ListView1_OLEDragOver(&remote));
    QVERIFY(fixture.measured());
}

void Form1EditingTest::scramblerRoundTrip() {
    // 'a' is code 97. Shifted by the key's 113 it becomes the single character 210.
    QCOMPARE(ScrambleText("a", kSampleListKey), QString(QChar(97 + 113)));
    QCOMPARE(ScrambleText("", kSampleListKey), QString());
    // 'z' (122) + 'q' (113) = 235; '~' (126) + 'u' (117) = 243; past 255 subtracts 255.
    QCOMPARE(ScrambleText("z~", kSampleListKey), QString() + QChar(235) + QChar(243));
    // Builds codes 1 to 255 as one Latin-1 string, leaving 0 out, so every other byte value passes
    // through the scrambler.
    QByteArray every;
    for (int code = 1; code <= 255; ++code)
        every.append(char(code));
    const QString latin = QString::fromLatin1(every);
    // Scrambled bytes never include 0 and read back exactly.
    const QString scrambled = ScrambleText(latin, kSampleListKey);
    for (QChar c : scrambled)
        QVERIFY(c.unicode() >= 1 && c.unicode() <= 255);
    QCOMPARE(UnscrambleText(scrambled, kSampleListKey), latin);
    // The path holds characters beyond Latin-1 (accented letters, curly quotes, CJK) and the |
    // separator, so the round trip must hold for those too.
    const QString path = "/opt/Kelvára/Samples/café ’n’ 写真.jpg|/x";
    QCOMPARE(UnscrambleText(ScrambleText(path, kSampleListKey), kSampleListKey), path);
    // Through the settings store too.
    QTemporaryDir dir;
    // Saving, then reading through a second SettingsStore on the same file, shows that the
    // scrambled text survives being written and read back.
    SettingsStore store(dir.filePath("s.conf"));
    store.SaveSetting("Snapshot", ScrambleText(path, kSampleListKey));
    QCOMPARE(UnscrambleText(SettingsStore(dir.filePath("s.conf")).GetSetting("Snapshot", ""),
                            kSampleListKey),
             path);
}

void Form1EditingTest::sampleFiles() {
    FormFixture fixture;
    const QString samples = fixture.programFolder + "/Samples";
    MakeFile(samples + "/b.png");
    MakeFile(samples + "/A.png");
    MakeFile(samples + "/c.png");
    Form1& form = fixture.load();
    // The expected snapshot joins the three sample paths with | in the order A, b, c.
    const QString expectedList = samples + "/A.png|" + samples + "/b.png|" + samples + "/c.png";
    // load() has already stored the scrambled list under "Snapshot" before any button is pressed.
    QCOMPARE(UnscrambleText(fixture.stored("Snapshot"), kSampleListKey), expectedList);

    const QString question =
        "Would you like this software to open the folder where these sample "
        "files are stored (so that you can view them before working with them)?";
    // A Yes answer makes the window open the Samples folder. This is seen as one OpenUrl of the
    // folder's URL with a trailing slash.
    fixture.dialogs.yesNoAnswers.enqueue(true);
    form.PushButton8_Click();
    QCOMPARE(form.fileList().texts(), expectedList.split('|'));
    QVERIFY(fixture.measured());
    // Row 2 is c.png, whose width is the 12 pixels MakeFile writes.
    QCOMPARE(form.sizeList().row(2).widthText, QString("12"));
    QCOMPARE(fixture.dialogs.texts(ScriptedDialogs::Kind::YesNo), QStringList{question});
    QCOMPARE(fixture.dialogs.texts(ScriptedDialogs::Kind::OpenUrl),
             QStringList{QUrl::fromLocalFile(samples + "/").toString()});

    // Again: nothing new, the question again; answered No.
    fixture.dialogs.yesNoAnswers.enqueue(false);
    // All three samples are already listed, so a second press adds nothing, though the question is
    // asked again.
    form.PushButton8_Click();
    QCOMPARE(form.fileList().count(), 3);
    QCOMPARE(fixture.dialogs.texts(ScriptedDialogs::Kind::YesNo).size(), 2);
    QCOMPARE(fixture.dialogs.texts(ScriptedDialogs::Kind::OpenUrl).size(), 1);

    // One deleted, one listed in other letter case: the first is skipped,
    // the case-differing row does not count as listed.
    form.PushButton7_Click();
    QVERIFY(QFile::remove(samples + "/b.png"));
    form.AddListRow(samples + "/a.png");
    fixture.dialogs.yesNoAnswers.enqueue(false);
    form.PushButton8_Click();
    QCOMPARE(form.fileList().texts(),
             QStringList({samples + "/a.png", samples + "/A.png", samples + "/c.png"}));
    // The missing file raises no dialog that was not scripted.
    QVERIFY(fixture.dialogs.unexpected.isEmpty());

    // The list recorded at first start is kept: a later start records nothing new.
    MakeFile(samples + "/d.png");
    // Reloading after d.png appears keeps the snapshot recorded at the first start.
    fixture.load();
    QCOMPARE(UnscrambleText(fixture.stored("Snapshot"), kSampleListKey), expectedList);
}

// An empty Samples folder stores no snapshot. Pressing the button still asks the question, adds
// nothing and reports no error.
void Form1EditingTest::sampleFolderEmpty() {
    FormFixture fixture;
    QDir().mkpath(fixture.programFolder + "/Samples");
    Form1& form = fixture.load();
    QCOMPARE(fixture.stored("Snapshot"), QString());
    fixture.dialogs.yesNoAnswers.enqueue(false);
    form.PushButton8_Click();
    QCOMPARE(form.fileList().count(), 0);
    QCOMPARE(fixture.dialogs.texts(ScriptedDialogs::Kind::YesNo).size(), 1);
    QVERIFY(fixture.dialogs.errorReports().isEmpty());
}

void Form1EditingTest::pointers() {
    FormFixture fixture;
    // Copies HAND-M.CUR from the folder named by KELVARA_PROGRAM_DIR into the program folder, so
    // the custom hand pointer can load as a bitmap cursor.
    QVERIFY(QFile::copy(qEnvironmentVariable("KELVARA_PROGRAM_DIR") + "/HAND-M.CUR",
                        fixture.programFolder + "/HAND-M.CUR"));
    Form1& form = fixture.load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // processEvents lets the enter and leave events settle before the pointer is read.
    auto moveOver = [](QWidget* widget) {
        QTest::mouseMove(widget, widget->rect().center());
        QCoreApplication::processEvents();
    };
    moveOver(form.PushButton4);
    QCOMPARE(form.MousePointer(), int(PointerCustom));
    QCOMPARE(form.cursor().shape(), Qt::BitmapCursor);
    moveOver(form.Text3); // no handler: the hand stays
    QCOMPARE(form.MousePointer(), int(PointerCustom));
    moveOver(form.Frame2);
    QCOMPARE(form.MousePointer(), int(PointerDefault));
    moveOver(form.PushButton2);
    QCOMPARE(form.MousePointer(), int(PointerCustom));
    QTest::mouseMove(&form, QPoint(268, 130)); // the window between two buttons
    QCoreApplication::processEvents();
    QCOMPARE(form.MousePointer(), int(PointerDefault));
    moveOver(form.PushButton2);
    moveOver(form.ListView2->viewport());
    QCOMPARE(form.MousePointer(), int(PointerDefault));
    // While busy, the hourglass shows over a button, a frame and the list alike. After EndBusy,
    // hovering a button gives the custom pointer again.
    form.BeginBusy();
    for (QWidget* widget :
         QList<QWidget*>{form.PushButton1, form.Frame3, form.ListView1->viewport()}) {
        moveOver(widget);
        QCOMPARE(form.MousePointer(), int(PointerHourglass));
    }
    form.EndBusy();
    moveOver(form.PushButton5);
    QCOMPARE(form.MousePointer(), int(PointerCustom));
}

QTEST_MAIN(Form1EditingTest)
#include "tst_form1_editing.moc"
