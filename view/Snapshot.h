// SPDX-License-Identifier: MIT
// Snapshots of the view: the picture exactly as decoded and, when the panel has one, the colour map, as
// lossless PNG files in <pictures folder>/Velkaro/, named by the local date and time to the millisecond.
// No Qt.
#pragma once

#include "vision/CameraFrame.h"
#include "vision/ColorMap.h"

#include <chrono>
#include <filesystem>
#include <string>

inline constexpr const char* kSnapshotFolder = "Velkaro";

// "2026-12-16_14-03-27.512": sorts by time, and holds no character a file name may not.
std::string SnapshotBaseName(std::chrono::system_clock::time_point time);

struct SnapshotResult {
    std::string pictureFile; // file names without their folder; empty when not written
    std::string mapFile;
    std::string why; // what went wrong, when something did
};

// Creates the folder when it is missing, writes the picture and then, when map is given, the map. A later
// failure leaves what was written in place.
SnapshotResult SaveSnapshot(const std::filesystem::path& picturesFolder,
                            std::chrono::system_clock::time_point time, const PhotoBuffer& picture,
                            const ColorBuffer* map);

// What the status line says afterwards.
std::string SnapshotNote(const SnapshotResult& result);
