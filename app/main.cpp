// SPDX-License-Identifier: MIT
// velkaro: the desktop remote control. One static application object; the window layer runs it.
#include "app/RemoteApp.h"
#include "platform/Resources.h"
#include "res/Templates.h"

namespace {

CRemoteApp theApp;

} // namespace

int main(int argc, char** argv) {
    SetResources(VelkaroResources());
    return AfxWinMain(argc, argv);
}
