// SPDX-License-Identifier: MIT
#include "link/RobotLink.h"

#include "platform/Socket.h"
#include "platform/TickClock.h"

#include <algorithm>
#include <chrono>

namespace {

// Drives one robot's two connections from a worker thread that sleeps until StartTick asks for a
// tick, runs the requests in turn and leaves the result for TakeResult. Only one result can wait,
// so a newer one replaces it and CarryOver saves what would be lost. The mutex covers the flags
// and the waiting result but is released during the requests, so TakeResult does not wait for a
// slow reply. Start belongs after connecting, because it notes the peers to reconnect to.
bool Lost(const CLinkSocket& link) {
    return link.HasHungUp() || !link.IsOpen();
}

} // namespace

// Sound is joined oldest first and trimmed from the front, so the latest frames survive; with room
// for three, two old and two new frames leave the last three. The other carried fields are single
// values, where the newer one wins if it is there. The picture, its header, the round trip and
// linkLost are always the newer tick's own.
void CarryOver(TickResult& newer, TickResult&& older) {
    if (!older.sound.empty()) {
        older.sound.insert(older.sound.end(), newer.sound.begin(), newer.sound.end());
        newer.sound = std::move(older.sound);
        constexpr std::size_t most = kMostCarriedAudioFrames * kAudioFrameSize;
        if (newer.sound.size() > most)
            newer.sound.erase(newer.sound.begin(),
                              newer.sound.begin() + static_cast<std::ptrdiff_t>(newer.sound.size() - most));
    }
    if (!newer.colorMap)
        newer.colorMap = older.colorMap;
    if (!newer.status)
        newer.status = older.status;
    if (!newer.block)
        newer.block = older.block;
}

CRobotLink::CRobotLink(FrameDecoder decode) : m_decode(decode) {
    // If no event can be made, m_wakeEvent stays -1 and Stop has to wait until the tick's reads
    // end by themselves.
    if (const sys::Result made = sys::MakeWakeEvent(); !made.Failed())
        m_wakeEvent = static_cast<int>(made.value);
    m_telemetry.SetWake(m_wakeEvent);
    m_command.SetWake(m_wakeEvent);
    m_reconnect.SetWake(m_wakeEvent);
}

CRobotLink::~CRobotLink() {
    // The worker's reads may be waiting on the event, so it is closed only after the join.
    Stop();
    if (m_wakeEvent != -1)
        sys::CloseWake(m_wakeEvent);
}

void CRobotLink::SetTap(CLinkTap* tap) {
    m_telemetry.SetTap(tap);
    m_command.SetTap(tap);
}

void CRobotLink::Start(const TickPlan& plan, std::function<void()> ready) {
    // With the old worker joined, the plan, the callback and the status count can be set without
    // the lock.
    Stop();
    m_plan = plan;
    m_ready = std::move(ready);
    m_statusCount = 0;
    m_reconnect.Remember();
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = false;
        m_tickAsked = false;
        m_tickOut = false;
        m_waiting.reset();
    }
    m_worker = std::thread(&CRobotLink::Work, this);
}

void CRobotLink::Stop() {
    if (!m_worker.joinable())
        return;
    {
        // Set under the lock, so the worker cannot check the flag, miss the notification and then
        // sleep through the stop.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // A read under way ends at once; the rest of the tick's requests then fail without waiting.
    if (m_wakeEvent != -1)
        sys::SignalWake(m_wakeEvent);
    m_worker.join();
    // A signalled event makes reads fail at once, so it is cleared for the next Start, but only
    // after the join, or the worker could miss it.
    if (m_wakeEvent != -1)
        sys::ClearWake(m_wakeEvent);
}

void CRobotLink::SetSound(bool on) {
    m_sound = on;
    if (on)
        StartStream();
}

void CRobotLink::StartStream() {
    // No reply is read and the result is ignored.
    m_telemetry.Send(&kAudioStartRequest, 1);
}

bool CRobotLink::StartTick() {
    // A text that the socket could not take whole goes out now, not behind a tick that is still out.
    m_command.Flush();
    {
        const std::lock_guard lock(m_mutex);
        if (m_tickOut || !m_worker.joinable())
            return false;
        // m_tickAsked is cleared when the worker picks the tick up; m_tickOut stays set until its
        // requests are done, and that is what refuses a second tick meanwhile.
        m_tickOut = true;
        m_tickAsked = true;
    }
    m_wake.notify_one();
    return true;
}

bool CRobotLink::Busy() const {
    const std::lock_guard lock(m_mutex);
    return m_tickOut || m_waiting != nullptr;
}

std::unique_ptr<TickResult> CRobotLink::TakeResult() {
    const std::lock_guard lock(m_mutex);
    return std::move(m_waiting);
}

void CRobotLink::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_tickAsked; });
        if (m_stopping)
            return;
        m_tickAsked = false;
        lock.unlock();
        std::unique_ptr<TickResult> result = RunTick();
        lock.lock();
        m_tickOut = false;
        // A stop during the tick drops its result, and ready is not called for it.
        if (m_stopping)
            return;
        lock.unlock();
        Deliver(std::move(result));
        lock.lock();
    }
}

