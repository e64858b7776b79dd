#include "FormFixture.h"

#include "convert/ImagingSession.h"

#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

void MakePicture(const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::gray);
    if (!image.save(path, "PNG"))
        qFatal("cannot write %s", qPrintable(path));
}

// A small tree of pictures under `root`, and one picture outside it.
struct PictureTree {
    QString root;
    QString loose; // a picture of another folder, chosen by itself

    explicit PictureTree(const QTemporaryDir& sandbox)
        : root(sandbox.filePath("in/tree")), loose(sandbox.filePath("in/loose/solo.png")) {
        MakePicture(root + "/top.png");
        MakePicture(root + "/a/mid.png");
        MakePicture(root + "/a/b/deep.png");
        MakePicture(loose);
    }
};

// Every file below `folder`, as paths relative to it, sorted.
QStringList FilesBelow(const QString& folder) {
    QStringList found;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext())
        found << QDir(folder).relativeFilePath(files.next());
    found.sort();
    return found;
}

using RowList = QList<QPair<QString, QString>>; // path, source folder

RowList RowsOf(const Form1& form) {
    RowList rows;
    for (const OutputRow& row : form.FileRows())
        rows << qMakePair(row.inputPath, row.sourceFolder);
    return rows;
}

void Select(Form1& form, int row) {
    form.ListView1->selectionModel()->select(form.fileList().index(row, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
}

// The folder the window writes into, with the size and the box set as the
// user would.
struct TreeFixture : FormFixture {
    QString out;

    Form1& loadWithKeepFolders(bool keep) {
        out = sandbox.filePath("out");
        QDir().mkpath(out);
        settings->SaveSetting("Size Option", "2");
        settings->SaveSetting("Text2", out + "/");
        settings->SaveSetting("Text3", "10");
        settings->SaveSetting("Text4", "10");
        Form1& window = load();
        if (keep)
            window.CheckKeepFolders->click();
        return window;
    }

    // Runs the list and gives what the output folder holds then.
    QStringList run() {
        QSignalSpy finished(form.get(), &Form1::runFinished);
        form->PushButton2_Click();
        if (!finished.wait(20000))
            return {"<the run did not end>"};
        return FilesBelow(out);
    }
};

void AddFolder(TreeFixture& fixture, const QString& folder) {
    fixture.dialogs.promptAnswers.enqueue("png");
    fixture.dialogs.folderAnswers.enqueue(folder);
    fixture.form->PushButton1_Click();
}

void DropFolder(TreeFixture& fixture, const QString& folder) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder)});
    fixture.form->ListView1_OLEDragDrop(&data);
}

void ChooseFile(TreeFixture& fixture, const QString& path) {
    fixture.dialogs.openFilesAnswers.enqueue({path});
    fixture.form->PushButton4_Click();
}

} // namespace

class Form1FolderTreeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(StartImaging("tst_form1_folder_tree")); }
    void treeKeptOrFlat_data();
    void treeKeptOrFlat();
    void sameFileFromTwoFolders();
    void folderTravelsWithItsRow();
    void openFolderShowsTheOutputFolder();
};

void Form1FolderTreeTest::treeKeptOrFlat_data() {
    QTest::addColumn<QString>("addedBy");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QStringList>("written");
    // The file chosen by itself, from inside the tree, stays flat: it came
    // from no folder. With the tree kept it is a second output beside the
    // one below a/b.
    const QStringList tree{"a/b/deep.png", "a/mid.png", "deep.png", "solo.png", "top.png"};
    const QStringList flat{"deep.png", "mid.png", "solo.png", "top.png"};
    QTest::newRow("folder add, tree kept") << "folder add" << true << tree;
    QTest::newRow("folder add, flat") << "folder add" << false << flat;
    QTest::newRow("dropped folder, tree kept") << "drop" << true << tree;
    QTest::newRow("dropped folder, flat") << "drop" << false << flat;
}

