// SPDX-License-Identifier: MIT
// From a key press to the text leaving the socket: a drive key given to a panel's window goes through the
// window layer's key routing, the key map and the panel's walk to the command link within the event's own
// handling. Against the floor of sending the same two texts on the link directly, in one run; the ratio
// follows on stderr. The counter "late" counts key events after which the robot's end had not yet received
// the text: it stays 0.
#include "bench/BenchRun.h"
#include "link/LinkSocket.h"
#include "panels/PanelRobot.h"
#include "panels/SimpleDlg.h"
#include "platform/Resources.h"
#include "res/ResourceIds.h"
#include "res/Templates.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr const char* kWalk = "PLAY:ACTION:WALK:0:10000";
constexpr const char* kStop = "PLAY:ACTION:STOP_WALK";

// The robot's end of the command channel: a listener of its own on loopback, and the accepted connection.
class RobotEnd {
  public:
    RobotEnd() {
        m_address = {127, 4, static_cast<std::uint8_t>(1 + ::getpid() % 250), 1};
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(kCommandPort);
        std::copy(m_address.begin(), m_address.end(),
                  reinterpret_cast<std::uint8_t*>(&local.sin_addr.s_addr));
        if (::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::listen(listener, 1) != 0)
            std::abort();
        if (!g_commandLink.Connect(m_address, kCommandPort))
            std::abort();
        m_fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
    }
    ~RobotEnd() {
        g_commandLink.Close();
        ::close(m_fd);
    }

    // Takes what has arrived without waiting; false when the text is not all there yet.
    bool Received(std::size_t bytes) {
        std::size_t got = 0;
        while (got < bytes) {
            const ssize_t n = ::recv(m_fd, m_buffer.data(), bytes - got, MSG_DONTWAIT);
            if (n <= 0)
                return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Takes whatever is left, waiting for it.
    void Settle(std::size_t bytes) {
        for (std::size_t got = 0; got < bytes;) {
            const ssize_t n = ::recv(m_fd, m_buffer.data(), bytes - got, 0);
            if (n <= 0)
                std::abort();
            got += static_cast<std::size_t>(n);
        }
    }

  private:
    RobotAddress m_address{};
    int m_fd = -1;
    std::array<char, 256> m_buffer{};
};

std::size_t TextBytes(const char* text) {
    return std::strlen(text) + 1;
}

void BM_SendTextFloor(benchmark::State& state) {
    RobotEnd robot;
    for (auto _ : state) {
        g_commandLink.SendText(kWalk);
        robot.Settle(TextBytes(kWalk));
        g_commandLink.SendText(kStop);
        robot.Settle(TextBytes(kStop));
    }
}
BENCHMARK(BM_SendTextFloor)->ComputeStatistics(kFastest, Fastest);

void BM_KeyPressAndRelease(benchmark::State& state) {
    RobotEnd robot;
    CSimpleDlg panel;
    panel.Create(IDD_SIMPLE);
    QWidget* window = panel.GetSafeHwnd();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, "w");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier, "w");
    int late = 0;
    for (auto _ : state) {
        QApplication::sendEvent(window, &press);
        if (!robot.Received(TextBytes(kWalk))) {
            ++late;
            robot.Settle(TextBytes(kWalk));
        }
        QApplication::sendEvent(window, &release);
        if (!robot.Received(TextBytes(kStop))) {
            ++late;
            robot.Settle(TextBytes(kStop));
        }
    }
    state.counters["late"] = late;
    panel.DestroyWindow();
}
BENCHMARK(BM_KeyPressAndRelease)->ComputeStatistics(kFastest, Fastest);

void PrintSummary(const BenchTimes& ns) {
    const auto floor = ns.find("BM_SendTextFloor");
    const auto keys = ns.find("BM_KeyPressAndRelease");
    if (floor == ns.end() || keys == ns.end())
        return;
    std::fprintf(stderr,
                 "\nA drive key pressed and released, to both texts received, in processor time (fastest "
                 "repetition):\n  %.1f us, %.2fx sending the two texts directly (%.1f us)\n",
                 keys->second / 1e3, keys->second / floor->second, floor->second / 1e3);
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    SetResources(VelkaroResources());
    const std::optional<BenchTimes> times = RunBenchmarks(argc, argv);
    if (!times)
        return 1;
    PrintSummary(*times);
    return 0;
}
