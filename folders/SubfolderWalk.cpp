#include "folders/SubfolderWalk.h"

#include "folders/KernelFileSystems.h"
#include "folders/NameOrder.h"
#include "folders/PathTests.h"
#include "folders/PlatformMapping.h"
#include "folders/UnsafeCharacters.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kelvara {

namespace {

// One physical folder as met below one given folder.
struct FolderKey {
    std::size_t tree;
    dev_t device;
    ino_t inode;
    bool operator==(const FolderKey&) const = default;
};

struct FolderKeyHash {
    std::size_t operator()(const FolderKey& key) const {
        std::size_t hash = std::hash<std::size_t>{}(key.tree);
        hash = hash * 1000003u ^ std::hash<dev_t>{}(key.device);
        return hash * 1000003u ^ std::hash<ino_t>{}(key.inode);
    }
};

struct WalkEntry {
    QString path;
    // Which given folder the entry lies below.
    std::size_t tree = 0;
    // The folder's device, known once it was found; a child on another
    // device is a mount, whose file system is checked.
    dev_t device = 0;
};

// A failure while one folder is listed: the errno value, or 0 for a failure
// that is not the system's (it removes nothing).
struct FolderFailure {
    int code = 0;
};

bool RemovesFolder(const FolderFailure& failure) {
    return failure.code == EACCES || failure.code == EPERM || failure.code == ENOENT ||
           failure.code == ENOTDIR;
}

bool IsAcceptedName(const QString& name) {
    return FitsNameLimit(name) && !HasUnsafeCharacters(name) && name != u"." && name != u"..";
}

// The hidden + system folders (words 22 and 1046) are not entered; a root
// always is.
bool IsWalkableWord(int word) {
    constexpr int hiddenSystemFolder = kAttributeFolder | kAttributeSystem | kAttributeHidden;
    return word != hiddenSystemFolder && word != (hiddenSystemFolder | kAttributeAlias);
}

bool IsWalkable(const QString& folder) {
    if (IsRootFolder(folder))
        return true;
    const auto word = ReadAttributeWord(folder);
    return !word || IsWalkableWord(*word);
}

struct StopWalk {};

class SubfolderWalk {
public:
    SubfolderWalk(const WalkHooks& hooks, const std::function<void(const QString&)>& visit)
        : m_hooks(hooks), m_visit(visit) {}

    void run(const FolderList& folders, bool recurse) {
        std::vector<WalkEntry> level;
        level.reserve(std::size_t(folders.size()));
        for (const QString& folder : folders)
            level.push_back({folder, level.size(), 0});

        try {
            std::vector<WalkEntry> next;
            for (WalkEntry& given : level) {
                if (listGiven(given, next))
                    m_visit(given.path);
            }
            if (recurse) {
                walkLevels(std::move(next));
            } else {
                for (const WalkEntry& child : next)
                    m_visit(child.path);
            }
        } catch (const StopWalk&) {
        } catch (const std::exception& failure) {
            // Only a failure outside every folder's listing gets here, such
            // as running out of memory: the walk ends with what it found.
            report(QString::fromLocal8Bit(failure.what()));
        }
    }

private:
    // Every folder of a level is listed before any of the next, so the
    // order of the list is the order in which folders are found.
    void walkLevels(std::vector<WalkEntry> level) {
        while (!level.empty()) {
            std::vector<WalkEntry> next;
            for (const WalkEntry& folder : level) {
                if (listFound(folder, next))
                    m_visit(folder.path);
            }
            level = std::move(next);
        }
    }

    // A folder the caller gave: tested as the caller gave it, then listed.
    // False when it has to leave the list.
    bool listGiven(WalkEntry& folder, std::vector<WalkEntry>& next) {
        if (!FolderExists(folder.path) || !FitsPathLimit(folder.path))
            return true;
        yieldToEventLoop();
        if (!IsWalkable(folder.path))
            return true;
        return guardedListing([&] {
            markRealPath(folder);
            listChildren(folder, next);
        });
    }

    // A folder the walk found: its tests were made when it was found.
    bool listFound(const WalkEntry& folder, std::vector<WalkEntry>& next) {
        yieldToEventLoop();
        return guardedListing([&] { listChildren(folder, next); });
    }

    // Runs one folder's listing; false when the folder has to leave the
    // list. What was gathered before a failure is kept; a failure that does
    // not mean "unreadable" removes nothing.
    template <typename Listing> bool guardedListing(Listing&& listing) {
        try {
            listing();
        } catch (const FolderFailure& failure) {
            return !RemovesFolder(failure);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
        }
        return true;
    }

