// SPDX-License-Identifier: MIT
// The robot in its room over time: pose, head, posture, the ball, camera and microphone settings, battery
// and temperatures, moved by command texts and by fixed 10 ms steps of simulated time. Seeing is the
// renderer's job; this file knows only geometry and motion.
#pragma once

#include "sim/CommandText.h"
#include "sim/Picture.h"

#include <cstdint>

namespace sim {

struct RobotBody {
    double x = 700, y = 1200; // body centre, millimetres
    double heading = 0;       // radians, 0 east, counter-clockwise
    double pan = 0, tilt = 0; // head, degrees, positive left and up
    double panTarget = 0, tiltTarget = 0;
    Posture posture = Posture::Stand;
    double eyeHeight = 250; // moves towards the posture's height
};

struct Ball {
    double x = 1700, y = 1300;
    double vx = 0, vy = 0;
};

class CWorld {
  public:
    CWorld() = default;
    CWorld(const RobotBody& body, const Ball& ball) : m_body(body), m_ball(ball) {}

    void Carry(const Command& command);
    // Runs whole 10 ms steps up to this time; a remainder waits for the next call.
    void AdvanceTo(std::int64_t micros);

    const RobotBody& Body() const { return m_body; }
    const Ball& GetBall() const { return m_ball; }
    CameraPose Camera() const;
    const CameraSettings& Settings() const { return m_settings; }
    bool MonoMicrophone() const { return m_monoMicrophone; }
    bool Busy() const;       // "Wait": a motion is running
    double Activity() const; // 0 resting to 1 walking
    double Battery() const { return m_battery; }
    double BatteryTemperature() const { return m_batteryTemp; }
    double BodyTemperature() const { return m_bodyTemp; }
    bool ProgrammeRunning() const { return m_programme; }

  private:
    void Step(double seconds);
    void MoveBody(double seconds);
    void MoveHead(double seconds);
    void MoveBall(double seconds);
    void RunProgramme();
    void Kick(double directionDegrees, double speed, double reach, double halfWidth);
    bool BodyFits(double x, double y) const;
    bool BallFits(double x, double y) const;
    void StopMotion();

    RobotBody m_body;
    Ball m_ball;
    CameraSettings m_settings;
    bool m_monoMicrophone = false;

    bool m_walking = false;
    double m_walkDirection = 0; // radians relative to the heading
    double m_walkSpeed = 0;     // mm/s
    double m_walkLeft = 0;      // mm
    bool m_turning = false;
    double m_turnRate = 0;   // rad/s, signed
    double m_turnLeft = 0;   // rad, unsigned
    double m_actionLeft = 0; // seconds of a kick or head hit
    bool m_programme = false;

    double m_battery = 92;
    double m_batteryTemp = 30;
    double m_bodyTemp = 33;

    std::int64_t m_time = 0;
};

} // namespace sim
