// SPDX-License-Identifier: MIT
// Audio playback against the test output, which the test finishes by hand, and a scripted robot: which
// replies are played, the 33-buffer bound, the bytes that reach the output, and how closing waits.
#include "audio/Audio.h"
#include "link/LinkSocket.h"
#include "panels/PanelRobot.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/WaveOutManual.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// An audio frame whose PCM starts with its number (32-bit little-endian) and then follows a pattern of that
// number, so that every frame's sound differs; its eight leading bytes are all `lead`.
Bytes AudioFrame(std::uint32_t number, std::uint8_t lead = 0xEE) {
    Bytes frame(kAudioFrameSize, lead);
    for (int i = 0; i < 4; ++i)
        frame[kAudioFrameSkip + i] = static_cast<std::uint8_t>(number >> (8 * i));
    for (int i = kAudioFrameSkip + 4; i < kAudioFrameSize; ++i)
        frame[i] = static_cast<std::uint8_t>(number * 31 + static_cast<std::uint32_t>(i) * 7);
    return frame;
}

Bytes Pcm(const Bytes& frame) {
    return Bytes(frame.begin() + kAudioFrameSkip, frame.end());
}

std::uint32_t FrameNumber(const Bytes& pcm) {
    return static_cast<std::uint32_t>(pcm[0]) | static_cast<std::uint32_t>(pcm[1]) << 8 |
           static_cast<std::uint32_t>(pcm[2]) << 16 | static_cast<std::uint32_t>(pcm[3]) << 24;
}

// Frames first .. first + count - 1 back to back, as one reply carries them.
Bytes Reply(std::uint32_t first, int count) {
    Bytes reply;
    for (int i = 0; i < count; ++i) {
        const Bytes frame = AudioFrame(first + static_cast<std::uint32_t>(i));
        reply.insert(reply.end(), frame.begin(), frame.end());
    }
    return reply;
}

bool Queue(const Bytes& frame) {
    return AudioQueueFrame(std::span<const std::uint8_t, kAudioFrameSize>(frame.data(), kAudioFrameSize));
}

// Frames 0 .. count - 1 queued one by one; whether all were taken.
bool QueueFrames(std::uint32_t count) {
    bool taken = true;
    for (std::uint32_t i = 0; i < count; ++i)
        taken = Queue(AudioFrame(i)) && taken;
    return taken;
}

std::vector<std::uint32_t> WrittenNumbers(const ManualWaveOut& output) {
    std::vector<std::uint32_t> numbers;
    for (const Bytes& buffer : output.Written())
        numbers.push_back(FrameNumber(buffer));
    return numbers;
}

class AudioOpenOnTestOutput : public testing::Test {
  protected:
    AudioOpenOnTestOutput() {
        EXPECT_EQ(g_audioQueued.load(), 0);
        EXPECT_TRUE(AudioOpen());
    }
    ~AudioOpenOnTestOutput() override {
        output.FinishAll();
        AudioClose();
        EXPECT_EQ(g_audioQueued.load(), 0);
        EXPECT_FALSE(AudioIsOpen());
    }

    ManualWaveOut output;
};

// What a tick does with the sound: the link's request on the robot's worker, then the frames played as the
// panel shows the result; the PCM is what a recording and the phones take.
Bytes PollSound() {
    std::array<std::uint8_t, kAudioReplySize> reply;
    const int frames = g_telemetryLink.GetAudioFrames(reply);
    Bytes pcm;
    AudioPlay(std::span(reply).first(static_cast<std::size_t>(frames) * kAudioFrameSize), pcm);
    return pcm;
}

// The telemetry link connected to a robot of the test's own; each exchange is scripted by the test.
class AudioPolling : public AudioOpenOnTestOutput {
  protected:
    AudioPolling() : peer(kTelemetryPort) {
        EXPECT_TRUE(g_telemetryLink.Connect(peer.Address(), kTelemetryPort));
    }
    ~AudioPolling() override { g_telemetryLink.Close(); }

    ScriptedPeer peer;
};

} // namespace

