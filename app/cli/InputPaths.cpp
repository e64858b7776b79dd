/*
 * Reads the convert command's inputs lazily. nextOfAnyShard yields entries from the open list
 * until the list ends, then from the FILE arguments, and next numbers every entry it yields and
 * passes on only those its shard holds. A list opened as "-" is standard input, so the closer
 * leaves that stream open. knownCount gives a number only when there is no list, because list
 * lines cannot be counted without reading them.
 */
#include "app/cli/InputPaths.h"

#include "convert/FileNameBytes.h"

#include <climits>
#include <sys/stat.h>

namespace kelvara {

void InputPaths::FileCloser::operator()(std::FILE* file) const {
    if (file != stdin)
        std::fclose(file);
}

// The stream is stored before the fstat check, so the closer owns it whether or not the call
// returns true.
bool InputPaths::openList(const QString& listPath) {
    std::FILE* file = listPath == QLatin1String("-")
                          ? stdin
                          : std::fopen(FileNameBytes(listPath).constData(), "re");
    if (file == nullptr)
        return false;
    m_list.reset(file);
    struct stat info {};
    return ::fstat(::fileno(file), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Counts the argument positions this shard holds. For example, 5 arguments with shard 2/2 hold
// positions 1 and 3, which gives 2.
std::optional<qint64> InputPaths::knownCount() const {
    if (m_list)
        return std::nullopt;
    qint64 count = 0;
    for (qint64 position = 0; position < m_fileArguments.size(); ++position)
        count += m_shard.holds(position) ? 1 : 0;
    return count;
}

std::optional<InputEntry> InputPaths::next() {
    while (std::optional<InputEntry> entry = nextOfAnyShard()) {
        // Positions are counted over the entries of every shard, refusals included, so each
        // machine numbers the same input the same way.
        const qint64 position = m_position++;
        if (m_shard.holds(position))
            return entry;
    }
    return std::nullopt;
}

std::optional<InputEntry> InputPaths::nextOfAnyShard() {
    while (m_list) {
        // Read up to the line's end, keeping no more than the longest path
        // the system takes, so a list without line ends cannot fill memory.
        QByteArray line;
        bool tooLong = false;
        int character = EOF;
        while ((character = getc_unlocked(m_list.get())) != EOF && character != '\n') {
            if (line.size() < PATH_MAX)
                line.append(char(character));
            else
                tooLong = true;
        }
        // The input ends only when this call read nothing. A last line with no newline is still
        // returned, and ferror tells a read failure apart from a plain end.
        if (character == EOF && line.isEmpty() && !tooLong) {
            m_readFailed = std::ferror(m_list.get()) != 0;
            m_list.reset();
            break;
        }
        // The line number is counted before blank lines are skipped, so a refusal names the line's
        // real place in the file.
        ++m_lineNumber;
        if (line.endsWith('\r'))
            line.chop(1);
        // An over-long line is never taken as blank, even when the part that was kept is all
        // spaces.
        if (line.trimmed().isEmpty() && !tooLong)
            continue;
        InputEntry entry;
        if (tooLong)
            entry.refusal = QStringLiteral("line %1 of the list is longer than any path can be; "
                                           "skipped")
                                .arg(m_lineNumber);
        else if (line.contains('\0'))
            entry.refusal =
                QStringLiteral("line %1 of the list holds a NUL byte, which no path can; skipped")
                    .arg(m_lineNumber);
        else
            entry.path = FileNameFromBytes(line);
        return entry;
    }
    // Reached only once the list has been closed, or when none was opened.
    if (m_nextArgument < m_fileArguments.size()) {
        const qsizetype at = m_nextArgument++;
        // value() gives an empty folder past the end of the folders list, as for paths that were
        // named themselves.
        return InputEntry{m_fileArguments[at], QString(), m_argumentFolders.value(at)};
    }
    return std::nullopt;
}

} // namespace kelvara
