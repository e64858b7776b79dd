/*
 * Draws and erases a progress bar on standard error using a carriage return and the
 * erase-to-end-of-line escape. m_drawn records whether a bar is on screen, so printLine and finish
 * erase it first and the report lines never run into it.
 */
#include "app/cli/ProgressLine.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace kelvara {

namespace {

constexpr int kBarWidth = 30;
constexpr int kNameWidth = 40;

} // namespace

// Unless the bar is wanted and standard error is a terminal, show returns at once and clear never
// finds anything drawn.
ProgressLine::ProgressLine(size_t total, bool wanted)
    : m_total(total), m_enabled(wanted && ::isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() {
    finish();
}

void ProgressLine::show(size_t done, const QString& fileName) {
    if (!m_enabled)
        return;
    QString name = fileName;
    // A long name keeps its end. For example, a 50-character name becomes an ellipsis plus its
    // last 39 characters, 40 in all.
    if (name.size() > kNameWidth)
        name = QStringLiteral("…") + name.right(kNameWidth - 1);
    QString line;
    if (m_total == 0) {
        line = QStringLiteral("\r%1 done %2\033[K").arg(done).arg(name);
    } else {
        // done is capped at the total so the bar never overfills. For example, 7 of 20 fills
        // 7*30/20 = 10 cells and leaves 20 blank.
        const int filled = int(std::min(done, m_total) * kBarWidth / m_total);
        line = QStringLiteral("\r[%1%2] %3/%4 %5\033[K")
                   .arg(QString(filled, QLatin1Char('#')),
                        QString(kBarWidth - filled, QLatin1Char(' ')))
                   .arg(done)
                   .arg(m_total)
                   .arg(name);
    }
    std::fputs(line.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    m_drawn = true;
}

void ProgressLine::printLine(const QString& text) {
    clear();
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void ProgressLine::finish() {
    clear();
}

void ProgressLine::clear() {
    if (!m_drawn)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_drawn = false;
}

} // namespace kelvara