TEST_F(AudioOpenOnTestOutput, OpensSixteenBitStereoAtSixteenThousandSamplesASecond) {
    EXPECT_TRUE(AudioIsOpen());
    EXPECT_TRUE(output.IsOpen());
    EXPECT_EQ(output.Opens(), 1);
    const WAVEFORMATEX format = output.Format();
    EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(format.nChannels, 2);
    EXPECT_EQ(format.nSamplesPerSec, 16000u);
    EXPECT_EQ(format.nAvgBytesPerSec, 64000u);
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.cbSize, 0);
}

TEST(Audio, OpenWithoutASoundDeviceFailsAndLeavesAudioClosed) {
    ManualWaveOut output;
    output.SetNoDevice(true);
    EXPECT_FALSE(AudioOpen());
    EXPECT_FALSE(AudioIsOpen());
    EXPECT_EQ(g_audioOut, nullptr);
    EXPECT_EQ(output.Opens(), 0);
    AudioClose(); // closed: nothing to wait for
    EXPECT_FALSE(AudioIsOpen());
}

TEST(Audio, WhileClosedQueueingTakesNothing) {
    ManualWaveOut output;
    EXPECT_FALSE(AudioIsOpen());
    // A closed output refuses the buffer, which is then released (AddressSanitizer sees any leak).
    EXPECT_FALSE(Queue(AudioFrame(1)));
    EXPECT_EQ(g_audioQueued.load(), 0);
    EXPECT_TRUE(output.Written().empty());
}

TEST_F(AudioOpenOnTestOutput, OnlyBytes8To2055OfAFrameReachTheOutput) {
    EXPECT_TRUE(Queue(AudioFrame(5, 0x00)));
    EXPECT_TRUE(Queue(AudioFrame(5, 0xFF)));
    Bytes lead = AudioFrame(5);
    for (int i = 0; i < kAudioFrameSkip; ++i)
        lead[i] = static_cast<std::uint8_t>(i * 37 + 1);
    EXPECT_TRUE(Queue(lead));
    const std::vector<Bytes> written = output.Written();
    ASSERT_EQ(written.size(), 3u);
    for (const Bytes& buffer : written) {
        EXPECT_EQ(buffer.size(), static_cast<std::size_t>(kAudioPcmSize));
        EXPECT_EQ(buffer, Pcm(AudioFrame(5)));
    }
}

