// SPDX-License-Identifier: MIT
// Recording a session: the link's tap copies each reply and text into a bounded queue and returns; a worker
// thread opens the file, writes the MCAP channels (raw replies, texts sent, the viewable picture, the
// telemetry readout), closes a chunk at least every second and finishes the file. The tap may be called from
// several threads at once (the link's worker, the UI thread); no caller waits for the file, not even to open
// or finish one; a full queue drops and counts. No Qt.
#pragma once

#include "link/LinkTap.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class CByteRing;
class CSessionWorker;

struct SessionStatus {
    bool recording = false;
    std::chrono::milliseconds elapsed{};
    std::int64_t bytes = 0;     // written to the file so far
    std::int64_t dropped = 0;   // messages the queue had no room for
    std::filesystem::path file; // once the worker has created it
    std::string error;          // why the last recording failed; empty while all is well
};

struct SessionOptions {
    bool viewableImages = true;                                // the JPEG channel
    std::vector<std::pair<std::string, std::string>> metadata; // the panel, the address...
    // A team's robots' addresses, at most four: with two or more, each robot's channels go under its own
    // prefix ("/robot1/...") and each address into the metadata ("robot1_address"); see RobotTap.
    std::vector<std::string> robots;
};

// 16 MB: over a minute of the stand-in robot's replies with sound, should the disk stall.
inline constexpr std::size_t kSessionQueueBytes = 16u << 20;

class CSessionRecorder final : public CLinkTap {
  public:
    CSessionRecorder();
    // Finishes a recording in progress and waits for the worker: only at the program's end.
    ~CSessionRecorder();
    CSessionRecorder(const CSessionRecorder&) = delete;
    CSessionRecorder& operator=(const CSessionRecorder&) = delete;

    // A new file "velkaro-YYYY-MM-DD_HH-MM-SS.mcap" in folder, or the file at path (replaced); both return
    // at once, the worker creates the file. A recording in progress is finished first.
    void StartInFolder(const std::filesystem::path& folder, const SessionOptions& options);
    void StartFile(const std::filesystem::path& path, const SessionOptions& options);
    // Hands the finishing to the worker and returns.
    void Stop();
    bool Recording() const { return m_recording.load(std::memory_order_acquire); }
    SessionStatus Status() const;
    // Waits until the worker has written everything handed to it so far: for tests and the program's end.
    void WaitIdle();

    // The recorder itself taps a lone robot; a team's robot n (from 0, in SessionOptions::robots' order)
    // is tapped through RobotTap(n).
    void TakeReply(std::span<const std::uint8_t> request, std::span<const std::uint8_t> head,
                   std::span<const std::uint8_t> body, ReplyEnd end) override;
    void TakeText(std::string_view text, std::string_view source, bool sent) override;
    void TakeAnswer(std::string_view query, std::span<const std::uint8_t> answer, ReplyEnd end) override;
    CLinkTap& RobotTap(int robot);

  private:
    class CRobotTap final : public CLinkTap {
      public:
        CRobotTap(CSessionRecorder& owner, std::uint8_t robot) : m_owner(owner), m_robot(robot) {}
        void TakeReply(std::span<const std::uint8_t> request, std::span<const std::uint8_t> head,
                       std::span<const std::uint8_t> body, ReplyEnd end) override {
            m_owner.Reply(m_robot, request, head, body, end);
        }
        void TakeText(std::string_view text, std::string_view source, bool sent) override {
            m_owner.Text(m_robot, text, source, sent);
        }
        void TakeAnswer(std::string_view query, std::span<const std::uint8_t> answer, ReplyEnd end) override {
            m_owner.Answer(m_robot, query, answer, end);
        }

      private:
        CSessionRecorder& m_owner;
        const std::uint8_t m_robot;
    };
    void Reply(std::uint8_t robot, std::span<const std::uint8_t> request, std::span<const std::uint8_t> head,
               std::span<const std::uint8_t> body, ReplyEnd end);
    void Text(std::uint8_t robot, std::string_view text, std::string_view source, bool sent);
    void Answer(std::uint8_t robot, std::string_view query, std::span<const std::uint8_t> answer,
                ReplyEnd end);

    void Start(const std::filesystem::path& where, bool inFolder, const SessionOptions& options);
    // Under m_produce: an entry of kind with room for count bytes after its head, or nullptr (counted) when
    // the queue is full or nothing is being recorded.
    std::uint8_t* Reserve(std::uint8_t kind, std::size_t count, std::uint8_t robot = 0);
    void Publish();

    // The ring takes one producer at a time: the producers take turns, each only for its copy.
    mutable std::mutex m_produce;
    std::atomic<bool> m_recording{false};          // written under m_produce
    std::chrono::steady_clock::time_point m_start; // under m_produce
    std::int64_t m_dropped = 0;                    // under m_produce
    std::unique_ptr<CByteRing> m_queue;            // made once, under m_produce
    std::unique_ptr<CSessionWorker> m_worker;      // made once, under m_produce
    std::vector<std::unique_ptr<CRobotTap>> m_robotTaps;
};
