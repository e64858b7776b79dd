/*
 * Tests the window's ways of taking in work: picking image files, adding a folder by extension,
 * choosing the output folder and picking the background colour. Each slot builds its own
 * FormFixture, loads the window, and queues answers on the scripted dialogs before it presses a
 * button, because the fixture fails the test on any dialog nobody prepared. The slots then check
 * the file list, the size list once measuring has ended, the settings file and the dialogs
 * recorded in `shown`. initTestCase starts imaging once for the whole run, and two helpers write
 * small pictures and non-picture files into the sandbox.
 */
#include "FormFixture.h"

#include "convert/ImagingSession.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

using namespace kelvara;
using namespace kelvara::testing;
using Kind = ScriptedDialogs::Kind;

namespace {

// Creates the folder first, so callers can name nested paths such as "sub/deep.jpg". With the
// default 8 x 6 picture, every measured row shows height "6". A failed save aborts the run, so a
// test never goes on with a file that is missing.
void MakePicture(const QString& path, int width = 8, int height = 6) {
    QDir().mkpath(QFileInfo(path).path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::gray);
    if (!image.save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
}

// Writes a file that is not a picture, under names that a folder add must pass over (notes.txt,
// archive.jpg.zip).
void MakeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write("text");
}

} // namespace

class Form1AddersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before any slot; a false return from StartImaging fails the run at its start.
    void initTestCase() { QVERIFY(StartImaging("tst_form1_adders")); }
    void addImageFiles();
    void addImageFilesInRootFolder();
    void addFolderPromptAndCancel();
    void addFolderByExtension_data();
    void addFolderByExtension();
    void addFolderTwiceGivesEveryFileTwice();
    void folderAddShowsProgressAndStops_data();
    void folderAddShowsProgressAndStops();
    void closingDuringFolderAddEndsIt();
    void outputFolderPicker();
    void backgroundColour_data();
    void backgroundColour();
};

void Form1AddersTest::addImageFiles() {
    FormFixture fixture;
    Form1& form = fixture.load();
    const QString folder = fixture.sandbox.filePath("pics");
    MakePicture(folder + "/a.png", 640, 480);
    MakePicture(folder + "/b.png", 100, 50);

    // An empty answer stands for cancelling the file dialog. Nothing is added, but the dialog is
    // still recorded: its title is in `text` and its filter is in `caption`.
    fixture.dialogs.openFilesAnswers.enqueue({});
    form.PushButton4_Click();
    QCOMPARE(form.fileList().count(), 0);
    const auto& shown = fixture.dialogs.shown.last();
    QCOMPARE(shown.text, QString("Add File(s) - Hold Ctrl to select multiple files"));
    QCOMPARE(shown.caption,
             QString("All Pictures (*.bmp *.jpg *.jpeg *.gif *.png *.tif *.tiff *.jfif *.jpe *.jif "
                     "*.webp)"));

    // One file: the path exactly as the dialog gave it.
    fixture.dialogs.openFilesAnswers.enqueue({folder + "//a.png"});
    // The doubled separator shows that the path is listed exactly as the dialog returned it, with
    // no cleaning.
    form.PushButton4_Click();
    QCOMPARE(form.fileList().texts(), QStringList{folder + "//a.png"});

    // Several: in the dialog's order, after the rows already there, one
    // of them a duplicate; the size list follows.
    fixture.dialogs.openFilesAnswers.enqueue({folder + "/b.png", folder + "/a.png"});
    // The new rows follow the existing row in the dialog's order. The repeated a.png still gets a
    // row of its own.
    form.PushButton4_Click();
    QCOMPARE(form.fileList().texts(),
             QStringList({folder + "//a.png", folder + "/b.png", folder + "/a.png"}));
    // Waits for background measuring to finish before the size list is read. Size rows follow file
    // rows, so row 1 is b.png (100 x 50) and row 2 is the second a.png (640 x 480).
    QVERIFY(fixture.measured());
    QCOMPARE(form.sizeList().count(), 3);
    QCOMPARE(form.sizeList().row(1).heightText, QString("50"));
    QCOMPARE(form.sizeList().row(2).widthText, QString("640"));
    QVERIFY(fixture.dialogs.errorReports().isEmpty());
    QVERIFY(fixture.dialogs.unexpected.isEmpty());
}

