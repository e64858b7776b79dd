/*
 * Tests for collecting picture files from a folder tree. MakeTree builds a real sandbox tree with
 * one case for each rule. Most tests pass CollectImageFilesInFolderTree or
 * CollectFilesInDroppedFolder a FolderTreeAccess built by RealFolderTree, with hooks that count
 * yields and record reports into a Calls record. The remaining tests build a FolderTreeAccess from
 * lambdas, so they control exactly which folders are visited, which names are listed and which
 * attribute word each file returns. Expected lists hold paths relative to the sandbox.
 */
#include "SandboxTree.h"
#include "folders/FolderTreeFiles.h"
#include "folders/PlatformMapping.h"

#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using kelvara::testing::SandboxTree;

namespace {

using Visit = std::function<void(const QString&)>;

// A tree with something for every rule of the folder add.
void MakeTree(const SandboxTree& tree) {
    tree.folders({u"top/sub/deeper"_qs, u"top/empty"_qs});
    // None of the files named with a leading tilde or a leading dot other than .readonly.jpg
    // appear in any expected list below.
    tree.files({u"top/a.jpg"_qs, u"top/B.JPG"_qs, u"top/photo.JPEG"_qs, u"top/archive.jpg.zip"_qs,
                u"top/notes.txt"_qs, u"top/gif"_qs, u"top/~temp.jpg"_qs, u"top/.hidden.jpg"_qs,
                u"top/.readonly.jpg"_qs, u"top/sub/c.png"_qs, u"top/sub/~x.png"_qs,
                u"top/sub/deeper/d.tif"_qs, u"top/sub/deeper/e.TIFF"_qs});
    // .readonly.jpg is made read-only here, and it is expected in every jpg and star result, while
    // .hidden.jpg never is.
    tree.mode(u"top/.readonly.jpg"_qs, 0444);
    // A FIFO with a picture extension, which no expected list contains, so the add has to pass
    // over it without blocking and without a report.
    tree.fifo(u"top/pipe.jpg"_qs);
    // This file's name is given as raw bytes through rawPath and created with open() directly. It
    // is in no expected list.
    const int descriptor =
        ::open(tree.rawPath(u"top"_qs, "caf\xe9.jpg").constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(descriptor >= 0);
    ::close(descriptor);
}

// Records what the hooks saw. The lambdas built by CountingAccess and FailureReports capture this
// by reference, so it must outlive every access that uses them.
struct Calls {
    int yields = 0;
    QStringList walkReports;
    QStringList failureReports;
};

// A failure report as "what: description".
QString FailureText(kelvara::FolderAddFailure failure, const QString& description) {
    // The two enum values each get a prefix naming the step that failed, as in "list files:
    // Permission denied".
    switch (failure) {
    case kelvara::FolderAddFailure::ListFiles:
        return u"list files: "_qs + description;
    case kelvara::FolderAddFailure::ReadAttributes:
        return u"read attributes: "_qs + description;
    }
    // Reached only for an enum value the switch does not name, which keeps the bare description.
    return description;
}

// Wraps the real folder tree, but routes yields and walk errors into the counters so tests can
// check that none or some occurred.
kelvara::FolderTreeAccess CountingAccess(Calls& calls) {
    kelvara::WalkHooks hooks;
    hooks.yieldToEventLoop = [&calls] { ++calls.yields; };
    hooks.reportError = [&calls](const QString& text) { calls.walkReports.append(text); };
    return kelvara::RealFolderTree(hooks);
}

kelvara::FolderAddFailureReport FailureReports(Calls& calls) {
    return [&calls](kelvara::FolderAddFailure failure, const QString& text) {
        calls.failureReports.append(FailureText(failure, text));
    };
}

} // namespace

class TreeFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each expected list runs folder by folder in walk order. Within a folder it is in
    // case-insensitive name order, so ".readonly.jpg", "a.jpg", "B.JPG" stay in that order for
    // both "jpg" and "JPG".
    void imageAdd_data() {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("expected");
        const QStringList jpgFiles{u"top/.readonly.jpg"_qs, u"top/a.jpg"_qs, u"top/B.JPG"_qs};
        QTest::newRow("jpg") << u"jpg"_qs << jpgFiles;
        QTest::newRow("JPG") << u"JPG"_qs << jpgFiles;
        // A typed extension that names no picture format adds nothing, even though archive.jpg.zip
        // ends in zip.
        QTest::newRow("txt adds nothing") << u"txt"_qs << QStringList{};
        QTest::newRow("zip adds nothing") << u"zip"_qs << QStringList{};
        QTest::newRow("jpeg") << u"jpeg"_qs << QStringList{u"top/photo.JPEG"_qs};
        // "*" keeps the file named plainly "gif", with no dot, but drops notes.txt and
        // archive.jpg.zip.
        QTest::newRow("* adds every image of the tree") << u"*"_qs
                                                        << QStringList{u"top/.readonly.jpg"_qs,
                                                                       u"top/a.jpg"_qs,
                                                                       u"top/B.JPG"_qs,
                                                                       u"top/gif"_qs,
                                                                       u"top/photo.JPEG"_qs,
                                                                       u"top/sub/c.png"_qs,
                                                                       u"top/sub/deeper/d.tif"_qs,
                                                                       u"top/sub/deeper/e.TIFF"_qs};
        QTest::newRow(".jpg as typed") << u".jpg"_qs << jpgFiles;
        QTest::newRow("*.jpg as typed") << u"*.jpg"_qs << jpgFiles;
        QTest::newRow("images only in subfolders") << u"png"_qs << QStringList{u"top/sub/c.png"_qs};
        // A null extension must not widen to every picture the way "*" does.
        QTest::newRow("empty extension adds nothing") << QString() << QStringList{};
    }

