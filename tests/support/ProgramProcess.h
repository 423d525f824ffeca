// SPDX-License-Identifier: MIT
// The real program as a process of its own: started offscreen with a home folder the test gives it, and
// ended with SIGTERM as a desktop session ends it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Starts program with args (args[0] is the program's name) and home as its HOME, XDG_CONFIG_HOME and
// XDG_RUNTIME_DIR; its process id, or -1 when it could not be started.
pid_t StartProgram(const std::string& program, std::vector<std::string> args,
                   const std::filesystem::path& home);

// Sends SIGTERM and waits until the process ends or until is reached; its wait status, or nothing when it
// did not end in time (it is then killed).
std::optional<int> EndWithSigterm(pid_t pid, std::chrono::steady_clock::time_point until);
