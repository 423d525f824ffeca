// SPDX-License-Identifier: MIT
#include "platform/Resources.h"

#include "platform/IconHandle.h"

#include <QImage>

#include <map>
#include <memory>

namespace {

// Holds the program's dialog and icon tables and looks entries up in them by id. SetResources has
// to run before the lookups can find anything. LoadIcon goes through FindIconResource, renders
// both text-drawn images to pixmaps and caches the handle, so later calls for that id return the
// same pointer.
ResourceSet g_resources;

// '0'-'9' and 'a'-'f' index the palette; anything else is transparent.
int PaletteIndex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    // Letters follow the ten digits: 'c' gives 2 + 10 = 12.
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QPixmap RenderIconImage(const IconImage& image, const std::array<COLORREF, 16>& palette) {
    QImage pixels(image.size, image.size, QImage::Format_ARGB32);
    // A new QImage has undefined contents; the fill also leaves rows or characters missing from a
    // short image transparent.
    pixels.fill(Qt::transparent);
    for (int y = 0; y < image.size && y < static_cast<int>(image.rows.size()); ++y) {
        const std::string_view row = image.rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < image.size && x < static_cast<int>(row.size()); ++x) {
            const int index = PaletteIndex(row[static_cast<std::size_t>(x)]);
            if (index < 0)
                continue;
            const COLORREF colour = palette[static_cast<std::size_t>(index)];
            // qRgb sets alpha to 255, so every pixel with a palette index is opaque.
            pixels.setPixel(x, y, qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
        }
    }
    return QPixmap::fromImage(pixels);
}

} // namespace

// Copies only the spans, so the arrays behind them must outlive their use here.
void SetResources(const ResourceSet& resources) {
    g_resources = resources;
}

const DialogTemplate* FindDialogTemplate(int id) {
    // With duplicate ids the first entry wins.
    for (const DialogTemplate* dialog : g_resources.dialogs)
        if (dialog->id == id)
            return dialog;
    return nullptr;
}

const IconResource* FindIconResource(int id) {
    for (const IconResource* icon : g_resources.icons)
        if (icon->id == id)
            return icon;
    return nullptr;
}

HICON LoadIcon(int id) {
    // Loaded once and kept for the process, as icon resources are.
    static std::map<int, std::unique_ptr<IconHandle>> loaded;
    if (auto found = loaded.find(id); found != loaded.end())
        return found->second.get();
    const IconResource* resource = FindIconResource(id);
    // A miss is not cached, so the same id is looked up again next time.
    if (resource == nullptr)
        return nullptr;
    auto handle = std::make_unique<IconHandle>();
    handle->big = RenderIconImage(resource->big, resource->palette);
    handle->small = RenderIconImage(resource->small, resource->palette);
    handle->icon.addPixmap(handle->big);
    handle->icon.addPixmap(handle->small);
    // The map owns the handle through a unique_ptr, so the returned pointer stays valid as more
    // icons are added.
    return loaded.emplace(id, std::move(handle)).first->second.get();
}

// Gives 32 for the icon width and height, and 0 for any other index.
int GetSystemMetrics(int index) {
    return index == SM_CXICON || index == SM_CYICON ? 32 : 0;
}
