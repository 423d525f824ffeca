// SPDX-License-Identifier: MIT
#include "link/ChannelChecks.h"

#include <array>
#include <cstdint>

// Runs the checks in a fixed order and stops at the first that fails. ConnectAndCheck reuses the
// telemetry checks on the link it has just opened, while CheckCommandChannel serves a caller that
// connected the command link itself.
ChannelCheck CheckTelemetryChannel(CLinkSocket& telemetry) {
    if (!telemetry.HelloReplyIsRight())
        return ChannelCheck::Hello;
    std::array<std::uint8_t, kHelloReplyLength> reply{};
    if (!telemetry.Ping(reply))
        return ChannelCheck::Ping;
    if (reply[kStickKindOffset] != 0)
        return ChannelCheck::StickKind;
    return ChannelCheck::Passed;
}

ChannelCheck CheckCommandChannel(CLinkSocket& command) {
    return command.VersionIsRecent() ? ChannelCheck::Passed : ChannelCheck::Version;
}

ChannelCheck ConnectAndCheck(CLinkSocket& telemetry, CLinkSocket& command, const RobotAddress& address) {
    if (!telemetry.Connect(address, kTelemetryPort))
        return ChannelCheck::Hello;
    if (const ChannelCheck failed = CheckTelemetryChannel(telemetry); failed != ChannelCheck::Passed) {
        telemetry.Close();
        return failed;
    }
    // CheckVersion connects, waits, queries and closes the link itself on failure. The telemetry
    // link stays open then.
    return command.CheckVersion(address) ? ChannelCheck::Passed : ChannelCheck::Version;
}
