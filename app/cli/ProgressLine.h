#pragma once

#include <QString>

#include <cstddef>

namespace kelvara {

// A one-line progress bar on standard error, redrawn in place, shown only
// when standard error is a terminal (and the user did not ask for quiet) so
// logs and pipes get the report lines alone. Texts are printed as given:
// the caller makes them safe for a terminal.
class ProgressLine {
public:
    // `total` 0: not known beforehand (a list being read); a count is shown.
    ProgressLine(size_t total, bool wanted);
    ~ProgressLine();

    void show(size_t done, const QString& fileName);
    // Prints a report line above the bar.
    void printLine(const QString& text);
    void finish();

private:
    void clear();

    size_t m_total = 0;
    bool m_enabled = false;
    bool m_drawn = false;
};

} // namespace kelvara
