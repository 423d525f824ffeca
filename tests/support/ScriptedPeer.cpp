// SPDX-License-Identifier: MIT
#include "tests/support/ScriptedPeer.h"

#include "tests/support/Loopback.h"

#include <atomic>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// 127.2.x.y: x from the process, y counting instances, so parallel tests never share an address.
std::array<std::uint8_t, 4> NextAddress() {
    static std::atomic<int> counter{0};
    const int n = counter++;
    // The remainder plus 1 stays within 1 to 250, so neither octet is 0 or 255. Process 1234 gets
    // 235. Processes whose ids differ by a multiple of 250 get the same third octet, which the
    // constructor's retries allow for.
    return {127, 2, static_cast<std::uint8_t>(1 + getpid() % 250), static_cast<std::uint8_t>(1 + n % 250)};
}

} // namespace

std::vector<std::uint8_t> LittleEndianBytes(std::int32_t value) {
    // Shifting the unsigned form gives the two's complement bytes for negative values too: 258
    // gives 2, 1, 0, 0 and -1 gives four times 255.
    const auto bits = static_cast<std::uint32_t>(value);
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

std::vector<std::uint8_t> TextBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // The terminating zero is part of the bytes sent.
    bytes.push_back(0);
    return bytes;
}

ScriptedPeer::ScriptedPeer(std::uint16_t port) {
    // Another test process may hold the address this one picked first: move on to the next.
    for (int attempt = 0; attempt < 250 && m_listener == -1; ++attempt) {
        m_address = NextAddress();
        m_listener = ListenOnLoopback(m_address, port, 4);
    }
    if (m_listener == -1)
        throw std::runtime_error("scripted peer cannot listen");
    // Started last, once the listener is open: a client may connect as soon as the constructor
    // returns, and a failed constructor leaves no thread to join.
    m_thread = std::thread([this] { Run(); });
}

// Stops the thread before closing the sockets it uses. Steps still queued are dropped, but a
// running Pause or Await is not interrupted, so the join lasts until it returns.
ScriptedPeer::~ScriptedPeer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
    if (m_connection != -1)
        ::close(m_connection);
    ::close(m_listener);
}

// Queues a step for the peer's thread, which runs steps in the order added. Steps may be added
// while earlier ones run, and the returned reference lets calls be chained.
ScriptedPeer& ScriptedPeer::Add(Step step) {
    {
        std::lock_guard lock(m_mutex);
        m_steps.push_back(std::move(step));
    }
    m_changed.notify_all();
    return *this;
}

// Waits for count further bytes, not for a total since the start.
ScriptedPeer& ScriptedPeer::Expect(std::size_t count) {
    return Add({Step::Kind::Expect, count, {}, {}, {}});
}
ScriptedPeer& ScriptedPeer::Reply(std::vector<std::uint8_t> bytes) {
    return Add({Step::Kind::Reply, 0, std::move(bytes), {}, {}});
}
ScriptedPeer& ScriptedPeer::Reply(std::string_view text) {
    return Reply(std::vector<std::uint8_t>(text.begin(), text.end()));
}
// The length is sent as given and not checked against the payload, so a script can announce more
// or fewer bytes than follow.
ScriptedPeer& ScriptedPeer::ReplyFramed(std::int32_t length, std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> bytes = LittleEndianBytes(length);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return Reply(std::move(bytes));
}
ScriptedPeer& ScriptedPeer::Pause(std::chrono::milliseconds duration) {
    return Add({Step::Kind::Pause, 0, {}, duration, {}});
}
ScriptedPeer& ScriptedPeer::CloseConnection() {
    return Add({Step::Kind::Close, 0, {}, {}, {}});
}
ScriptedPeer& ScriptedPeer::ResetConnection() {
    return Add({Step::Kind::Reset, 0, {}, {}, {}});
}

bool ScriptedPeer::WaitUntilDone(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough, because the last step leaves it before it is carried out;
    // m_busy covers that time.
    return m_changed.wait_for(lock, timeout, [this] { return m_steps.empty() && !m_busy; });
}

std::vector<std::uint8_t> ScriptedPeer::Received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

