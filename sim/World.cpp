// SPDX-License-Identifier: MIT
// Motion of the robot and the ball. Speeds and heights are rough figures for a small four-legged robot;
// fixed steps keep a run with the same commands and times exactly repeatable.
#include "sim/World.h"

#include "sim/Room.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {
namespace {

// Moves a robot and a ball through a room in fixed steps of 10 ms. Carry turns a motion command
// into state, such as a speed, a remaining distance or a target, and the steps that AdvanceTo runs
// use that state up; a kick instead gives the ball its new velocity at once, before the next step.
// In a step the programme, when on, issues its commands first, then head, body and ball move in
// that order, and battery and temperatures follow from the activity left after the move.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
// clang 14 lacks class template argument deduction for aggregates.
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// One step in two units, for the motion sums and for the clock in AdvanceTo; they must stay equal,
// or motion runs faster or slower than simulated time.
constexpr double kStepSeconds = 0.01;
constexpr std::int64_t kStepMicros = 10'000;
constexpr double kRadPerDegree = std::numbers::pi / 180;

constexpr double kBodyRadius = 140;   // collision circle around the body centre
constexpr double kHeadForward = 100;  // eye ahead of the body centre
constexpr double kHeadSpeed = 400;    // degrees a second
constexpr double kPostureSpeed = 150; // mm a second of eye height
constexpr double kBallDeceleration = 600;
constexpr double kBounce = 0.6;
constexpr double kKickSeconds = 1.0;
constexpr double kHeadHitSeconds = 0.8;
constexpr double kHeadHitSpeed = 700;
constexpr double kMaxKickSpeed = 2500;

// Millimetres a second. Style 0 is a case of its own at 150; otherwise 1 to 8 give 105 to 420, and
// values outside that range take the nearer end, so -3 walks at 105.
double WalkSpeed(int style) {
    return style == 0 ? 150 : 60 + 45 * std::clamp(style, 1, 8);
}
double TurnRate(int style) {
    return (style == 0 ? 40 : 20 + 10 * std::clamp(style, 1, 8)) * kRadPerDegree;
}

double EyeHeight(Posture posture) {
    switch (posture) {
    case Posture::Sit:
        return 190;
    case Posture::Lie:
        return 110;
    case Posture::Stand:
        break;
    }
    return 250;
}

// A sitting robot's body leans back, so its level head looks slightly up.
double BasePitchDegrees(Posture posture) {
    return posture == Posture::Sit ? 6 : 0;
}

// Lands exactly on the target rather than stepping past it: 88 towards 90 in steps of 4 gives 90.
// Busy compares with != and could stay true for good without this.
double MoveTowards(double value, double target, double step) {
    return value < target ? std::min(target, value + step) : std::max(target, value - step);
}

// Pushes a circle out of a box; returns the outward normal when they overlapped.
bool PushOutOfBox(const Box& box, double& x, double& y, double radius, double& nx, double& ny) {
    double px = std::clamp(x, box.minX, box.maxX);
    double py = std::clamp(y, box.minY, box.maxY);
    double dx = x - px, dy = y - py;
    double d2 = dx * dx + dy * dy;
    // Mere contact is no overlap. At distance 0 the centre lies in the box, there is no direction
    // to push in and the division below would fail, so that case also returns false with nothing
    // moved; BodyFits tests for it separately.
    if (d2 >= radius * radius || d2 == 0)
        return false;
    double d = std::sqrt(d2);
    nx = dx / d;
    ny = dy / d;
    x = px + nx * radius;
    y = py + ny * radius;
    return true;
}

// Needs a unit normal. Only motion into the surface is turned round, so a ball already leaving
// keeps its velocity. Subtracting 1.6 times the inward part leaves 0.6 of it outward: -100 along
// the normal becomes 60, and the sideways part stays.
void Reflect(double& vx, double& vy, double nx, double ny) {
    double along = vx * nx + vy * ny;
    if (along < 0) {
        vx -= (1 + kBounce) * along * nx;
        vy -= (1 + kBounce) * along * ny;
    }
}

} // namespace