void Form1FolderTreeTest::treeKeptOrFlat() {
    QFETCH(QString, addedBy);
    QFETCH(bool, keep);
    QFETCH(QStringList, written);
    TreeFixture fixture;
    const PictureTree pictures(fixture.sandbox);
    Form1& form = fixture.loadWithKeepFolders(keep);
    if (addedBy == "drop")
        DropFolder(fixture, pictures.root);
    else
        AddFolder(fixture, pictures.root);
    ChooseFile(fixture, pictures.loose);
    ChooseFile(fixture, pictures.root + "/a/b/deep.png");
    QVERIFY(fixture.measured());
    // The list shows the paths as always, whatever the box says.
    QStringList shown = form.fileList().texts().mid(0, 3);
    shown.sort();
    QCOMPARE(shown, QStringList({pictures.root + "/a/b/deep.png", pictures.root + "/a/mid.png",
                                 pictures.root + "/top.png"}));
    QCOMPARE(form.fileList().texts().mid(3),
             QStringList({pictures.loose, pictures.root + "/a/b/deep.png"}));

    // Flat, the file chosen by itself and the same file found by the walk
    // share one output path: the window names it and asks first.
    if (!keep)
        fixture.dialogs.yesNoAnswers.enqueue(true);
    QCOMPARE(fixture.run(), written);
    const QStringList questions = fixture.dialogs.texts(ScriptedDialogs::Kind::YesNo);
    QCOMPARE(questions.size(), keep ? 0 : 1);
    if (!keep)
        QVERIFY2(questions[0].contains(fixture.out + "/deep.png from"), qPrintable(questions[0]));
    if (!keep)
        QVERIFY(!QFileInfo::exists(fixture.out + "/a")); // no folder made for nothing
    QVERIFY(fixture.dialogs.errorReports().isEmpty());
    QCOMPARE(fixture.dialogs.notices(), QStringList{"Done."});
}

// Each row keeps the folder it was found in: a picture reached from two
// folders is two rows, each placed below its own folder.
void Form1FolderTreeTest::sameFileFromTwoFolders() {
    TreeFixture fixture;
    const PictureTree pictures(fixture.sandbox);
    Form1& form = fixture.loadWithKeepFolders(true);
    AddFolder(fixture, pictures.root + "/a/b");
    DropFolder(fixture, pictures.root + "/a");
    QVERIFY(fixture.measured());
    QCOMPARE(RowsOf(form), RowList({{pictures.root + "/a/b/deep.png", pictures.root + "/a/b"},
                                    {pictures.root + "/a/mid.png", pictures.root + "/a"},
                                    {pictures.root + "/a/b/deep.png", pictures.root + "/a"}}));
    QCOMPARE(fixture.run(), QStringList({"b/deep.png", "deep.png", "mid.png"}));
}

// Removing, moving and clearing rows take their folders along.
void Form1FolderTreeTest::folderTravelsWithItsRow() {
    TreeFixture fixture;
    const PictureTree pictures(fixture.sandbox);
    Form1& form = fixture.loadWithKeepFolders(true);
    AddFolder(fixture, pictures.root + "/a");
    ChooseFile(fixture, pictures.loose);
    DropFolder(fixture, pictures.root + "/a/b");
    QVERIFY(fixture.measured());
    const QString a = pictures.root + "/a";
    const QString b = pictures.root + "/a/b";
    QCOMPARE(RowsOf(form), RowList({{a + "/mid.png", a},
                                    {b + "/deep.png", a},
                                    {pictures.loose, QString()},
                                    {b + "/deep.png", b}}));

    // Delete on the first row: the rows below move up with their folders.
    Select(form, 0);
    form.ListView1_KeyDown(Qt::Key_Delete);
    QCOMPARE(RowsOf(form),
             RowList({{b + "/deep.png", a}, {pictures.loose, QString()}, {b + "/deep.png", b}}));

    // Ctrl+Down moves the first row down past the chosen file.
    Select(form, 0);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier);
    QVERIFY(form.ListView1_MoveKey(&down));
    QCOMPARE(RowsOf(form),
             RowList({{pictures.loose, QString()}, {b + "/deep.png", a}, {b + "/deep.png", b}}));
    QCOMPARE(fixture.run(), QStringList({"b/deep.png", "deep.png", "solo.png"}));

    // After Clear List the new rows have their own folders, or none,
    // whatever stood before.
    form.PushButton7_Click();
    DropFolder(fixture, b);
    ChooseFile(fixture, b + "/deep.png");
    QVERIFY(fixture.measured());
    QCOMPARE(RowsOf(form), RowList({{b + "/deep.png", b}, {b + "/deep.png", QString()}}));
}

// The folder offered after the run is the output folder itself, not the
// subfolder the first row went into.
void Form1FolderTreeTest::openFolderShowsTheOutputFolder() {
    TreeFixture fixture;
    const PictureTree pictures(fixture.sandbox);
    Form1& form = fixture.loadWithKeepFolders(true);
    DropFolder(fixture, pictures.root + "/a");
    Select(form, 0);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier);
    QVERIFY(form.ListView1_MoveKey(&down)); // b/deep.png first
    QVERIFY(fixture.measured());
    fixture.dialogs.offerAnswers.enqueue(true);
    QCOMPARE(fixture.run(), QStringList({"b/deep.png", "mid.png"}));
    QCOMPARE(fixture.dialogs.texts(ScriptedDialogs::Kind::OpenUrl),
             QStringList{QUrl::fromLocalFile(fixture.out).toString()});
}

QTEST_MAIN(Form1FolderTreeTest)
#include "tst_form1_folder_tree.moc"
