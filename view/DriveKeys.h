// SPDX-License-Identifier: MIT
// Keyboard driving's key map: the walk-pad button each key holds down, which held key is in charge, and what
// a press, a release or a lost focus asks to send. No window here: keys are virtual-key codes, and the
// caller sends the button's own text (with its panel's walk style) or the stop.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr int kStopKey = 'X';

struct DriveSend {
    enum class Kind { Nothing, Walk, Stop };
    Kind kind = Kind::Nothing;
    int button = 0; // for Walk: the walk-pad button whose text goes out

    friend bool operator==(const DriveSend&, const DriveSend&) = default;
};

// The walk-pad button a key holds down; 0 for any other key, X included.
int DriveButtonOf(int key);
// The key that drives a walk-pad button, or X for Stop; 0 for any other control.
int DriveKeyOf(int button);
// Whether a key message (WM_KEYDOWN or WM_KEYUP with the layer's key flags) belongs to driving. A press with
// Control or Alt held is some other command's (Ctrl+S); a release always counts, so a walk cannot outlive
// its key because a modifier went down meanwhile.
bool IsDriveKeyMessage(unsigned message, int key, int flags);
// The tooltip of a walk-pad button, naming its key ("Fwd — hold W"); empty for a control without one.
std::string DriveKeyTip(int button, std::string_view caption);

class CDriveKeys {
  public:
    // The keyboard's own repeat of a held key sends nothing more.
    DriveSend Press(int key, bool autoRepeat);
    // The stop, or the walk of the key held longest after it when the released key was in charge.
    DriveSend Release(int key);
    // The stop once when a key was held; the keys held are forgotten.
    DriveSend FocusLost();
    bool AnyHeld() const { return m_count > 0; }

  private:
    void Forget(std::size_t index);

    static constexpr std::size_t kWalkKeys = 8;
    std::array<int, kWalkKeys> m_held{}; // in the order pressed: the last one is in charge
    std::size_t m_count = 0;
};