CameraPose CWorld::Camera() const {
    CameraPose pose;
    pose.x = m_body.x + kHeadForward * std::cos(m_body.heading);
    pose.y = m_body.y + kHeadForward * std::sin(m_body.heading);
    pose.z = m_body.eyeHeight;
    pose.yaw = m_body.heading + m_body.pan * kRadPerDegree;
    pose.pitch = (m_body.tilt + BasePitchDegrees(m_body.posture)) * kRadPerDegree;
    return pose;
}

// Picks the lambda by the command's type; types without their own reach the generic last lambda
// and change nothing. A walk and a turn replace each other, whereas a head command lets either go
// on.
void CWorld::Carry(const Command& command) {
    std::visit(Overloaded{
                   [&](const WalkCommand& c) {
                       m_turning = false;
                       m_walking = c.distance > 0;
                       m_walkDirection = c.direction * kRadPerDegree;
                       m_walkSpeed = WalkSpeed(c.style);
                       m_walkLeft = c.distance;
                       m_body.posture = Posture::Stand;
                   },
                   [&](const TurnCommand& c) {
                       m_walking = false;
                       m_turning = c.degrees != 0;
                       m_turnRate = (c.degrees > 0 ? 1 : -1) * TurnRate(c.style);
                       // Only the rate carries the sign, so MoveBody can count the remainder down
                       // to 0. Converting to double before std::abs avoids overflow on the most
                       // negative integer.
                       m_turnLeft = std::abs(static_cast<double>(c.degrees)) * kRadPerDegree;
                   },
                   [&](const HeadCommand& c) {
                       m_body.panTarget = std::clamp(c.pan, -90, 90);
                       m_body.tiltTarget = std::clamp(c.tilt, -75, 45);
                   },
                   [&](const PostureCommand& c) {
                       StopMotion();
                       m_body.posture = c.posture;
                   },
                   [&](const StopWalkCommand&) { StopMotion(); },
                   [&](const KickCommand& c) {
                       StopMotion();
                       m_actionLeft = kKickSeconds;
                       // The ball is struck now; the timer set above only keeps the robot
                       // occupied. Strength 300 gives 1200 mm/s, 625 or more gives the cap of
                       // 2500, and a negative strength gives 0.
                       Kick(c.direction, std::clamp(c.strength * 4.0, 0.0, kMaxKickSpeed), 260, 110);
                   },
                   [&](const HeadHitCommand& c) {
                       StopMotion();
                       m_actionLeft = kHeadHitSeconds;
                       Kick(m_body.pan + 45.0 * c.side, kHeadHitSpeed, 200, 110);
                   },
                   [&](const DeviceCommand& c) {
                       bool setting = c.value >= 1 && c.value <= 3;
                       if (c.device == 1 && setting)
                           m_settings.whiteBalance = c.value;
                       else if (c.device == 2 && setting)
                           m_settings.gain = c.value;
                       else if (c.device == 3 && setting)
                           m_settings.shutter = c.value;
                       else if (c.device == 4 && (c.value == 0 || c.value == 1))
                           m_monoMicrophone = c.value == 1;
                   },
                   [&](const RunCommand&) { m_programme = true; },
                   [&](const EndCommand&) {
                       // With the flag still set, the next step would issue new commands and undo
                       // the stop.
                       m_programme = false;
                       StopMotion();
                   },
                   [](const auto&) {},
               },
               command);
}

void CWorld::StopMotion() {
    m_walking = false;
    m_turning = false;
}

void CWorld::AdvanceTo(std::int64_t micros) {
    // From time 0, a call with 25,000 runs two steps and stops at 20,000; a later call with 30,000
    // runs the third. A time already reached runs none.
    while (m_time + kStepMicros <= micros) {
        Step(kStepSeconds);
        m_time += kStepMicros;
    }
}

bool CWorld::Busy() const {
    return m_walking || m_turning || m_actionLeft > 0 || m_body.pan != m_body.panTarget ||
           m_body.tilt != m_body.tiltTarget || m_body.eyeHeight != EyeHeight(m_body.posture);
}

double CWorld::Activity() const {
    if (m_walking)
        return 1;
    if (m_actionLeft > 0)
        return 0.9;
    if (m_turning)
        return 0.8;
    return Busy() ? 0.3 : 0;
}

