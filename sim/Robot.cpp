// SPDX-License-Identifier: MIT
// Glue between the channels and the world.
#include "sim/Robot.h"

#include "sim/ColorClassifier.h"
#include "sim/FrameEncoder.h"
#include "sim/PpmWriter.h"
#include "sim/Room.h"
#include "sim/TestCard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sim {
namespace {

// Fewer pink map pixels than this is noise at an edge, not a ball.
constexpr int kBallPixels = 3;

// Keeps a value within the signed 16 bits that TelemetryBlock sends: 40000 becomes 32767. Halves
// round away from zero, so 2.5 gives 3.
int Rounded(double value) {
    return static_cast<int>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

} // namespace

CRobot::CRobot(const SimOptions& options)
    : m_options(options), m_clock(options.still),
      m_variables(options.fixedVariables), m_link{options.linkRate, options.linkDelay} {}

// Brings the world up to the clock. The picture is marked stale only when time has moved, so
// several reads within the same microsecond share one rendering.
void CRobot::CatchUp() {
    const std::int64_t now = m_clock.NowMicros();
    if (now != m_caughtUpAt)
        m_seen = false;
    m_caughtUpAt = now;
    m_world.AdvanceTo(now);
}

// The world is advanced first, so that the command acts from the present moment and not from the
// last time something was read. m_seen is cleared even if the clock stood still, because a command
// can change what the camera sees.
void CRobot::Carry(const Command& command) {
    CatchUp();
    m_seen = false;
    if (auto* set = std::get_if<SetCommand>(&command))
        m_variables.Store(set->name, set->value);
    else if (auto* dimension = std::get_if<DimensionCommand>(&command))
        m_arrays.Dimension(dimension->name, dimension->bytes);
    else if (auto* tie = std::get_if<TieCommand>(&command))
        m_arrays.Tie(tie->name, tie->element, tie->variable);
    else if (auto* step = std::get_if<StepCommand>(&command)) {
        // The second CatchUp runs the world through the stepped time at once, before anything else
        // is read.
        m_clock.Step(step->micros);
        CatchUp();
    } else if (auto* fault = std::get_if<FaultCommand>(&command)) {
        // None clears the faults of all requests, whichever request the command names; any other
        // fault replaces only that of its own request.
        if (fault->fault == ReplyFault::None)
            m_replyFaults.fill(ReplyFault::None);
        else
            m_replyFaults[fault->request] = fault->fault;
    } else if (auto* link = std::get_if<LinkCommand>(&command)) {
        m_link = link->pace;
    } else
        m_world.Carry(command);
}

// Brings m_picture and the colour map up to date, reusing them while m_seen holds. A new frame
// always redraws the test card, which is drawn from the frame count, but renders the room again
// only if the picture is stale. Callers run CatchUp first, since that is what notices that time
// has passed.
void CRobot::See(bool newFrame) {
    if (m_seen && !newFrame)
        return;
    if (m_options.testCard) {
        DrawTestCard(m_frameCount, m_picture);
    } else if (!m_seen) {
        const Ball& ball = m_world.GetBall();
        m_renderer.Render(m_world.Camera(), BallPosition{ball.x, ball.y}, m_world.Settings(), m_picture);
    }
    BuildColorMap(m_picture, m_map);
    m_seen = true;
}

int CRobot::Variable(std::string_view name) {
    // A fixed value wins over the live names below and is returned without advancing the world.
    if (auto fixed = m_variables.Fixed(name))
        return *fixed;
    CatchUp();
    if (name == "Distance") {
        const Ball& ball = m_world.GetBall();
        return Rounded(DistanceAhead(m_world.Camera(), BallPosition{ball.x, ball.y}));
    }
    if (name == "Pink_Ball") {
        See(false);
        // Bit 2 of a map entry marks pink: three such pixels give 1, two give 0.
        return std::count_if(m_map.begin(), m_map.end(), [](std::uint8_t p) { return p & 2; }) >= kBallPixels;
    }
    if (name == "Wait")
        return m_world.Busy() ? 1 : 0;
    if (name == "Batt_Rest")
        return Rounded(m_world.Battery());
    if (name == "Batt_Temp")
        return Rounded(m_world.BatteryTemperature());
    if (name == "Body_Temp")
        return Rounded(m_world.BodyTemperature());
    // Any other name reads as last stored, or 0 if it was never set.
    return m_variables.Stored(name).value_or(0);
}

// The count goes up before See, so that the test card and the encoded frame carry the same number.
// The span returned views m_frame, which the next call overwrites.
std::span<const std::uint8_t> CRobot::CameraFrame() {
    CatchUp();
    ++m_frameCount;
    See(true);
    EncodeCameraFrame(m_picture, m_frameCount, ColourLevels(m_map), m_frame);
    if (!m_options.dumpFramesDir.empty()) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06u.ppm", static_cast<unsigned>(m_frameCount));
        // Writing is tried again for every frame, even after a failure; m_dumpFailed only keeps
        // the message from being repeated.
        if (!WritePpm(m_options.dumpFramesDir + name, m_picture) && !m_dumpFailed) {
            std::fprintf(stderr, "velkaro-sim: cannot write frames to %s\n", m_options.dumpFramesDir.c_str());
            m_dumpFailed = true;
        }
    }
    return m_frame;
}

std::span<const std::uint8_t> CRobot::ColorMap() {
    CatchUp();
    See(false);
    return m_map;
}

// Appends two bytes per element, low byte first: 300 goes out as 2C 01 and -1 as FF FF. An element
// tied to no variable sends 0, which keeps the later ones in their places. For an array that does
// not exist nothing is appended.
void CRobot::TelemetryBlock(int arrayByte, std::vector<std::uint8_t>& out) {
    auto elements = m_arrays.Elements(TelemetryArrayName(arrayByte));
    if (!elements)
        return;
    for (const std::string& name : *elements) {
        auto value = static_cast<std::uint16_t>(name.empty() ? 0 : Variable(name));
        out.push_back(static_cast<std::uint8_t>(value & 0xFF));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    }
}

// Only the first call for a cursor sets its start; later ones leave a running stream's timing
// alone.
void CRobot::StartAudio(CAudioCursor& cursor) {
    if (cursor.started)
        return;
    cursor.started = true;
    cursor.startMicros = m_clock.NowMicros();
    cursor.nextFrame = 0;
}

void CRobot::TakeAudio(CAudioCursor& cursor, std::vector<std::uint8_t>& out) {
    CatchUp();
    int count = DueAudioFrames(cursor, m_clock.NowMicros());
    // Leaves before the scene is worked out when no frame is due yet.
    if (count == 0)
        return;
    // The chirps come from the ball.
    CameraPose eye = m_world.Camera();
    const Ball& ball = m_world.GetBall();
    SoundScene scene;
    // The ball's direction in the room less the head's yaw, in radians: 0 when the ball lies
    // straight along the view.
    scene.sourceAngle = std::atan2(ball.y - eye.y, ball.x - eye.x) - eye.yaw;
    scene.sourceDistance = std::hypot(ball.x - eye.x, ball.y - eye.y);
    scene.activity = m_world.Activity();
    scene.mono = m_world.MonoMicrophone();
    RenderAudioFrames(cursor, count, scene, out);
}

} // namespace sim