    // Marks every folder on the given folder's real path, from the root
    // down, as walked for its tree, so a link to any of them is not
    // followed; a given folder on a kernel file system is not entered.
    void markRealPath(WalkEntry& folder) {
        const auto encoded = EncodePlatformPath(folder.path);
        if (!encoded)
            throw FolderFailure{ENOENT};
        char resolved[PATH_MAX];
        if (::realpath(encoded->constData(), resolved) == nullptr)
            throw FolderFailure{errno};
        const std::string real = resolved;

        struct stat status {};
        const auto mark = [&](const std::string& path) {
            if (::stat(path.c_str(), &status) != 0)
                throw FolderFailure{errno};
            m_walked.insert({folder.tree, status.st_dev, status.st_ino});
        };
        mark("/");
        for (std::size_t at = 1; at < real.size(); ++at) {
            if (real[at] == '/')
                mark(real.substr(0, at));
        }
        if (real != "/")
            mark(real);
        folder.device = status.st_dev;
        if (m_kernel.holds(status.st_dev, QByteArray(resolved)))
            throw FolderFailure{ENOENT};
    }

    struct Child {
        QString name;
        struct stat status;
        int word;
    };

    void listChildren(const WalkEntry& folder, std::vector<WalkEntry>& next) {
        std::vector<Child> children;
        FolderFailure failure;
        bool failed = false;
        try {
            gather(folder, children);
        } catch (const FolderFailure& caught) {
            failure = caught;
            failed = true;
        }
        std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
            return ComesBeforeInListing(a.name, b.name);
        });
        for (Child& child : children) {
            if (!IsWalkableWord(child.word))
                continue;
            // A folder no path can name does not exist for anybody else.
            const QString path = folder.path + child.name + u'/';
            if (!FitsPathLimit(path))
                continue;
            if (child.status.st_dev != folder.device) {
                const auto encoded = EncodePlatformPath(path);
                if (!encoded || m_kernel.holds(child.status.st_dev, *encoded))
                    continue;
            }
            if (!m_walked.insert({folder.tree, child.status.st_dev, child.status.st_ino}).second)
                continue;
            next.push_back({path, folder.tree, child.status.st_dev});
        }
        if (failed)
            throw failure;
    }

    void gather(const WalkEntry& folder, std::vector<Child>& children) {
        const auto encoded = EncodePlatformPath(folder.path);
        DIR* directory = encoded ? ::opendir(encoded->constData()) : nullptr;
        if (directory == nullptr)
            throw FolderFailure{encoded ? errno : ENOENT};
        const std::unique_ptr<DIR, int (*)(DIR*)> closer(directory, ::closedir);

        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(directory);
            if (entry == nullptr) {
                if (errno != 0)
                    throw FolderFailure{errno};
                return;
            }
            if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
                continue;
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;

            struct stat target {};
            if (::fstatat(::dirfd(directory), entry->d_name, &target, 0) != 0) {
                // A folder that can be listed but not entered is as unreadable
                // as one that cannot be listed; a dangling link is no folder.
                if (entry->d_type == DT_DIR)
                    throw FolderFailure{errno};
                continue;
            }
            if (!S_ISDIR(target.st_mode))
                continue;
            struct stat own = target;
            if (entry->d_type != DT_DIR &&
                ::fstatat(::dirfd(directory), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                continue;

            yieldToEventLoop();
            const std::optional<QString> name = DecodePlatformName(entry->d_name);
            if (!name || !IsAcceptedName(*name))
                continue;
            children.push_back({*name, target, AttributeWordFromStatus(*name, own, target)});
        }
    }

    void yieldToEventLoop() {
        if (m_hooks.yieldToEventLoop)
            m_hooks.yieldToEventLoop();
        if (m_hooks.stopRequested && m_hooks.stopRequested())
            throw StopWalk{};
    }

    void report(const QString& description) {
        if (m_hooks.reportError)
            m_hooks.reportError(description);
    }

    const WalkHooks& m_hooks;
    const std::function<void(const QString&)>& m_visit;
    std::unordered_set<FolderKey, FolderKeyHash> m_walked;
    KernelFileSystems m_kernel;
};

} // namespace

void WalkFolderTree(const FolderList& folders, bool recurse, const WalkHooks& hooks,
                    const std::function<void(const QString& folder)>& visit) {
    SubfolderWalk(hooks, visit).run(folders, recurse);
}

void GetSubDirectories2016(FolderList& folders, bool recurse, const WalkHooks& hooks) {
    FolderList walked;
    WalkFolderTree(folders, recurse, hooks, [&](const QString& folder) { walked.append(folder); });
    folders = std::move(walked);
}

} // namespace kelvara
