// SPDX-License-Identifier: MIT
// Foxglove reads bytes fields of JSON messages as base64 text; its CompressedImage has a timestamp of
// seconds and nanoseconds, a frame id, the data and the format.
#include "session/SessionJson.h"

#include <array>
#include <cstdio>

namespace session {

// Builds the JSON of the command and image messages, and holds the schemas for these and for the
// telemetry. Both builders append to one string: fixed fragments as they stand, free text through
// AppendJsonString, picture bytes through AppendBase64. The property names in the command and
// image schemas repeat the keys the builders write, so a key changed in one place must change in
// the other.
const char* const kImageSchema =
    R"({"title":"foxglove.CompressedImage","type":"object","properties":{)"
    R"("timestamp":{"type":"object","properties":{"sec":{"type":"integer","minimum":0},)"
    R"("nsec":{"type":"integer","minimum":0,"maximum":999999999}}},)"
    R"("frame_id":{"type":"string"},)"
    R"("data":{"type":"string","contentEncoding":"base64"},)"
    R"("format":{"type":"string"}}})";

const char* const kCommandSchema =
    R"({"title":"velkaro.Command","description":"A text sent on the robot's command channel","type":"object",)"
    R"("properties":{"text":{"type":"string"},)"
    R"("source":{"type":"string","description":"who asked for it; empty for the program's own texts"},)"
    R"("sent":{"type":"boolean"}}})";

const char* const kTelemetrySchema =
    R"({"title":"velkaro.Telemetry","description":"The robot's readouts, as last read","type":"object",)"
    R"("properties":{"battery":{"type":"integer","description":"percent"},)"
    R"("battery_temperature":{"type":"integer","description":"degrees Celsius"},)"
    R"("body_temperature":{"type":"integer","description":"degrees Celsius"},)"
    R"("distance":{"type":"integer","description":"millimetres"},)"
    R"("ball":{"type":"boolean","description":"the pink ball seen"},)"
    R"("wait":{"type":"boolean","description":"the robot busy with a motion"}}})";

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            std::array<char, 8> escaped;
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x", byte);
            out += escaped.data();
        } else {
            out += c;
        }
    }
    out += '"';
}

void AppendBase64(std::string& out, std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t k = 0;
    // Three bytes make 24 bits, read out as four digits of 6 bits; the first needs no mask, as
    // nothing lies above bit 23.
    for (; k + 3 <= bytes.size(); k += 3) {
        const std::uint32_t v = static_cast<std::uint32_t>(bytes[k]) << 16 | bytes[k + 1] << 8 | bytes[k + 2];
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // One or two bytes left over are filled up with zero bits and '='. 0x4D alone gives v =
    // 0x4D0000, digits 19 and 16, so TQ==.
    if (k < bytes.size()) {
        const bool two = k + 1 < bytes.size();
        const std::uint32_t v = static_cast<std::uint32_t>(bytes[k]) << 16 | (two ? bytes[k + 1] << 8 : 0);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += two ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
}

// The text hi with an empty source, sent, gives {"text":"hi","source":"","sent":true}; an empty
// source is still written.
std::string CommandJson(std::string_view text, std::string_view source, bool sent) {
    std::string json = R"({"text":)";
    AppendJsonString(json, text);
    json += R"(,"source":)";
    AppendJsonString(json, source);
    json += sent ? R"(,"sent":true})" : R"(,"sent":false})";
    return json;
}

std::string CompressedImageJson(std::uint64_t timeNs, std::span<const std::uint8_t> jpeg) {
    std::string json;
    // Base64 takes four characters for three bytes; the 128 cover the fixed parts, the time's
    // digits and the padding, so the string need not grow while a large picture is appended.
    json.reserve(jpeg.size() * 4 / 3 + 128);
    // 1,500,000,000 ns become sec 1 and nsec 500000000; the remainder stays within the schema's
    // maximum.
    json += R"({"timestamp":{"sec":)" + std::to_string(timeNs / 1'000'000'000u) + R"(,"nsec":)" +
            std::to_string(timeNs % 1'000'000'000u) + R"(},"frame_id":"camera","data":")";
    // No escaping needed: the base64 digits include neither a quote nor a backslash.
    AppendBase64(json, jpeg);
    json += R"(","format":"jpeg"})";
    return json;
}

} // namespace session
