// SPDX-License-Identifier: MIT
// The wave output's calls and buffer bookkeeping, shared by every output, on the test output: what is
// refused, in which order the completion function hears of things, and when closing is allowed.
#include "platform/WaveOut.h"
#include "tests/support/WaveOutManual.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the waveOut calls against an output whose buffers finish only when a test says so, and
// checks result codes, header flags and notifications. The WaveOut fixture opens the output with
// Remember as its completion function, which collects reports in g_notifications, and offers one
// filled but unprepared header. Its tests take that header through prepare, write, finish and
// unprepare, or step out of that order to see the call refused. The WaveOutCalls tests do their
// own opening, mostly with arguments that must be rejected.
struct Notification {
    HWAVEOUT out;
    unsigned message;
    std::uintptr_t instance;
    WAVEHDR* header;
    friend bool operator==(const Notification&, const Notification&) = default;
};

// Global because the completion function is a plain function with no object to write to. Header
// pointers in it are compared by address and not followed.
std::vector<Notification> g_notifications;

void Remember(HWAVEOUT out, unsigned message, std::uintptr_t instance, WAVEHDR* header, std::uintptr_t) {
    g_notifications.push_back({out, message, instance, header});
}

// The sizes agree with each other: 2 channels of 16 bits make a block of 4 bytes, and 16000 blocks
// make 64000 bytes a second. The bad formats below start from this one.
WAVEFORMATEX StereoFormat() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 16000;
    format.nAvgBytesPerSec = 64000;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    return format;
}

