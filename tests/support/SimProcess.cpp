// SPDX-License-Identifier: MIT
// Starting and stopping velkaro-sim. Addresses come from the test process's id and a counter, so tests
// running side by side never share one; a start that fails (an address still taken) tries the next.
#include "tests/support/SimProcess.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef VELKARO_SIM_PATH
#error "VELKARO_SIM_PATH must name the velkaro-sim executable"
#endif

namespace {

// Runs the simulator as a child process and follows it through two channels: its stdout, read only
// until the listening line, and a temporary log file, read again at each query. The constructor
// tries fresh addresses until a launch succeeds, while a restart keeps the address and log it has.
// m_pid is above zero only while there is a child to signal and reap, and Stop() sets it back to
// -1.
constexpr int kStartAttempts = 4;
constexpr std::chrono::seconds kStartTimeout{5};
constexpr std::chrono::seconds kStopTimeout{3};
constexpr char kListening[] = "velkaro-sim listening on ";

std::atomic<unsigned> g_instances{0};

// 127.<pid high>.<pid low>.<counter>: never 127.0.0.1, since the counter part starts at 2.
std::array<std::uint8_t, 4> FreshAddress() {
    unsigned pid = static_cast<unsigned>(::getpid());
    unsigned n = g_instances.fetch_add(1);
    // Process id 4660 (0x1234) gives 127.18.52.x. The last part runs from 2 to 254 and starts over
    // at 2 with the 254th instance.
    return {127, static_cast<std::uint8_t>(pid >> 8), static_cast<std::uint8_t>(pid),
            static_cast<std::uint8_t>(2 + n % 253)};
}

std::string TempDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// Reads stdout of the child until the listening line, end of file, or the deadline.
bool WaitForListening(int fd, std::string& seen) {
    auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    for (;;) {
        // Output may come in pieces, so it is gathered until a line break; the text must then
        // begin with the expected words.
        if (seen.find('\n') != std::string::npos)
            return seen.rfind(kListening, 0) == 0;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char buffer[256];
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return false;
        seen.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace

SimProcess::SimProcess(std::vector<std::string> extraArgs) : m_extraArgs(std::move(extraArgs)) {
    std::string pattern = TempDirectory() + "/velkaro-sim-XXXXXX.log";
    // The 4 is the length of ".log", which must stay behind the replaced X characters. The call
    // creates the file and writes its final name into pattern.
    int fd = ::mkstemps(pattern.data(), 4);
    if (fd < 0)
        throw std::runtime_error("SimProcess: cannot create a log file in " + TempDirectory());
    ::close(fd);
    m_logPath = pattern;

    std::string why;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        m_address = FreshAddress();
        if (Launch(why))
            return;
    }
    // The destructor does not run when a constructor throws, so the log is removed here.
    std::remove(m_logPath.c_str());
    throw std::runtime_error("SimProcess: velkaro-sim did not start: " + why);
}

SimProcess::~SimProcess() {
    Stop();
    std::remove(m_logPath.c_str());
}

bool SimProcess::Launch(std::string& why) {
    std::vector<std::string> args = {VELKARO_SIM_PATH, "--address", AddressText(), "--log", m_logPath};
    args.insert(args.end(), m_extraArgs.begin(), m_extraArgs.end());
    // The pointers refer into args, which must not change from here on. The list is built before
    // the fork because allocating memory in the child is not async-signal-safe.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    // Both ends close on exec; the copy that dup2 puts on the child's stdout does not carry the
    // flag and stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        why = "pipe2 failed";
        return false;
    }
    // Taken before the fork: if the test dies before the child's prctl call, no death signal
    // comes, but the changed parent id tells the child to exit.
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        why = "fork failed";
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls here. The simulator dies with the test, even one that crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(out[1], STDOUT_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // Set before the wait, so that Stop() below can end a child that runs but never reports
    // listening.
    m_pid = pid;
    std::string seen;
    // The parent's write end is closed by now, so a child that exits early shows up as end of file
    // instead of using up the whole timeout.
    bool listening = WaitForListening(out[0], seen);
    ::close(out[0]);
    if (listening)
        return true;
    why = seen.empty() ? "no listening line (see its error output)" : "unexpected output: " + seen;
    Stop();
    return false;
}

void SimProcess::Restart() {
    Stop();
    std::string why;
    if (!Launch(why))
        throw std::runtime_error("SimProcess: velkaro-sim did not start again: " + why);
}

void SimProcess::Pause() {
    if (m_pid > 0)
        ::kill(m_pid, SIGSTOP);
}

void SimProcess::Resume() {
    if (m_pid > 0)
        ::kill(m_pid, SIGCONT);
}

void SimProcess::Stop() {
    // Also keeps -1 away from kill(), which would signal every process the user may signal.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGCONT); // a frozen process would not see the SIGTERM
    ::kill(m_pid, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
    for (;;) {
        // Returns 0 while the child still runs. An error other than EINTR means there is no child
        // left to wait for, so the loop ends too.
        pid_t done = ::waitpid(m_pid, nullptr, WNOHANG);
        if (done == m_pid || (done < 0 && errno != EINTR))
            break;
        // A child that outlasts the timeout is killed, and the blocking wait then reaps it so no
        // zombie remains.
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    m_pid = -1;
}

std::string SimProcess::AddressText() const {
    return std::to_string(m_address[0]) + "." + std::to_string(m_address[1]) + "." +
           std::to_string(m_address[2]) + "." + std::to_string(m_address[3]);
}

std::vector<std::string> SimProcess::LogLines() const {
    std::vector<std::string> lines;
    std::ifstream log(m_logPath);
    std::string line;
    // A line still being written has no line break yet and is left for the next look.
    while (std::getline(log, line) && !log.eof())
        lines.push_back(line);
    return lines;
}

std::vector<std::string> SimProcess::Commands() const {
    std::vector<std::string> texts;
    // Keeps lines whose first space begins " > ": "#1 > Lie" yields "Lie", while "#1 closed > x"
    // is skipped because its first space comes earlier.
    for (const std::string& line : LogLines())
        if (const std::size_t mark = line.find(" > ");
            line.starts_with("#") && mark != std::string::npos && line.find(' ') == mark)
            texts.push_back(line.substr(mark + 3));
    return texts;
}

bool SimProcess::WaitForCommands(std::size_t count, std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Looks before checking the time, so a zero timeout still gets one look; more commands
        // than count also pass.
        if (Commands().size() >= count)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
