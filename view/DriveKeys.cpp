// SPDX-License-Identifier: MIT
#include "view/DriveKeys.h"

#include "platform/WinTypes.h"
#include "res/ResourceIds.h"

#include <algorithm>

namespace {

// Turns key presses into walk and stop requests for the robot's walk pad. A fixed table ties keys
// to buttons and is searched in both directions. CDriveKeys keeps the held keys in press order,
// and the last one decides the walk. Press, Release and FocusLost change that list and return what
// to send, which may be nothing; sending is the caller's part.
struct DriveKey {
    int key;
    int button;
};

// Laid out as the walk pad is: Q W E over A X D over Z S C, with turns on A and D.
constexpr DriveKey kDriveKeys[] = {
    {'W', panel::kFwd},      {'S', panel::kBwd},         {'A', panel::kLeft},
    {'D', panel::kRight},    {'Q', panel::kForwardLeft}, {'E', panel::kForwardRight},
    {'Z', panel::kBackLeft}, {'C', panel::kBackRight},
};

constexpr std::string_view kHoldTip = " \u2014 hold ";
constexpr std::string_view kPressTip = " \u2014 ";

} // namespace

int DriveButtonOf(int key) {
    for (const DriveKey& drive : kDriveKeys)
        if (drive.key == key)
            return drive.button;
    return 0;
}

int DriveKeyOf(int button) {
    if (button == panel::kStop)
        return kStopKey;
    for (const DriveKey& drive : kDriveKeys)
        if (drive.button == button)
            return drive.key;
    return 0;
}

bool IsDriveKeyMessage(unsigned message, int key, int flags) {
    if (key != kStopKey && DriveButtonOf(key) == 0)
        return false;
    // Decided before the modifiers are looked at, so they matter for a press only.
    if (message == WM_KEYUP)
        return true;
    return message == WM_KEYDOWN && (flags & (kKeyControl | kKeyAlt)) == 0;
}

std::string DriveKeyTip(int button, std::string_view caption) {
    const int key = DriveKeyOf(button);
    if (key == 0)
        return {};
    std::string tip(caption);
    tip += key == kStopKey ? kPressTip : kHoldTip;
    tip += static_cast<char>(key);
    return tip;
}

DriveSend CDriveKeys::Press(int key, bool autoRepeat) {
    if (key == kStopKey) {
        // X stops outright: the keys still held are spent and their release sends nothing.
        m_count = 0;
        return autoRepeat ? DriveSend{} : DriveSend{DriveSend::Kind::Stop};
    }
    const int button = DriveButtonOf(key);
    if (button == 0 || autoRepeat)
        return {};
    const auto held = std::find(m_held.begin(), m_held.begin() + m_count, key);
    if (held != m_held.begin() + m_count) {
        if (static_cast<std::size_t>(held - m_held.begin()) + 1 == m_count)
            return {}; // already in charge
        // Held but not last, and pressed anew: it is taken out and appended again, so it takes
        // charge without being listed twice.
        Forget(static_cast<std::size_t>(held - m_held.begin()));
    }
    // Cannot overflow: only the table's eight keys get here, each at most once, and there are
    // eight slots.
    m_held[m_count++] = key;
    return {DriveSend::Kind::Walk, button};
}

// Hold W, then D: releasing D returns to W's walk, and releasing W after that stops. Releasing W
// first sends nothing, as D stays in charge.
DriveSend CDriveKeys::Release(int key) {
    const auto held = std::find(m_held.begin(), m_held.begin() + m_count, key);
    if (held == m_held.begin() + m_count)
        return {};
    const bool inCharge = static_cast<std::size_t>(held - m_held.begin()) + 1 == m_count;
    Forget(static_cast<std::size_t>(held - m_held.begin()));
    if (!inCharge)
        return {};
    if (m_count == 0)
        return {DriveSend::Kind::Stop};
    return {DriveSend::Kind::Walk, DriveButtonOf(m_held[m_count - 1])};
}

DriveSend CDriveKeys::FocusLost() {
    if (m_count == 0)
        return {};
    m_count = 0;
    return {DriveSend::Kind::Stop};
}

// Closes the gap by shifting later keys down one place, which keeps the press order. The index
// must be below m_count.
void CDriveKeys::Forget(std::size_t index) {
    std::copy(m_held.begin() + static_cast<std::ptrdiff_t>(index) + 1,
              m_held.begin() + static_cast<std::ptrdiff_t>(m_count),
              m_held.begin() + static_cast<std::ptrdiff_t>(index));
    --m_count;
}
