// SPDX-License-Identifier: MIT
// Keys and activation of the layer's top-level windows. Internal to the window layer.
#pragma once

class CWnd;
class QWidget;

namespace keys {

// From now on the window's key events go to its PreTranslateMessage first, and its activation changes to
// its WM_ACTIVATE; Forget ends that.
void Register(QWidget* window, CWnd& owner);
void Forget(QWidget* window, const CWnd& owner);

// The virtual-key code of a toolkit key; 0 for a key that has none.
int VirtualKeyOf(int qtKey);

} // namespace keys
