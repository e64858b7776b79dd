// The command line on its own, so its tests need neither the window nor a display.
#include "app/cli/CommandLine.h"

int main(int argc, char** argv) {
    return kelvara::RunCommandLine(argc, argv);
}
