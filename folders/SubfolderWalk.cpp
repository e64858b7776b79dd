#include "folders/SubfolderWalk.h"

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
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace kelvara {

namespace {

// Step numbers that a report quotes.
constexpr int kStepRecurse = 150;
constexpr int kStepYieldBeforeAppend = 156;

// The folders from the root down to one walked folder, by identity, so a
// child that is one of them (a link back up, or a bind mount) is known.
struct AncestorChain {
    dev_t device;
    ino_t inode;
    std::shared_ptr<const AncestorChain> parent;
};
using AncestorChainPtr = std::shared_ptr<const AncestorChain>;

bool ChainHolds(const AncestorChainPtr& chain, const struct stat& folder) {
    for (const AncestorChain* link = chain.get(); link != nullptr; link = link->parent.get()) {
        if (link->device == folder.st_dev && link->inode == folder.st_ino)
            return true;
    }
    return false;
}

AncestorChainPtr Extend(AncestorChainPtr chain, const struct stat& folder) {
    return std::make_shared<const AncestorChain>(
        AncestorChain{folder.st_dev, folder.st_ino, std::move(chain)});
}

struct WalkEntry {
    QString path;
    // Empty for the folders the caller gave: worked out from the folder's
    // real path when it is walked.
    AncestorChainPtr ancestors;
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

AncestorChainPtr ExtendByFolder(AncestorChainPtr chain, const std::string& folder) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        throw FolderFailure{errno};
    return Extend(std::move(chain), status);
}

// The chain of a folder the caller gave: every folder on its real path,
// from the root down, so a link to any folder above it is recognised too.
AncestorChainPtr ChainOfRealPath(const QString& folder) {
    const auto encoded = EncodePlatformPath(folder);
    if (!encoded)
        throw FolderFailure{ENOENT};
    char resolved[PATH_MAX];
    if (::realpath(encoded->constData(), resolved) == nullptr)
        throw FolderFailure{errno};

    const std::string real = resolved;
    AncestorChainPtr chain = ExtendByFolder(nullptr, "/");
    for (std::size_t at = 1; at < real.size(); ++at) {
        if (real[at] == '/')
            chain = ExtendByFolder(std::move(chain), real.substr(0, at));
    }
    if (real != "/")
        chain = ExtendByFolder(std::move(chain), real);
    return chain;
}

bool IsAcceptedName(const QString& name) {
    return FitsNameLimit(name) && !HasUnsafeCharacters(name) && name != u"." && name != u"..";
}

// The hidden + system folders (words 22 and 1046) are not entered; with no
// system bit on this platform every folder is walkable, but the rule stays
// here, where a mapping that sets that bit would make it count.
bool IsWalkable(const QString& folder) {
    if (IsRootFolder(folder))
        return true;
    const auto word = ReadAttributeWord(folder);
    if (!word)
        return true;
    constexpr int hiddenSystemFolder = kAttributeFolder | kAttributeSystem | kAttributeHidden;
    return *word != hiddenSystemFolder && *word != (hiddenSystemFolder | kAttributeAlias);
}

class SubfolderWalk {
public:
    explicit SubfolderWalk(const WalkHooks& hooks) : m_hooks(hooks) {}

    void walk(std::vector<WalkEntry>& entries, bool recurse) {
        std::vector<WalkEntry> newEntries;

        std::size_t index = 0;
        while (index < entries.size()) {
            const WalkEntry folder = entries[index];
            if (listChildren(folder, newEntries))
                ++index;
            else
                removeFirstEqual(entries, folder.path);
        }

        if (recurse && !newEntries.empty()) {
            reportFailures(kStepRecurse, [&] { walk(newEntries, true); });
        }

        for (WalkEntry& child : newEntries) {
            if (!FolderExists(child.path))
                continue;
            reportFailures(kStepYieldBeforeAppend, [&] { yieldToEventLoop(); });
            if (IsWalkable(child.path))
                entries.push_back(std::move(child));
        }
    }

private:
    // Gathers the accepted children of one folder into newEntries. Returns
    // false when the folder could not be read and has to leave the list.
    bool listChildren(const WalkEntry& folder, std::vector<WalkEntry>& newEntries) {
        std::vector<NamedChild> children;
        FolderFailure failure;
        try {
            gather(folder, children);
        } catch (const FolderFailure& caught) {
            failure = caught;
        } catch (const std::exception&) {
            failure = FolderFailure{};
        }
        // What was gathered before a failure is kept.
        std::sort(children.begin(), children.end(), [](const NamedChild& a, const NamedChild& b) {
            return ComesBeforeInListing(a.name, b.name);
        });
        for (NamedChild& child : children)
            newEntries.push_back(std::move(child.entry));
        return !RemovesFolder(failure);
    }

    struct NamedChild {
        QString name;
        WalkEntry entry;
    };

    void gather(const WalkEntry& folder, std::vector<NamedChild>& children) {
        if (!FolderExists(folder.path) || !FitsPathLimit(folder.path))
            return;
        yieldToEventLoop();
        if (!IsWalkable(folder.path))
            return;

        const AncestorChainPtr ancestors =
            folder.ancestors ? folder.ancestors : ChainOfRealPath(folder.path);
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

            struct stat status {};
            if (::fstatat(::dirfd(directory), entry->d_name, &status, 0) != 0) {
                // A folder that can be listed but not entered is as unreadable
                // as one that cannot be listed; a dangling link is no folder.
                if (entry->d_type == DT_DIR)
                    throw FolderFailure{errno};
                continue;
            }
            if (!S_ISDIR(status.st_mode))
                continue;

            yieldToEventLoop();
            const std::optional<QString> name = DecodePlatformName(entry->d_name);
            if (!name || !IsAcceptedName(*name) || ChainHolds(ancestors, status))
                continue;
            children.push_back({*name, {folder.path + *name + u'/', Extend(ancestors, status)}});
        }
    }

    static void removeFirstEqual(std::vector<WalkEntry>& entries, const QString& path) {
        const auto first = std::find_if(entries.begin(), entries.end(),
                                        [&](const WalkEntry& entry) { return entry.path == path; });
        if (first != entries.end())
            entries.erase(first);
    }

    void yieldToEventLoop() {
        if (m_hooks.yieldToEventLoop)
            m_hooks.yieldToEventLoop();
    }

    template <typename Step> void reportFailures(int line, Step&& step) {
        try {
            step();
        } catch (const std::exception& failure) {
            report(line, QString::fromLocal8Bit(failure.what()));
        } catch (const FolderFailure& failure) {
            report(line, QString::fromLocal8Bit(std::strerror(failure.code)));
        }
    }

    void report(int line, const QString& description) {
        if (m_hooks.reportError)
            m_hooks.reportError(line, description);
    }

    const WalkHooks& m_hooks;
};

} // namespace

void GetSubDirectories2016(FolderList& folders, bool recurse, const WalkHooks& hooks) {
    std::vector<WalkEntry> entries;
    entries.reserve(folders.size());
    for (const QString& folder : folders)
        entries.push_back({folder, nullptr});

    SubfolderWalk(hooks).walk(entries, recurse);

    folders.clear();
    folders.reserve(static_cast<qsizetype>(entries.size()));
    for (WalkEntry& entry : entries)
        folders.append(std::move(entry.path));
}

} // namespace kelvara
