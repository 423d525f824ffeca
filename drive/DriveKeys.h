// SPDX-License-Identifier: MIT
// Keyboard driving's key map: the walk-pad motion each key holds, which held key is in charge, and what a
// press, a release or a lost focus asks for. Keys are virtual-key codes; nothing is sent here.
#pragma once

#include "drive/DriveMotions.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int kStopKey = 'X';

struct DriveSend {
    enum class Kind { Nothing, Walk, Stop };
    Kind kind = Kind::Nothing;
    WalkMotion motion = WalkMotion::Fwd; // for Walk
    int key = 0;                         // the key that asked, for the command log

    friend bool operator==(const DriveSend&, const DriveSend&) = default;
};

// The walk-pad motion a key holds; none for any other key, X included.
std::optional<WalkMotion> DriveMotionOf(int key);
// The key that drives a motion.
int DriveKeyOf(WalkMotion motion);
// Whether a key message (WM_KEYDOWN or WM_KEYUP with the layer's key flags) belongs to driving. A press with
// Control or Alt held is some other command's (Ctrl+S); a release always counts, so a walk cannot outlive
// its key because a modifier went down meanwhile.
bool IsDriveKeyMessage(unsigned message, int key, int flags);
// The tooltip of a walk-pad button ("Fwd — hold W"), and of Stop ("Stop — X").
std::string DriveKeyTip(WalkMotion motion, std::string_view caption);
std::string StopKeyTip(std::string_view caption);

class CDriveKeys {
  public:
    // The keyboard's own repeat of a held key asks nothing more.
    DriveSend Press(int key, bool autoRepeat);
    // The stop, or the walk of the key held longest after it when the released key was in charge. A
    // release flagged as the keyboard's repeat is not the key let go: nothing.
    DriveSend Release(int key, bool autoRepeat);
    // The stop once when a key was held; the keys held are forgotten.
    DriveSend FocusLost();
    bool AnyHeld() const { return m_count > 0; }

  private:
    void Forget(std::size_t index);

    std::array<int, kWalkMotionCount> m_held{}; // in the order pressed: the last one is in charge
    std::size_t m_count = 0;
};
