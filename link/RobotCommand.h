// SPDX-License-Identifier: MIT
// Sending one command text to the robot; a failed send is the one thing here the user is told.
#pragma once

inline constexpr const char* kSendFailedMessage = "Failed to send command to AIBO\nAIBO may be disconnected";
inline constexpr int kCommandTextSize = 64;
inline constexpr const char* kStopWalkText = "PLAY:ACTION:STOP_WALK";

void SendCommand(const char* text);