void Form1AddersTest::addImageFilesInRootFolder() {
    FormFixture fixture;
    Form1& form = fixture.load();
    // Files chosen in "/" itself: one separator after the root. They are
    // not pictures of ours, so measuring them gives one report.
    fixture.dialogs.openFilesAnswers.enqueue({"/x.png", "/y.png", "/z.png"});
    // All three rows are listed even though measuring them fails. The failures are gathered into a
    // single error report, not one per file.
    form.PushButton4_Click();
    QCOMPARE(form.fileList().texts(), QStringList({"/x.png", "/y.png", "/z.png"}));
    QVERIFY(fixture.measured());
    QCOMPARE(fixture.dialogs.errorReports().size(), 1);
    // The raw report keeps its "\r\r" breaks; only the Qt dialog turns them into plain line
    // breaks.
    QVERIFY(fixture.dialogs.errorReports()[0].contains("PushButton4_Click at line 146\r\r"));
}

void Form1AddersTest::addFolderPromptAndCancel() {
    FormFixture fixture;
    Form1& form = fixture.load();
    // A null answer cancels at the extension prompt. The folder picker is then never shown, and no
    // Extension setting is written.
    fixture.dialogs.promptAnswers.enqueue(QString());
    form.PushButton1_Click();
    QCOMPARE(fixture.dialogs.shown.last().kind, Kind::Prompt);
    QCOMPARE(fixture.dialogs.shown.last().text,
             QString("Enter file extension to load:\r\r(* for all files, txt for all txt files, "
                     "doc for all doc files, etc.)"));
    // For a prompt, `caption` carries the default answer that the prompt offers.
    QCOMPARE(fixture.dialogs.shown.last().caption, QString("jpg")); // the default answer
    QCOMPARE(fixture.stored("Extension"), QString("<absent>"));

    // The extension is kept even when the folder picker is cancelled.
    fixture.dialogs.promptAnswers.enqueue("png");
    // The picker is cancelled after a valid extension. The test checks that the extension is saved
    // but LastFolder is not.
    fixture.dialogs.folderAnswers.enqueue(QString());
    form.PushButton1_Click();
    QCOMPARE(fixture.stored("Extension"), QString("png"));
    QCOMPARE(fixture.dialogs.shown.last().kind, Kind::Folder);
    QCOMPARE(fixture.dialogs.shown.last().text, QString("Please select folder:"));
    // The caption is empty because no LastFolder has been saved yet to start the picker from.
    QCOMPARE(fixture.dialogs.shown.last().caption, QString()); // no start folder
    QCOMPARE(fixture.stored("LastFolder"), QString("<absent>"));
    QCOMPARE(form.fileList().count(), 0);
    // The pointer is back to the default even when the add ends early through a cancel.
    QCOMPARE(form.MousePointer(), int(PointerDefault));
    QVERIFY(fixture.dialogs.unexpected.isEmpty());
}

void Form1AddersTest::addFolderByExtension_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    // Expected names are relative to the tree root. "*" takes every picture but never notes.txt,
    // archive.jpg.zip or ~temp.jpg. "jpg" matches without regard to case but does not match
    // ".JPEG". " *.txt" is trimmed and stripped to "txt", as the notice text shows.
    const QStringList all{"top.jpg", "Photo.JPEG", "b.png", "sub/deep.jpg", "sub/x.gif"};
    QTest::newRow("txt adds nothing") << "txt" << QStringList();
    QTest::newRow("*.txt adds nothing, named as matched") << " *.txt" << QStringList();
    QTest::newRow("* adds every picture") << "*" << all;
    QTest::newRow("jpg") << "jpg" << QStringList({"top.jpg", "sub/deep.jpg"});
    QTest::newRow("JPG is the same") << "JPG" << QStringList({"top.jpg", "sub/deep.jpg"});
}