    void imageAdd() {
        QFETCH(QString, extension);
        QFETCH(QStringList, expected);
        SandboxTree tree;
        MakeTree(tree);
        Calls calls;
        const QStringList paths = kelvara::CollectImageFilesInFolderTree(
            tree.path(u"top"_qs), extension, CountingAccess(calls), FailureReports(calls));
        QCOMPARE(tree.relative(paths), expected);
        // A clean tree, even with the FIFO, the read-only file and the raw-byte name, produces no
        // walk error and no failure report.
        QCOMPARE(calls.walkReports, QStringList{});
        QCOMPARE(calls.failureReports, QStringList{});
    }

    // The extensions phones and browsers save pictures under are pictures
    // too; what no format of ours is named by stays out.
    void phoneAndWebExtensions() {
        SandboxTree tree;
        tree.folders({u"top"_qs});
        // web.webp.txt stays out because only the last extension counts, and camera.heic stays out
        // as no format is named by it.
        tree.files({u"top/phone.jfif"_qs, u"top/shot.JPE"_qs, u"top/a.jif"_qs, u"top/web.WebP"_qs,
                    u"top/camera.heic"_qs, u"top/web.webp.txt"_qs});
        Calls calls;
        const QStringList paths = kelvara::CollectImageFilesInFolderTree(
            tree.path(u"top"_qs), u"*"_qs, CountingAccess(calls), FailureReports(calls));
        QCOMPARE(tree.relative(paths), QStringList({u"top/a.jif"_qs, u"top/phone.jfif"_qs,
                                                    u"top/shot.JPE"_qs, u"top/web.WebP"_qs}));
    }

