// SPDX-License-Identifier: MIT
// velkaro: the desktop remote control. The command line is read first, so that --help, --version and a
// mistyped option need no display; then one static application object runs under the window layer.
#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/RemoteApp.h"
#include "platform/Resources.h"
#include "res/Templates.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

CRemoteApp theApp;

} // namespace

int main(int argc, char** argv) {
    const CommandLineResult parsed = ParseCommandLine(std::vector<std::string>(argv, argv + argc));
    if (!parsed.launch) {
        std::fputs(parsed.output.c_str(), stdout);
        std::fputs(parsed.error.c_str(), stderr);
        return parsed.exitStatus;
    }
    if (!CanOpenWindows(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                        std::getenv("QT_QPA_PLATFORM"))) {
        std::fprintf(stderr, "%s: %s\n", ProgramName(argv[0]).c_str(), kNoDisplayMessage);
        return 1;
    }
    theApp.m_launch = *parsed.launch;
    theApp.m_desktopEntry = VELKARO_APP_ID;
    SetResources(VelkaroResources());
    // The toolkit sees the program's name only: every option is this program's, read above.
    return AfxWinMain(1, argv);
}
