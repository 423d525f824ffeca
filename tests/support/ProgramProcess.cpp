// SPDX-License-Identifier: MIT
#include "tests/support/ProgramProcess.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Starts a program in a closed environment and later ends and reaps it. StartProgram passes just
// its four variables, so nothing is inherited from the test's own environment. The process id it
// returns goes to EndWithSigterm, which polls for the end and falls back to SIGKILL.
pid_t StartProgram(const std::string& program, std::vector<std::string> args,
                   const std::filesystem::path& home) {
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + home.string(),
                                    "XDG_CONFIG_HOME=" + home.string(), "XDG_RUNTIME_DIR=" + home.string()};
    std::vector<char*> argv, envp;
    // The pointers refer to the strings' own buffers, so args and env must stay unchanged until
    // the spawn.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

std::optional<int> EndWithSigterm(pid_t pid, std::chrono::steady_clock::time_point until) {
    ::kill(pid, SIGTERM);
    int status = -1;
    pid_t ended = 0;
    // WNOHANG makes waitpid return 0 while the process still runs.
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == pid)
        return status;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return std::nullopt;
}
