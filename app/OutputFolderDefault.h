#pragma once

#include <QString>

namespace kelvara {

// The output folder proposed at first start, with a trailing "/": the
// user's desktop folder when it exists, otherwise the pictures folder,
// otherwise the home folder. Throws StepFailure when not even the home
// folder can be named.
QString OutputFolderAtFirstStart();

} // namespace kelvara
