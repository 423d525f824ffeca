// SPDX-License-Identifier: MIT
// A new recording's file: named by local date and time in the folder the user records to, created empty
// and never over an earlier recording.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

struct NewRecordingFile {
    std::filesystem::path path; // empty when the file could not be created
    std::string error;
};

// Creates the folder as needed, then "velkaro-YYYY-MM-DD_HH-MM-SS.mkv" (or with the extension given), with
// "-2", "-3"... added when that name is taken.
NewRecordingFile CreateRecordingFile(const std::filesystem::path& folder,
                                     std::chrono::system_clock::time_point when,
                                     const char* extension = ".mkv");
