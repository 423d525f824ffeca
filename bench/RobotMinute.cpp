// SPDX-License-Identifier: MIT
#include "bench/RobotMinute.h"

#include "sim/CommandText.h"
#include "sim/Options.h"

void PlayRobotMinute(
    const std::function<void(int tick, sim::CRobot& robot, sim::CAudioCursor& sound)>& each) {
    sim::SimOptions options;
    options.still = true;
    sim::CRobot robot(options);
    sim::CAudioCursor sound;
    robot.StartAudio(sound);
    // Every six seconds a turn, and two seconds later a walk: the picture keeps changing.
    for (int tick = 0; tick < kMinuteTicks; ++tick) {
        if (tick % 24 == 0)
            robot.Carry(sim::ParseCommand("PLAY:ACTION:TURN:75"));
        if (tick % 24 == 8)
            robot.Carry(sim::ParseCommand("PLAY:ACTION:WALK:0:600"));
        robot.Carry(sim::StepCommand{std::chrono::microseconds(kMinuteTick).count()});
        each(tick, robot, sound);
    }
}
