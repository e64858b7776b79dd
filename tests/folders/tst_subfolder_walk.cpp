/*
 * Tests GetSubDirectories2016, which takes a list of folders and extends it in place with their
 * subfolders, level by level. The Walk helper turns relative start paths into absolute ones, runs
 * the walk with hooks that count yields and collect error reports, and maps the result back to
 * paths relative to the sandbox. The table rows cover ordering, the skipping of dot-named and
 * badly named folders, link cycles and duplicates, and missing starts. The remaining slots cover
 * kernel file systems, early stops, the path length limit and unreadable folders, the last run in
 * a child process as an unprivileged user when the tests run as root.
 */
#include "SandboxTree.h"
#include "folders/PathTests.h"
#include "folders/SubfolderWalk.h"

#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

using kelvara::FolderList;
using kelvara::testing::SandboxTree;

namespace {

// Each path keeps the trailing separator of its relative entry, since tree.path only puts the root
// in front.
FolderList Absolute(const SandboxTree& tree, const QStringList& relatives) {
    FolderList folders;
    for (const QString& relative : relatives)
        folders.append(tree.path(relative));
    return folders;
}

// What one walk leaves behind: the final folder list, how many times it yielded to the event loop,
// and every error text it reported.
struct WalkOutcome {
    QStringList folders;
    int yields = 0;
    QStringList reports;
};

WalkOutcome Walk(const SandboxTree& tree, const QStringList& start, bool recurse) {
    WalkOutcome outcome;
    kelvara::WalkHooks hooks;
    hooks.yieldToEventLoop = [&] { ++outcome.yields; };
    hooks.reportError = [&](const QString& text) { outcome.reports.append(text); };
    FolderList folders = Absolute(tree, start);
    // The list is both input and output: the start folders go in, and on return it holds them
    // followed by everything the walk appended.
    kelvara::GetSubDirectories2016(folders, recurse, hooks);
    outcome.folders = tree.relative(folders);
    return outcome;
}

// The user the permission case runs as when the tests run as root, for
// whom no permission bit denies anything.
const passwd* UnprivilegedUser() {
    // Null when the system has no such account, in which case the permission case is skipped.
    return ::getpwnam("nobody");
}

} // namespace

class SubfolderWalkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tree_data() {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<bool>("recurse");
        QTest::addColumn<QStringList>("expected");

