// SPDX-License-Identifier: MIT
#include "bench/CommandRobotEnd.h"

#include "link/LinkSocket.h"
#include "panels/PanelRobot.h"
#include "tests/support/Loopback.h"

#include <algorithm>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

// Plays the receiving side of the global command link over one accepted connection. The
// constructor listens, connects the link and accepts, and the destructor closes both ends. The
// reading methods all drain m_fd into the same scratch buffer, whose old bytes are overwritten.
CommandRobotEnd::CommandRobotEnd(std::uint8_t network) {
    const RobotAddress address = {127, network, static_cast<std::uint8_t>(1 + ::getpid() % 250), 1};
    const int listener = ListenOnLoopback(address, kCommandPort, 1);
    if (listener == -1 || !g_commandLink.Connect(address, kCommandPort))
        std::abort();
    // Connecting first and accepting afterwards works on one thread because the kernel completes
    // the connection in the listener's backlog.
    m_fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
}

CommandRobotEnd::~CommandRobotEnd() {
    g_commandLink.Close();
    ::close(m_fd);
}

bool CommandRobotEnd::Received(std::size_t bytes) {
    std::size_t got = 0;
    while (got < bytes) {
        // Never asks for more than is still due, so bytes of a following text stay in the socket.
        const ssize_t n = ::recv(m_fd, m_buffer.data(), std::min(bytes - got, m_buffer.size()), MSG_DONTWAIT);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

void CommandRobotEnd::Settle(std::size_t bytes) {
    for (std::size_t got = 0; got < bytes;) {
        const ssize_t n = ::recv(m_fd, m_buffer.data(), std::min(bytes - got, m_buffer.size()), 0);
        if (n <= 0)
            std::abort();
        got += static_cast<std::size_t>(n);
    }
}

bool CommandRobotEnd::TextArrived() {
    const ssize_t n = ::recv(m_fd, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT);
    // Searches only the n bytes just read, as zeros from before may lie beyond them.
    return n > 0 && std::find(m_buffer.begin(), m_buffer.begin() + n, '\0') != m_buffer.begin() + n;
}
