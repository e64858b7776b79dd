/*
 * Tests GetFolderFiles, which lists the files of one folder whose names match a pattern. Each
 * listing row builds a fresh sandbox holding one mixed folder, calls the function with a failure
 * out-parameter, and checks the sorted names and that no failure text was set, even for a missing
 * folder or a path that names a file. The count rows fill a folder with many numbered files and
 * check that every one comes back in order.
 */
#include "SandboxTree.h"
#include "folders/FolderFiles.h"

#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using kelvara::testing::SandboxTree;

class FolderFilesTest : public QObject {
    Q_OBJECT

private:
    // One folder with every kind of entry the listing has to tell apart.
    void makeMixedFolder(const SandboxTree& tree) {
        // A folder whose name looks like a match, so the listing must tell folders from files by
        // their type, not by their name.
        tree.folders({u"pics/sub.jpg"_qs});
        tree.files({u"pics/a.jpg"_qs, u"pics/B.JPG"_qs, u"pics/photo.JPEG"_qs,
                    u"pics/archive.jpg.zip"_qs, u"pics/gif"_qs, u"pics/.hidden.jpg"_qs,
                    u"pics/readonly.jpg"_qs, u"pics/~temp.jpg"_qs});
        tree.mode(u"pics/readonly.jpg"_qs, 0444);
        // link.jpg points at a real file and is listed; dead.jpg points at nothing and
        // folderlink.jpg points at a folder, and neither appears in any expected list.
        tree.link(u"pics/link.jpg"_qs, u"a.jpg"_qs);
        tree.link(u"pics/dead.jpg"_qs, u"missing.jpg"_qs);
        tree.link(u"pics/folderlink.jpg"_qs, u"sub.jpg"_qs);
        tree.fifo(u"pics/pipe.jpg"_qs);
        // Made with open on raw bytes rather than through QFile, since the name cannot be given as
        // a QString; it appears in no expected list.
        const QByteArray latin1Name = tree.rawPath(u"pics"_qs, "caf\xe9.jpg");
        const int descriptor = ::open(latin1Name.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(descriptor >= 0);
        ::close(descriptor);
    }

private Q_SLOTS:
    void listing_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("expected");
        // The names are in listing order: ".hidden.jpg" comes first because '.' sorts before
        // letters, "B.JPG" falls between "a" and "link" because case is ignored, and "~temp.jpg"
        // comes last because '~' sorts after letters.
        const QStringList jpgNames{u".hidden.jpg"_qs, u"a.jpg"_qs,        u"B.JPG"_qs,
                                   u"link.jpg"_qs,    u"readonly.jpg"_qs, u"~temp.jpg"_qs};
        QTest::newRow("*.jpg") << u"pics"_qs << u"*.jpg"_qs << jpgNames;
        QTest::newRow("*.JPG, trailing separator") << u"pics/"_qs << u"*.JPG"_qs << jpgNames;
        QTest::newRow("*.* lists every file, also one without a dot")
            << u"pics"_qs << u"*.*"_qs
            << QStringList{u".hidden.jpg"_qs, u"a.jpg"_qs,        u"archive.jpg.zip"_qs,
                           u"B.JPG"_qs,       u"gif"_qs,          u"link.jpg"_qs,
                           u"photo.JPEG"_qs,  u"readonly.jpg"_qs, u"~temp.jpg"_qs};
        QTest::newRow("*.jpeg") << u"pics"_qs << u"*.jpeg"_qs << QStringList{u"photo.JPEG"_qs};
        QTest::newRow("?.jpg") << u"pics"_qs << u"?.jpg"_qs
                               << QStringList{u"a.jpg"_qs, u"B.JPG"_qs};
        QTest::newRow("no match") << u"pics"_qs << u"*.txt"_qs << QStringList{};
        QTest::newRow("missing folder") << u"nothere"_qs << u"*.*"_qs << QStringList{};
        // A path that names a file gives an empty list and, as listing() checks, leaves the
        // failure text empty.
        QTest::newRow("a file, not a folder") << u"pics/a.jpg"_qs << u"*.*"_qs << QStringList{};
    }

    void listing() {
        QFETCH(QString, folder);
        QFETCH(QString, pattern);
        QFETCH(QStringList, expected);
        SandboxTree tree;
        makeMixedFolder(tree);
        QString failure;
        QCOMPARE(kelvara::GetFolderFiles(tree.path(folder), pattern, &failure), expected);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // The name array of the original grew in steps; a list has no such
    // steps, but the counts around them must still come out whole.
    void counts_data() {
        QTest::addColumn<int>("fileCount");
        QTest::newRow("100") << 100;
        QTest::newRow("101") << 101;
        QTest::newRow("150") << 150;
    }

    void counts() {
        QFETCH(int, fileCount);
        SandboxTree tree;
        QStringList expected;
        // Four-digit padding, for example 7 becomes "img0007.png", keeps the sorted listing in the
        // order this list is built; without it "img10.png" would sort before "img2.png".
        for (int i = 1; i <= fileCount; ++i)
            expected.append(QStringLiteral("img%1.png").arg(i, 4, 10, QLatin1Char('0')));
        tree.files(expected);
        QCOMPARE(kelvara::GetFolderFiles(tree.root(), u"*.png"_qs), expected);
    }
};

QTEST_GUILESS_MAIN(FolderFilesTest)
#include "tst_folder_files.moc"
