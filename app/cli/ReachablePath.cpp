/*
 * Gives a name that is not UTF-8 a /proc/self/fd path, held open by a descriptor the object owns
 * and closes.
 */
#include "app/cli/ReachablePath.h"

#include "convert/FileNameBytes.h"

#include <fcntl.h>
#include <unistd.h>

namespace kelvara {

ReachablePath::ReachablePath(const QString& name) : m_name(name), m_path(name) {
    if (IsPlainUnicodeName(name))
        return;
    // If open fails, m_path stays the name itself.
    m_descriptor = ::open(FileNameBytes(name).constData(), O_PATH | O_CLOEXEC);
    if (m_descriptor >= 0)
        m_path = QStringLiteral("/proc/self/fd/%1").arg(m_descriptor);
}

ReachablePath::~ReachablePath() {
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

ReachablePath::ReachablePath(ReachablePath&& other) noexcept
    : m_name(std::move(other.m_name)), m_path(std::move(other.m_path)),
      m_descriptor(other.m_descriptor) {
    // The moved-from object gives up the descriptor, so only one destructor closes it.
    other.m_descriptor = -1;
}

} // namespace kelvara
