#pragma once

namespace kelvara {

// The program's command line: "kelvara convert ..." converts files without a
// window, display or settings; "kelvara --help" lists the commands. Returns
// the process exit status: 0 every file written, 1 some not, 2 a wrong
// command line (nothing written).
int RunCommandLine(int argc, char** argv);

} // namespace kelvara
