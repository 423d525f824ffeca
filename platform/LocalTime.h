// SPDX-License-Identifier: MIT
// A wall-clock instant as local date and time to the millisecond, and the texts the program names files and
// stamps lines with. The time zone is the process's (TZ, else the system's).
#pragma once

#include <array>
#include <chrono>
#include <string>

struct LocalDateTime {
    int year;
    int month; // 1-12
    int day;
    int hour;
    int minute;
    int second;
    int millisecond; // 0-999
};

LocalDateTime ToLocalDateTime(std::chrono::system_clock::time_point time);

// "2026-12-16_14-03-27": sorts by time, and holds no character a file name may not.
std::string FileNameDateTime(const LocalDateTime& local);
// "2026-12-16_14-03-27.512"
std::string FileNameDateTimeWithMilliseconds(const LocalDateTime& local);

// "14:03:27.512" and its terminating zero, without allocating: for lines written many times a second.
using ClockText = std::array<char, 16>;
ClockText ClockTimeWithMilliseconds(const LocalDateTime& local);
