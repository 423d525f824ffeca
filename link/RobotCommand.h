// SPDX-License-Identifier: MIT
// Sending one command text that moves nothing (a camera or microphone setting, the robot's own programme);
// a failed send is the one thing here the user is told. Motions go through the drive owner.
#pragma once

inline constexpr const char* kSendFailedMessage = "Failed to send command to AIBO\nAIBO may be disconnected";

class CLinkSocket;

void SendCommand(CLinkSocket& link, const char* text);
