// SPDX-License-Identifier: MIT
#include "drive/DriveKeys.h"

#include "platform/WinTypes.h"

#include <algorithm>

namespace {

// Turns key presses and releases into requests to walk or stop, and sends nothing itself. One
// table pairs letters with walk motions and is searched both ways, by key for driving and by
// motion for the button tips. CDriveKeys keeps the held keys in press order in the first m_count
// slots of m_held, and each press, release or loss of focus updates that list before the request
// is returned.
struct DriveKey {
    int key;
    WalkMotion motion;
};

// Laid out as the walk pad is: Q W E over A X D over Z S C, with turns on A and D.
constexpr DriveKey kDriveKeys[] = {
    {'W', WalkMotion::Fwd},         {'S', WalkMotion::Bwd},          {'A', WalkMotion::TurnLeft},
    {'D', WalkMotion::TurnRight},   {'Q', WalkMotion::ForwardLeft},  {'E', WalkMotion::ForwardRight},
    {'Z', WalkMotion::BackLeft},    {'C', WalkMotion::BackRight},
};

constexpr std::string_view kHoldTip = " \u2014 hold ";
constexpr std::string_view kPressTip = " \u2014 ";

std::string Tip(std::string_view caption, std::string_view how, int key) {
    std::string tip(caption);
    tip += how;
    tip += static_cast<char>(key);
    return tip;
}

} // namespace

std::optional<WalkMotion> DriveMotionOf(int key) {
    for (const DriveKey& drive : kDriveKeys)
        if (drive.key == key)
            return drive.motion;
    return std::nullopt;
}

int DriveKeyOf(WalkMotion motion) {
    for (const DriveKey& drive : kDriveKeys)
        if (drive.motion == motion)
            return drive.key;
    // Every WalkMotion enumerator has a row, so only a value outside the enum gets this zero.
    return 0;
}

bool IsDriveKeyMessage(unsigned message, int key, int flags) {
    if (key != kStopKey && !DriveMotionOf(key))
        return false;
    if (message == WM_KEYUP)
        return true;
    // Shift is not tested, so a press with it held still drives.
    return message == WM_KEYDOWN && (flags & (kKeyControl | kKeyAlt)) == 0;
}

std::string DriveKeyTip(WalkMotion motion, std::string_view caption) {
    return Tip(caption, kHoldTip, DriveKeyOf(motion));
}

std::string StopKeyTip(std::string_view caption) {
    return Tip(caption, kPressTip, kStopKey);
}

DriveSend CDriveKeys::Press(int key, bool autoRepeat) {
    if (key == kStopKey) {
        // X stops outright: the keys still held are spent and their release sends nothing.
        m_count = 0;
        return autoRepeat ? DriveSend{} : DriveSend{DriveSend::Kind::Stop, WalkMotion::Fwd, key};
    }
    const std::optional<WalkMotion> motion = DriveMotionOf(key);
    if (!motion || autoRepeat)
        return {};
    // The search ends at m_count because slots past it may still hold keys already let go.
    const auto held = std::find(m_held.begin(), m_held.begin() + m_count, key);
    if (held != m_held.begin() + m_count) {
        if (static_cast<std::size_t>(held - m_held.begin()) + 1 == m_count)
            return {}; // already in charge
        // A fresh press of a key held further back moves it to the end: with W, A held, W gives A,
        // W.
        Forget(static_cast<std::size_t>(held - m_held.begin()));
    }
    // The array cannot overflow: only the table's eight keys get here, and each is held at most
    // once.
    m_held[m_count++] = key;
    return {DriveSend::Kind::Walk, *motion, key};
}

DriveSend CDriveKeys::Release(int key, bool autoRepeat) {
    // X and Wayland deliver each repeat of a held key as a release and a press, both flagged.
    if (autoRepeat)
        return {};
    const auto held = std::find(m_held.begin(), m_held.begin() + m_count, key);
    if (held == m_held.begin() + m_count)
        return {};
    // Worked out before Forget, which shifts the array and lowers m_count.
    const bool inCharge = static_cast<std::size_t>(held - m_held.begin()) + 1 == m_count;
    Forget(static_cast<std::size_t>(held - m_held.begin()));
    if (!inCharge)
        return {};
    if (m_count == 0)
        return {DriveSend::Kind::Stop, WalkMotion::Fwd, key};
    // With W then A held, releasing A resumes W's walk, while releasing W changes nothing.
    const int next = m_held[m_count - 1];
    return {DriveSend::Kind::Walk, *DriveMotionOf(next), next};
}

DriveSend CDriveKeys::FocusLost() {
    if (m_count == 0)
        return {};
    // Later releases of these keys find nothing held, so no second stop is asked for.
    m_count = 0;
    return {DriveSend::Kind::Stop};
}

// Closes the gap and keeps press order: index 0 of W, A, D leaves A, D. The index must be below
// m_count.
void CDriveKeys::Forget(std::size_t index) {
    std::copy(m_held.begin() + static_cast<std::ptrdiff_t>(index) + 1,
              m_held.begin() + static_cast<std::ptrdiff_t>(m_count),
              m_held.begin() + static_cast<std::ptrdiff_t>(index));
    --m_count;
}
