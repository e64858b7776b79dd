/*
 * Tests IsExistingFile, FolderExists and ReadAttributeWord against a sandbox tree that is built
 * fresh for each row. makeTree lays out plain, dot-named and read-only files and folders, links to
 * a file, to folders and to nothing, and a fifo, so each row picks one kind of entry by its
 * relative path. ReadAttributeWord returns an optional, which the test maps to -1 when empty so
 * that missing paths fit the int column.
 */
#include "SandboxTree.h"
#include "folders/PathTests.h"
#include "folders/PlatformMapping.h"

#include <QTest>

#include <optional>

using kelvara::testing::SandboxTree;

namespace {

// A high surrogate with no low one after it has no UTF-8 form as it stands, so a path that holds
// it cannot name an entry made on disk.
QString LoneSurrogate() {
    return QString(QChar(0xD800));
}

} // namespace

class PathTestsTest : public QObject {
    Q_OBJECT

private:
    void makeTree(const SandboxTree& tree) {
        tree.folders(
            {u"folder"_qs, u".hiddenfolder"_qs, u"readonlyfolder"_qs, u".hiddenrofolder"_qs});
        tree.files({u"file.jpg"_qs, u".hidden.jpg"_qs, u"readonly.jpg"_qs, u".hiddenro.jpg"_qs,
                    u"a*b.jpg"_qs});
        tree.mode(u"readonly.jpg"_qs, 0444);
        tree.mode(u".hiddenro.jpg"_qs, 0444);
        // 0555 keeps these folders listable and enterable; only the write bits are cleared.
        tree.mode(u"readonlyfolder"_qs, 0555);
        tree.mode(u".hiddenrofolder"_qs, 0555);
        // A dot-named link to a plain folder and a plain link to a dot-named folder let the
        // attribute rows show that a link's own name, not its target's name, decides the dot-name
        // bits.
        tree.link(u".tofolder"_qs, u"folder"_qs);
        tree.link(u"tohidden"_qs, u".hiddenfolder"_qs);
        tree.link(u"tofile"_qs, u"file.jpg"_qs);
        tree.link(u"tofolder"_qs, u"folder"_qs);
        tree.link(u"dangling"_qs, u"missing"_qs);
        tree.fifo(u"pipe.jpg"_qs);
    }

private Q_SLOTS:
    void isExistingFile_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("expected");
        QTest::newRow("plain file") << u"file.jpg"_qs << true;
        QTest::newRow("hidden file") << u".hidden.jpg"_qs << true;
        QTest::newRow("read-only file") << u"readonly.jpg"_qs << true;
        // A link counts by what it points to: a link to a file is a file, while a link to a folder
        // is not.
        QTest::newRow("link to a file") << u"tofile"_qs << true;
        QTest::newRow("name holding a star") << u"a*b.jpg"_qs << true;
        QTest::newRow("folder") << u"folder"_qs << false;
        QTest::newRow("link to a folder") << u"tofolder"_qs << false;
        // The system treats a trailing separator as naming a folder, so the answer is false even
        // though file.jpg exists.
        QTest::newRow("file with trailing separator") << u"file.jpg/"_qs << false;
        QTest::newRow("dangling link") << u"dangling"_qs << false;
        QTest::newRow("missing") << u"missing.jpg"_qs << false;
        // The star is taken literally and not expanded, so "*.jpg" finds nothing, while the file
        // literally named "a*b.jpg" is found.
        QTest::newRow("wildcards, no such name") << u"*.jpg"_qs << false;
        QTest::newRow("fifo, never opened") << u"pipe.jpg"_qs << false;
        QTest::newRow("lone surrogate") << u"file"_qs + LoneSurrogate() << false;
        // As a C string this path would end after "file.jpg", which exists, so the false result
        // shows that the name is not cut off at the NUL.
        QTest::newRow("embedded NUL") << u"file.jpg"_qs + QChar(0) + u"x"_qs << false;
    }

    void isExistingFile() {
        QFETCH(QString, relative);
        QFETCH(bool, expected);
        SandboxTree tree;
        makeTree(tree);
        QCOMPARE(kelvara::IsExistingFile(tree.path(relative)), expected);
    }

    void isExistingFileOfEmptyText() { QVERIFY(!kelvara::IsExistingFile(QString())); }

    void folderExists_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("expected");
        QTest::newRow("folder") << u"folder"_qs << true;
        QTest::newRow("folder with trailing separator") << u"folder/"_qs << true;
        QTest::newRow("hidden folder") << u".hiddenfolder"_qs << true;
        QTest::newRow("link to a folder") << u"tofolder"_qs << true;
        QTest::newRow("file") << u"file.jpg"_qs << false;
        QTest::newRow("link to a file") << u"tofile"_qs << false;
        QTest::newRow("missing") << u"missing"_qs << false;
        QTest::newRow("fifo") << u"pipe.jpg"_qs << false;
        QTest::newRow("lone surrogate") << u"folder"_qs + LoneSurrogate() << false;
    }

    void folderExists() {
        QFETCH(QString, relative);
        QFETCH(bool, expected);
        SandboxTree tree;
        makeTree(tree);
        QCOMPARE(kelvara::FolderExists(tree.path(relative)), expected);
    }

    void folderExistsOfRootAndEmptyText() {
        QVERIFY(kelvara::FolderExists(u"/"_qs));
        QVERIFY(!kelvara::FolderExists(QString()));
    }

    void attributeWord_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("expected");
        // The rows add up: a plain file gives 32; hidden adds 2 (34), read-only adds 1 (33), and
        // both add 3 (35). A folder gives 16 and a dot-named folder gives 22, which is 16 plus 6,
        // while a read-only folder stays at 16.
        QTest::newRow("file") << u"file.jpg"_qs << 32;
        QTest::newRow("hidden file") << u".hidden.jpg"_qs << 34;
        QTest::newRow("read-only file") << u"readonly.jpg"_qs << 33;
        QTest::newRow("hidden read-only file") << u".hiddenro.jpg"_qs << 35;
        QTest::newRow("folder") << u"folder"_qs << 16;
        QTest::newRow("dot-named folder: hidden + system") << u".hiddenfolder"_qs << 22;
        QTest::newRow("dot-named folder, trailing separator") << u".hiddenfolder/"_qs << 22;
        QTest::newRow("read-only folder: no bit for it") << u"readonlyfolder"_qs << 16;
        QTest::newRow("read-only dot-named folder") << u".hiddenrofolder"_qs << 22;
        // A link adds 1024 to its target's word but takes its dot-name bits from its own name:
        // ".tofolder" gives 1024 + 22 = 1046, "tohidden" gives 1024 + 16 = 1040 even though it
        // points at a dot-named folder, and a dangling link gives only 1024.
        QTest::newRow("dot-named link to a folder") << u".tofolder"_qs << 1046;
        QTest::newRow("plain link to a dot-named folder") << u"tohidden"_qs << 1040;
        QTest::newRow("link to a file") << u"tofile"_qs << 1056;
        QTest::newRow("link to a folder") << u"tofolder"_qs << 1040;
        QTest::newRow("dangling link") << u"dangling"_qs << 1024;
        // A fifo exists but is neither a file nor a folder, so its word is 0; only a missing path
        // gives an empty optional, which is read here as -1.
        QTest::newRow("fifo") << u"pipe.jpg"_qs << 0;
        QTest::newRow("missing") << u"missing"_qs << -1;
    }

    void attributeWord() {
        QFETCH(QString, relative);
        QFETCH(int, expected);
        SandboxTree tree;
        makeTree(tree);
        QCOMPARE(kelvara::ReadAttributeWord(tree.path(relative)).value_or(-1), expected);
    }
};

QTEST_GUILESS_MAIN(PathTestsTest)
#include "tst_path_tests.moc"
