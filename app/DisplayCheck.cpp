// SPDX-License-Identifier: MIT
#include "app/DisplayCheck.h"

#include <string_view>

namespace {

bool IsSet(const char* value) {
    return value != nullptr && *value != '\0';
}

bool NeedsDisplayServer(std::string_view platform) {
    platform = platform.substr(0, platform.find(':'));
    return platform == "xcb" || platform.starts_with("wayland");
}

// True when every platform of the list needs a display server; an unset or empty list means the default,
// which does.
bool OnlyDisplayServers(const char* qpaPlatform) {
    if (!IsSet(qpaPlatform))
        return true;
    std::string_view list = qpaPlatform;
    while (!list.empty()) {
        const std::size_t separator = list.find(';');
        const std::string_view platform = list.substr(0, separator);
        if (!platform.empty() && !NeedsDisplayServer(platform))
            return false;
        list = separator == std::string_view::npos ? std::string_view() : list.substr(separator + 1);
    }
    return true;
}

} // namespace

bool CanOpenWindows(const char* display, const char* waylandDisplay, const char* qpaPlatform) {
    return IsSet(display) || IsSet(waylandDisplay) || !OnlyDisplayServers(qpaPlatform);
}
