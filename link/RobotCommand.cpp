// SPDX-License-Identifier: MIT
#include "link/RobotCommand.h"

#include "link/LinkSocket.h"
#include "platform/MessageBox.h"

// Sends the text without naming a source and turns a failed send into a message box.
void SendCommand(CLinkSocket& link, const char* text) {
    if (!link.SendText(text))
        AfxMessageBox(kSendFailedMessage);
}
