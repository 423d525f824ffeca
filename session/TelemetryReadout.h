// SPDX-License-Identifier: MIT
// The robot's readouts as a session file plots them, gathered from what the link carried: variable queries'
// answers, and telemetry blocks read by the layout that the texts defining the array gave. No Qt.
#pragma once

#include "link/TelemetryBlock.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A variable query's value in its answer: the text after the echo's zero, up to its own zero. None when no
// zero ends the echo.
std::optional<std::string_view> AnswerValue(std::span<const std::uint8_t> answer);

class CTelemetryReadout {
  public:
    // Notes a telemetry array's element from the text that defines it ("KV_SETVARADDR _telem_array25 1 X").
    void TakeText(std::string_view text);
    // True when a readout changed: a block of array index, or a query's answer (the echo's text, then the
    // value's).
    bool TakeBlock(int index, std::span<const std::uint8_t> block);
    bool TakeAnswer(std::string_view query, std::span<const std::uint8_t> answer);
    // Every readout known so far, as one JSON object.
    std::string Json() const;

  private:
    bool Set(std::string_view variable, int value);

    std::array<std::optional<int>, kTelemetryValues> m_values{}; // by TelemetryValue
    std::map<int, std::map<int, std::string>> m_arrays;          // array index -> element -> variable
};
