#pragma once

#include <QStringList>

namespace kelvara {

// "kelvara convert": checks the arguments (program name first, "convert"
// already taken off), converts every listed file on worker threads, prints
// one "path: reason" line on standard error for each file not written, and
// returns the exit status (0, 1 or 2).
int RunConvertCommand(const QStringList& arguments);

} // namespace kelvara
