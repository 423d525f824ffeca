// SPDX-License-Identifier: MIT
#include "link/CheckFailureText.h"

namespace {

// Maps a failed check to a fixed string that lives as long as the program, so callers need not
// copy or free it.
constexpr const char* kTelemetryFailedMessage = "Failed to connect to AIBO (telemetry)";
constexpr const char* kFlakeyMessage = "Telemetry connection flakey";
constexpr const char* kWrongStickMessage = "This is a Quillon stick\nPlease use Sternvue instead";
constexpr const char* kCommandFailedMessage =
    "Failed to connect to AIBO (r-code)\nProbably not an RCODE/PMS stick\n";

} // namespace

const char* CheckFailureText(ChannelCheck failed) {
    switch (failed) {
    case ChannelCheck::Hello:
        return kTelemetryFailedMessage;
    case ChannelCheck::Ping:
        return kFlakeyMessage;
    case ChannelCheck::StickKind:
        return kWrongStickMessage;
    // Naming Passed here covers the whole enum in the switch, and the return below also gives a
    // value outside it a text.
    case ChannelCheck::Version:
    case ChannelCheck::Passed:
        break;
    }
    return kCommandFailedMessage;
}
