#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kelvara::testing {

struct ChildFaults {
    // Largest file the child may write, in bytes, with SIGXFSZ ignored so a
    // write past it fails with EFBIG as on a full disk; negative: no limit.
    qint64 fileSizeLimit = -1;
    // A folder the child sees read-only: bound onto itself read-only in a
    // private user and mount namespace, so the refusal holds also for root.
    QString readOnlyFolder;
    // A file (path ending) whose reads fail with EIO from byte readErrorAfter
    // on (read_error_shim.cpp, preloaded).
    QString readErrorFile;
    qint64 readErrorAfter = 0;
};

struct ChildOutcome {
    bool exited = false; // ended by exit(), not by a signal
    int exitCode = -1;
    int signal = 0;
    bool namespaceRefused = false;  // the kernel gave no private namespace
    long peakResidentKilobytes = 0; // the child's own peak, from wait4()
    QByteArray standardOutput;
    QByteArray standardError;
};

// Runs `program` with `arguments` to its end with the given faults in place.
ChildOutcome RunChild(const QString& program, const QStringList& arguments,
                      const ChildFaults& faults = {});

} // namespace kelvara::testing
