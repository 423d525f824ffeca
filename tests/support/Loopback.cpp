// SPDX-License-Identifier: MIT
#include "tests/support/Loopback.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Opens, binds and listens in turn, closing the socket again if either later step fails. Callers
// can therefore probe one address after another until a descriptor comes back.
int ListenOnLoopback(const RobotAddress& address, std::uint16_t port, int backlog) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener == -1)
        return -1;
    int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    // The address bytes are already in network order, unlike the port, which needs htons.
    std::copy(address.begin(), address.end(), reinterpret_cast<std::uint8_t*>(&local.sin_addr.s_addr));
    if (::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::listen(listener, backlog) == 0)
        return listener;
    ::close(listener);
    return -1;
}
