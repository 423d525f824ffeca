// SPDX-License-Identifier: MIT
// velkaro-sim: a stand-in robot on one loopback address. Parses options, opens the ports, says so on
// stdout, and serves until SIGINT or SIGTERM.
#include "sim/CommandLog.h"
#include "sim/Options.h"
#include "sim/Replay.h"
#include "sim/Robot.h"
#include "sim/Server.h"

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBadUsage = 2;

// Loads the session to replay (and prints it for --info); the exit status when the program ends here.
std::optional<int> LoadReplay(const sim::SimOptions& options, sim::CReplay& replay) {
    if (options.replayFile.empty()) {
        if (!options.info)
            return std::nullopt;
        std::fprintf(stderr, "velkaro-sim: --info needs a session file: --info FILE\n");
        return kBadUsage;
    }
    const std::optional<double> speed = sim::ParseReplaySpeed(options.replaySpeed);
    if (!speed) {
        std::fprintf(stderr, "velkaro-sim: --replay-speed needs a number above 0, at most 1000\n");
        return kBadUsage;
    }
    if (!options.dumpFramesDir.empty() && !options.info) {
        std::fprintf(stderr, "velkaro-sim: --dump-frames writes the stand-in's own pictures, which a replay "
                             "does not draw: the replayed pictures are the session's camera channel\n");
        return kBadUsage;
    }
    std::string why;
    if (!replay.Load(options.replayFile, why, sim::ReplayRobot{options.replayRobot})) {
        std::fprintf(stderr, "velkaro-sim: %s\n", why.c_str());
        return 1;
    }
    if (options.info) {
        std::fputs(replay.Info().c_str(), stdout);
        return 0;
    }
    replay.SetPace(*speed, options.replayLoop);
    return std::nullopt;
}

// The stop signals arrive through a descriptor that the server polls with its sockets. A shell starts
// background jobs with SIGINT ignored, which would drop it before the descriptor sees it.
int StopSignals() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return signalfd(-1, &stopSignals, SFD_CLOEXEC);
}

int Serve(const sim::SimOptions& options, sim::CReplay* replay) {
    sim::CFd stopFd(StopSignals());
    if (!stopFd.Valid()) {
        std::perror("velkaro-sim: signalfd");
        return 1;
    }
    sim::CCommandLog log;
    if (!options.logPath.empty() && !log.Open(options.logPath)) {
        std::fprintf(stderr, "velkaro-sim: cannot open log %s\n", options.logPath.c_str());
        return 1;
    }
    sim::CRobot robot(options);
    sim::CServer server(options, robot, log);
    server.SetReplay(replay);
    std::string error;
    if (!server.Listen(error)) {
        std::fprintf(stderr, "velkaro-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", server.ListeningLine().c_str());
    std::fflush(stdout);
    if (!server.Run(stopFd.Get(), error)) {
        std::fprintf(stderr, "velkaro-sim: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const sim::ParseResult parsed = sim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.showHelp) {
        std::fputs(sim::HelpText().c_str(), stdout);
        return 0;
    }
    if (parsed.showVersion) {
        std::puts("velkaro-sim " VELKARO_VERSION);
        return 0;
    }
    if (!parsed.options) {
        std::fprintf(stderr, "velkaro-sim: %s\n", parsed.error.c_str());
        return kBadUsage;
    }
    sim::CReplay replay;
    if (const std::optional<int> status = LoadReplay(*parsed.options, replay))
        return *status;
    return Serve(*parsed.options, parsed.options->replayFile.empty() ? nullptr : &replay);
}
