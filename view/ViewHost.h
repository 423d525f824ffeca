// SPDX-License-Identifier: MIT
// What the view window asks of the panel that opened it: the drive keys pressed in the view, so that one
// can drive looking at the large picture, word when the view loses the keyboard, and the phone remote's key.
#pragma once

class CViewHost {
  public:
    // A drive key's press or release as a virtual-key code; autoRepeat marks the keyboard's own repeats.
    virtual void HandleDriveKey(int key, bool down, bool autoRepeat) = 0;
    // The view lost the activation to a window other than the panel: the stop, when a key was held.
    virtual void HandleDriveFocusLost() = 0;
    // P in the view: the phone remote on, or off.
    virtual void TogglePhoneRemote() = 0;

  protected:
    ~CViewHost() = default;
};
