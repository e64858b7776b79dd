#pragma once

#include <QByteArray>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <sys/types.h>

namespace kelvara {

// The kernel's own file systems (/proc, /sys, /dev and the other mounts of
// their kind: devpts, cgroup, debugfs, tracefs, securityfs ...). Their
// entries are made up on the fly, hold no pictures and link to each other
// without end, so a folder walk does not enter them.
//
// A mount is recognised by the type statfs() reports; devtmpfs reports the
// type of tmpfs, which may hold anybody's files, so the mount table's type
// names decide where the number cannot.
class KernelFileSystems {
public:
    // True when the folder, which lies on the given device, is on one of
    // them. The answer is kept per device, so a walk asks the system once
    // for each file system it meets.
    bool holds(dev_t device, const QByteArray& encodedPath);

private:
    bool mountTypeIsKernel(dev_t device);

    std::unordered_map<dev_t, bool> m_verdicts;
    // Device number to file system type, read from the mount table the
    // first time the type number alone does not tell.
    std::optional<std::unordered_map<dev_t, std::string>> m_mountTypes;
};

// The type numbers (f_type) and mount table names of those file systems.
bool IsKernelFileSystemType(long long typeNumber);
bool IsKernelFileSystemName(std::string_view typeName);

} // namespace kelvara
