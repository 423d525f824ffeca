// SPDX-License-Identifier: MIT
// A bare client of the robot's two channels for tests of velkaro-sim: raw bytes in and out with a bounded
// wait, independent of the program's own link code, so malformed and back-to-back requests can be sent.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class SimClient {
  public:
    static constexpr std::chrono::milliseconds kDefaultWait{3000};

    // Connects at once; Connected() tells whether it worked.
    SimClient(const std::array<std::uint8_t, 4>& address, std::uint16_t port);
    ~SimClient();
    SimClient(const SimClient&) = delete;
    SimClient& operator=(const SimClient&) = delete;

    bool Connected() const { return m_fd != -1; }
    // This end's address and port as the robot sees them, "a.b.c.d:port"; empty when not connected.
    std::string LocalEndpoint() const;
    bool Send(std::span<const std::uint8_t> bytes);
    bool SendText(const std::string& text); // with its NUL
    // Exactly count bytes, or nothing when they do not all arrive in time or the peer closes.
    std::optional<std::vector<std::uint8_t>> Read(std::size_t count,
                                                  std::chrono::milliseconds wait = kDefaultWait);
    // Whatever arrives within the wait, up to the peer closing; for checking silence and cut replies.
    std::vector<std::uint8_t> ReadAvailable(std::chrono::milliseconds wait);
    // True when the peer closed the connection within the wait.
    bool WaitForClose(std::chrono::milliseconds wait = kDefaultWait);

    // A framed telemetry reply: the 4-byte length, then the payload. Lengths above maxPayload are refused.
    std::optional<std::vector<std::uint8_t>> Framed(std::span<const std::uint8_t> request,
                                                    std::size_t maxPayload = 64 * 1024);
    std::optional<std::vector<std::uint8_t>> Framed(char request, std::size_t maxPayload = 64 * 1024);
    std::optional<std::string> ReadText(std::chrono::milliseconds wait = kDefaultWait);
    // "PRINT:%d:<name>": the echo must start with the query; the value as sent.
    std::optional<std::string> Query(const std::string& name);

  private:
    int m_fd = -1;
};
