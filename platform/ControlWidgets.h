// SPDX-License-Identifier: MIT
// Qt widgets standing for the template's control kinds. Internal to the window layer.
#pragma once

#include "platform/DialogTemplate.h"

class QWidget;

namespace controls {

// Creates the control as a child of parent, placed and styled from its template (in pixels already).
QWidget* Create(const ControlTemplate& control, QWidget* parent);

// The control's id, or kNoControlId.
int IdOf(const QWidget* widget);

// The part of a control that is its client area: a sunken static's inner widget, else the control.
QWidget* ClientArea(QWidget* widget);

// Keeps a sunken static's client area just inside its edge after the control was resized.
void SyncClientArea(QWidget* widget);

// The dialog font: the desktop's sans-serif at the template's point size.
void ApplyTemplateFont(QWidget* dialog, int pointSize);

} // namespace controls