void Form1AddersTest::addFolderByExtension() {
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    FormFixture fixture;
    Form1& form = fixture.load();
    const QString root = fixture.sandbox.filePath("tree");
    MakePicture(root + "/top.jpg");
    MakePicture(root + "/Photo.JPEG");
    MakePicture(root + "/b.png");
    MakeFile(root + "/notes.txt");
    MakeFile(root + "/archive.jpg.zip");
    // A real picture whose name starts with '~' appears in no expected row, so every add skips it.
    MakePicture(root + "/~temp.jpg");
    MakePicture(root + "/sub/deep.jpg");
    MakePicture(root + "/sub/x.gif");
    fixture.dialogs.promptAnswers.enqueue(typed);
    fixture.dialogs.folderAnswers.enqueue(root);
    form.PushButton1_Click();
    QStringList added;
    // Each path is cut to the part after the root and its separator. Both lists are then sorted,
    // because the order of the walk is not what this test checks.
    for (const QString& path : form.fileList().texts())
        added << path.mid(root.size() + 1);
    added.sort(Qt::CaseInsensitive);
    expected.sort(Qt::CaseInsensitive);
    QCOMPARE(added, expected);
    QVERIFY(fixture.measured());
    QCOMPARE(form.sizeList().count(), expected.size());
    // Every picture here is 8 x 6, so each measured row must show height 6.
    for (int row = 0; row < form.sizeList().count(); ++row)
        QCOMPARE(form.sizeList().row(row).heightText, QString("6"));
    // A folder add that finds nothing says so, naming the extension as it
    // was matched.
    QCOMPARE(
        fixture.dialogs.notices(),
        expected.isEmpty()
            ? QStringList{QString("No pictures with the extension txt were found in %1.").arg(root)}
            : QStringList());
    // The Extension setting keeps the text exactly as typed, leading space and "*." included.
    // LastFolder gets the chosen root.
    QCOMPARE(fixture.stored("Extension"), typed);
    QCOMPARE(fixture.stored("LastFolder"), root);
    QCOMPARE(form.MousePointer(), int(PointerDefault));
    QVERIFY(fixture.dialogs.errorReports().isEmpty());
}

// A second add of the same folder appends every file again rather than skipping paths already
// listed. Within one add, the root's own files come before those of its subfolders.
void Form1AddersTest::addFolderTwiceGivesEveryFileTwice() {
    FormFixture fixture;
    Form1& form = fixture.load();
    const QString root = fixture.sandbox.filePath("tree");
    MakePicture(root + "/a.png");
    MakePicture(root + "/sub/b.png");
    for (int press = 0; press < 2; ++press) {
        fixture.dialogs.promptAnswers.enqueue("png");
        fixture.dialogs.folderAnswers.enqueue(root);
        form.PushButton1_Click();
    }
    QCOMPARE(form.fileList().texts(), QStringList({root + "/a.png", root + "/sub/b.png",
                                                   root + "/a.png", root + "/sub/b.png"}));
    // Each press records a prompt and then a picker, so the entry two from the end is the second
    // prompt. Its default is the "png" saved by the first press.
    QCOMPARE(fixture.dialogs.shown[fixture.dialogs.shown.size() - 2].caption, QString("png"));
}

void Form1AddersTest::folderAddShowsProgressAndStops_data() {
    QTest::addColumn<QString>("stopBy"); // "" lets the add run to its end
    QTest::newRow("to the end") << "";
    QTest::newRow("Stop") << "button";
    QTest::newRow("Esc") << "escape";
}

