// SPDX-License-Identifier: MIT
// Picking the robot up again after it hung up. Run by the robot's worker at the end of each tick: it starts
// a non-blocking connect, looks at it without waiting at the ends of the next ticks, gives it up after 1 s
// and tries again a second later. Once a connection stands, the start-up checks run on it (ChannelChecks.h;
// the version after the usual pause), and only then does it take the hung-up link's place. A connection
// that hangs up again before a good reply came on it waits before the next attempt, 1 s and doubling up to
// 8 s, so that a robot that closes every connection is not asked four times a second. A link whose peer is
// silent but has not hung up is left alone.
#pragma once

#include "link/ChannelChecks.h"
#include "link/LinkSocket.h"
#include "platform/TickClock.h"

#include <chrono>
#include <cstdint>
#include <optional>

inline constexpr std::chrono::seconds kConnectGiveUp{1};
inline constexpr std::chrono::seconds kReconnectRetry{1};
inline constexpr std::chrono::seconds kFirstBackOff{1};
inline constexpr std::chrono::seconds kLongestBackOff{8};

class CReconnect {
  public:
    CReconnect(CLinkSocket& telemetry, CLinkSocket& command);

    // Notes where both links are connected now: a link that later hangs up is connected there again.
    void Remember();

    struct Restored {
        bool telemetry = false;
        bool command = false;
    };
    // One look at both links; says which of them a reconnection has just restored.
    Restored Step(TickTime now);
    // While a link is being connected again, or waits to be.
    bool Reconnecting() const;
    // The wake event that ends the checks' reads on a connection being tried.
    void SetWake(int wake);

  private:
    // Proving: restored, and no good reply has come on it yet.
    enum class State { Idle, Waiting, Connecting, Pausing, Proving };

    struct Channel {
        Channel(CLinkSocket& link, std::uint16_t port, std::chrono::milliseconds pauseBeforeCheck,
                ChannelCheck (*check)(CLinkSocket&))
            : link(link), port(port), pauseBeforeCheck(pauseBeforeCheck), check(check),
              trial(link.CommandLog()) {}

        CLinkSocket& link;
        std::uint16_t port;
        std::chrono::milliseconds pauseBeforeCheck;
        ChannelCheck (*check)(CLinkSocket& trial);
        std::optional<RobotAddress> peer;
        CLinkSocket trial; // the checks' texts are recorded as the link's own
        State state = State::Idle;
        TickTime at; // Waiting: the next attempt; Connecting: its start; Pausing: when the checks are due
        std::chrono::milliseconds backOff = kFirstBackOff;
    };

    static bool Step(Channel& channel, TickTime now);
    static void TryAgainLater(Channel& channel, TickTime now);

    Channel m_telemetry;
    Channel m_command;
};
