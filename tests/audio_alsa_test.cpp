// SPDX-License-Identifier: MIT
// The ALSA wave output through configurations of the test's own: a 'default' that writes what it plays to a
// file (through the null device, which consumes at once), one that plays in real time (the test clock
// device), and 'default's that name nothing usable.
#include "audio/Audio.h"
#include "platform/WaveOut.h"
#include "tests/audio_alsa_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using Bytes = std::vector<char>;

// 'default' writes every frame it is given, raw, to played.raw in the configuration's folder.
constexpr const char* kFileConfig = R"(pcm.!default {
    type file
    slave.pcm { type null }
    file "@DIR@/played.raw"
    format "raw"
}
)";

// 'default' is the test clock device: it keeps real time, writes what it plays to played.raw and, when
// closed, how often it started and ran dry to clock.log.
constexpr const char* kClockConfig = R"(pcm_type.velkaro_clock { lib "@PLUGIN@" }
pcm.!default {
    type velkaro_clock
    file "@DIR@/played.raw"
    log "@DIR@/clock.log"
}
)";

std::string ClockConfig() {
    std::string text = kClockConfig;
    text.replace(text.find("@PLUGIN@"), 8, VELKARO_CLOCK_PCM);
    return text;
}

// What the completion function saw, passed to it as the instance value.
struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<WAVEHDR*> done;
    std::vector<std::uint32_t> flagsWhenDone;
    std::vector<std::thread::id> threads;
    std::vector<std::chrono::steady_clock::time_point> times;
    int opens = 0;
    int closes = 0;

    bool WaitForDone(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, [&] { return done.size() >= count; });
    }
};

void Record(HWAVEOUT, unsigned message, std::uintptr_t instance, WAVEHDR* header, std::uintptr_t) {
    Reports& reports = *reinterpret_cast<Reports*>(instance);
    {
        std::lock_guard lock(reports.mutex);
        if (message == WOM_OPEN)
            ++reports.opens;
        if (message == WOM_CLOSE)
            ++reports.closes;
        if (message == WOM_DONE) {
            reports.done.push_back(header);
            reports.flagsWhenDone.push_back(header->dwFlags);
            reports.threads.push_back(std::this_thread::get_id());
            reports.times.push_back(std::chrono::steady_clock::now());
        }
    }
    reports.changed.notify_all();
}

WAVEFORMATEX Format(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Buffers of assorted sizes (whole sample frames, one of them empty) holding a running 16-bit count, so that
// a lost, doubled or reordered sample shows in the output.
std::vector<Bytes> CountingBuffers(int count) {
    const std::size_t sizes[] = {2048, 4, 6000, 0, 512, 2048, 8192};
    std::vector<Bytes> buffers;
    std::uint16_t sample = 0;
    for (int i = 0; i < count; ++i) {
        Bytes buffer(sizes[static_cast<std::size_t>(i) % std::size(sizes)]);
        for (std::size_t at = 0; at + 1 < buffer.size(); at += 2, ++sample) {
            buffer[at] = static_cast<char>(sample & 0xFF);
            buffer[at + 1] = static_cast<char>(sample >> 8);
        }
        buffers.push_back(std::move(buffer));
    }
    return buffers;
}

// Everything the process writes to its standard output and error while it lives.
class CapturedOutput {
  public:
    CapturedOutput() : m_file(std::tmpfile()) {
        std::fflush(stdout);
        std::fflush(stderr);
        m_savedOut = dup(1);
        m_savedErr = dup(2);
        dup2(fileno(m_file), 1);
        dup2(fileno(m_file), 2);
    }
    ~CapturedOutput() {
        Restore();
        std::fclose(m_file);
    }
    std::string Text() {
        Restore();
        std::string text;
        std::rewind(m_file);
        for (int c = std::fgetc(m_file); c != EOF; c = std::fgetc(m_file))
            text.push_back(static_cast<char>(c));
        return text;
    }

  private:
    void Restore() {
        if (m_savedOut == -1)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(m_savedOut, 1);
        dup2(m_savedErr, 2);
        close(m_savedOut);
        close(m_savedErr);
        m_savedOut = m_savedErr = -1;
    }

    std::FILE* m_file;
    int m_savedOut = -1;
    int m_savedErr = -1;
};

// 512 stereo pairs (32 ms at 16000 a second) of a running count starting at `first`.
Bytes Block(std::uint16_t first) {
    Bytes block(2048);
    for (std::size_t at = 0; at < block.size(); at += 2) {
        const auto sample = static_cast<std::uint16_t>(first + at / 2);
        block[at] = static_cast<char>(sample & 0xFF);
        block[at + 1] = static_cast<char>(sample >> 8);
    }
    return block;
}

class AlsaFileOutput : public testing::Test {
  protected:
    const std::filesystem::path Played() const { return config.Dir() / "played.raw"; }
    TestAlsaConfig config{kFileConfig};
};

} // namespace

