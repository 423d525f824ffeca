// SPDX-License-Identifier: MIT
// One robot's link: both connections, the command log, reconnecting, the session tap, and a worker thread
// of its own that runs each tick's requests in order, each whether or not the one before it succeeded, and
// hands the result over. The UI thread starts ticks and takes results without ever waiting on the robot;
// any thread sends texts on the command connection at once.
#pragma once

#include "link/CommandLog.h"
#include "link/LinkSocket.h"
#include "link/LinkTap.h"
#include "link/Picture.h"
#include "link/Reconnect.h"
#include "link/TickPlan.h"
#include "link/TickResult.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CRobotLink {
  public:
    explicit CRobotLink(FrameDecoder decode);
    // Stops the worker; the connections close with the object.
    ~CRobotLink();
    CRobotLink(const CRobotLink&) = delete;
    CRobotLink& operator=(const CRobotLink&) = delete;

    CLinkSocket& Telemetry() { return m_telemetry; }
    CLinkSocket& Command() { return m_command; }
    CCommandLog& Log() { return m_log; }
    const CCommandLog& Log() const { return m_log; }
    // Where a session recording sees both connections; null for none. Once it returns, the tap it replaced
    // is called no more.
    void SetTap(CLinkTap* tap);

    // Starts the worker on links that the start-up checks left connected. ready is called on the worker
    // each time a result comes to wait for showing where none waited: post it to the UI thread.
    void Start(const TickPlan& plan, std::function<void()> ready);
    // Ends the worker: a read under way wakes at once. The links stay as they are.
    void Stop();
    bool Running() const { return m_worker.joinable(); }

    // Whether ticks ask for the robot's sound; on asks the robot to start streaming (again).
    void SetSound(bool on);
    bool Sound() const { return m_sound; }

    // A tick falls due: its requests start on the worker. False when the last tick's requests are still
    // out: this one is skipped.
    bool StartTick();
    // The result waiting to be shown, with what those it replaced carried over; null when none waits.
    std::unique_ptr<TickResult> TakeResult();
    // Whether a tick's requests are out, or its result waits to be taken.
    bool Busy() const;
    // Results made since Start, shown or not.
    std::uint64_t TicksDone() const { return m_ticksDone; }

  private:
    void Work();
    std::unique_ptr<TickResult> RunTick();
    void FetchPicture(TickResult& result);
    void AskStatus(TickResult& result);
    void Reconnect(TickResult& result);
    void StartStream();
    void Deliver(std::unique_ptr<TickResult> result);

    FrameDecoder m_decode;
    int m_wakeEvent = -1; // signalled while the worker is being stopped
    CCommandLog m_log;
    CLinkSocket m_telemetry;
    CLinkSocket m_command{&m_log};
    CReconnect m_reconnect{m_telemetry, m_command};
    TickPlan m_plan;
    std::function<void()> m_ready;
    std::atomic<bool> m_sound{false};
    int m_statusCount = 0; // the worker's: ticks since the last status queries
    std::array<std::uint8_t, kCameraFrameSize> m_frame{};
    std::array<std::uint8_t, kAudioReplySize> m_audio{};

    mutable std::mutex m_mutex; // guards what follows, shared by the worker and the UI thread
    std::condition_variable m_wake;
    bool m_tickAsked = false;
    bool m_tickOut = false;
    bool m_stopping = false;
    std::unique_ptr<TickResult> m_waiting;
    std::atomic<std::uint64_t> m_ticksDone{0};
    std::thread m_worker;
};
