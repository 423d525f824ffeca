// SPDX-License-Identifier: MIT
// The program's resources (dialog templates and icons), handed to the window layer once at start-up.
#pragma once

#include "platform/DialogTemplate.h"

#include <array>
#include <span>
#include <string_view>

// An icon image drawn as text: one character per pixel, a hex digit indexing the palette, '.' transparent.
struct IconImage {
    int size;
    std::span<const std::string_view> rows;
};

struct IconResource {
    int id;
    std::array<COLORREF, 16> palette;
    IconImage big;
    IconImage small;
};

struct ResourceSet {
    std::span<const DialogTemplate* const> dialogs;
    std::span<const IconResource* const> icons;
};

void SetResources(const ResourceSet& resources);
const DialogTemplate* FindDialogTemplate(int id);
const IconResource* FindIconResource(int id);

// The icon's images ready to draw; null when the program has no such icon. Handles live for the process.
HICON LoadIcon(int id);