void CRobotLink::Deliver(std::unique_ptr<TickResult> result) {
    bool first = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_waiting)
            CarryOver(*result, std::move(*m_waiting));
        first = !m_waiting;
        m_waiting = std::move(result);
    }
    ++m_ticksDone;
    // Called with the mutex released, so ready may itself call TakeResult or Busy. If three ticks
    // finish before anything is taken, ready runs once, for the first.
    if (first && m_ready)
        m_ready();
}

std::unique_ptr<TickResult> CRobotLink::RunTick() {
    auto result = std::make_unique<TickResult>();
    m_telemetry.Flush();
    FetchPicture(*result);
    if (m_sound) {
        const int frames = m_telemetry.GetAudioFrames(m_audio);
        // No frames gives an empty sound, which CarryOver takes as nothing to add.
        result->sound.assign(m_audio.begin(), m_audio.begin() + frames * kAudioFrameSize);
    }
    if (m_plan.colorMap) {
        ColorMapBytes map;
        if (m_telemetry.GetColorMap(map))
            result->colorMap = map;
    }
    AskStatus(*result);
    if (m_plan.telemetryBlock) {
        TelemetryBlock block;
        if (m_telemetry.ReadTelemetryBlock(kTelemetryArray, block.data(), kTelemetryBlockSize))
            result->block = block;
    }
    Reconnect(*result);
    return result;
}

void CRobotLink::FetchPicture(TickResult& result) {
    const auto start = std::chrono::steady_clock::now();
    const bool fetched = m_telemetry.GetCameraFrame(m_frame);
    // Measured for a failed request too; a result without a picture still has its round trip.
    result.roundTrip = std::chrono::steady_clock::now() - start;
    if (!fetched)
        return;
    std::copy_n(m_frame.begin() + kFrameHeaderOffset, kFrameHeaderSize, result.header.begin());
    result.picture = std::make_unique<PhotoBuffer>();
    m_decode(*result.picture, m_frame);
}

void CRobotLink::AskStatus(TickResult& result) {
    // With no queries planned, StatusDue is not called and the count stands still.
    if (m_plan.status == StatusQueries::None || !StatusDue(m_statusCount))
        return;
    const int battery = m_command.QueryVariable(kBatteryVariable);
    if (m_plan.status == StatusQueries::Battery) {
        // A failed query cannot be told from -1; the field keeps its text.
        if (battery != -1)
            result.status = RobotStatus{.battery = battery};
        return;
    }
    // No result is checked: a robot that does not answer shows -1 and, for the ball, PINK.
    const int distance = m_command.QueryVariable(kDistanceVariable);
    const bool ball = m_command.QueryVariable(kBallVariable) != 0;
    result.status = RobotStatus{battery, distance, ball};
}

void CRobotLink::Reconnect(TickResult& result) {
    // Runs after the tick's requests, so a restored link gets its array or sound request before
    // the next tick reads from it.
    const CReconnect::Restored restored = m_reconnect.Step(TickClockNow());
    // A robot that restarted has lost the array. A failed send here is a link that hung up again, which the
    // next tick's reconnection takes up; no message box.
    if (restored.command && m_plan.telemetryBlock)
        m_command.SetupTelemetryArray(kTelemetryArray, TelemetryNames(), kTelemetryBlockSize);
    if (restored.telemetry && m_sound)
        StartStream();
    result.linkLost = Lost(m_telemetry) || Lost(m_command) || m_reconnect.Reconnecting();
}
