#pragma once

namespace kelvara {

// What "kelvara --version" and "kelvara convert --version" print: the
// project's version as the build system sets it.
inline constexpr char kVersionLine[] = "kelvara " KELVARA_VERSION "\n";

} // namespace kelvara
