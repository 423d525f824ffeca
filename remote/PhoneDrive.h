// SPDX-License-Identifier: MIT
// A phone's control as a request to the drive owner.
#pragma once

#include "drive/DriveControl.h"
#include "drive/DriveSource.h"
#include "remote/PhoneControls.h"

// What the control asks for, from the given phone: a walk, the stop, a posture or a kick.
DriveResult ApplyPhoneControl(CDriveControl& drive, const DriveSource& phone, const PhoneControl& control);