// The progress line counts folders and pictures while the add works; Stop
// or Esc ends it early, keeping the pictures found so far.
void Form1AddersTest::folderAddShowsProgressAndStops() {
    QFETCH(QString, stopBy);
    FormFixture fixture;
    Form1& form = fixture.load();
    // The window must be shown and active so that the Escape key click reaches it.
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QString root = fixture.sandbox.filePath("tree");
    MakePicture(root + "/a.png");
    MakePicture(root + "/b.png");
    MakePicture(root + "/one/c.png");
    MakePicture(root + "/two/d.png");
    QStringList progress;
    connect(&form, &Form1::progressChanged, this, [&](double, const QString& text) {
        // Only the first "Adding" message acts. The stop therefore happens while the walk is still
        // running, which is also the only time PushButton2 reads "&Stop".
        if (progress.isEmpty() && text.startsWith("Adding")) {
            QCOMPARE(form.PushButton2->text(), QString("&Stop"));
            if (stopBy == "button")
                form.PushButton2->click();
            else if (stopBy == "escape")
                QTest::keyClick(&form, Qt::Key_Escape);
        }
        progress << text;
    });
    fixture.dialogs.promptAnswers.enqueue("png");
    fixture.dialogs.folderAnswers.enqueue(root);
    form.PushButton1_Click();
    QVERIFY(fixture.measured());
    if (stopBy.isEmpty()) {
        // There are two pictures in the root and one in each subfolder, so the counts go 1
        // folder/2 pictures after the root, then 2/3, then 3/4.
        QCOMPARE(progress.mid(0, 3), QStringList({"Adding: 1 folders walked, 2 pictures found",
                                                  "Adding: 2 folders walked, 3 pictures found",
                                                  "Adding: 3 folders walked, 4 pictures found"}));
        QCOMPARE(form.fileList().count(), 4);
    } else {
        // Only the chosen folder's own pictures were listed before the stop.
        QCOMPARE(form.fileList().texts(), QStringList({root + "/a.png", root + "/b.png"}));
    }
    // Row 1 exists in every case (at least b.png) and is measured as 6 high, so a stopped add
    // still measures the pictures it found.
    QCOMPARE(form.sizeList().row(1).heightText, QString("6"));
    // Afterwards the progress text, the button caption and the pointer are all back to their idle
    // values.
    QCOMPARE(form.ProgressText(), QString("Progress Bar"));
    QCOMPARE(form.PushButton2->text(), QString("&Start Converting"));
    QCOMPARE(form.MousePointer(), int(PointerDefault));
    QVERIFY(!form.IsRunning());
    QVERIFY(fixture.dialogs.notices().isEmpty());
}

// Closing the window while a folder add walks ends the add at once; nothing
// is measured once the imaging library is stopped.
void Form1AddersTest::closingDuringFolderAddEndsIt() {
    FormFixture fixture;
    Form1& form = fixture.load();
    form.show();
    const QString root = fixture.sandbox.filePath("tree");
    // There is one picture per folder, so only root/a.png can be listed before the first progress
    // message.
    for (const char* name : {"a.png", "one/b.png", "two/c.png", "three/d.png"})
        MakePicture(root + "/" + name);
    bool closed = false;
    // The window is closed from inside the first "Adding" signal, while the walk is running.
    // PushButton1_Click returns only after that, so the checks that follow see the state after the
    // close.
    connect(&form, &Form1::progressChanged, this, [&](double, const QString& text) {
        if (!closed && text.startsWith("Adding")) {
            closed = true;
            form.close();
        }
    });
    fixture.dialogs.promptAnswers.enqueue("png");
    fixture.dialogs.folderAnswers.enqueue(root);
    form.PushButton1_Click();
    QVERIFY(closed);
    QVERIFY(!form.isVisible());
    // The close stops imaging and ends the process exactly once each; both are counted by the
    // fixture's hooks.
    QCOMPARE(fixture.stopImagingCalls, 1);
    QCOMPARE(fixture.endProcessCalls, 1);
    QVERIFY(!form.IsMeasuring()); // nothing started after the stop
    // Only a.png was listed before the close, and it stays unmeasured because imaging had already
    // stopped.
    QCOMPARE(form.fileList().count(), 1);
    QVERIFY(!form.sizeList().row(0).measured);
    QVERIFY(fixture.dialogs.shown.size() == 2); // the prompt and the picker, nothing after
}

