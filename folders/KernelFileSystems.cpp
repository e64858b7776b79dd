/*
 * Decides whether a folder lies on one of the kernel's own file systems. It checks first the type
 * number statfs reports, then the type name in the mount table. The answer is cached per device
 * number in m_verdicts. The mount table is read at most once per object, and only when some
 * device's type number did not settle the question.
 */
#include "folders/KernelFileSystems.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <array>
#include <fstream>
#include <sstream>

namespace kelvara {

namespace {

// Mount options say nothing here; the third field is "major:minor" and the
// type follows the lone "-" that ends the optional fields.
std::unordered_map<dev_t, std::string> ReadMountTypes() {
    std::unordered_map<dev_t, std::string> types;
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string mountId, parentId, majorMinor, field;
        fields >> mountId >> parentId >> majorMinor;
        // The loop swallows the optional fields up to and including the lone "-"; a line without
        // one leaves the type empty and is skipped.
        while (fields >> field && field != "-") {
        }
        std::string type;
        fields >> type;
        unsigned major = 0, minor = 0;
        if (type.empty() || std::sscanf(majorMinor.c_str(), "%u:%u", &major, &minor) != 2)
            continue;
        // emplace keeps the first line for a device, so later mounts of the same device do not
        // replace its type.
        types.emplace(makedev(major, minor), type);
    }
    return types;
}

} // namespace

bool IsKernelFileSystemType(long long typeNumber) {
    static constexpr std::array<long long, 16> kernelTypes{
        PROC_SUPER_MAGIC,    SYSFS_MAGIC,   DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC,
        CGROUP2_SUPER_MAGIC, DEBUGFS_MAGIC, TRACEFS_MAGIC,      SECURITYFS_MAGIC,
        PSTOREFS_MAGIC,      BPF_FS_MAGIC,  BINFMTFS_MAGIC,     EFIVARFS_MAGIC,
        SELINUX_MAGIC,       SMACK_MAGIC,   NSFS_MAGIC,
        0x62656570, // configfs
    };
    for (const long long kernelType : kernelTypes) {
        if (typeNumber == kernelType)
            return true;
    }
    return false;
}

bool IsKernelFileSystemName(std::string_view typeName) {
    static constexpr std::array<std::string_view, 20> kernelNames{
        "proc",     "sysfs",      "devtmpfs",    "devpts",  "cgroup",   "cgroup2",   "debugfs",
        "tracefs",  "securityfs", "pstore",      "bpf",     "configfs", "fusectl",   "mqueue",
        "efivarfs", "selinuxfs",  "binfmt_misc", "smackfs", "nsfs",     "rpc_pipefs"};
    for (const std::string_view kernelName : kernelNames) {
        if (typeName == kernelName)
            return true;
    }
    return false;
}

bool KernelFileSystems::holds(dev_t device, const QByteArray& encodedPath) {
    const auto known = m_verdicts.find(device);
    if (known != m_verdicts.end())
        return known->second;

    struct statfs status {};
    bool kernel = false;
    // A failing statfs gives no answer, so the mount table is consulted instead.
    if (::statfs(encodedPath.constData(), &status) == 0)
        kernel = IsKernelFileSystemType(static_cast<long long>(status.f_type));
    if (!kernel)
        kernel = mountTypeIsKernel(device);
    // Negative answers are cached as well, so each device costs at most one statfs.
    m_verdicts.emplace(device, kernel);
    return kernel;
}

bool KernelFileSystems::mountTypeIsKernel(dev_t device) {
    if (!m_mountTypes)
        m_mountTypes = ReadMountTypes();
    const auto type = m_mountTypes->find(device);
    return type != m_mountTypes->end() && IsKernelFileSystemName(type->second);
}

} // namespace kelvara
