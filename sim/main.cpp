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

int main(int argc, char** argv) {
    sim::ParseResult parsed = sim::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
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
        return 2;
    }
    const sim::SimOptions& options = *parsed.options;

    sim::CReplay replay;
    if (!options.replayFile.empty()) {
        const std::optional<double> speed = sim::ParseReplaySpeed(options.replaySpeed);
        if (!speed) {
            std::fprintf(stderr, "velkaro-sim: --replay-speed needs a number above 0, at most 1000\n");
            return 2;
        }
        std::string why;
        if (!replay.Load(options.replayFile, why)) {
            std::fprintf(stderr, "velkaro-sim: %s\n", why.c_str());
            return 1;
        }
        if (options.info) {
            std::fputs(replay.Info().c_str(), stdout);
            return 0;
        }
        replay.SetPace(*speed, options.replayLoop);
    } else if (options.info) {
        std::fprintf(stderr, "velkaro-sim: --info needs --replay FILE\n");
        return 2;
    }

    // The stop signals arrive through a descriptor that the server polls with its sockets. A shell starts
    // background jobs with SIGINT ignored, which would drop it before the descriptor sees it.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    sim::CFd stopFd(signalfd(-1, &stopSignals, SFD_CLOEXEC));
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
    if (!options.replayFile.empty())
        server.SetReplay(&replay);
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
