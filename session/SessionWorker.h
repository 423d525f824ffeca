// SPDX-License-Identifier: MIT
// The session writer's thread: takes the recorder's queue entries in order, opens and finishes the files,
// hands each message to the channels, and closes a chunk at least every second. What it has written and why
// it failed are read from any thread. No Qt.
#pragma once

#include "session/SessionChannels.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CByteRing;
namespace session {
struct EntryHead;
}

class CSessionWorker {
  public:
    explicit CSessionWorker(CByteRing& queue);
    // Finishes the file in progress after the entries already published.
    ~CSessionWorker();
    CSessionWorker(const CSessionWorker&) = delete;
    CSessionWorker& operator=(const CSessionWorker&) = delete;

    void Wake();
    // Counts an entry that the producer published, for Idle.
    void Published() { m_published.fetch_add(1, std::memory_order_release); }
    bool Idle() const {
        return m_done.load(std::memory_order_acquire) == m_published.load(std::memory_order_acquire);
    }
    std::int64_t Bytes() const { return m_bytes.load(std::memory_order_relaxed); }
    std::pair<std::filesystem::path, std::string> FileAndError() const {
        const std::lock_guard lock(m_mutex);
        return {m_file, m_error};
    }
    bool Failed() const { return m_failed.load(std::memory_order_acquire); }

  private:
    void Run();
    void Handle(std::span<const std::uint8_t> entry);
    void Open(const session::EntryHead& head, std::span<const std::uint8_t> payload, bool inFolder);
    void Finish();
    void Check(bool written);
    void SetError(std::string why);

    CByteRing& m_queue;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_quit{false};
    std::atomic<std::uint64_t> m_published{0};
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<std::int64_t> m_bytes{0};
    std::atomic<bool> m_failed{false};
    std::filesystem::path m_file; // under m_mutex
    std::string m_error;          // under m_mutex

    // The worker's own.
    std::unique_ptr<CMcapWriter> m_writer;
    std::int64_t m_startNs = 0;             // the recording's start on the steady clock
    std::int64_t m_wallNs = 0;              // the same moment on the system clock
    std::vector<CSessionChannels> m_robots; // one for a lone robot, one each for a team's
    std::thread m_thread;                   // last: started once everything above is ready
};