TEST_F(AudioOpenOnTestOutput, EachFinishedBufferIsCountedOff) {
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(Queue(AudioFrame(i)));
    EXPECT_EQ(g_audioQueued.load(), 3);
    EXPECT_EQ(output.Outstanding(), 3);
    for (int left = 2; left >= 0; --left) {
        EXPECT_TRUE(output.FinishOldest());
        EXPECT_EQ(g_audioQueued.load(), left);
    }
    EXPECT_EQ(WrittenNumbers(output), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST_F(AudioOpenOnTestOutput, AFrameIsStillTakenAt32OutstandingAndDroppedAt33) {
    ASSERT_TRUE(QueueFrames(32));
    EXPECT_EQ(g_audioQueued.load(), 32);
    EXPECT_TRUE(Queue(AudioFrame(32)));
    EXPECT_EQ(g_audioQueued.load(), 33);
    EXPECT_FALSE(Queue(AudioFrame(33)));
    EXPECT_EQ(g_audioQueued.load(), 33);
    EXPECT_EQ(output.Outstanding(), 33);
    EXPECT_EQ(output.MostOutstanding(), 33);

    // One finished buffer makes room for exactly one more.
    EXPECT_TRUE(output.FinishOldest());
    EXPECT_TRUE(Queue(AudioFrame(34)));
    EXPECT_FALSE(Queue(AudioFrame(35)));
    const std::vector<std::uint32_t> numbers = WrittenNumbers(output);
    ASSERT_EQ(numbers.size(), 34u);
    EXPECT_EQ(numbers.back(), 34u);
}

TEST_F(AudioPolling, AReplyOfTenFramesQueuesAllTenInOrder) {
    peer.Expect(1).ReplyFramed(kAudioReplySize, Reply(100, 10));
    PollSound();
    EXPECT_EQ(peer.Received(), Bytes{'!'});
    EXPECT_EQ(g_audioQueued.load(), 10);
    const std::vector<Bytes> written = output.Written();
    ASSERT_EQ(written.size(), 10u);
    for (std::uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(written[i], Pcm(AudioFrame(100 + i))) << "frame " << i;
}

TEST_F(AudioPolling, At32OutstandingOnlyTheFirstFrameOfAReplyIsTaken) {
    ASSERT_TRUE(QueueFrames(32));
    peer.Expect(1).ReplyFramed(kAudioReplySize, Reply(200, 10));
    PollSound();
    EXPECT_EQ(g_audioQueued.load(), 33);
    const std::vector<std::uint32_t> numbers = WrittenNumbers(output);
    ASSERT_EQ(numbers.size(), 33u);
    EXPECT_EQ(numbers.back(), 200u);
}

// A failed preparation or write releases the buffer and leaves the count; the frames after it, in the same
// reply too, are still offered; a failed request queues nothing.
namespace {

struct OutputFailure {
    bool preparation; // else the write
    int call;         // the output's calls of that kind, counted from 0
    MMRESULT result;
};

struct FailureCase {
    const char* name;
    std::vector<OutputFailure> failures;
    // Frames 0, 1, ... handed straight to the queue, each with whether it is taken.
    std::vector<bool> queued;
    // Then a poll whose reply holds this many frames from 300; 0: the robot hangs up instead.
    std::optional<std::uint32_t> polledFrames;
    std::vector<std::uint32_t> written;
    int outstanding;
};

const FailureCase kFailures[] = {
    {"queued",
     {{true, 0, MMSYSERR_ERROR}, {false, 1, MMSYSERR_NODRIVER}},
     {false, true, false, true},
     std::nullopt,
     {1, 3},
     2},
    {"in one reply", {{false, 0, MMSYSERR_ERROR}, {true, 3, MMSYSERR_ERROR}}, {}, 6, {301, 302, 304, 305}, 4},
    {"a failed request", {}, {}, 0, {}, 0},
};

class AudioFailures : public AudioPolling, public testing::WithParamInterface<FailureCase> {};

} // namespace

TEST_P(AudioFailures, DropOnlyTheFrameThatFailed) {
    const FailureCase& c = GetParam();
    for (const OutputFailure& failure : c.failures) {
        if (failure.preparation)
            output.FailPrepare(failure.call, failure.result);
        else
            output.FailWrite(failure.call, failure.result);
    }
    for (std::size_t i = 0; i < c.queued.size(); ++i)
        EXPECT_EQ(Queue(AudioFrame(static_cast<std::uint32_t>(i))), c.queued[i]) << "frame " << i;
    if (c.polledFrames) {
        if (*c.polledFrames == 0)
            peer.Expect(1).CloseConnection();
        else
            peer.Expect(1).ReplyFramed(static_cast<std::int32_t>(*c.polledFrames * kAudioFrameSize),
                                       Reply(300, static_cast<int>(*c.polledFrames)));
        PollSound();
    }
    EXPECT_EQ(WrittenNumbers(output), c.written);
    EXPECT_EQ(g_audioQueued.load(), c.outstanding);
}

INSTANTIATE_TEST_SUITE_P(Audio, AudioFailures, testing::ValuesIn(kFailures), NameFrom<&FailureCase::name>());

// Each length is the one the robot announces, with a payload of that many bytes of whole frames and a tail.
TEST(AudioReplies, OnlyWholeNumbersOfOneToTenFramesArePlayed) {
    struct Case {
        std::int32_t length;
        std::size_t played;
    };
    const Case cases[] = {
        {0, 0},    {-1, 0},    {2055, 0},  {2056, 1},   {2057, 0},  {4111, 0},  {4112, 2},      {4113, 0},
        {6168, 3}, {18504, 9}, {20559, 0}, {20560, 10}, {20561, 0}, {41120, 0}, {INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        ManualWaveOut output;
        ASSERT_TRUE(AudioOpen());
        {
            ScriptedPeer peer(kTelemetryPort);
            ASSERT_TRUE(g_telemetryLink.Connect(peer.Address(), kTelemetryPort));
            Bytes payload = Reply(0, 20);
            payload.resize(c.length > 0 ? static_cast<std::size_t>(c.length) : 0);
            peer.Expect(1).ReplyFramed(c.length, payload);
            PollSound();
            EXPECT_EQ(peer.Received(), Bytes{'!'}) << "length " << c.length;
            g_telemetryLink.Close();
        }
        EXPECT_EQ(output.Written().size(), c.played) << "length " << c.length;
        EXPECT_EQ(g_audioQueued.load(), static_cast<std::int32_t>(c.played)) << "length " << c.length;
        output.FinishAll();
        AudioClose();
    }
}

TEST(AudioClosed, NothingIsSentToTheRobot) {
    ManualWaveOut output;
    ASSERT_FALSE(AudioIsOpen());
    ScriptedPeer peer(kTelemetryPort);
    ASSERT_TRUE(g_telemetryLink.Connect(peer.Address(), kTelemetryPort));
    g_robot.Link().SetSound(AudioIsOpen());
    // A marker sent after it arrives first (the connection keeps order) only if it sent nothing.
    const std::uint8_t marker = 'Z';
    ASSERT_TRUE(g_telemetryLink.Send(&marker, 1));
    peer.Expect(1);
    EXPECT_TRUE(peer.WaitUntilDone());
    EXPECT_EQ(peer.Received(), Bytes{'Z'});
    g_telemetryLink.Close();
    EXPECT_EQ(output.Opens(), 0);
    EXPECT_EQ(g_audioQueued.load(), 0);
}

TEST_F(AudioPolling, StartingTheStreamSendsTheLetterAAndReadsNothing) {
    peer.Reply(Bytes{'x', 'y'}); // left unread by the start request
    g_robot.Link().SetSound(true);
    peer.Expect(1);
    EXPECT_TRUE(peer.WaitUntilDone());
    g_robot.Link().SetSound(false);
    EXPECT_EQ(peer.Received(), Bytes{'A'});
    EXPECT_TRUE(output.Written().empty());
}

TEST_F(AudioOpenOnTestOutput, CloseWithNothingQueuedClosesAtOnce) {
    const Clock::time_point start = Clock::now();
    AudioClose();
    const auto took = Clock::now() - start;
    EXPECT_FALSE(AudioIsOpen());
    EXPECT_EQ(output.Closes(), 1);
    EXPECT_FALSE(output.IsOpen());
    // Not even one 100 ms look.
    EXPECT_GE(took, 0ms);
    EXPECT_LT(took, 100ms);
}

TEST_F(AudioOpenOnTestOutput, CloseReturnsOnlyAfterTheLastBufferIsReported) {
    for (std::uint32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(Queue(AudioFrame(i)));
    std::atomic<bool> closing{false};
    std::atomic<bool> lastReported{false};
    std::atomic<Clock::rep> lastReportedAt{0};
    std::jthread player([&] {
        while (!closing.load())
            std::this_thread::yield();
        // Long enough for AudioClose to look more than once while buffers are outstanding.
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(120ms);
            EXPECT_TRUE(output.IsOpen());
            if (i == 2) {
                lastReported.store(true);
                lastReportedAt.store(Clock::now().time_since_epoch().count());
            }
            EXPECT_TRUE(output.FinishOldest());
        }
    });
    closing.store(true);
    AudioClose();
    const Clock::time_point returned = Clock::now();
    EXPECT_TRUE(lastReported.load());
    EXPECT_FALSE(AudioIsOpen());
    EXPECT_EQ(g_audioQueued.load(), 0);
    EXPECT_EQ(output.Closes(), 1);
    EXPECT_EQ(output.Outstanding(), 0);
    // It looks every 100 ms, so it returns within a look or so of the last report.
    const auto afterLast = returned - Clock::time_point(Clock::duration(lastReportedAt.load()));
    EXPECT_GE(afterLast, 0ms);
    EXPECT_LT(afterLast, 500ms);
}

TEST_F(AudioOpenOnTestOutput, OpenWhileOpenWaitsForTheQueueThenOpensAgain) {
    ASSERT_TRUE(Queue(AudioFrame(0)));
    ASSERT_TRUE(Queue(AudioFrame(1)));
    std::atomic<bool> reported{false};
    std::jthread player([&] {
        std::this_thread::sleep_for(150ms);
        reported.store(true);
        output.FinishAll();
    });
    EXPECT_TRUE(AudioOpen());
    EXPECT_TRUE(reported.load());
    EXPECT_EQ(output.Closes(), 1);
    EXPECT_EQ(output.Opens(), 2);
    EXPECT_TRUE(AudioIsOpen());
    EXPECT_EQ(g_audioQueued.load(), 0);
}

// The two threads at full speed: the output's thread finishes buffers while polls queue them. Meant for
// ThreadSanitizer as much as for the invariants it checks.
TEST_F(AudioPolling, PollsAndReportsOnTwoThreadsKeepTheBoundAndTheOrder) {
    constexpr int kPolls = 30;
    for (int poll = 0; poll < kPolls; ++poll)
        peer.Expect(1).ReplyFramed(kAudioReplySize, Reply(static_cast<std::uint32_t>(poll * 10), 10));
    std::atomic<bool> polling{true};
    std::jthread player([&] {
        while (polling.load())
            if (!output.FinishOldest())
                std::this_thread::yield();
    });
    for (int poll = 0; poll < kPolls; ++poll)
        PollSound();
    polling.store(false);
    player.join();
    EXPECT_LE(output.MostOutstanding(), 33);
    EXPECT_EQ(output.Outstanding(), g_audioQueued.load());

    std::jthread closer([&] { output.FinishAll(); });
    AudioClose();
    closer.join();
    EXPECT_EQ(g_audioQueued.load(), 0);

    const std::vector<Bytes> written = output.Written();
    EXPECT_GE(written.size(), 33u);
    EXPECT_LE(written.size(), static_cast<std::size_t>(kPolls * 10));
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::uint32_t number = FrameNumber(written[i]);
        if (i > 0) {
            EXPECT_GT(number, previous);
        }
        EXPECT_EQ(written[i], Pcm(AudioFrame(number)));
        previous = number;
    }
}

// ---- The sound handed on to a recording ----

namespace {

Bytes PcmOf(std::uint32_t first, int count) {
    Bytes pcm;
    for (int i = 0; i < count; ++i) {
        const Bytes frame = Pcm(AudioFrame(first + static_cast<std::uint32_t>(i)));
        pcm.insert(pcm.end(), frame.begin(), frame.end());
    }
    return pcm;
}

} // namespace

TEST_F(AudioPolling, EachPollsPcmIsHandedOnWholeEvenFramesTheOutputDropped) {
    for (std::uint32_t i = 0; i < 30; ++i)
        ASSERT_TRUE(Queue(AudioFrame(i)));
    peer.Expect(1).ReplyFramed(kAudioReplySize, Reply(400, 10));
    EXPECT_EQ(PollSound(), PcmOf(400, 10));
    Bytes cut = Reply(500, 2);
    cut.resize(kAudioFrameSize + 1); // not whole frames: nothing played, nothing handed on
    peer.Expect(1).ReplyFramed(kAudioFrameSize + 1, cut);
    EXPECT_TRUE(PollSound().empty());
    peer.Expect(1).ReplyFramed(kAudioFrameSize, Reply(600, 1));
    EXPECT_EQ(PollSound(), PcmOf(600, 1));

    // Three frames found room, the rest of the ten were dropped.
    const std::vector<std::uint32_t> numbers = WrittenNumbers(output);
    EXPECT_EQ(std::vector<std::uint32_t>(numbers.begin() + 30, numbers.end()),
              (std::vector<std::uint32_t>{400, 401, 402}));
}