void CWorld::Step(double seconds) {
    if (m_programme)
        RunProgramme();
    MoveHead(seconds);
    MoveBody(seconds);
    MoveBall(seconds);
    m_actionLeft = std::max(0.0, m_actionLeft - seconds);

    double activity = Activity();
    // Idle drains 1 % in 100 s, walking 1 % in 20 s; temperatures settle over minutes.
    m_battery = std::max(0.0, m_battery - (0.01 + 0.04 * activity) * seconds);
    m_batteryTemp += (30 + 9 * activity - m_batteryTemp) * seconds / 120;
    m_bodyTemp += (33 + 8 * activity - m_bodyTemp) * seconds / 200;
}

void CWorld::MoveHead(double seconds) {
    m_body.pan = MoveTowards(m_body.pan, m_body.panTarget, kHeadSpeed * seconds);
    m_body.tilt = MoveTowards(m_body.tilt, m_body.tiltTarget, kHeadSpeed * seconds);
    m_body.eyeHeight = MoveTowards(m_body.eyeHeight, EyeHeight(m_body.posture), kPostureSpeed * seconds);
}

bool CWorld::BodyFits(double x, double y) const {
    if (x < kBodyRadius || x > kRoomWidth - kBodyRadius || y < kBodyRadius || y > kRoomDepth - kBodyRadius)
        return false;
    for (const Box& box : kBoxes) {
        double nx = 0, ny = 0, bx = x, by = y;
        // The second test catches a centre inside the box or on its edge, for which PushOutOfBox
        // returns false.
        if (PushOutOfBox(box, bx, by, kBodyRadius, nx, ny) ||
            (x >= box.minX && x <= box.maxX && y >= box.minY && y <= box.maxY))
            return false;
    }
    return true;
}

bool CWorld::BallFits(double x, double y) const {
    if (x < kBallRadius || x > kRoomWidth - kBallRadius || y < kBallRadius || y > kRoomDepth - kBallRadius)
        return false;
    for (const Box& box : kBoxes)
        if (x > box.minX - kBallRadius && x < box.maxX + kBallRadius && y > box.minY - kBallRadius &&
            y < box.maxY + kBallRadius)
            return false;
    return true;
}

void CWorld::MoveBody(double seconds) {
    if (m_turning) {
        // The last step is cut to what is left, which brings m_turnLeft to exactly 0 and ends the
        // turn.
        double turn = std::min(m_turnLeft, std::abs(m_turnRate) * seconds);
        m_body.heading =
            std::remainder(m_body.heading + (m_turnRate > 0 ? turn : -turn), 2 * std::numbers::pi);
        m_turnLeft -= turn;
        m_turning = m_turnLeft > 0;
    }
    if (!m_walking)
        return;
    double step = std::min(m_walkLeft, m_walkSpeed * seconds);
    double direction = m_body.heading + m_walkDirection;
    double vx = std::cos(direction), vy = std::sin(direction);
    double x = m_body.x + vx * step, y = m_body.y + vy * step;
    if (!BodyFits(x, y)) {
        m_walking = false; // a wall or an object stops the robot
        return;
    }
    // Walking into the ball shoves it ahead; a ball pinned against a wall or a box stops the robot.
    double dx = m_ball.x - x, dy = m_ball.y - y;
    double reach = kBodyRadius + kBallRadius;
    double d = std::hypot(dx, dy);
    if (d < reach && d > 0) {
        double bx = x + dx / d * reach, by = y + dy / d * reach;
        if (!BallFits(bx, by)) {
            m_walking = false;
            return;
        }
        m_ball.x = bx;
        m_ball.y = by;
        // A fifth faster than the walk, so the ball rolls ahead of the robot: style 3 walks at 195
        // mm/s and sends it off at 234.
        double push = m_walkSpeed * 1.2;
        m_ball.vx = dx / d * push;
        m_ball.vy = dy / d * push;
    }
    // Reached only when the body and any shoved ball both fit, so a refused step moves neither.
    m_body.x = x;
    m_body.y = y;
    m_walkLeft -= step;
    m_walking = m_walkLeft > 0;
}

