// SPDX-License-Identifier: MIT
#include "pad/StickSector.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

constexpr int kSectors = 8;
constexpr double kSectorDegrees = 360.0 / kSectors;

// Counter-clockwise from straight right, one sector each 45°.
constexpr std::array<WalkMotion, kSectors> kSectorMotions = {
    WalkMotion::TurnRight, WalkMotion::ForwardRight, WalkMotion::Fwd, WalkMotion::ForwardLeft,
    WalkMotion::TurnLeft,  WalkMotion::BackLeft,     WalkMotion::Bwd, WalkMotion::BackRight,
};

double Radius(StickPosition position) {
    // The dead zone is a circle: (0.3, 0.3) has radius 0.42 and is outside it, though neither axis
    // passes 0.35.
    return std::hypot(position.x, position.y);
}

double AngleDegrees(StickPosition position) {
    return std::atan2(position.y, position.x) * 180.0 / std::numbers::pi;
}

int NearestSector(double angle) {
    // Angles run from -180 to 180, so the rounded sector can be negative: -50 gives -1, which
    // wraps to 7, BackRight. Both -180 and 180 give 4, TurnLeft.
    const int sector = static_cast<int>(std::lround(angle / kSectorDegrees));
    return ((sector % kSectors) + kSectors) % kSectors;
}

int SectorOf(WalkMotion motion) {
    for (int sector = 0; sector < kSectors; ++sector)
        if (kSectorMotions[static_cast<std::size_t>(sector)] == motion)
            return sector;
    // Not reached from Update, whose sectors all come from kSectorMotions.
    return 0;
}

// How far the angle is from the sector's centre, in degrees (0 to 180).
double DistanceFromCentre(double angle, int sector) {
    // The remainder takes the short way round: -40 against sector 7 at 315 is -355, which becomes
    // 5.
    return std::fabs(std::remainder(angle - sector * kSectorDegrees, 360.0));
}

} // namespace

bool InDeadZone(StickPosition position) {
    return Radius(position) <= kStickDeadZone;
}

std::optional<WalkMotion> CStickSector::Update(StickPosition position) {
    const double radius = Radius(position);
    if (!m_current) {
        if (radius > kStickDeadZone)
            m_current = kSectorMotions[static_cast<std::size_t>(NearestSector(AngleDegrees(position)))];
        return m_current;
    }
    // Between 0.30 and 0.35 a stick that has a sector keeps walking, while one without gets none.
    if (radius < kStickDeadZone - kStickDeadZoneHysteresis) {
        m_current.reset();
        return m_current;
    }
    const double angle = AngleDegrees(position);
    // The limit is 22.5 + 10 = 32.5 degrees: Fwd, centred on 90, holds down to 57.5, and at 57
    // ForwardRight takes over.
    if (DistanceFromCentre(angle, SectorOf(*m_current)) > kSectorDegrees / 2 + kSectorHysteresisDegrees)
        m_current = kSectorMotions[static_cast<std::size_t>(NearestSector(angle))];
    return m_current;
}
