#pragma once

#include "convert/OutputOptions.h"

#include <QByteArray>
#include <QString>

#include <chrono>

namespace kelvara {

// A file written under a temporary hidden name in the output folder
// (".<start of name>.kelvara-XXXXXX", which the adders skip) and renamed over
// the output name only when it is complete and flushed to disk. Until
// commit() the name keeps its earlier content; a writer that is destroyed
// without committing removes its temporary file. While it is open the
// temporary file holds an flock, so a clean-up can tell a live one from one a
// crash left.
//
// Every step works on the name inside the output folder, never on what a
// symbolic link there points to: a run writes nothing outside its folder. A
// link at the output name is replaced by the new file; a folder, device, FIFO
// or socket there, or a regular file the process may not write, refuses the
// write and stays as it was. A replaced regular file's mode, owner and group
// are kept where the process may set them.
//
// What is already at the output name decides the rest (ExistingFiles):
// Replace as above; Skip keeps whatever is there (open() or commit() then
// return false with keptExisting() set, not an error); Rename never replaces
// anything: the file takes the first free name of "name.ext", "name-1.ext",
// "name-2.ext" ..., each tried with a rename that fails when the name is
// taken, so two writers, in this process or any other, never take one name.
//
// With a `root` folder (a folder tree kept below the output folder) the
// target path must lie below it: the folders between them are entered one by
// one from the root, made where missing, and refused when one is a symbolic
// link or no folder, so nothing is written outside the root.
class AtomicOutputFile {
public:
    explicit AtomicOutputFile(const QString& targetPath,
                              ExistingFiles existing = ExistingFiles::Replace,
                              const QString& root = QString());
    ~AtomicOutputFile();
    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // Checks the output name and creates and locks the temporary file; false
    // with `error` set when the name may not be replaced or the folder
    // refuses the file, or with keptExisting() when something is there
    // that Skip keeps.
    bool open(QString* error);

    int descriptor() const { return m_descriptor; }
    QString temporaryPath() const;

    // Flushes, gives the file its final owner and permissions and renames it
    // over the output name (or to a free name). False with `error` set when
    // any step fails, or with keptExisting() when Skip met a file that came
    // meanwhile; the temporary file is then gone and the output name
    // untouched.
    bool commit(QString* error);

    // Skip found something at the output name and left it there.
    bool keptExisting() const { return m_keptExisting; }
    // The path the file was committed to.
    QString writtenPath() const { return m_writtenPath; }

private:
    void discard();
    bool openFolder(QString* error);
    bool putInPlace(QString* error);

    QString m_targetPath;
    QString m_root;
    ExistingFiles m_existing = ExistingFiles::Replace;
    bool m_keptExisting = false;
    QString m_writtenPath;
    QByteArray m_targetName;    // the output name within its folder, as the file system has it
    QByteArray m_temporaryName; // empty when nothing is on disk
    int m_folderDescriptor = -1;
    int m_descriptor = -1;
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

// The name Rename tries as its `number`th choice: "photo.jpg" 2 ->
// "photo-2.jpg", "my.photo.jpg" 1 -> "my.photo-1.jpg", "scan" 1 -> "scan-1".
QByteArray NumberedName(const QByteArray& name, int number);

// True when anything (a file, a folder, a link, even a broken one) is at
// `path`, so a Skip may keep it without converting anything.
bool SomethingAtOutputPath(const QString& path);

} // namespace kelvara