void CWorld::MoveBall(double seconds) {
    double speed = std::hypot(m_ball.vx, m_ball.vy);
    if (speed == 0)
        return;
    // Friction takes 6 mm/s off per step and stops at 0, as a negative factor would send the ball
    // backwards. Scaling both parts alike keeps its direction.
    double slower = std::max(0.0, speed - kBallDeceleration * seconds);
    m_ball.vx *= slower / speed;
    m_ball.vy *= slower / speed;
    m_ball.x += m_ball.vx * seconds;
    m_ball.y += m_ball.vy * seconds;

    // std::abs lets the wall that was hit set the sign, so the velocity points into the room
    // whatever it was before.
    auto wall = [&](double& position, double& velocity, double low, double high) {
        if (position < low) {
            position = low;
            velocity = std::abs(velocity) * kBounce;
        } else if (position > high) {
            position = high;
            velocity = -std::abs(velocity) * kBounce;
        }
    };
    wall(m_ball.x, m_ball.vx, kBallRadius, kRoomWidth - kBallRadius);
    wall(m_ball.y, m_ball.vy, kBallRadius, kRoomDepth - kBallRadius);
    for (const Box& box : kBoxes) {
        double nx = 0, ny = 0;
        if (PushOutOfBox(box, m_ball.x, m_ball.y, kBallRadius, nx, ny))
            Reflect(m_ball.vx, m_ball.vy, nx, ny);
    }
    double dx = m_ball.x - m_body.x, dy = m_ball.y - m_body.y;
    double d = std::hypot(dx, dy);
    double reach = kBodyRadius + kBallRadius;
    if (d < reach && d > 0) {
        m_ball.x = m_body.x + dx / d * reach;
        m_ball.y = m_body.y + dy / d * reach;
        Reflect(m_ball.vx, m_ball.vy, dx / d, dy / d);
    }
}

// A ball in front of the eye within reach, and not too far to the side, is sent off in the given
// direction relative to the body.
void CWorld::Kick(double directionDegrees, double speed, double reach, double halfWidth) {
    CameraPose eye = Camera();
    double fx = std::cos(m_body.heading), fy = std::sin(m_body.heading);
    double dx = m_ball.x - eye.x, dy = m_ball.y - eye.y;
    // Splits the offset from the eye into a part along the heading and a part across it, positive
    // to the left. With the eye at 800, 1200, heading 0 and the ball at 1000, 1250, these are 200
    // and 50, within a kick's 260 and 110.
    double along = dx * fx + dy * fy;
    double side = -dx * fy + dy * fx;
    if (along < -kBallRadius || along > reach || std::abs(side) > halfWidth)
        return;
    double direction = m_body.heading + directionDegrees * kRadPerDegree;
    m_ball.vx = speed * std::cos(direction);
    m_ball.vy = speed * std::sin(direction);
}

// The robot's own programme: turn to the ball, walk up to it, kick it, and look at it all the while.
void CWorld::RunProgramme() {
    double dx = m_ball.x - m_body.x, dy = m_ball.y - m_body.y;
    double fx = std::cos(m_body.heading), fy = std::sin(m_body.heading);
    double angle = std::atan2(-dx * fy + dy * fx, dx * fx + dy * fy);
    double distance = std::hypot(dx, dy);
    m_body.panTarget = std::clamp(angle / kRadPerDegree, -90.0, 90.0);
    double lookDown = std::atan2(kBallRadius - m_body.eyeHeight, std::max(distance - kHeadForward, 50.0));
    // Camera adds the posture's base pitch to the tilt, so it is taken off here to keep the ball
    // in the middle of the view.
    m_body.tiltTarget = std::clamp(lookDown / kRadPerDegree - BasePitchDegrees(m_body.posture), -75.0, 45.0);
    // Waits for the kick to end; a new one issued now would restart the timer at every step.
    if (m_actionLeft > 0)
        return;
    m_body.posture = Posture::Stand;
    if (std::abs(angle) > 15 * kRadPerDegree) {
        // Issued again at the next step with a fresh angle, so the turn ends once the ball is
        // within 15 degrees, not when this amount is used up.
        Carry(TurnCommand{4, static_cast<int>(std::lround(angle / kRadPerDegree))});
    } else if (distance > kBodyRadius + kBallRadius + 90) {
        Carry(WalkCommand{3, 0, 100});
    } else {
        Carry(KickCommand{0, 300});
    }
}

} // namespace sim
