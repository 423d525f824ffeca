// SPDX-License-Identifier: MIT
#include "view/Snapshot.h"

#include "platform/LocalTime.h"
#include "platform/PictureFile.h"

#include <filesystem>
#include <system_error>

// Writes the picture and, when one is given, the colour map as PNG files under one time-based
// name. SaveSnapshot tells its outcome by which result fields it fills, and SnapshotNote reads
// them back: no picture name means the picture was not saved, a picture name with a reason means
// that only the map failed.
std::string SnapshotBaseName(std::chrono::system_clock::time_point time) {
    return FileNameDateTimeWithMilliseconds(ToLocalDateTime(time));
}

SnapshotResult SaveSnapshot(const std::filesystem::path& picturesFolder,
                            std::chrono::system_clock::time_point time, const PhotoBuffer& picture,
                            const ColorBuffer* map) {
    SnapshotResult result;
    const std::filesystem::path folder = picturesFolder / kSnapshotFolder;
    std::error_code error;
    // Given an error_code, the call reports trouble through it instead of throwing; a folder
    // already there is no error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        result.why = "cannot make the folder " + folder.string() + ": " + error.message();
        return result;
    }
    const std::string base = SnapshotBaseName(time);
    const std::string pictureFile = base + ".png";
    if (!SaveBitmapAsPng(folder / pictureFile, kPictureWidth, kPictureHeight, picture, result.why)) {
        result.why = pictureFile + ": " + result.why;
        return result;
    }
    // Set only after the write succeeded, because SnapshotNote takes an empty name as the sign of
    // failure.
    result.pictureFile = pictureFile;
    if (map == nullptr)
        return result;
    const std::string mapFile = base + "-map.png";
    if (!SaveBitmapAsPng(folder / mapFile, kMapWidth, kMapHeight, *map, result.why)) {
        result.why = mapFile + ": " + result.why;
        return result;
    }
    result.mapFile = mapFile;
    return result;
}

std::string SnapshotNote(const SnapshotResult& result) {
    if (result.pictureFile.empty())
        return "Not saved: " + result.why;
    if (!result.why.empty())
        return "Saved " + result.pictureFile + ", colour map not saved: " + result.why;
    if (!result.mapFile.empty())
        return "Saved " + result.pictureFile + " and " + result.mapFile;
    return "Saved " + result.pictureFile;
}
