// SPDX-License-Identifier: MIT
#include "platform/LocalTime.h"

#include <cstdio>
#include <ctime>

namespace {

// Splits a clock instant into local calendar fields and prints them as file-name or clock text.
// Both texts with milliseconds end in this shared suffix, where 7 becomes .007.
constexpr const char* kMillisecondsFormat = ".%03d";

} // namespace

LocalDateTime ToLocalDateTime(std::chrono::system_clock::time_point time) {
    // Floored, so that an instant before 1970 still has its milliseconds counted forward from its second.
    const auto second = std::chrono::floor<std::chrono::seconds>(time);
    // A quarter second before 1970 floors to second -1 and leaves 750 here; the remainder stays
    // within 0-999.
    const auto millisecond = std::chrono::duration_cast<std::chrono::milliseconds>(time - second);
    const std::time_t seconds = std::chrono::system_clock::to_time_t(second);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The C library counts years from 1900 and months from 0: 126 and 11 become 2026 and 12.
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(millisecond.count())};
}

std::string FileNameDateTime(const LocalDateTime& local) {
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d-%02d-%02d", local.year, local.month, local.day,
                  local.hour, local.minute, local.second);
    return text;
}

std::string FileNameDateTimeWithMilliseconds(const LocalDateTime& local) {
    char milliseconds[16];
    std::snprintf(milliseconds, sizeof milliseconds, kMillisecondsFormat, local.millisecond);
    return FileNameDateTime(local) + milliseconds;
}

ClockText ClockTimeWithMilliseconds(const LocalDateTime& local) {
    ClockText text{};
    const int written =
        std::snprintf(text.data(), text.size(), "%02d:%02d:%02d", local.hour, local.minute, local.second);
    // snprintf returns the length it wanted, so this check keeps the offset inside the buffer.
    // Two-digit fields take 8 characters, leaving 8 for the suffix and its zero.
    if (written > 0 && static_cast<std::size_t>(written) < text.size())
        std::snprintf(text.data() + written, text.size() - written, kMillisecondsFormat, local.millisecond);
    return text;
}
