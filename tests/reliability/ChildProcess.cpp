/*
 * Starts a test program as a child process, optionally with injected faults, and collects how it
 * ended, its peak memory and both output streams. Argument and environment arrays are built before
 * fork(). After the fork, the child only sets a file-size limit, mounts a folder read-only inside
 * new user and mount namespaces, redirects output into memory files and calls execve. The parent
 * waits for the child, then reads the memory files back.
 */
#include "ChildProcess.h"

#include <QFile>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace kelvara::testing {

namespace {

// Exit code meaning the namespace or mount setup was refused, which the parent reports as
// namespaceRefused instead of a program failure.
constexpr int kNamespaceRefusedExit = 97;

QByteArray ReadBack(int descriptor) {
    QByteArray bytes;
    ::lseek(descriptor, 0, SEEK_SET);
    char chunk[65536];
    ssize_t got = 0;
    while ((got = ::read(descriptor, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, got);
    ::close(descriptor);
    return bytes;
}

// Only async-signal-safe calls from here on: the parent may have threads.
bool WriteWhole(const char* path, const QByteArray& text) {
    const int descriptor = ::open(path, O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    // A short write counts as failure, just like an error.
    const bool written = ::write(descriptor, text.constData(), size_t(text.size())) == text.size();
    ::close(descriptor);
    return written;
}

// A remount in a user namespace must keep the flags the original mount was
// locked with, or the kernel refuses it.
unsigned long LockedMountFlags(const QByteArray& folder) {
    struct statvfs info {};
    // When statvfs fails, no flags are added and the remount goes ahead with none.
    if (::statvfs(folder.constData(), &info) != 0)
        return 0;
    unsigned long flags = 0;
    if (info.f_flag & ST_NOSUID)
        flags |= MS_NOSUID;
    if (info.f_flag & ST_NODEV)
        flags |= MS_NODEV;
    if (info.f_flag & ST_NOEXEC)
        flags |= MS_NOEXEC;
    if (info.f_flag & ST_NOATIME)
        flags |= MS_NOATIME;
    if (info.f_flag & ST_NODIRATIME)
        flags |= MS_NODIRATIME;
    if (info.f_flag & ST_RELATIME)
        flags |= MS_RELATIME;
    return flags;
}

} // namespace

ChildOutcome RunChild(const QString& program, const QStringList& arguments,
                      const ChildFaults& faults) {
    const QByteArray programBytes = QFile::encodeName(program);
    std::vector<QByteArray> argumentBytes{programBytes};
    for (const QString& argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    // Built before fork(): the child only calls what is safe after it.
    std::vector<QByteArray> environmentBytes;
    const bool failReads = !faults.readErrorFile.isEmpty();
    // When reads are failed on purpose, any existing LD_PRELOAD is dropped in favour of the shim.
    // Any existing ASAN_OPTIONS is kept but gets the link-order option appended.
    QByteArray sanitizerOptions = "ASAN_OPTIONS=verify_asan_link_order=0";
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        if (failReads && variable.startsWith("ASAN_OPTIONS="))
            sanitizerOptions = variable + ":verify_asan_link_order=0";
        else if (!failReads || !variable.startsWith("LD_PRELOAD="))
            environmentBytes.push_back(variable);
    }
    if (failReads) {
        environmentBytes.emplace_back("LD_PRELOAD=" KELVARA_READ_ERROR_SHIM);
        environmentBytes.push_back("KELVARA_READ_ERROR_FILE=" +
                                   QFile::encodeName(faults.readErrorFile));
        environmentBytes.push_back("KELVARA_READ_ERROR_AFTER=" +
                                   QByteArray::number(faults.readErrorAfter));
        // A sanitizer build wants its runtime first; the shim only wraps read().
        environmentBytes.push_back(sanitizerOptions);
    }
    std::vector<char*> environment;
    for (QByteArray& bytes : environmentBytes)
        environment.push_back(bytes.data());
    environment.push_back(nullptr);

    const QByteArray readOnly = QFile::encodeName(faults.readOnlyFolder);
    const unsigned long lockedFlags = readOnly.isEmpty() ? 0 : LockedMountFlags(readOnly);
    // Maps root inside the new user namespace to the caller's effective user, one id wide, so the
    // child may mount there.
    const QByteArray userMap = QByteArray("0 ") + QByteArray::number(::geteuid()) + " 1";
    const QByteArray groupMap = QByteArray("0 ") + QByteArray::number(::getegid()) + " 1";

    // MFD_CLOEXEC keeps these from leaking into other programs, and the dup2 copies onto stdout
    // and stderr do not carry that flag, so they survive execve.
    const int outputDescriptor = ::memfd_create("child-stdout", MFD_CLOEXEC);
    const int errorDescriptor = ::memfd_create("child-stderr", MFD_CLOEXEC);
    ChildOutcome outcome;
    const pid_t child = ::fork();
    if (child == 0) {
        if (faults.fileSizeLimit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN); // stays ignored across exec
            const struct rlimit limit {
                rlim_t(faults.fileSizeLimit), rlim_t(faults.fileSizeLimit)
            };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (!readOnly.isEmpty()) {
            const bool mounted =
                ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
                (WriteWhole("/proc/self/setgroups", "deny") || true) &&
                WriteWhole("/proc/self/uid_map", userMap) &&
                WriteWhole("/proc/self/gid_map", groupMap) &&
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                ::mount(readOnly.constData(), readOnly.constData(), nullptr, MS_BIND, nullptr) ==
                    0 &&
                ::mount(nullptr, readOnly.constData(), nullptr,
                        MS_REMOUNT | MS_BIND | MS_RDONLY | lockedFlags, nullptr) == 0;
            if (!mounted)
                ::_exit(kNamespaceRefusedExit);
        }
        ::dup2(outputDescriptor, STDOUT_FILENO);
        ::dup2(errorDescriptor, STDERR_FILENO);
        ::execve(programBytes.constData(), argv.data(), environment.data());
        ::_exit(127);
    }
    if (child < 0) {
        ::close(outputDescriptor);
        ::close(errorDescriptor);
        // A failed fork returns a default outcome.
        return outcome;
    }
    int status = 0;
    struct rusage usage {};
    // Retried while a signal interrupts the wait, so the status and usage describe the finished
    // child.
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    outcome.exited = WIFEXITED(status);
    outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Only meaningful when a read-only folder was asked for, because otherwise exit code 97
    // belongs to the program itself.
    outcome.namespaceRefused = !readOnly.isEmpty() && outcome.exitCode == kNamespaceRefusedExit;
    // The child's peak resident size from wait4's usage, which Linux gives in kilobytes.
    outcome.peakResidentKilobytes = usage.ru_maxrss;
    outcome.standardOutput = ReadBack(outputDescriptor);
    outcome.standardError = ReadBack(errorDescriptor);
    return outcome;
}

} // namespace kelvara::testing
