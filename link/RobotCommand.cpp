// SPDX-License-Identifier: MIT
#include "link/RobotCommand.h"

#include "link/LinkSocket.h"
#include "platform/MessageBox.h"

void SendCommand(const char* text) {
    if (!g_commandLink.SendText(text))
        AfxMessageBox(kSendFailedMessage);
}
