// SPDX-License-Identifier: MIT
// A robot stand-in for link tests: a loopback listener on an address of its own that accepts one
// connection and then does what the test scripted, step by step, on its own thread, recording every byte
// it receives.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

class ScriptedPeer {
  public:
    explicit ScriptedPeer(std::uint16_t port);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::array<std::uint8_t, 4> Address() const { return m_address; }

    // Script steps, run in order once the client has connected.
    ScriptedPeer& Expect(std::size_t count); // read exactly count bytes
    ScriptedPeer& Reply(std::vector<std::uint8_t> bytes);
    ScriptedPeer& Reply(std::string_view text); // the text's characters, no terminator added
    ScriptedPeer& ReplyFramed(std::int32_t length, std::vector<std::uint8_t> payload = {});
    ScriptedPeer& Pause(std::chrono::milliseconds duration);
    // Runs wait on the peer's thread and goes on when it returns: for a step that waits on something else
    // (another peer having received a text), not on time.
    ScriptedPeer& Await(std::function<void()> wait);
    ScriptedPeer& CloseConnection();
    ScriptedPeer& ResetConnection(); // closes with a reset instead of an end of stream

    // Waits (bounded) until every scripted step has run.
    bool WaitUntilDone(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits (bounded) until at least count bytes have been received in all; false when they have not.
    bool WaitForReceived(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Every byte received so far; after the script ends the peer keeps reading until it closes.
    std::vector<std::uint8_t> Received() const;

  private:
    struct Step {
        enum class Kind { Expect, Reply, Pause, Await, Close, Reset } kind;
        std::size_t count = 0;
        std::vector<std::uint8_t> bytes;
        std::chrono::milliseconds duration{};
        std::function<void()> wait;
    };

    ScriptedPeer& Add(Step step);
    void Run();
    bool ReadInto(int fd, std::size_t count);

    std::array<std::uint8_t, 4> m_address{};
    int m_listener = -1;
    int m_connection = -1;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Step> m_steps;
    std::vector<std::uint8_t> m_received;
    bool m_stopping = false;
    bool m_busy = false;
    std::thread m_thread;
};

// Little-endian bytes of a 32-bit value, for framed replies.
std::vector<std::uint8_t> LittleEndianBytes(std::int32_t value);

// A text as the robot sends it: its characters and a terminating zero.
std::vector<std::uint8_t> TextBytes(std::string_view text);