class WaveOut : public testing::Test {
  protected:
    WaveOut() {
        // Must come before the open, which itself reports WOM_OPEN; entries from an earlier test
        // would spoil the comparison.
        g_notifications.clear();
        const WAVEFORMATEX format = StereoFormat();
        // The 77 only has to come back unchanged as the instance of each notification.
        EXPECT_EQ(waveOutOpen(&out, 0, &format, &Remember, 77, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
        header.lpData = data.data();
        header.dwBufferLength = static_cast<std::uint32_t>(data.size());
    }
    // Finishing comes first, since a queued buffer can be neither unprepared nor closed over. The
    // unprepare result is ignored because some tests never prepare the header, and a test that
    // closed the output itself skips this part.
    ~WaveOut() override {
        output.FinishAll();
        if (output.IsOpen()) {
            waveOutUnprepareHeader(out, &header, sizeof header);
            waveOutClose(out);
        }
    }

    ManualWaveOut output;
    HWAVEOUT out = nullptr;
    // Parentheses make 64 copies of 'p'; braces would make a vector of two elements.
    std::vector<char> data = std::vector<char>(64, 'p');
    WAVEHDR header{};
};

} // namespace

TEST_F(WaveOut, TheCompletionFunctionHearsOfOpenEachFinishedBufferAndClose) {
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    // Flags are compared whole here and below, so an extra bit fails the test as well as a missing
    // one.
    EXPECT_EQ(header.dwFlags, WHDR_PREPARED);
    EXPECT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(header.dwFlags, WHDR_PREPARED | WHDR_INQUEUE);
    EXPECT_TRUE(output.FinishOldest());
    // Finishing swaps WHDR_INQUEUE for WHDR_DONE and leaves the buffer prepared; unpreparing then
    // removes only WHDR_PREPARED.
    EXPECT_EQ(header.dwFlags, WHDR_PREPARED | WHDR_DONE);
    EXPECT_FALSE(output.FinishOldest()); // reported once only
    EXPECT_EQ(waveOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(header.dwFlags, WHDR_DONE);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    const std::vector<Notification> expected = {
        {out, WOM_OPEN, 77, nullptr}, {out, WOM_DONE, 77, &header}, {out, WOM_CLOSE, 77, nullptr}};
    // Comparing the whole list checks the order too, and that the second FinishOldest reported
    // nothing.
    EXPECT_EQ(g_notifications, expected);
    EXPECT_EQ(output.Written(), std::vector<std::vector<std::uint8_t>>{std::vector<std::uint8_t>(64, 'p')});
}

TEST_F(WaveOut, AnUnpreparedBufferCannotBeWritten) {
    EXPECT_EQ(waveOutWrite(out, &header, sizeof header), WAVERR_UNPREPARED);
    EXPECT_EQ(output.Outstanding(), 0);
}

TEST_F(WaveOut, AQueuedBufferCannotBeUnpreparedNorWrittenAgain) {
    ASSERT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutUnprepareHeader(out, &header, sizeof header), WAVERR_STILLPLAYING);
    // The header is still prepared, so the refusal is MMSYSERR_INVALPARAM and not
    // WAVERR_UNPREPARED. The count of 1 below shows that it was not queued twice.
    EXPECT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_INVALPARAM);
    EXPECT_EQ(output.Outstanding(), 1);
    EXPECT_TRUE(output.FinishOldest());
    EXPECT_EQ(waveOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
}

TEST_F(WaveOut, ClosingIsRefusedWhileABufferIsOutstanding) {
    ASSERT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
    // A refused close must leave the handle usable: the same handle is unprepared and closed
    // below, and only that second close is counted.
    EXPECT_EQ(waveOutClose(out), WAVERR_STILLPLAYING);
    EXPECT_TRUE(output.IsOpen());
    EXPECT_TRUE(output.FinishOldest());
    EXPECT_EQ(waveOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_FALSE(output.IsOpen());
    EXPECT_EQ(output.Closes(), 1);
}

TEST(WaveOutCalls, RefuseWhatTheyCannotDo) {
    ManualWaveOut output;
    const WAVEFORMATEX good = StereoFormat();
    // Starting from a value other than null lets the check after the first call show that out was
    // written.
    HWAVEOUT out = reinterpret_cast<HWAVEOUT>(&output); // overwritten with none on every failure
    EXPECT_EQ(waveOutOpen(&out, 1, &good, &Remember, 0, CALLBACK_FUNCTION), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(waveOutOpen(&out, 0, &good, &Remember, 0, 0), MMSYSERR_INVALFLAG);
    EXPECT_EQ(waveOutOpen(&out, 0, &good, nullptr, 0, CALLBACK_FUNCTION), MMSYSERR_INVALFLAG);
    EXPECT_EQ(waveOutOpen(nullptr, 0, &good, &Remember, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutOpen(&out, 0, nullptr, &Remember, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM);

    struct BadFormat {
        const char* what;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*spoil)(WAVEFORMATEX&);
    };
    const BadFormat bad[] = {
        {"not PCM",
         [](WAVEFORMATEX& f) {
             f.wFormatTag = 2;
         }},
        {"three channels",
         [](WAVEFORMATEX& f) {
             // Block size and byte rate are adjusted to match, 3 * 2 = 6 and 16000 * 6 = 96000, so
             // the channel count alone is left to refuse.
             f.nChannels = 3, f.nBlockAlign = 6, f.nAvgBytesPerSec = 96000;
         }},
        {"no channel",
         [](WAVEFORMATEX& f) {
             f.nChannels = 0;
         }},
        {"12 bits",
         [](WAVEFORMATEX& f) {
             f.wBitsPerSample = 12;
         }},
        {"block alignment",
         [](WAVEFORMATEX& f) {
             // Two channels of 16 bits need 4.
             f.nBlockAlign = 2;
         }},
        {"bytes per second",
         [](WAVEFORMATEX& f) {
             // Half of the 16000 * 4 = 64000 that the other fields call for.
             f.nAvgBytesPerSec = 32000;
         }},
        {"no rate",
         [](WAVEFORMATEX& f) {
             // The byte rate is zeroed as well, so that it agrees with the rate and only the zero
             // itself is wrong.
             f.nSamplesPerSec = 0, f.nAvgBytesPerSec = 0;
         }},
    };
    for (const BadFormat& b : bad) {
        // A fresh copy for each case keeps one case's damage out of the next.
        WAVEFORMATEX format = StereoFormat();
        b.spoil(format);
        EXPECT_EQ(waveOutOpen(&out, 0, &format, &Remember, 0, CALLBACK_FUNCTION), WAVERR_BADFORMAT) << b.what;
        EXPECT_EQ(out, nullptr) << b.what;
    }
    EXPECT_EQ(output.Opens(), 0);

    WAVEHDR header{};
    EXPECT_EQ(waveOutPrepareHeader(nullptr, &header, sizeof header), MMSYSERR_INVALHANDLE);
    // This header was never prepared, so getting MMSYSERR_INVALHANDLE shows that the handle is
    // judged before the header's state.
    EXPECT_EQ(waveOutWrite(nullptr, &header, sizeof header), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutUnprepareHeader(nullptr, &header, sizeof header), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveOutClose(nullptr), MMSYSERR_INVALHANDLE);
}

TEST(WaveOutCalls, AHeaderThatIsTooSmallOrPointsNowhereIsRefused) {
    ManualWaveOut output;
    const WAVEFORMATEX format = StereoFormat();
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, 0, &format, &Remember, 0, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    // Claims 16 bytes but has a null data pointer.
    WAVEHDR nowhere{};
    nowhere.dwBufferLength = 16;
    EXPECT_EQ(waveOutPrepareHeader(out, &nowhere, sizeof nowhere), MMSYSERR_INVALPARAM);
    char data[16] = {};
    WAVEHDR header{};
    header.lpData = data;
    header.dwBufferLength = sizeof data;
    // One byte short of the structure, with a header that is otherwise valid.
    EXPECT_EQ(waveOutPrepareHeader(out, &header, sizeof header - 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(waveOutPrepareHeader(out, nullptr, sizeof header), MMSYSERR_INVALPARAM);
    // A refused preparation must not mark the header as prepared.
    EXPECT_EQ(header.dwFlags, 0u);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

TEST(WaveOutCalls, TheTestOutputOpensOnceAtATime) {
    ManualWaveOut output;
    const WAVEFORMATEX format = StereoFormat();
    HWAVEOUT first = nullptr;
    HWAVEOUT second = nullptr;
    ASSERT_EQ(waveOutOpen(&first, 0, &format, &Remember, 0, CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    // The second open fails without disturbing the first, whose handle still closes normally
    // below.
    EXPECT_EQ(waveOutOpen(&second, 0, &format, &Remember, 0, CALLBACK_FUNCTION), MMSYSERR_NODRIVER);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(waveOutClose(first), MMSYSERR_NOERROR);
}
