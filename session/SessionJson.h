// SPDX-License-Identifier: MIT
// The JSON messages of a session file: the texts sent, the viewable picture as foxglove.CompressedImage, the
// telemetry readout, and their JSON schemas. No Qt.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace session {

extern const char* const kImageSchema;
extern const char* const kCommandSchema;
extern const char* const kTelemetrySchema;

// Appends text as a JSON string, quotes included; bytes that are not printable ASCII become \u00XX.
void AppendJsonString(std::string& out, std::string_view text);
void AppendBase64(std::string& out, std::span<const std::uint8_t> bytes);

std::string CommandJson(std::string_view text, std::string_view source, bool sent);
std::string CompressedImageJson(std::uint64_t timeNs, std::span<const std::uint8_t> jpeg);

} // namespace session
