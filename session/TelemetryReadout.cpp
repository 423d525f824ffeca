// SPDX-License-Identifier: MIT
#include "session/TelemetryReadout.h"

#include "link/WireFormat.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// Gathers readouts from the link's traffic and prints them as JSON. TakeText learns which variable
// each element of a telemetry array holds, TakeBlock reads a block through that map, and
// TakeAnswer takes a value straight from a query's answer; both store through Set. A block is
// ignored until a text has defined its array, so the texts must come first.
struct Readout {
    TelemetryValue value;
    const char* field; // the JSON field
    bool flag;
};

// In the JSON's order.
constexpr Readout kReadouts[] = {
    {TelemetryValue::Battery, "battery", false},
    {TelemetryValue::BatteryTemperature, "battery_temperature", false},
    {TelemetryValue::BodyTemperature, "body_temperature", false},
    {TelemetryValue::Distance, "distance", false},
    {TelemetryValue::PinkBall, "ball", true},
    {TelemetryValue::Wait, "wait", true},
};
static_assert(static_cast<int>(std::size(kReadouts)) == kTelemetryValues);

constexpr std::string_view kArrayPrefix = kTelemetryArrayPrefix;
constexpr std::string_view kQuery = kQueryPrefix;
// Elements past this are not mapped: the robot's arrays are small.
constexpr int kMostElements = 256;

} // namespace

std::optional<std::string_view> AnswerValue(std::span<const std::uint8_t> answer) {
    const std::string_view texts(reinterpret_cast<const char*>(answer.data()), answer.size());
    const std::size_t zero = texts.find('\0');
    if (zero == std::string_view::npos)
        return std::nullopt;
    // An answer of "X", zero, "42", zero gives "42". Without the second zero the rest of the
    // answer is the value, which may be empty.
    const std::string_view value = texts.substr(zero + 1);
    return value.substr(0, value.find('\0'));
}

bool CTelemetryReadout::Set(std::string_view variable, int value) {
    // The name's position is the index that Json looks up by TelemetryValue, so
    // kTelemetryVariables must keep the enum's order.
    for (int k = 0; k < kTelemetryValues; ++k)
        if (variable == kTelemetryVariables[k]) {
            m_values[static_cast<std::size_t>(k)] = value;
            return true;
        }
    return false;
}

void CTelemetryReadout::TakeText(std::string_view text) {
    char array[64] = {}, name[64] = {};
    int element = -1;
    constexpr std::string_view kVerb = kSetVariableAddressVerb;
    if (text.substr(0, kVerb.size()) != kVerb)
        return;
    // The copy supplies the closing zero that sscanf needs and a string_view does not promise.
    const std::string line(text.substr(kVerb.size(), 200));
    if (std::sscanf(line.c_str(), " %63s %d %63s", array, &element, name) != 3)
        return;
    const std::string_view arrayName(array);
    if (arrayName.substr(0, kArrayPrefix.size()) != kArrayPrefix || element < 0 || element >= kMostElements)
        return;
    int index = 0;
    const char* digits = array + kArrayPrefix.size();
    if (std::from_chars(digits, array + std::strlen(array), index).ec != std::errc())
        return;
    // A later definition of the same element replaces the earlier one. Names that are no readout
    // are kept too; Set turns them down.
    m_arrays[index][element] = name;
}

bool CTelemetryReadout::TakeBlock(int index, std::span<const std::uint8_t> block) {
    const auto array = m_arrays.find(index);
    if (array == m_arrays.end())
        return false;
    bool changed = false;
    for (const auto& [element, variable] : array->second) {
        // Element 3 needs bytes 6 and 7, so a block of at least 8; elements past a short block's
        // end are skipped. The |= calls Set for each element even once changed is true.
        if (2 * static_cast<std::size_t>(element) + 1 < block.size())
            changed |= Set(variable, TelemetryElement(block, element));
    }
    return changed;
}

bool CTelemetryReadout::TakeAnswer(std::string_view query, std::span<const std::uint8_t> answer) {
    if (query.substr(0, kQuery.size()) != kQuery)
        return false;
    std::string_view variable = query.substr(kQuery.size());
    // Cut at the query's own zero, or the name would match no variable.
    variable = variable.substr(0, variable.find('\0'));
    const std::optional<std::string_view> value = AnswerValue(answer);
    int number = 0;
    // Only the leading integer counts, so "87.5" gives 87. Text without one, or a number too big
    // for int, leaves the old value.
    if (!value || value->empty() ||
        std::from_chars(value->data(), value->data() + value->size(), number).ec != std::errc())
        return false;
    return Set(variable, number);
}

std::string CTelemetryReadout::Json() const {
    std::string json = "{";
    for (const Readout& readout : kReadouts) {
        const std::optional<int>& value = m_values[static_cast<std::size_t>(readout.value)];
        // A readout not yet heard of is left out, not written as zero.
        if (!value)
            continue;
        if (json.size() > 1)
            json += ',';
        json += '"';
        json += readout.field;
        json += "\":";
        json += readout.flag ? (*value != 0 ? "true" : "false") : std::to_string(*value);
    }
    return json + "}";
}
