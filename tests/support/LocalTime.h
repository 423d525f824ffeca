// SPDX-License-Identifier: MIT
// A wall-clock instant given as local date and time, for tests of names and lines that show local time.
#pragma once

#include <chrono>
#include <ctime>

// month 1-12; whether summer time applies is left to mktime.
inline std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute,
                                                       int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}
