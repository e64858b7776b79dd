#pragma once

#include "app/cli/Shard.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>

namespace kelvara {

// One entry of the input: a path to convert, or a --list line that cannot
// be one, with the reason.
struct InputEntry {
    QString path;
    QString refusal; // set when the entry is a refused list line
    // The folder argument the path was found in, or empty for a path
    // named itself (a list line or a file argument).
    QString folder;
};

// The input paths of a convert command as they come: the --list lines, read
// one at a time from a file or standard input, then the FILE arguments,
// restricted to one shard while they are read. Nothing is held but the
// line being read, so a list of any length starts at once.
//
// A list holds one path a line, as the file system's bytes; blank lines
// are skipped, a line's own spaces kept, a CR before the LF dropped. A line
// with a NUL byte is no path (it would be cut or split): it is refused.
class InputPaths {
public:
    InputPaths() = default;

    // Opens `listPath` ("-" for standard input); false when it cannot be read.
    bool openList(const QString& listPath);
    // The FILE arguments, folder arguments already walked: `folders` holds,
    // at each position, the folder argument that path was found in, or is
    // empty when every path was named itself.
    void setFileArguments(const QStringList& paths, const QStringList& folders = {}) {
        m_fileArguments = paths;
        m_argumentFolders = folders;
    }
    void setShard(const Shard& shard) { m_shard = shard; }

    // The next entry of this shard, or nothing at the end of the input.
    std::optional<InputEntry> next();

    // How many entries this shard has, known before reading only when there
    // is no list.
    std::optional<qint64> knownCount() const;

    // Entries of every shard met so far (blank lines not counted).
    qint64 positionsRead() const { return m_position; }
    // True when reading the list failed before its end.
    bool listReadFailed() const { return m_readFailed; }

private:
    std::optional<InputEntry> nextOfAnyShard();

    struct FileCloser {
        void operator()(std::FILE* file) const;
    };
    std::unique_ptr<std::FILE, FileCloser> m_list;
    qint64 m_lineNumber = 0;
    QStringList m_fileArguments;
    QStringList m_argumentFolders;
    qsizetype m_nextArgument = 0;
    Shard m_shard;
    qint64 m_position = 0;
    bool m_readFailed = false;
};

} // namespace kelvara
