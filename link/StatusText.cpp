// SPDX-License-Identifier: MIT
#include "link/StatusText.h"

#include "platform/FixedText.h"

namespace {

// Turns status values into the display lines, writing into the caller's buffer and returning what
// FormatText gives. Each format's placeholders must match its arguments in number, order and type;
// a battery of 80 reads "Power = 80%", since %% prints one percent sign.
constexpr const char* kBatteryFormat = "Power = %d%%";
constexpr const char* kSoccerFormat = "Power = %d%% Distance = %dmm %s";
constexpr const char* kPowerFormat = "Power=%d%%, Batt=%dC, Body=%dC";

} // namespace

const char* FormatStatusLine(StatusText& text, StatusQueries queries, const RobotStatus& status) {
    // Without the ball the last argument is empty, so the line ends in the space after "mm".
    if (queries == StatusQueries::BatteryDistanceBall)
        return FormatText(text, kSoccerFormat, status.battery, status.distance, status.ball ? kPinkText : "");
    return FormatText(text, kBatteryFormat, status.battery);
}

const char* FormatPowerLine(StatusText& text, const TelemetryBlock& block) {
    return FormatText(text, kPowerFormat, ValueOf(block, TelemetryValue::Battery),
                      ValueOf(block, TelemetryValue::BatteryTemperature),
                      ValueOf(block, TelemetryValue::BodyTemperature));
}

// Fills the fields by position, so their order in RobotStatus matters: battery, distance, ball.
RobotStatus StatusOfBlock(const TelemetryBlock& block) {
    return {ValueOf(block, TelemetryValue::Battery), ValueOf(block, TelemetryValue::Distance),
            ValueOf(block, TelemetryValue::PinkBall) != 0};
}