        // The worked tree: A holds B and C, B holds D, D holds F, and C holds E. A recursive walk
        // lists A, then B and C, then D and E, then F, each with a trailing separator.
        const QStringList worked{u"A/B/D/F"_qs, u"A/C/E"_qs};
        QTest::newRow("worked example, recursive")
            << worked << QStringList{} << QStringList{u"A/"_qs} << true
            << QStringList{u"A/"_qs,     u"A/B/"_qs,   u"A/C/"_qs,
                           u"A/B/D/"_qs, u"A/C/E/"_qs, u"A/B/D/F/"_qs};
        QTest::newRow("worked example, one level")
            << worked << QStringList{} << QStringList{u"A/"_qs} << false
            << QStringList{u"A/"_qs, u"A/B/"_qs, u"A/C/"_qs};
        QTest::newRow("empty list stays empty")
            << worked << QStringList{} << QStringList{} << true << QStringList{};
        QTest::newRow("no subfolders") << QStringList{u"A"_qs} << QStringList{}
                                       << QStringList{u"A/"_qs} << true << QStringList{u"A/"_qs};
        // Start folders are not merged: each copy is walked, and the output groups the copies by
        // level, giving A, A, B, B.
        QTest::newRow("same folder twice walks it twice")
            << QStringList{u"A/B"_qs} << QStringList{} << QStringList{u"A/"_qs, u"A/"_qs} << true
            << QStringList{u"A/"_qs, u"A/"_qs, u"A/B/"_qs, u"A/B/"_qs};
        // Trace: the list starts as A/, A/B/. Listing A/ appends A/B/; listing the given A/B/
        // appends A/B/D/; listing the appended A/B/ appends A/B/D/ again. The list is read from
        // front to back while children are added to its end.
        QTest::newRow("folder and its subfolder repeat the subtree")
            << QStringList{u"A/B/D"_qs} << QStringList{} << QStringList{u"A/"_qs, u"A/B/"_qs}
            << true << QStringList{u"A/"_qs, u"A/B/"_qs, u"A/B/"_qs, u"A/B/D/"_qs, u"A/B/D/"_qs};
        QTest::newRow("children sorted, case ignored, exact breaks ties")
            << QStringList{u"A/b"_qs, u"A/C"_qs, u"A/a"_qs, u"A/B"_qs} << QStringList{}
            << QStringList{u"A/"_qs} << true
            << QStringList{u"A/"_qs, u"A/a/"_qs, u"A/B/"_qs, u"A/b/"_qs, u"A/C/"_qs};
        // Dot-named entries are skipped by their own name, so ".hiddenlink" is skipped even though
        // it points at the plain folder pics, and nothing below .cache or .local is reached.
        QTest::newRow("dot-named folders are skipped with their subtree")
            << QStringList{u"A/.cache/thumbs"_qs, u"A/.local/share/Trash/files"_qs, u"A/pics"_qs}
            << QStringList{u"A/.hiddenlink=pics"_qs} << QStringList{u"A/"_qs} << true
            << QStringList{u"A/"_qs, u"A/pics/"_qs};
        QTest::newRow("a plain name linking to a dot-named folder is walked")
            << QStringList{u"A/.wallpapers/2020"_qs} << QStringList{u"A/wallpapers=.wallpapers"_qs}
            << QStringList{u"A/"_qs} << true
            << QStringList{u"A/"_qs, u"A/wallpapers/"_qs, u"A/wallpapers/2020/"_qs};
        // A start folder stays in the list even when its name begins with a dot, but its
        // subfolders are not added.
        QTest::newRow("a dot-named folder given is not entered, but stays")
            << QStringList{u"A/.cache/thumbs"_qs} << QStringList{} << QStringList{u"A/.cache/"_qs}
            << true << QStringList{u"A/.cache/"_qs};
        // Level 1 sorts by first character as Anna’s, Café, why?, ~old; their children follow on
        // level 2 in the same parent order.
        QTest::newRow("names fine on this platform are walked")
            << QStringList{u"A/Anna’s/2020–2021"_qs, u"A/Café/写真"_qs, u"A/why?"_qs, u"A/~old"_qs}
            << QStringList{} << QStringList{u"A/"_qs} << true
            << QStringList{u"A/"_qs,          u"A/Anna’s/"_qs, u"A/Café/"_qs,
                           u"A/why?/"_qs,     u"A/~old/"_qs,   u"A/Anna’s/2020–2021/"_qs,
                           u"A/Café/写真/"_qs};
        // A subfolder whose name holds a control character is skipped along with everything below
        // it, while its plain sibling is still walked.
        QTest::newRow("control character skips the subtree")
            << QStringList{u"A/bad\u0001name/inner"_qs, u"A/good"_qs} << QStringList{}
            << QStringList{u"A/"_qs} << true << QStringList{u"A/"_qs, u"A/good/"_qs};
        QTest::newRow("input with trailing separator only")
            << QStringList{u"A/B"_qs} << QStringList{} << QStringList{u"A/"_qs} << true
            << QStringList{u"A/"_qs, u"A/B/"_qs};
        // The missing start stays in the list as given but adds nothing, and the walk moves on to
        // the next start without a report.
        QTest::newRow("missing folder is dropped")
            << QStringList{u"A/B"_qs} << QStringList{} << QStringList{u"gone/"_qs, u"A/"_qs} << true
            << QStringList{u"gone/"_qs, u"A/"_qs, u"A/B/"_qs};
        // up points from D back to A, which this walk already holds, so it is neither added nor
        // entered, and the walk ends after D.
        QTest::newRow("link cycle back to the start ends")
            << QStringList{u"A/B/D"_qs} << QStringList{u"A/B/D/up=../.."_qs}
            << QStringList{u"A/"_qs} << true << QStringList{u"A/"_qs, u"A/B/"_qs, u"A/B/D/"_qs};
        // Resolved from B, self points at B itself and top at the sandbox root, which contains the
        // start A; neither is added.
        QTest::newRow("link to itself and to the tree's parent are not entered")
            << QStringList{u"A/B"_qs} << QStringList{u"A/B/self=."_qs, u"A/B/top=../.."_qs}
            << QStringList{u"A/"_qs} << true << QStringList{u"A/"_qs, u"A/B/"_qs};
        // Level 1 holds B and C. On level 2, B's link toC resolves to C, which was already walked,
        // so only C's child E is added.
        QTest::newRow("link across to a folder already walked is not walked again")
            << QStringList{u"A/B"_qs, u"A/C/E"_qs} << QStringList{u"A/B/toC=../C"_qs}
            << QStringList{u"A/"_qs} << true
            << QStringList{u"A/"_qs, u"A/B/"_qs, u"A/C/"_qs, u"A/C/E/"_qs};
        QTest::newRow("link cycle between two subtrees ends")
            << QStringList{u"A/B"_qs, u"A/C"_qs}
            << QStringList{u"A/B/toC=../C"_qs, u"A/C/toB=../B"_qs} << QStringList{u"A/"_qs} << true
            << QStringList{u"A/"_qs, u"A/B/"_qs, u"A/C/"_qs};
        // Level 1 holds B and toD, which resolves to B/D. On level 2, B's child D is that same
        // folder met a second time and is dropped, and D's child F is reached as A/toD/F.
        QTest::newRow("a link found first is the way in; the folder itself is not walked again")
            << QStringList{u"A/B/D/F"_qs} << QStringList{u"A/toD=B/D"_qs} << QStringList{u"A/"_qs}
            << true << QStringList{u"A/"_qs, u"A/B/"_qs, u"A/toD/"_qs, u"A/toD/F/"_qs};
        // With case ignored, B's children sort as a, X, z. Both a and z resolve to T, so a is
        // walked and z is dropped, and T's child Y appears one level later as A/B/a/Y.
        QTest::newRow("two links to one folder: the first in order wins")
            << QStringList{u"A/B/X"_qs, u"T/Y"_qs}
            << QStringList{u"A/B/z=../../T"_qs, u"A/B/a=../../T"_qs} << QStringList{u"A/"_qs}
            << true
            << QStringList{u"A/"_qs, u"A/B/"_qs, u"A/B/a/"_qs, u"A/B/X/"_qs, u"A/B/a/Y/"_qs};
        // Resolved from C, up points at the sandbox root, an ancestor of the start A/B, and is not
        // followed; toS points at A/S, which lies outside the start but not above it, and is
        // walked.
        QTest::newRow("link to a folder above the given one is not followed")
            << QStringList{u"A/B/C"_qs, u"A/S"_qs}
            << QStringList{u"A/B/C/up=../../.."_qs, u"A/B/C/toS=../../S"_qs}
            << QStringList{u"A/B/"_qs} << true
            << QStringList{u"A/B/"_qs, u"A/B/C/"_qs, u"A/B/C/toS/"_qs};
        // back points from B to A. Each copy of A adds B once, and neither B follows back, so the
        // walk ends with four entries.
        QTest::newRow("a given folder and a link to it each walk once per given folder")
            << QStringList{u"A/B"_qs} << QStringList{u"A/B/back=.."_qs}
            << QStringList{u"A/"_qs, u"A/"_qs} << true
            << QStringList{u"A/"_qs, u"A/"_qs, u"A/B/"_qs, u"A/B/"_qs};
    }

    void tree() {
        QFETCH(QStringList, folders);
        QFETCH(QStringList, links);
        QFETCH(QStringList, start);
        QFETCH(bool, recurse);
        QFETCH(QStringList, expected);

        SandboxTree sandbox;
        sandbox.folders(folders);
        sandbox.files({u"A.txt"_qs});
        for (const QString& link : links)
            sandbox.link(link.section(u'=', 0, 0), link.section(u'=', 1));

        const WalkOutcome outcome = Walk(sandbox, start, recurse);
        QCOMPARE(outcome.folders, expected);
        QCOMPARE(outcome.reports, QStringList{});
    }

    // Every folder links to every other: each is walked once, under the
    // name by which the walk meets it first.
    void webOfLinksWalksEachFolderOnce() {
        SandboxTree sandbox;
        constexpr int count = 7;
        QStringList folders;
        for (int i = 0; i < count; ++i)
            folders.append(u"A/f%1"_qs.arg(i));
        sandbox.folders(folders);
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < count; ++j) {
                if (i != j)
                    sandbox.link(u"A/f%1/to%2"_qs.arg(i).arg(j), u"../f%1"_qs.arg(j));
            }
        }
        // home resolves to the sandbox root, which is above the start, so it is not walked either.
        sandbox.link(u"A/f0/home"_qs, u"../.."_qs);

        // The expected list is A/, then f0/ to f6/ once each in sorted order; each to-link
        // resolves to a sibling already added on level 1, so none of them is added.
        QStringList expected{u"A/"_qs};
        for (const QString& folder : std::as_const(folders))
            expected.append(folder + u'/');
        const WalkOutcome outcome = Walk(sandbox, {u"A/"_qs}, true);
        QCOMPARE(outcome.folders, expected);
        QCOMPARE(outcome.reports, QStringList{});
    }

    // Level by level, parents in order, children sorted: worked out here
    // level by level for a chain a few hundred folders deep with a leaf
    // beside each link of the chain.
    void deepChainKeepsTheLevelOrder() {
        SandboxTree sandbox;
        constexpr int depth = 300;
        QString chain = u"A"_qs;
        QStringList expected{u"A/"_qs};
        sandbox.folders({chain});
        // Unlike tree.folders, ::mkdir fails when the folder already exists, so each expected
        // entry is a folder that is made here exactly once.
        const auto make = [&](const QString& folder) {
            QVERIFY2(::mkdir(sandbox.path(folder).toUtf8().constData(), 0755) == 0,
                     qPrintable(folder));
            expected.append(folder + u'/');
        };
        // Each pass makes chain/Leaf and chain/b and then moves chain down into b, so only the b
        // folders have children and every level below A holds exactly two folders.
        for (int level = 0; level < depth; ++level) {
            make(chain + u"/Leaf"_qs);
            chain += u"/b"_qs;
            make(chain);
        }
        // "b" sorts before "Leaf", so each level is [chain/b/, chain/Leaf/].
        for (qsizetype at = 1; at + 1 < expected.size(); at += 2)
            expected.swapItemsAt(at, at + 1);

        // With 300 levels, expected holds 1 + 2 × 300 = 601 entries, and every swapped pair reads
        // [chain/b/, chain/Leaf/].
        const WalkOutcome outcome = Walk(sandbox, {u"A/"_qs}, true);
        QCOMPARE(outcome.folders.size(), expected.size());
        QCOMPARE(outcome.folders, expected);
    }

    // The kernel's own file systems are neither added nor entered, whether
    // reached through a link or given.
    void kernelFileSystemsAreNotEntered() {
        // Skipped where either mount is missing, since the links below would then point at
        // ordinary or missing folders.
        if (!kelvara::FolderExists(u"/proc/self/"_qs) || !kelvara::FolderExists(u"/sys/kernel/"_qs))
            QSKIP("/proc and /sys are not mounted here");
        SandboxTree sandbox;
        sandbox.folders({u"A/pics"_qs});
        // Links from inside the sandbox to /proc, /sys, /dev and /dev/pts; none of them may add
        // A/proc/, A/sys/ or A/pts/.
        sandbox.link(u"A/proc"_qs, u"/proc"_qs);
        sandbox.link(u"A/sys"_qs, u"/sys"_qs);
        sandbox.link(u"A/dev"_qs, u"/dev"_qs);
        sandbox.link(u"A/pts"_qs, u"/dev/pts"_qs);

        WalkOutcome outcome = Walk(sandbox, {u"A/"_qs}, true);
        // /dev is a kernel file system where it is devtmpfs; in a container
        // it may be an ordinary tmpfs, which is walked (but not its devpts).
        outcome.folders.removeIf([](const QString& folder) {
            // Removes A/dev/ and everything below it except A/dev/pts/ and its subtree, which must
            // still be absent for the comparison to pass.
            return folder.startsWith(u"A/dev/"_qs) && !folder.startsWith(u"A/dev/pts/"_qs);
        });
        QCOMPARE(outcome.folders, (QStringList{u"A/"_qs, u"A/pics/"_qs}));

        // Given kernel file system folders are taken out of the list rather than just left
        // unexpanded, so the list ends up empty; a missing given folder, by contrast, stays.
        FolderList given{u"/proc/"_qs, u"/sys/"_qs, u"/proc/self/"_qs};
        kelvara::GetSubDirectories2016(given, true);
        QCOMPARE(given, FolderList{});
    }

    // A stop ends the walk at once and keeps the folders walked so far: a
    // start of the full order, growing as the stop comes later.
    void stopKeepsWhatWasWalked() {
        SandboxTree sandbox;
        sandbox.folders({u"A/B/D/F"_qs, u"A/C/E"_qs});
        // The unstopped walk supplies the reference order: the six folders of the worked example.
        const QStringList full = Walk(sandbox, {u"A/"_qs}, true).folders;
        QCOMPARE(full.size(), 6);

        qsizetype previous = 0;
        for (int stopAt = 1;; ++stopAt) {
            int asked = 0;
            kelvara::WalkHooks hooks;
            // The hook counts its calls and answers true from call number stopAt onward, so each
            // pass stops one question later than the pass before.
            hooks.stopRequested = [&] { return ++asked >= stopAt; };
            FolderList folders{sandbox.path(u"A/"_qs)};
            kelvara::GetSubDirectories2016(folders, true, hooks);
            const QStringList walked = sandbox.relative(folders);
            // Whatever a stop leaves behind must be a leading part of the full order.
            QCOMPARE(walked, full.first(walked.size()));
            if (stopAt == 1) // asked before the first folder is listed
                QCOMPARE(walked, QStringList{});
            // A later stop never leaves fewer folders than an earlier one.
            QVERIFY(walked.size() >= previous);
            previous = walked.size();
            // If the hook was asked fewer than stopAt times, the walk ran to its end without
            // stopping, so no later stopAt could change the result.
            if (asked < stopAt) // never stopped: the whole walk
                break;
        }
        // The last pass walked everything, so its count equals the full six.
        QCOMPARE(previous, full.size());
    }

    void yieldsForEveryFolderAndSubfolder() {
        SandboxTree sandbox;
        sandbox.folders({u"A/B/D/F"_qs, u"A/C/E"_qs});
        // yields is counted by the hook that Walk sets, and the check is a lower bound, so further
        // yields elsewhere in the walk still pass.
        const WalkOutcome outcome = Walk(sandbox, {u"A/"_qs}, true);
        // Six folders listed, five subfolders met, five appended.
        QVERIFY2(outcome.yields >= 6 + 5, qPrintable(QString::number(outcome.yields)));
    }

    void nameNotUtf8SkipsTheSubtree() {
        SandboxTree sandbox;
        sandbox.folders({u"A/good"_qs});
        // The name is built as bytes with rawPath and made with ::mkdir directly, since it cannot
        // go through a QString path; its inner folder gives it a subtree to skip.
        const QByteArray raw = sandbox.rawPath(u"A"_qs, "caf\xe9");
        QVERIFY(::mkdir(raw.constData(), 0755) == 0);
        QVERIFY(::mkdir((raw + "/inner").constData(), 0755) == 0);
        const WalkOutcome outcome = Walk(sandbox, {u"A/"_qs}, true);
        QCOMPARE(outcome.folders, (QStringList{u"A/"_qs, u"A/good/"_qs}));
    }

    // A chain of folders deeper than a path can name: the walk stops where
    // the path no longer fits, without a report.
    void pathLimitEndsTheWalk() {
        SandboxTree sandbox;
        sandbox.folders({u"A"_qs});
        // Each level adds 201 bytes to the path: its 200-byte name plus a separator.
        const std::string longName(200, 'n');
        // Made and removed level by level through descriptors: no path to
        // the deepest folders fits the limit.
        std::vector<int> levelDescriptors{
            ::open(sandbox.path(u"A"_qs).toUtf8().constData(), O_RDONLY | O_DIRECTORY)};
        QVERIFY(levelDescriptors.back() >= 0);
        // With a PATH_MAX of 4096 this gives 4096 / 200 + 2 = 22 levels, about 22 × 201 = 4422
        // bytes below A, which is past the limit.
        const int levels = PATH_MAX / 200 + 2;
        // Declared after sandbox, so it runs first when the slot ends, also after a failed
        // QVERIFY, and removes the chain through the open descriptors before the sandbox removes
        // its own tree.
        const auto removeChain = qScopeGuard([&] {
            // The folder of level i is removed by name through the descriptor of level i - 1,
            // after its own descriptor is closed; level 0 is A itself and is left for the sandbox
            // to remove.
            for (std::size_t level = levelDescriptors.size() - 1; level > 0; --level) {
                ::close(levelDescriptors[level]);
                ::unlinkat(levelDescriptors[level - 1], longName.c_str(), AT_REMOVEDIR);
            }
            ::close(levelDescriptors.front());
        });
        for (int level = 0; level < levels; ++level) {
            // mkdirat and openat work relative to the descriptor of the last level, so no call
            // ever needs the full path, which is too long.
            QVERIFY(::mkdirat(levelDescriptors.back(), longName.c_str(), 0755) == 0);
            levelDescriptors.push_back(
                ::openat(levelDescriptors.back(), longName.c_str(), O_RDONLY | O_DIRECTORY));
            QVERIFY(levelDescriptors.back() >= 0);
        }

        const WalkOutcome outcome = Walk(sandbox, {u"A/"_qs}, true);
        QCOMPARE(outcome.reports, QStringList{});
        // The walk reaches some levels but not all of them, and every path it returns fits below
        // PATH_MAX bytes.
        QVERIFY(outcome.folders.size() > 1);
        QVERIFY(outcome.folders.size() < levels + 1);
        for (const QString& folder : std::as_const(outcome.folders))
            QVERIFY(sandbox.path(folder).toUtf8().size() < PATH_MAX);
    }

    // Permission bits deny root nothing, so as root the walk runs in a
    // child process that has dropped to an unprivileged user.
    void unreadableFolderDisappearsSilently_data() {
        // Paths are relative to the sandbox; locked and listonly appear in no expected list,
        // whether they are met as children or given as starts.
        QTest::addColumn<QStringList>("start");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("locked subfolder, siblings still walked")
            << QStringList{u"R/"_qs}
            << QStringList{u"R/"_qs, u"R/ok1/"_qs, u"R/ok2/"_qs, u"R/ok1/x/"_qs, u"R/ok2/y/"_qs};
        // A locked start folder is taken out of the list, unlike a missing start folder, which
        // stays.
        QTest::newRow("locked start folder") << QStringList{u"R/locked/"_qs, u"R/ok1/"_qs}
                                             << QStringList{u"R/ok1/"_qs, u"R/ok1/x/"_qs};
        QTest::newRow("listable but not enterable") << QStringList{u"R/listonly/"_qs, u"R/ok2/"_qs}
                                                    << QStringList{u"R/ok2/"_qs, u"R/ok2/y/"_qs};
    }

    void unreadableFolderDisappearsSilently() {
        QFETCH(QStringList, start);
        QFETCH(QStringList, expected);

        SandboxTree sandbox;
        sandbox.folders(
            {u"R/ok1/x"_qs, u"R/locked/inner"_qs, u"R/listonly/inner"_qs, u"R/ok2/y"_qs});
        // An empty relative path names the sandbox root itself; mode 0755 lets the unprivileged
        // child reach R inside it.
        sandbox.mode(QString(), 0755);
        // Mode 0 denies both listing and entering; 0444 allows listing names but not entering,
        // because the search bit is missing.
        sandbox.mode(u"R/locked"_qs, 0);
        sandbox.mode(u"R/listonly"_qs, 0444);
        // Restores read and search permission so that the sandbox can get into both folders when
        // it removes its tree.
        const auto unlock = qScopeGuard([&] {
            sandbox.mode(u"R/locked"_qs, 0755);
            sandbox.mode(u"R/listonly"_qs, 0755);
        });

        // When not running as root, the permission bits already apply, so the walk runs here
        // directly.
        if (::geteuid() != 0) {
            const WalkOutcome outcome = Walk(sandbox, start, true);
            QCOMPARE(outcome.folders, expected);
            QCOMPARE(outcome.reports, QStringList{});
            return;
        }

        const passwd* user = UnprivilegedUser();
        if (user == nullptr)
            QSKIP("no unprivileged user to run the permission case as");
        int channel[2];
        QVERIFY(::pipe(channel) == 0);
        // The child runs the walk and writes its result into the pipe; the parent reads that
        // result and does the comparing.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child ends with _exit, which runs no destructors, so its copies of the sandbox and
        // the unlock guard neither remove nor change the tree the parent still owns. Exit code 2
        // marks a failed privilege drop and 3 a short write.
        if (child == 0) {
            ::close(channel[0]);
            // Supplementary groups and the group are dropped before the user, because after setuid
            // the process could no longer change its group.
            if (::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 ||
                ::setuid(user->pw_uid) != 0)
                ::_exit(2);
            const WalkOutcome outcome = Walk(sandbox, start, true);
            // The text holds the folders one per line, then a "\n--\n" separator, then the reports
            // one per line.
            const QByteArray text =
                (outcome.folders.join(u'\n') + u"\n--\n"_qs + outcome.reports.join(u'\n')).toUtf8();
            const bool written = ::write(channel[1], text.constData(), text.size()) == text.size();
            ::_exit(written ? 0 : 3);
        }
        ::close(channel[1]);
        // The parent closed its write end, so read returns 0 only after the child has exited and
        // its end is closed; reading up to that point collects the whole text.
        QByteArray received;
        char buffer[4096];
        for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            received.append(buffer, count);
        ::close(channel[0]);
        int status = 0;
        QVERIFY(::waitpid(child, &status, 0) == child);
        // The child exits with 0 only after it dropped its privileges and wrote the whole text.
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "walk as unprivileged user");

        // With no folders the text begins with the separator, so split still gives two parts, and
        // SkipEmptyParts then drops the empty line.
        const QStringList parts = QString::fromUtf8(received).split(u"\n--\n"_qs);
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts[0].split(u'\n', Qt::SkipEmptyParts), expected);
        // An empty second part means the walk reported no error.
        QCOMPARE(parts[1], QString());
    }
};

QTEST_GUILESS_MAIN(SubfolderWalkTest)
#include "tst_subfolder_walk.moc"
