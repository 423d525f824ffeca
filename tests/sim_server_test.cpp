// SPDX-License-Identifier: MIT
// velkaro-sim's network loop in this process: when accepting fails for want of descriptors it rests instead
// of spinning, keeps serving the clients it has, and takes the waiting client once descriptors are back.
#include "sim/CommandLog.h"
#include "sim/Options.h"
#include "sim/Robot.h"
#include "sim/Server.h"
#include "tests/support/SimClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr std::uint16_t kCommand = 21002;

// The server on a loopback address of the test's own, running on a thread until the object goes.
class ServerThread {
  public:
    ServerThread()
        : m_stop(::eventfd(0, EFD_CLOEXEC)), m_robot(m_options), m_server(m_options, m_robot, m_log) {
        const unsigned pid = static_cast<unsigned>(::getpid());
        m_options.address = {127, 4, static_cast<std::uint8_t>(pid >> 8), static_cast<std::uint8_t>(pid)};
        std::string error;
        m_listening = m_server.Listen(error);
        EXPECT_TRUE(m_listening) << error;
        if (m_listening)
            m_thread = std::thread([this] {
                std::string error;
                EXPECT_TRUE(m_server.Run(m_stop, error)) << error;
            });
    }
    ~ServerThread() {
        const std::uint64_t one = 1;
        EXPECT_EQ(::write(m_stop, &one, sizeof one), static_cast<ssize_t>(sizeof one));
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_stop);
    }

    const std::array<std::uint8_t, 4>& Address() const { return m_options.address; }

    // Processor time the server's thread has used so far.
    std::chrono::nanoseconds CpuTime() {
        clockid_t clock;
        timespec used{};
        EXPECT_EQ(pthread_getcpuclockid(m_thread.native_handle(), &clock), 0);
        EXPECT_EQ(clock_gettime(clock, &used), 0);
        return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
    }

  private:
    int m_stop;
    sim::SimOptions m_options;
    sim::CCommandLog m_log;
    sim::CRobot m_robot;
    sim::CServer m_server;
    bool m_listening = false;
    std::thread m_thread;
};

// Lowers the process's descriptor limit to the descriptors it has open, so that no new one can be had, and
// puts it back.
class NoMoreDescriptors {
  public:
    NoMoreDescriptors() {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &m_saved), 0);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit low = m_saved;
        low.rlim_cur = static_cast<rlim_t>(lowestFree);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    }
    ~NoMoreDescriptors() { Restore(); }
    void Restore() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }

  private:
    rlimit m_saved{};
};

std::vector<std::uint8_t> QueryBytes(const std::string& name) {
    const std::string text = "PRINT:%d:" + name;
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

} // namespace

TEST(SimServer, OutOfDescriptorsItRestsKeepsServingAndTakesTheWaitingClientLater) {
    ServerThread server;
    SimClient served(server.Address(), kCommand);
    ASSERT_EQ(served.Query("KV_Version"), "251");

    // Made before the limit, connected after it: the server cannot take it.
    const int waiting = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_NE(waiting, -1);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(kCommand);
    std::copy(server.Address().begin(), server.Address().end(),
              reinterpret_cast<std::uint8_t*>(&peer.sin_addr));

    NoMoreDescriptors limit;
    ASSERT_EQ(::connect(waiting, reinterpret_cast<const sockaddr*>(&peer), sizeof peer), 0);
    const auto before = server.CpuTime();
    std::this_thread::sleep_for(500ms);
    // Spinning would take most of the half second; resting takes a few wake-ups.
    EXPECT_LT(server.CpuTime() - before, 50ms);
    EXPECT_EQ(served.Query("KV_Version"), "251");
    limit.Restore();

    const std::vector<std::uint8_t> query = QueryBytes("AiboType");
    ASSERT_EQ(::send(waiting, query.data(), query.size(), MSG_NOSIGNAL), static_cast<ssize_t>(query.size()));
    std::string answer;
    while (std::count(answer.begin(), answer.end(), '\0') < 2) {
        pollfd entry{waiting, POLLIN, 0};
        ASSERT_GT(::poll(&entry, 1, 3000), 0) << "the waiting client was never served";
        char chunk[256];
        const ssize_t got = ::recv(waiting, chunk, sizeof chunk, 0);
        ASSERT_GT(got, 0);
        answer.append(chunk, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(answer, std::string("PRINT:%d:AiboType\0"
                                  "7\0",
                                  20));
    ::close(waiting);
}
