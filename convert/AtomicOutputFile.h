#pragma once

#include <QString>

#include <chrono>

namespace kelvara {

// A file written under a temporary hidden name beside its target
// (".<name>.kelvara-XXXXXX", which the adders skip) and renamed over the
// target only when it is complete and flushed to disk. Until commit() the
// target keeps its earlier content; a writer that is destroyed without
// committing removes its temporary file. While it is open the temporary file
// holds an flock, so a clean-up can tell a live one from one a crash left.
class AtomicOutputFile {
public:
    explicit AtomicOutputFile(const QString& targetPath);
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // Creates and locks the temporary file; false with `error` set when the
    // folder refuses it or the target is a folder.
    bool open(QString* error);

    int descriptor() const { return descriptor_; }
    QString temporaryPath() const { return temporaryPath_; }

    // Flushes, gives the file its final permissions and renames it over the
    // target. False with `error` set when any step fails; the temporary file
    // is then gone and the target untouched.
    bool commit(QString* error);

private:
    void discard();

    QString targetPath_;    // where the file ends up (a symbolic link's own target)
    QString temporaryPath_; // empty when nothing is on disk
    int descriptor_ = -1;
};

// How old an unlocked temporary file must be before a clean-up takes it: a
// writer creates its file and locks it in the next instruction, so the margin
// only has to cover a stalled process.
inline constexpr std::chrono::seconds kStaleTemporaryAge{60};

// Removes, from `folder`, temporary files of this program that no running
// conversion holds and that are at least `minimumAge` old. Other files, and
// temporary files locked by a live writer in any process, are left alone.
// Returns how many were removed.
int CleanStaleTemporaries(const QString& folder,
                          std::chrono::seconds minimumAge = kStaleTemporaryAge);

// True when `name` has the shape of this program's temporary file names.
bool IsTemporaryOutputName(const QString& name);

} // namespace kelvara