TEST_F(AlsaFileOutput, EveryBufferPlaysInOrderAndIsReportedOnceOnTheOutputsThread) {
    const std::vector<Bytes> data = CountingBuffers(60);
    std::vector<WAVEHDR> headers(data.size());
    Reports reports;
    const WAVEFORMATEX format = Format(2, 16000, 16);
    HWAVEOUT out = nullptr;
    ASSERT_EQ(
        waveOutOpen(&out, 0, &format, &Record, reinterpret_cast<std::uintptr_t>(&reports), CALLBACK_FUNCTION),
        MMSYSERR_NOERROR);
    ASSERT_NE(out, nullptr);
    for (std::size_t i = 0; i < data.size(); ++i) {
        headers[i].lpData = const_cast<char*>(data[i].data());
        headers[i].dwBufferLength = static_cast<std::uint32_t>(data[i].size());
        ASSERT_EQ(waveOutPrepareHeader(out, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(out, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_TRUE(reports.WaitForDone(headers.size()));
    for (WAVEHDR& header : headers)
        EXPECT_EQ(waveOutUnprepareHeader(out, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);

    // The output's thread has ended: no report can come after this point.
    std::lock_guard lock(reports.mutex);
    ASSERT_EQ(reports.done.size(), headers.size());
    for (std::size_t i = 0; i < headers.size(); ++i) {
        EXPECT_EQ(reports.done[i], &headers[i]) << "report " << i;
        EXPECT_EQ(reports.flagsWhenDone[i] & (WHDR_DONE | WHDR_INQUEUE), WHDR_DONE) << "report " << i;
        EXPECT_NE(reports.threads[i], std::this_thread::get_id());
        EXPECT_EQ(reports.threads[i], reports.threads[0]);
    }
    EXPECT_EQ(reports.opens, 1);
    EXPECT_EQ(reports.closes, 1);

    Bytes expected;
    for (const Bytes& buffer : data)
        expected.insert(expected.end(), buffer.begin(), buffer.end());
    const Bytes played = ReadFile(Played());
    ASSERT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected) << "the samples arrived changed or out of order";
}

TEST_F(AlsaFileOutput, EightBitMonoAtAnotherRatePlaysToo) {
    Bytes data(3000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    WAVEHDR header{};
    header.lpData = data.data();
    header.dwBufferLength = static_cast<std::uint32_t>(data.size());
    Reports reports;
    const WAVEFORMATEX format = Format(1, 8000, 8);
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &format, &Record, reinterpret_cast<std::uintptr_t>(&reports),
                          CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_TRUE(reports.WaitForDone(1));
    EXPECT_EQ(waveOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_TRUE(ReadFile(Played()) == data);
}

TEST_F(AlsaFileOutput, ClosingWithNothingOutstandingIsImmediate) {
    for (int round = 0; round < 3; ++round) {
        Reports reports;
        const WAVEFORMATEX format = Format(2, 16000, 16);
        HWAVEOUT out = nullptr;
        ASSERT_EQ(waveOutOpen(&out, 0, &format, &Record, reinterpret_cast<std::uintptr_t>(&reports),
                              CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, 0ms);
        EXPECT_LT(took, 100ms);
        EXPECT_EQ(reports.closes, 1);
        EXPECT_TRUE(reports.done.empty());
    }
}

TEST_F(AlsaFileOutput, AudioPlaysTheSoundOfEveryQueuedFrameThenClosesOnceItHasPlayed) {
    ASSERT_TRUE(AudioOpen());
    std::vector<char> expected;
    for (int number = 0; number < 30; ++number) {
        std::vector<std::uint8_t> frame(kAudioFrameSize, 0xAB);
        for (int i = kAudioFrameSkip; i < kAudioFrameSize; ++i)
            frame[i] = static_cast<std::uint8_t>(number * 3 + i);
        expected.insert(expected.end(), frame.begin() + kAudioFrameSkip, frame.end());
        EXPECT_TRUE(
            AudioQueueFrame(std::span<const std::uint8_t, kAudioFrameSize>(frame.data(), kAudioFrameSize)));
    }
    AudioClose();
    EXPECT_FALSE(AudioIsOpen());
    EXPECT_EQ(g_audioQueued.load(), 0);
    EXPECT_TRUE(ReadFile(Played()) == expected);
}

// The output on the test clock device: blocks of 32 ms, each written through its own header.
class AlsaClockOutput : public testing::Test {
  protected:
    AlsaClockOutput() {
        const WAVEFORMATEX format = Format(2, 16000, 16);
        EXPECT_EQ(waveOutOpen(&out, 0, &format, &Record, reinterpret_cast<std::uintptr_t>(&reports),
                              CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
    }

    void Write(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            WAVEHDR& header = headers.emplace_back();
            const Bytes& block = blocks.emplace_back(Block(static_cast<std::uint16_t>(512 * blocks.size())));
            header.lpData = const_cast<char*>(block.data());
            header.dwBufferLength = static_cast<std::uint32_t>(block.size());
            ASSERT_EQ(waveOutPrepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
            ASSERT_EQ(waveOutWrite(out, &header, sizeof header), MMSYSERR_NOERROR);
        }
    }

    // Waits for every report, closes, and checks that each block was reported once, in order, and played.
    void FinishAndCheck() {
        ASSERT_TRUE(reports.WaitForDone(headers.size()));
        for (WAVEHDR& header : headers)
            EXPECT_EQ(waveOutUnprepareHeader(out, &header, sizeof header), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
        ASSERT_EQ(reports.done.size(), headers.size());
        for (std::size_t i = 0; i < headers.size(); ++i)
            EXPECT_EQ(reports.done[i], &headers[i]) << "report " << i;
        Bytes expected;
        for (const Bytes& block : blocks)
            expected.insert(expected.end(), block.begin(), block.end());
        EXPECT_TRUE(ReadFile(config.Dir() / "played.raw") == expected);
    }

    // How often the device started playing, from its log.
    int Starts() const {
        const Bytes log = ReadFile(config.Dir() / "clock.log");
        int starts = -1;
        int underruns = -1;
        std::sscanf(std::string(log.begin(), log.end()).c_str(), "starts %d underruns %d", &starts,
                    &underruns);
        return starts;
    }

    TestAlsaConfig config{ClockConfig()};
    Reports reports;
    HWAVEOUT out = nullptr;
    std::deque<WAVEHDR> headers; // stable addresses as it grows
    std::deque<Bytes> blocks;
};

TEST_F(AlsaClockOutput, NoBufferIsReportedBeforeItHasPlayed) {
    const auto firstWrite = std::chrono::steady_clock::now();
    Write(20);
    FinishAndCheck();
    for (std::size_t i = 0; i < reports.times.size(); ++i) {
        // The device cannot have started before the first write; block i ends (i + 1) × 32 ms into the sound.
        const auto played = std::chrono::milliseconds(32 * (i + 1));
        EXPECT_GE(reports.times[i] - firstWrite, played - 1ms) << "report " << i;
        EXPECT_LT(reports.times[i] - firstWrite, played + 2s) << "report " << i;
    }
    EXPECT_EQ(Starts(), 1);
}

TEST_F(AlsaClockOutput, ADeliveryThatComesLateLeavesNoGap) {
    // 128 ms of sound, then more 200 ms later: played as it came, the device would run dry in between. It
    // gathers 400 ms, or waits 300 ms, before it starts, and then plays everything in one go.
    const auto start = std::chrono::steady_clock::now();
    Write(4);
    std::this_thread::sleep_until(start + 200ms);
    Write(8);
    FinishAndCheck();
    EXPECT_EQ(Starts(), 1);
}

TEST_F(AlsaClockOutput, ALoneShortBufferStillPlays) {
    const auto written = std::chrono::steady_clock::now();
    Write(1);
    FinishAndCheck();
    ASSERT_EQ(reports.times.size(), 1u);
    EXPECT_GE(reports.times[0] - written, 31ms);
    EXPECT_LT(reports.times[0] - written, 3s);
    EXPECT_EQ(Starts(), 1);
}

TEST_F(AlsaClockOutput, AfterRunningDryLaterBuffersPlayToo) {
    Write(2);
    ASSERT_TRUE(reports.WaitForDone(2));
    std::this_thread::sleep_for(100ms);
    Write(3);
    FinishAndCheck();
    EXPECT_EQ(Starts(), 2);
}

TEST(AlsaClockAudio, CloseReturnsOnceTheQueuedSoundHasPlayed) {
    TestAlsaConfig config(ClockConfig());
    ASSERT_TRUE(AudioOpen());
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> frame(kAudioFrameSize, 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(
            AudioQueueFrame(std::span<const std::uint8_t, kAudioFrameSize>(frame.data(), kAudioFrameSize)));
    AudioClose();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(g_audioQueued.load(), 0);
    EXPECT_FALSE(AudioIsOpen());
    // Ten frames are 320 ms of sound.
    EXPECT_GE(took, 320ms);
    EXPECT_LT(took, 320ms + 3s);
    EXPECT_EQ(ReadFile(config.Dir() / "played.raw").size(), 10u * kAudioPcmSize);
}

// A reset drops a second of queued sound at once; what is queued after it plays, and close then waits for
// that alone.
TEST(AlsaClockAudio, DroppingTheQueueLeavesOnlyWhatCameAfterToPlay) {
    TestAlsaConfig config(ClockConfig());
    ASSERT_TRUE(AudioOpen());
    const auto queue = [](std::uint8_t fill, int count) {
        std::vector<std::uint8_t> frame(kAudioFrameSize, fill);
        for (int i = 0; i < count; ++i)
            EXPECT_TRUE(AudioQueueFrame(
                std::span<const std::uint8_t, kAudioFrameSize>(frame.data(), kAudioFrameSize)));
    };
    queue(0, 30);
    AudioDropQueued();
    queue(0x55, 2);
    AudioClose();
    EXPECT_EQ(g_audioQueued.load(), 0);
    const Bytes played = ReadFile(config.Dir() / "played.raw");
    // At most what the device held when dropped, and the two frames after, whole and last.
    ASSERT_GE(played.size(), 2u * kAudioPcmSize);
    EXPECT_LT(played.size(), 30u * kAudioPcmSize);
    EXPECT_TRUE(std::all_of(played.end() - 2 * kAudioPcmSize, played.end(),
                            [](char sample) { return sample == 0x55; }));
}

// Each 'default' names nothing that can play; opening fails with a result, and ALSA prints nothing.
TEST(AlsaWithoutDevice, OpeningFailsCleanlyAndSilently) {
    const char* configs[] = {
        "pcm.!default { type plug slave.pcm \"velkaro_no_such_pcm\" }\n",
        "pcm.!default { type hw card 31 device 0 }\n",
        "pcm.!default { type file slave.pcm { type hw card 31 } file \"@DIR@/never.raw\" }\n",
        "# no default at all\n",
    };
    for (const char* text : configs) {
        TestAlsaConfig config(text);
        Reports reports;
        const WAVEFORMATEX format = Format(2, 16000, 16);
        HWAVEOUT out = nullptr;
        bool audioOpened = true;
        MMRESULT result = MMSYSERR_NOERROR;
        std::string printed;
        {
            CapturedOutput output;
            result = waveOutOpen(&out, 0, &format, &Record, reinterpret_cast<std::uintptr_t>(&reports),
                                 CALLBACK_FUNCTION);
            audioOpened = AudioOpen();
            printed = output.Text();
        }
        EXPECT_NE(result, MMSYSERR_NOERROR) << text;
        EXPECT_EQ(out, nullptr) << text;
        EXPECT_FALSE(audioOpened) << text;
        EXPECT_FALSE(AudioIsOpen()) << text;
        EXPECT_EQ(printed, "") << text;
        EXPECT_EQ(reports.opens, 0) << text;
    }
}
