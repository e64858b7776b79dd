#pragma once

#include <QIcon>

namespace kelvara {

// The program's icon at every size it ships in (16 to 256 pixels), so the
// title bar, the task switcher and a scaled desktop each get a sharp one.
QIcon ProgramIcon();

} // namespace kelvara