// Reads count bytes from the client into m_received. Polling in 50 ms slices lets it notice
// m_stopping while the client is silent. Returns false on stopping, a closed connection or an
// error, and keeps what had arrived by then.
bool ScriptedPeer::ReadInto(int fd, std::size_t count) {
    while (count > 0) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0) {
            std::lock_guard lock(m_mutex);
            if (m_stopping)
                return false;
            continue;
        }
        std::uint8_t chunk[4096];
        // Asks for no more than is still due, so later bytes stay in the socket for the next step.
        // For 5000 bytes the first read takes at most 4096.
        const ssize_t n = ::recv(fd, chunk, std::min(count, sizeof chunk), 0);
        if (n <= 0)
            return false;
        {
            std::lock_guard lock(m_mutex);
            m_received.insert(m_received.end(), chunk, chunk + n);
        }
        m_changed.notify_all();
        count -= static_cast<std::size_t>(n);
    }
    return true;
}

// Counts all bytes recorded so far, whether an Expect step read them or they came while nothing
// was scripted.
bool ScriptedPeer::WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
}

// The function runs on the peer's thread without the lock, so it may call Received. WaitUntilDone
// would only time out there, since this step itself counts as busy.
ScriptedPeer& ScriptedPeer::Await(std::function<void()> wait) {
    Step step{Step::Kind::Await, 0, {}, {}, {}};
    step.wait = std::move(wait);
    return Add(std::move(step));
}

// The peer's thread: accepts a single connection, then takes steps off the queue one at a time and
// carries each out with the mutex released, so tests can add steps and read m_received meanwhile.
void ScriptedPeer::Run() {
    for (;;) {
        pollfd entry{m_listener, POLLIN, 0};
        if (::poll(&entry, 1, 50) > 0) {
            m_connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            break;
        }
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
    }
    // Small replies leave at once instead of being held back and merged, so a Pause between two
    // Replies is seen by the client.
    int on = 1;
    ::setsockopt(m_connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    for (;;) {
        Step step;
        {
            std::unique_lock lock(m_mutex);
            // Reached again after each step, so this marks the previous one finished and wakes
            // WaitUntilDone. It also wakes WaitForReceived after bytes were recorded below.
            m_busy = false;
            m_changed.notify_all();
            // The 20 ms limit brings the loop round to look at the socket even when no step is
            // added.
            m_changed.wait_for(lock, std::chrono::milliseconds(20),
                               [this] { return m_stopping || !m_steps.empty(); });
            if (m_stopping)
                return;
            if (m_steps.empty()) {
                // Released here because m_received is locked again below, and locking the mutex
                // twice from one thread would deadlock.
                lock.unlock();
                // Nothing scripted: keep recording what the client sends.
                pollfd entry{m_connection, POLLIN, 0};
                if (m_connection != -1 && ::poll(&entry, 1, 0) > 0) {
                    std::uint8_t chunk[4096];
                    const ssize_t n = ::recv(m_connection, chunk, sizeof chunk, MSG_DONTWAIT);
                    if (n > 0) {
                        std::lock_guard relock(m_mutex);
                        m_received.insert(m_received.end(), chunk, chunk + n);
                    }
                }
                continue;
            }
            step = std::move(m_steps.front());
            m_steps.pop_front();
            // Set under the same lock as the removal, so no waiter can see an empty queue and an
            // idle peer before the step has run.
            m_busy = true;
        }
        switch (step.kind) {
        case Step::Kind::Expect:
            ReadInto(m_connection, step.count);
            break;
        case Step::Kind::Reply:
            ::send(m_connection, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
            break;
        case Step::Kind::Pause:
            std::this_thread::sleep_for(step.duration);
            break;
        case Step::Kind::Await:
            step.wait();
            break;
        case Step::Kind::Close:
            ::shutdown(m_connection, SHUT_RDWR);
            ::close(m_connection);
            // Keeps the destructor from closing the descriptor a second time, and the idle branch
            // from polling it.
            m_connection = -1;
            break;
        case Step::Kind::Reset: {
            // Lingering with a zero timeout makes close drop unsent data and send a reset, where
            // the Close step ends the connection in the orderly way.
            const linger abort{1, 0};
            ::setsockopt(m_connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            ::close(m_connection);
            m_connection = -1;
            break;
        }
        }
    }
}