void Form1AddersTest::outputFolderPicker() {
    FormFixture fixture;
    Form1& form = fixture.load();
    const QString before = form.Text2->text();
    // A cancelled picker leaves Text2 as it was and writes no LastFolderDot.
    fixture.dialogs.folderAnswers.enqueue(QString());
    form.PushButton5_Click();
    QCOMPARE(form.Text2->text(), before);
    QCOMPARE(fixture.stored("LastFolderDot"), QString("<absent>"));

    fixture.dialogs.folderAnswers.enqueue("/srv/out");
    form.PushButton5_Click();
    // Text2 and its setting get a trailing slash, but LastFolderDot keeps the folder without one.
    QCOMPARE(form.Text2->text(), QString("/srv/out/"));
    QCOMPARE(fixture.stored("Text2"), QString("/srv/out/"));
    QCOMPARE(fixture.stored("LastFolderDot"), QString("/srv/out"));

    fixture.dialogs.folderAnswers.enqueue("/");
    form.PushButton5_Click();
    // The picker opens at the saved LastFolderDot. The root "/" already ends in a separator, so no
    // second slash is added to it.
    QCOMPARE(fixture.dialogs.shown.last().caption,
             QString("/srv/out")); // started where it left off
    QCOMPARE(form.Text2->text(), QString("/"));
    QCOMPARE(fixture.stored("LastFolderDot"), QString("/"));
    QVERIFY(fixture.dialogs.unexpected.isEmpty());
}

void Form1AddersTest::backgroundColour_data() {
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<uint>("chosen");
    QTest::addColumn<QColor>("shown");
    // Colours are numbers of the form 0x00BBGGRR, as these rows show: 255 is red, 16711680
    // (0xFF0000) is blue and 16777215 is white. The cancel row keeps the saved 0x008000, which is
    // green 128.
    QTest::newRow("pure red") << false << 255u << QColor(255, 0, 0);
    QTest::newRow("pure blue") << false << 16711680u << QColor(0, 0, 255);
    QTest::newRow("white") << false << 16777215u << QColor(255, 255, 255);
    QTest::newRow("cancel keeps the colour") << true << 0u << QColor(0, 128, 0);
}

void Form1AddersTest::backgroundColour() {
    QFETCH(bool, cancel);
    QFETCH(uint, chosen);
    QFETCH(QColor, shown);
    FormFixture fixture;
    // The colour is saved before load, so the window starts with it and the colour dialog opens on
    // it.
    fixture.settings->SaveSetting("Color", QString::number(0x008000));
    Form1& form = fixture.load();
    // std::nullopt stands for a cancelled colour dialog.
    fixture.dialogs.colorAnswers.enqueue(cancel ? std::nullopt : std::optional<quint32>(chosen));
    form.PushButton3_Click();
    QCOMPARE(fixture.dialogs.shown.last().text,
             QString::number(0x008000)); // the dialog's start colour
    const quint32 expected = cancel ? 0x008000u : chosen;
    QCOMPARE(form.BackColor(), expected);
    QCOMPARE(fixture.stored("Color"), QString::number(expected));
    // The swatch's palette must show the stored number converted to red, green and blue.
    QCOMPARE(form.Picture1->palette().color(QPalette::Window), shown);
}

QTEST_MAIN(Form1AddersTest)
#include "tst_form1_adders.moc"
