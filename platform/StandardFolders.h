// SPDX-License-Identifier: MIT
// The desktop's own folders for the files a user makes, as the desktop names them (XDG user dirs on Linux).
#pragma once

#include <filesystem>

// The videos folder ("~/Videos" unless the desktop says otherwise); the home folder when there is none.
std::filesystem::path MoviesFolder();
// The pictures folder ("~/Pictures" unless the desktop says otherwise); the home folder when there is none.
std::filesystem::path PicturesFolder();