    void typedExtensionMadePlain_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("plain");
        QTest::newRow("plain") << u"jpg"_qs << u"jpg"_qs;
        QTest::newRow("leading dot") << u".jpg"_qs << u"jpg"_qs;
        QTest::newRow("star and dot") << u"*.jpg"_qs << u"jpg"_qs;
        // Spaces and tabs on both sides are trimmed before the leading star and dot are removed.
        QTest::newRow("blanks around") << u"  .png \t"_qs << u"png"_qs;
        QTest::newRow("case kept") << u".JPG"_qs << u"JPG"_qs;
        QTest::newRow("star") << u"*"_qs << u"*"_qs;
        QTest::newRow("star dot star") << u"*.*"_qs << u"*"_qs;
        QTest::newRow("dot star") << u".*"_qs << u"*"_qs;
        QTest::newRow("only a dot") << u"."_qs << QString();
        QTest::newRow("only star dot") << u"*."_qs << QString();
        QTest::newRow("inner dot kept") << u"tar.gz"_qs << u"tar.gz"_qs;
    }

    void typedExtensionMadePlain() {
        QFETCH(QString, typed);
        QFETCH(QString, plain);
        QCOMPARE(kelvara::NormalizeTypedExtension(typed), plain);
        // The listing pattern is always "*." plus the plain form, for example "*.jpg" → "*.jpg"
        // and "*.*" → "*.*".
        QCOMPARE(kelvara::ListingPatternForExtension(typed), u"*."_qs + plain);
    }

    // Progress comes after every folder, in walk order, and a stop keeps
    // the paths of the folders done so far: a start of the full result.
    void progressAndStop() {
        SandboxTree tree;
        MakeTree(tree);
        Calls calls;
        kelvara::FolderTreeAccess access = CountingAccess(calls);
        QList<kelvara::FolderAddProgress> reported;
        access.progress = [&](const kelvara::FolderAddProgress& progress) {
            reported.append(progress);
        };
        const QStringList full =
            kelvara::CollectImageFilesInFolderTree(tree.path(u"top"_qs), u"*"_qs, access);
        QCOMPARE(full.size(), 8);
        // top, top/empty, top/sub, top/sub/deeper
        QCOMPARE(reported.size(), 4);
        // Running totals after each folder. Top gives 5 (.readonly.jpg, a.jpg, B.JPG, gif,
        // photo.JPEG), top/empty adds none, top/sub adds c.png for 6, and deeper adds d.tif and
        // e.TIFF for 8.
        const QList<qsizetype> found{5, 5, 6, 8};
        for (qsizetype i = 0; i < reported.size(); ++i) {
            QCOMPARE(reported[i].foldersWalked, i + 1);
            QCOMPARE(reported[i].picturesFound, found[i]);
        }

        for (int stopAfter = 1; stopAfter <= 4; ++stopAfter) {
            reported.clear();
            // The stop check reads the number of progress reports. With stopAfter 3 it turns true
            // once top/sub is reported, so the add ends with 6 paths, the first 6 of the full
            // result.
            access.stopRequested = [&] { return reported.size() >= stopAfter; };
            const QStringList kept =
                kelvara::CollectImageFilesInFolderTree(tree.path(u"top"_qs), u"*"_qs, access);
            QCOMPARE(reported.size(), stopAfter);
            QCOMPARE(kept, full.first(found[stopAfter - 1]));
        }
    }

    void droppedFolder() {
        SandboxTree tree;
        MakeTree(tree);
        Calls calls;
        const QStringList paths = kelvara::CollectFilesInDroppedFolder(
            tree.path(u"top"_qs), CountingAccess(calls), FailureReports(calls));
        // A dropped folder keeps every regular file whatever its extension, notes.txt and
        // archive.jpg.zip included, yet still leaves out the tilde names, .hidden.jpg and the
        // FIFO.
        const QStringList expected{u"top/.readonly.jpg"_qs,
                                   u"top/a.jpg"_qs,
                                   u"top/archive.jpg.zip"_qs,
                                   u"top/B.JPG"_qs,
                                   u"top/gif"_qs,
                                   u"top/notes.txt"_qs,
                                   u"top/photo.JPEG"_qs,
                                   u"top/sub/c.png"_qs,
                                   u"top/sub/deeper/d.tif"_qs,
                                   u"top/sub/deeper/e.TIFF"_qs};
        QCOMPARE(tree.relative(paths), expected);
        // The walk must yield to the event loop at least once over these four folders.
        QVERIFY(calls.yields > 0);
        QCOMPARE(calls.failureReports, QStringList{});
    }

    void pressingTwiceAddsEveryFileTwice() {
        SandboxTree tree;
        MakeTree(tree);
        Calls calls;
        const auto access = CountingAccess(calls);
        const QStringList first =
            kelvara::CollectImageFilesInFolderTree(tree.path(u"top"_qs), u"*"_qs, access);
        const QStringList second =
            kelvara::CollectImageFilesInFolderTree(tree.path(u"top"_qs), u"*"_qs, access);
        QCOMPARE(first.size(), 8);
        // Equal only when the second run returns exactly the first list, so nothing remembered
        // between calls removes paths already added.
        QCOMPARE(first + second, first + first);
    }

    // The root is never walked for real: the walk and the listing are
    // stand-ins that show which folder texts the add builds.
    void rootJoinsWithOneSeparator() {
        QStringList walkedWith;
        QStringList listedFolders;
        kelvara::FolderTreeAccess access;
        access.walkSubfolders = [&](const kelvara::FolderList& folders, const Visit& visit) {
            walkedWith = folders;
            visit(folders.first());
            visit(folders.first() + u"pics/"_qs);
        };
        // Each folder is listed under the pattern for "*", and b.txt is returned to show that "*"
        // still filters to pictures.
        access.listFiles = [&](const QString& folder, const QString& pattern, QString*) {
            listedFolders.append(folder + u' ' + pattern);
            return QStringList{u"a.jpg"_qs, u"b.txt"_qs};
        };
        access.isExistingFile = [](const QString&) { return true; };
        access.readAttributeWord = [](const QString&) -> std::optional<int> {
            return kelvara::kAttributeArchive;
        };

        const QStringList paths = kelvara::CollectImageFilesInFolderTree(u"/"_qs, u"*"_qs, access);
        QCOMPARE(walkedWith, QStringList{u"//"_qs});
        QCOMPARE(listedFolders, (QStringList{u"/ *.*"_qs, u"//pics *.*"_qs}));
        // Result paths join folder and name with one separator, so "//pics" and "a.jpg" become
        // "/pics/a.jpg", and b.txt is dropped.
        QCOMPARE(paths, (QStringList{u"/a.jpg"_qs, u"/pics/a.jpg"_qs}));
    }

    void attributeRules_data() {
        QTest::addColumn<int>("attributeWord");
        QTest::addColumn<bool>("added");
        // Per the row names, only the hidden-and-archive combination without read-only is skipped.
        // Adding the read-only bit or a link bit keeps the file.
        QTest::newRow("hidden + archive is skipped") << 34 << false;
        QTest::newRow("hidden + archive + read-only") << 35 << true;
        QTest::newRow("hidden only") << 2 << true;
        QTest::newRow("archive") << 32 << true;
        QTest::newRow("link to a hidden file") << 1024 + 34 << true;
    }

    void attributeRules() {
        QFETCH(int, attributeWord);
        QFETCH(bool, added);
        kelvara::FolderTreeAccess access;
        access.walkSubfolders = [](const kelvara::FolderList& folders, const Visit& visit) {
            visit(folders.first());
        };
        access.listFiles = [](const QString&, const QString&, QString*) {
            return QStringList{u".x.jpg"_qs};
        };
        access.isExistingFile = [](const QString&) { return true; };
        // Every listed name gets the same attribute word from the current data row.
        access.readAttributeWord = [&](const QString&) -> std::optional<int> {
            return attributeWord;
        };
        const QStringList paths =
            kelvara::CollectImageFilesInFolderTree(u"/pics"_qs, u"jpg"_qs, access);
        QCOMPARE(paths, added ? QStringList{u"/pics/.x.jpg"_qs} : QStringList{});
    }

    // A folder that fails to list and a file whose attributes cannot be read
    // are each reported as what failed, and the add goes on with the next
    // folder or name.
    void failuresAreReportedAndSkipped() {
        kelvara::FolderTreeAccess access;
        access.walkSubfolders = [](const kelvara::FolderList& folders, const Visit& visit) {
            visit(folders.first());
            // A second folder is visited after the failing root, to show that a listing failure
            // does not end the walk.
            visit(u"/pics/sub/"_qs);
        };
        access.listFiles = [](const QString& folder, const QString&, QString* failure) {
            // The listing failure text is handed back through the out-parameter with an empty
            // list, and it becomes the first report.
            if (folder == u"/pics") {
                *failure = u"Permission denied"_qs;
                return QStringList{};
            }
            return QStringList{u"bad.png"_qs, u"c.png"_qs};
        };
        access.isExistingFile = [](const QString&) { return true; };
        access.readAttributeWord = [](const QString& path) -> std::optional<int> {
            if (path.endsWith(u"/bad.png"))
                return std::nullopt;
            return 32;
        };
        Calls calls;
        const QStringList paths = kelvara::CollectImageFilesInFolderTree(
            u"/pics"_qs, u"*"_qs, access, FailureReports(calls));
        // An attribute read that gives no value is reported with the full path in quotes and skips
        // only that name, so c.png in the same folder is still added.
        QCOMPARE(calls.failureReports,
                 (QStringList{u"list files: Permission denied"_qs,
                              u"read attributes: The attributes of \"/pics/sub/bad.png\" cannot "
                              u"be read."_qs}));
        QCOMPARE(paths, QStringList{u"/pics/sub/c.png"_qs});
    }
};

// Runs the test object without creating a GUI application.
QTEST_GUILESS_MAIN(TreeFilesTest)
#include "tst_tree_files.moc"
