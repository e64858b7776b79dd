#pragma once

#include <QString>

namespace kelvara {

// A path by which Qt's file functions, and so the engine, reach the file a
// command-line name names. Qt cannot reach a name whose bytes are not UTF-8
// (FileNameBytes.h), so such a file is opened here by its bytes (O_PATH, no
// reading yet) and reached as /proc/self/fd/N while this object lives. Any
// other name is its own path.
class ReachablePath {
public:
    explicit ReachablePath(const QString& name);
    ~ReachablePath();
    ReachablePath(ReachablePath&& other) noexcept;
    ReachablePath& operator=(ReachablePath&&) = delete;
    ReachablePath(const ReachablePath&) = delete;
    ReachablePath& operator=(const ReachablePath&) = delete;

    const QString& name() const { return m_name; }
    const QString& path() const { return m_path; }

private:
    QString m_name;
    QString m_path;
    int m_descriptor = -1;
};

} // namespace kelvara
