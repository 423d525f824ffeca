// SPDX-License-Identifier: MIT
// The simulator's network loop: both listening ports, any number of clients, one poll() on one thread.
// Requests of a connection are taken one at a time, and its next request waits until the reply is out.
// Telemetry replies may be paced as over a slow link: timed writes, so the other connections go on.
#pragma once

#include "sim/CommandLog.h"
#include "sim/LinkPace.h"
#include "sim/Net.h"
#include "sim/Options.h"
#include "sim/ReplyFramer.h"
#include "sim/Robot.h"
#include "sim/Session.h"

#include <chrono>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class CReplay;

class CServer {
  public:
    CServer(const SimOptions& options, CRobot& robot, CCommandLog& log);
    // Opens the ports the options ask for; on failure the text names the failing call.
    bool Listen(std::string& error);
    // "velkaro-sim listening on <address> ports <ports>".
    std::string ListeningLine() const;
    // Serves until stopFd becomes readable; false with the reason when polling fails.
    bool Run(int stopFd, std::string& error);
    // Serve the recorded session where it has an answer; set before Run.
    void SetReplay(CReplay* replay) { m_replay = replay; }

  private:
    struct Connection {
        CFd fd;
        std::unique_ptr<CSession> session;
        std::vector<std::uint8_t> input;
        std::vector<std::uint8_t> pending; // the unsent end of the last reply
        bool closeWhenSent = false;        // closed once pending is out
        bool closed = false;
        bool hungUp = false; // closed by the peer
        int number = 0;      // in the log
        bool telemetry = false;
        CPacedLink link; // when the pending bytes may leave, while the replies are paced
    };
    struct Listener {
        CFd fd;
        std::uint16_t port = 0;
        // After a failed accept (descriptors exhausted) the listener rests until then.
        std::chrono::steady_clock::time_point restUntil{};
    };

    void Accept(Listener& listener);
    // How long poll may sleep: until the first resting listener may accept again or the first paced bytes
    // are due, or for ever (-1).
    int PollTimeoutMs() const;
    bool Paced(const Connection& connection) const;
    // When the next bytes of a paced reply may be written.
    std::chrono::steady_clock::time_point NextDue(const Connection& connection) const;
    short WantedEvents(const Connection& connection, std::chrono::steady_clock::time_point now) const;
    void ReadFrom(Connection& connection);
    void Flush(Connection& connection);
    void Serve(Connection& connection);

    const SimOptions& m_options;
    CRobot& m_robot;
    CCommandLog& m_log;
    CReplay* m_replay = nullptr;
    CReplyFramer m_framer;
    std::vector<Listener> m_listeners;
    std::list<Connection> m_connections;
    std::vector<std::uint8_t> m_reply;
    int m_accepted = 0;
};

} // namespace sim
