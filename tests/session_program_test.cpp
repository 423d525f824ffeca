// SPDX-License-Identifier: MIT
// The real program: velkaro --session FILE records a run against velkaro-sim from its first request until
// SIGTERM ends it, and the same program against velkaro-sim --replay FILE is served the same pictures, tick
// for tick.
#include "link/WireFormat.h"
#include "session/SessionTopics.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/SessionFiles.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempCurrentDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <optional>
#include <thread>

#ifndef VELKARO_PATH
#error "VELKARO_PATH must name the velkaro executable"
#endif

namespace {

using namespace std::chrono_literals;

// Runs the program on the soccer panel with --session file for about span, then ends it with SIGTERM;
// its exit status.
int RunSession(const SimProcess& sim, const std::filesystem::path& file, std::chrono::milliseconds span) {
    TempCurrentDirectory home;
    const pid_t pid = StartProgram(
        VELKARO_PATH,
        {VELKARO_PATH, "--address", sim.AddressText(), "--panel", "soccer", "--session", file.string()},
        home.Path());
    if (pid == -1)
        return -1;
    std::this_thread::sleep_for(span);
    const std::optional<int> status = EndWithSigterm(pid, std::chrono::steady_clock::now() + 10s);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// The pictures a run recorded whole, in order. On a busy machine a read may give up where the other run's
// did not; such a tick recorded no picture.
std::vector<std::vector<std::uint8_t>> WholePictures(const ReadSession& run) {
    std::vector<std::vector<std::uint8_t>> pictures;
    for (const ReadMessage* message : run.On(session::kCameraTopic))
        if (!message->data.empty() && message->data[0] == session::kRawWhole &&
            message->data.size() > static_cast<std::size_t>(kCameraFrameSize))
            pictures.push_back(message->data);
    return pictures;
}

class SessionProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("velkaro-session-program-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::filesystem::path m_folder;
};

TEST_F(SessionProgramTest, ARecordedRunReplaysWithTheSamePictures) {
    const auto live = m_folder / "live.mcap", again = m_folder / "again.mcap";
    {
        SimProcess sim;
        ASSERT_EQ(RunSession(sim, live, 4s), 0);
    }
    const ReadSession first = ReadSessionFile(live);
    ASSERT_EQ(first.result.end, McapEnd::Complete) << first.result.error;
    const auto frames = first.On(session::kCameraTopic);
    ASSERT_GE(frames.size(), 8u);
    EXPECT_EQ(first.On(session::kHelloTopic).size(), 2u); // the hello and the first ping
    EXPECT_EQ(first.On(session::kImageTopic).size(), frames.size());
    EXPECT_FALSE(first.On(session::kAnswerTopic).empty()); // the version query at the start
    EXPECT_FALSE(first.On(session::kCommandTopic).empty());
    EXPECT_EQ(first.Metadata(session::kSessionMetadata, "panel"), "soccer");
    EXPECT_FALSE(first.Metadata(session::kRobotMetadata, "KV_Version").empty());
    HandToReferenceReader(live, "program-live");

    {
        SimProcess sim({"--replay", live.string(), "--test-card"});
        ASSERT_EQ(RunSession(sim, again, 4s), 0);
    }
    const ReadSession second = ReadSessionFile(again);
    ASSERT_EQ(second.result.end, McapEnd::Complete) << second.result.error;
    // Both runs last about as long, less on a busy machine. Every picture the replay served is the live
    // run's, in the order the live run got them: a tick that gave up in one run only skips its picture and
    // puts no later one out of step.
    const auto pictures = WholePictures(first), picturesAgain = WholePictures(second);
    ASSERT_GE(picturesAgain.size(), pictures.size() / 2);
    ASSERT_FALSE(pictures.empty());
    auto next = pictures.begin();
    for (std::size_t k = 0; k < picturesAgain.size(); ++k) {
        // A replay that runs longer than the session serves its last picture again.
        if (next == pictures.end()) {
            EXPECT_EQ(picturesAgain[k], pictures.back()) << "replayed picture " << k << " after the end";
            continue;
        }
        next = std::find(next, pictures.end(), picturesAgain[k]);
        ASSERT_NE(next, pictures.end()) << "replayed picture " << k << " is not the live run's next";
        ++next;
    }
    HandToReferenceReader(again, "program-again");
}

// A FIFO named as the session file is refused, and the program still ends promptly on SIGTERM: nothing
// waits in an open() for a reader that never comes.
TEST_F(SessionProgramTest, AFifoDoesNotHoldTheProgramsEnd) {
    const auto fifo = m_folder / "fifo.mcap";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    SimProcess sim;
    TempCurrentDirectory home;
    const pid_t pid =
        StartProgram(VELKARO_PATH, {VELKARO_PATH, "--address", sim.AddressText(), "--session", fifo.string()},
                     home.Path());
    ASSERT_NE(pid, -1);
    std::this_thread::sleep_for(1s);
    // One second, and as much again for the sound's drain and a busy machine.
    const std::optional<int> status = EndWithSigterm(pid, std::chrono::steady_clock::now() + 2s);
    ASSERT_TRUE(status.has_value()) << "still running 2 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(*status));
}

} // namespace
