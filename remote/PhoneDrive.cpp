// SPDX-License-Identifier: MIT
#include "remote/PhoneDrive.h"

DriveResult ApplyPhoneControl(CDriveControl& drive, const DriveSource& phone, const PhoneControl& control) {
    // Just the field that belongs to the kind is read; the others hold fillers.
    switch (control.kind) {
    case PhoneControl::Kind::Walk:
        return drive.Walk(phone, control.walk);
    case PhoneControl::Kind::Stop:
        return drive.Stop(phone);
    case PhoneControl::Kind::Pose:
        return drive.Pose(phone, control.posture);
    case PhoneControl::Kind::Kick:
        return drive.KickBall(phone, control.kick);
    }
    // Reached for a value outside the enum, as each named kind returns above.
    return DriveResult::Unavailable;
}
