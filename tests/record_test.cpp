// SPDX-License-Identifier: MIT
// The recorder: pictures and sound from velkaro-sim recorded on a clock the test drives, then read back
// with libavformat and decoded; where sound goes on the recording's clock; failures to open or write that
// leave the caller running; a recorder ended mid-recording; pushes that allocate nothing.
#include "record/AudioTimeline.h"
#include "record/Recorder.h"
#include "record/RecordingFile.h"
#include "tests/support/AllocationCount.h"
#include "tests/support/CaseName.h"
#include "tests/support/LocalTime.h"
#include "tests/support/RecordingReader.h"
#include "tests/support/StillRobot.h"
#include "tests/support/WriteFailures.h"
#include "vision/CameraFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// At 16000 pairs a second one tick is 4000 pairs of sound, and 40 ticks are ten seconds.
constexpr auto kTick = 250ms;

// A clock the test moves by hand.
struct TestClock {
    // The tests use only offsets from this value, so the recorder must measure from its start and
    // not from the clock's zero.
    std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
    // The returned function refers to this object, so the clock has to outlive the recorder. The
    // tests declare it first, which destroys it last.
    RecordClock Source() {
        return [this] {
            return now;
        };
    }
};

class TempFolder {
  public:
    TempFolder() {
        // The process id and the test's name together keep tests that run at the same time in
        // separate folders.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-'); // parameterised tests' names hold a slash
        m_path = std::filesystem::temp_directory_path() /
                 ("velkaro-record-" + std::to_string(::getpid()) + "-" + name);
        // Process ids come round again, so a folder left by an earlier run may bear this name; its
        // files would disturb the counts and names.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        // The overloads that take an error code do not throw, which a destructor must not do.
        std::error_code ignored;
        // A test that took away the write permission may have ended early, and entries of a folder
        // without it cannot be deleted.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }

  private:
    std::filesystem::path m_path;
};

// Waits for the worker until the queues have room, so that a test records every picture it pushes.
void WaitForRoom(const CRecorder& recorder, std::int64_t pushed) {
    // Real time, since the worker runs in it while the test's clock stands still. The limit keeps
    // a stuck worker from hanging the test; the caller then goes on and its own checks fail.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // One slot short of full, so that the sound of as many ticks finds room as well.
    while (recorder.Status().recording &&
           pushed - recorder.Status().pictures >= static_cast<std::int64_t>(kPictureSlots) - 1 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
}

// ---- Ten seconds of velkaro-sim through the link and the decoder ----

class SimRecorded : public StillRobot {
  public:
    using StillRobot::StillRobot;

    // Asks for one camera frame and decodes it. The size check has to come before the decoding,
    // because the span has a fixed extent and does not check the length itself.
    std::optional<PhotoBuffer> Picture() {
        auto frame = Telemetry().Framed('$');
        if (!frame || frame->size() != static_cast<std::size_t>(kCameraFrameSize))
            return std::nullopt;
        PhotoBuffer picture{};
        DecodeCameraFrame(picture,
                          std::span<const std::uint8_t, kCameraFrameSize>(frame->data(), frame->size()));
        return picture;
    }
    // A failed assertion leaves only this method; the test that called it goes on.
    void StartSound() { ASSERT_TRUE(Telemetry().Send(std::vector<std::uint8_t>{'A'})); }
    // The PCM of the audio frames that have accrued, without their headers.
    std::vector<std::uint8_t> Sound() {
        // No reply gives an empty result, the same as no sound yet; the caller decides whether
        // that is an error.
        auto reply = Telemetry().Framed('!', kAudioReplySize);
        std::vector<std::uint8_t> pcm;
        if (!reply)
            return pcm;
        // Walks over whole frames only and copies each one from kAudioFrameSkip to its end. An
        // incomplete frame at the end of the reply is left out.
        for (std::size_t at = 0; at + kAudioFrameSize <= reply->size(); at += kAudioFrameSize)
            pcm.insert(pcm.end(), reply->begin() + static_cast<std::ptrdiff_t>(at + kAudioFrameSkip),
                       reply->begin() + static_cast<std::ptrdiff_t>(at + kAudioFrameSize));
        return pcm;
    }
};

struct SimScene {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> texts; // sent before the recording starts
};

// GoogleTest finds this by the argument's namespace and prints the scene's name instead of its raw
// bytes.
void PrintTo(const SimScene& scene, std::ostream* out) {
    *out << scene.name;
}

class RecordSim : public ::testing::TestWithParam<SimScene> {};

// Each tick sets the clock, pushes a picture and the sound that accrued up to it, and only then
// steps the robot by 250 ms. Keeping this order is what lets the end of the last sound be compared
// with the time of the last picture.
TEST_P(RecordSim, TenSecondsReadBackWithPicturesAndSoundInStep) {
    constexpr int kTicks = 40;
    SimRecorded robot(GetParam().args);
    for (const std::string& text : GetParam().texts)
        robot.Do({text});
    robot.StartSound();
    robot.Step(static_cast<int>(kTick.count())); // sound from before the start, left out of the recording

    TempFolder folder;
    TestClock clock;
    const auto start = clock.now;
    CRecorder recorder(clock.Source());
    ASSERT_TRUE(recorder.Start(folder.Path(), true)) << recorder.Status().error;

    PhotoBuffer first{}, last{};
    std::vector<std::uint8_t> lastSound;
    for (int tick = 0; tick < kTicks; ++tick) {
        // Counted from the start, so the pictures lie at 0, 0.25 and so on up to 9.75 s.
        clock.now = start + tick * kTick;
        auto picture = robot.Picture();
        ASSERT_TRUE(picture);
        // Must come before the push: a picture pushed into a full queue is dropped, and the test
        // expects none dropped.
        WaitForRoom(recorder, tick);
        ASSERT_TRUE(recorder.PushPicture(*picture));
        (tick == 0 ? first : last) = *picture;
        std::vector<std::uint8_t> pcm = robot.Sound();
        // Only the first poll may come back empty; after that 250 ms have passed since the last
        // one.
        ASSERT_FALSE(tick > 0 && pcm.empty());
        ASSERT_TRUE(recorder.PushSound(pcm)) << recorder.Status().error;
        lastSound = std::move(pcm);
        robot.Step(static_cast<int>(kTick.count()));
    }
    // One tick after the last picture, so the recording lasts 40 times 250 ms, which is 10 s.
    clock.now = start + kTicks * kTick;
    ASSERT_TRUE(recorder.Finish()) << recorder.Status().error;
    const RecordStatus status = recorder.Status();
    EXPECT_EQ(status.elapsed, 10s);
    EXPECT_EQ(status.pictures, kTicks);
    EXPECT_EQ(status.picturesDropped, 0);
    // Compared after Finish, when nothing more is written to the file.
    EXPECT_EQ(status.bytes, static_cast<std::int64_t>(std::filesystem::file_size(recorder.File())));
    EXPECT_EQ(recorder.File().extension(), ".mkv");

    auto read = ReadRecording(recorder.File());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->streams, 2);
    EXPECT_EQ(read->videoCodec, AV_CODEC_ID_H264);
    EXPECT_EQ(read->width, kRecordedWidth);
    EXPECT_EQ(read->height, kRecordedHeight);
    EXPECT_EQ(read->soundCodec, AV_CODEC_ID_FLAC);
    EXPECT_EQ(read->sampleRate, kAudioSampleRate);
    EXPECT_EQ(read->channels, 2);
    EXPECT_NEAR(read->seconds, 10.0, 0.5);
    // Every picture, then the last one again at the end so that it shows until the stop.
    EXPECT_EQ(read->pictures, kTicks + 1);

    // H.264 at this quality stays within a few levels; a picture upside down or with red and blue swapped
    // is many times further off.
    for (auto [decoded, pushed] : {std::pair{&read->first, &first}, std::pair{&read->last, &last}}) {
        const double difference = MeanDifference(*decoded, *pushed, Reading::AsPushed);
        EXPECT_LT(difference, 3.0);
        // The margin grows with the loss of the encoding: at a difference of 2 the flipped reading
        // has to be more than 13 off.
        EXPECT_GT(MeanDifference(*decoded, *pushed, Reading::Flipped), 4 * difference + 5);
        EXPECT_GT(MeanDifference(*decoded, *pushed, Reading::Swapped), 4 * difference + 5);
    }

    // Sound for the whole length, the robot's hum in every second of it.
    const auto pairs = static_cast<double>(read->sound.size() / 2);
    // The samples alternate left and right, so half their number is the number of pairs, and pairs
    // over the rate are seconds.
    EXPECT_NEAR(pairs / kAudioSampleRate, 10.0, 0.5);
    // The division drops an incomplete last second: with 10.3 s of sound the seconds 0 to 9 are
    // looked at. Sound that stopped early or had a long hole would show here as a quiet second.
    for (std::size_t second = 0; second + 1 <= read->sound.size() / 2 / kAudioSampleRate; ++second) {
        std::span<const std::int16_t> window(read->sound.data() + second * kAudioSampleRate * 2,
                                             kAudioSampleRate * 2);
        EXPECT_GT(Rms(window), 20) << "second " << second;
    }
    // FLAC is lossless: the last poll's sound is in the file, ending where its picture is.
    std::vector<std::int16_t> needle(lastSound.size() / 2);
    // Reads the PCM bytes as 16-bit samples in the machine's own order, which fits the
    // little-endian sound on a little-endian machine.
    std::memcpy(needle.data(), lastSound.data(), lastSound.size());
    // Searches for the last occurrence, since the same stretch of hum may also occur earlier.
    auto at = FindLastPairs(read->sound, needle);
    ASSERT_TRUE(at);
    // The position counts pairs but the needle counts samples, hence the halving before they are
    // added.
    const double ends = static_cast<double>(*at + needle.size() / 2) / kAudioSampleRate;
    // The last poll was at tick 39, so its sound has to end at 9.75 s.
    EXPECT_NEAR(ends, std::chrono::duration<double>((kTicks - 1) * kTick).count(), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Scenes, RecordSim,
                         ::testing::Values(SimScene{"TestCard", {"--test-card"}, {}},
                                           SimScene{"RoomWalking", {}, {"PLAY:ACTION:WALK:0:10000"}}),
                         NameFrom<&SimScene::name>());

// ---- Where sound goes on the recording's clock, in pairs (4000 are 250 ms) ----

struct Batch {
    // The arrival is the time of a batch's end, so it begins count pairs earlier. 4096 pairs
    // arriving at 1000 begin at -3096: the first 3096 are skipped and 1000 remain. Arriving at
    // 10000 as the first batch they begin at 5904, and that much silence goes before them.
    std::int64_t count, arrival, lost; // given
    std::int64_t silence, skip;        // expected
};

struct PlacementCase {
    const char* name;
    std::vector<Batch> batches;
};

void PrintTo(const PlacementCase& param, std::ostream* out) {
    *out << param.name;
}

class SoundPlacement : public ::testing::TestWithParam<PlacementCase> {};

// One timeline takes all batches of a case, because each placement depends on what was written
// before. With 4000 pairs written, 4000 lost and 4000 arriving at 12000, the lost ones become
// silence and the batch ends exactly at its arrival.
TEST_P(SoundPlacement, SilenceBeforeAndPairsLeftOut) {
    CAudioTimeline timeline;
    for (const Batch& batch : GetParam().batches) {
        const AudioPlacement placement = timeline.Place(batch.count, batch.arrival, batch.lost);
        EXPECT_EQ(placement.silence, batch.silence) << "batch arriving at " << batch.arrival;
        EXPECT_EQ(placement.skip, batch.skip) << "batch arriving at " << batch.arrival;
    }
}

// The limits are tested from both sides. A batch that starts kMostBehind late is simply appended;
// one pair more and the whole gap is filled. In FarAheadLosesItsOldest the batch begins 100 +
// kMostAhead before the 4000 already written and loses all of that overlap, not just the excess.
// In the last case 4000 lost and 4000 new pairs would end at 12000 instead of 7999: of the 4001
// too many, the silence gives up 4000 and the batch 1.
INSTANTIATE_TEST_SUITE_P(
    Batches, SoundPlacement,
    ::testing::Values(
        PlacementCase{"HeardBeforeTheStartLeftOut", {{3584, 0, 0, 0, 3584}, {4096, 4096, 0, 0, 0}}},
        PlacementCase{"StraddlingTheStartLosesItsOldPart", {{4096, 1000, 0, 0, 3096}}},
        PlacementCase{"FirstArrivingLateFollowsSilence", {{4096, 10000, 0, 5904, 0}}},
        PlacementCase{"JitterWithinTheLimitsStaysContinuous",
                      {{4000, 4000, 0, 0, 0},
                       {4000, 8000 + kMostBehind, 0, 0, 0},
                       {4000, 12000 - kMostAhead, 0, 0, 0}}},
        PlacementCase{"GapFilledWithSilence",
                      {{4000, 4000, 0, 0, 0}, {4000, 8001 + kMostBehind, 0, 1 + kMostBehind, 0}}},
        PlacementCase{"FarAheadLosesItsOldest",
                      {{4000, 4000, 0, 0, 0}, {8000, 11900 - kMostAhead, 0, 0, 100 + kMostAhead}}},
        PlacementCase{"LostInTheQueueBecomesSilence", {{4000, 4000, 0, 0, 0}, {4000, 12000, 4000, 4000, 0}}},
        PlacementCase{"LostSilenceGivesWayFirstWhenAhead",
                      {{4000, 4000, 0, 0, 0}, {4000, 7999, 4000, 0, 1}}}),
    NameFrom<&PlacementCase::name>());

// PadTo returns the pairs of silence still needed and counts them as written: from 4000 to 16000
// that is 12000. A target already passed gives 0 and takes nothing back.
TEST(SoundPlacement, PaddedToTheEndOnly) {
    CAudioTimeline timeline;
    timeline.Place(4000, 4000, 0);
    EXPECT_EQ(timeline.PadTo(16000), 12000);
    EXPECT_EQ(timeline.PadTo(8000), 0);
    EXPECT_EQ(timeline.Written(), 16000);
}

// ---- Recordings made from test pictures ----

PhotoBuffer TestPicture(int n) {
    // A byte's value is its row plus 16 for each n plus 80 for its place in a group of three,
    // modulo 256. Neighbouring n therefore differ by 16 levels, far more than the 3 allowed for
    // encoding, while n and n + 16 give the same picture.
    PhotoBuffer picture{};
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>(i / kPictureRowBytes + n * 16 + i % 3 * 80);
    return picture;
}

// Little-endian pairs counting up, left and right apart, so that where each lands can be told.
std::vector<std::uint8_t> RampPcm(std::int64_t pairs, int from) {
    // Pair i holds from + i on the left and its negative on the right. The values stay distinct as
    // long as from + pairs does not go beyond 32768, the range of a 16-bit sample.
    std::vector<std::uint8_t> pcm;
    for (std::int64_t i = 0; i < pairs; ++i)
        for (int value : {from + static_cast<int>(i), -from - static_cast<int>(i)}) {
            const auto sample = static_cast<std::uint16_t>(static_cast<std::int16_t>(value));
            // The low byte goes first. The unsigned type keeps the shift below free of the sign:
            // -2 is FFFE and gives FE, then FF.
            pcm.push_back(static_cast<std::uint8_t>(sample));
            pcm.push_back(static_cast<std::uint8_t>(sample >> 8));
        }
    return pcm;
}

// There is no Stop or Finish here: leaving the inner block destroys the recorder, and that alone
// has to complete the file.
TEST(RecordEnd, DestroyedWhileRecordingLeavesACompleteFile) {
    TempFolder folder;
    TestClock clock;
    const auto start = clock.now;
    std::filesystem::path file;
    {
        CRecorder recorder(clock.Source());
        ASSERT_TRUE(recorder.Start(folder.Path(), true));
        // Kept outside the block, since the recorder is gone when the file is read.
        file = recorder.File();
        for (int tick = 0; tick < 12; ++tick) {
            clock.now = start + tick * kTick;
            WaitForRoom(recorder, tick);
            ASSERT_TRUE(recorder.PushPicture(TestPicture(tick)));
            ASSERT_TRUE(recorder.PushSound(RampPcm(4000, tick * 1000)));
        }
        // Half a second after the last tick at 2.75 s, so the end has to be filled with silence
        // and with the last picture shown again.
        clock.now = start + 3250ms;
    }
    auto read = ReadRecording(file);
    ASSERT_TRUE(read);
    // Only a finished Matroska file states its length.
    EXPECT_NEAR(read->seconds, 3.25, 0.05);
    // Twelve pushed, and the last one once more at the end.
    EXPECT_EQ(read->pictures, 13);
    EXPECT_NEAR(static_cast<double>(read->sound.size() / 2) / kAudioSampleRate, 3.25, 0.05);
    EXPECT_LT(MeanDifference(read->last, TestPicture(11), Reading::AsPushed), 3.0);
}

TEST(RecordEnd, ALongSoundPushIsSplitAndKeepsItsPlace) {
    TempFolder folder;
    TestClock clock;
    const auto start = clock.now;
    CRecorder recorder(clock.Source());
    ASSERT_TRUE(recorder.Start(folder.Path(), true));
    ASSERT_TRUE(recorder.PushPicture(TestPicture(0)));
    // Two seconds of sound arriving at 2 s begin at the recording's start, so no pair is skipped
    // and no silence goes before them.
    clock.now = start + 2s;
    const std::vector<std::uint8_t> pcm = RampPcm(2 * kAudioSampleRate, 0); // several queue slots
    ASSERT_TRUE(recorder.PushSound(pcm));
    clock.now = start + 2500ms;
    ASSERT_TRUE(recorder.Finish());

    auto read = ReadRecording(recorder.File());
    ASSERT_TRUE(read);
    // 2.5 s at 16000 pairs are 80000 samples. The first 64000 must equal the pushed ones, in order
    // across the queue slots, and the other 16000 are silence.
    ASSERT_EQ(read->sound.size(), 2500u * kAudioSampleRate / 1000 * 2);
    std::vector<std::int16_t> expected(pcm.size() / 2);
    std::memcpy(expected.data(), pcm.data(), pcm.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), read->sound.begin()));
    EXPECT_TRUE(std::all_of(read->sound.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                            read->sound.end(), [](std::int16_t s) { return s == 0; }));
}

TEST(RecordEnd, StartingAgainFinishesTheFirstRecording) {
    TempFolder folder;
    TestClock clock;
    CRecorder recorder(clock.Source());
    ASSERT_TRUE(recorder.Start(folder.Path(), false));
    const std::filesystem::path first = recorder.File();
    ASSERT_TRUE(recorder.PushPicture(TestPicture(1)));
    clock.now += 1s;
    // Called without Finish in between, so Start itself has to complete the recording that is
    // running.
    ASSERT_TRUE(recorder.Start(folder.Path(), false));
    // Both starts can fall in the same second, so the time alone does not keep the names apart.
    EXPECT_NE(recorder.File(), first);
    ASSERT_TRUE(recorder.PushPicture(TestPicture(2)));
    EXPECT_FALSE(recorder.PushSound(RampPcm(100, 0))); // without sound
    clock.now += 1s;
    ASSERT_TRUE(recorder.Finish());
    // After Finish, File still names the second recording.
    for (const auto& file : {first, recorder.File()}) {
        auto read = ReadRecording(file);
        ASSERT_TRUE(read) << file;
        EXPECT_EQ(read->streams, 1);
        EXPECT_NEAR(read->seconds, 1.0, 0.05);
    }
}

// Looks for a neighbouring pair that does not go up; equal stamps count as one. An empty or
// single-element list passes, so the caller checks the size as well.
bool StrictlyIncreasing(const std::vector<std::int64_t>& stamps) {
    return std::adjacent_find(stamps.begin(), stamps.end(), std::greater_equal<>()) == stamps.end();
}

// Pictures that arrive in the same millisecond, or out of order on a clock that stepped back, still get
// stamps that only go up, as players and remuxers expect of every stream.
TEST(RecordStamps, ReadBackTheyOnlyIncrease) {
    TempFolder folder;
    TestClock clock;
    const auto start = clock.now;
    CRecorder recorder(clock.Source());
    ASSERT_TRUE(recorder.Start(folder.Path(), true));
    // The first three fall in the same millisecond, 1000 us comes twice, and 249000 us follows
    // 250400 us as on a clock set back. 500001 us is one microsecond after its neighbour, less
    // than a millisecond stamp can tell.
    const std::chrono::microseconds arrivals[] = {0us,      100us,    900us,    1000us,   1000us,  250000us,
                                                  250400us, 249000us, 500000us, 500001us, 750000us};
    for (std::size_t i = 0; i < std::size(arrivals); ++i) {
        clock.now = start + arrivals[i];
        ASSERT_TRUE(recorder.PushPicture(TestPicture(static_cast<int>(i))));
        // 100 pairs last 6.25 ms, longer than many of the steps between arrivals, so the sound's
        // stamps are put under pressure too.
        ASSERT_TRUE(recorder.PushSound(RampPcm(100, static_cast<int>(i))));
    }
    clock.now = start + 1s;
    ASSERT_TRUE(recorder.Finish()) << recorder.Status().error;

    auto read = ReadRecording(recorder.File());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pictures, static_cast<int>(std::size(arrivals)) + 1);
    ASSERT_EQ(read->videoStamps.size(), std::size(arrivals) + 1);
    EXPECT_TRUE(StrictlyIncreasing(read->videoStamps)) << testing::PrintToString(read->videoStamps);
    ASSERT_FALSE(read->soundStamps.empty());
    EXPECT_TRUE(StrictlyIncreasing(read->soundStamps)) << testing::PrintToString(read->soundStamps);
}

// Ctrl+R's stop does not wait for the file: the worker completes it, and says when it has.
TEST(RecordEnd, StopReturnsAndTheWorkerCompletesTheFile) {
    TempFolder folder;
    TestClock clock;
    CRecorder recorder(clock.Source());
    ASSERT_TRUE(recorder.Start(folder.Path(), true));
    for (int tick = 0; tick < 8; ++tick) {
        // The clock moves before the push, so the pictures lie at 0.25 to 2 s; one more tick makes
        // the stop fall at 2.25 s.
        clock.now += kTick;
        WaitForRoom(recorder, tick);
        ASSERT_TRUE(recorder.PushPicture(TestPicture(tick)));
    }
    clock.now += kTick;
    recorder.Stop();
    // Read at once after Stop: recording is already false and the elapsed time fixed, whether or
    // not the worker has finished.
    RecordStatus status = recorder.Status();
    EXPECT_FALSE(status.recording);
    EXPECT_EQ(status.elapsed, 9 * kTick);
    EXPECT_FALSE(recorder.PushPicture(TestPicture(9)));
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The size and the contents are read only after finishing turns false, because until then the
    // worker may still write.
    while (recorder.Status().finishing && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    status = recorder.Status();
    EXPECT_FALSE(status.finishing);
    EXPECT_TRUE(status.error.empty()) << status.error;
    EXPECT_EQ(status.bytes, static_cast<std::int64_t>(std::filesystem::file_size(recorder.File())));
    auto read = ReadRecording(recorder.File());
    ASSERT_TRUE(read);
    EXPECT_NEAR(read->seconds, 2.25, 0.05);
    EXPECT_EQ(read->pictures, 9);
}

TEST(RecordingFile, NamedByLocalTimeNeverOverAnEarlierOne) {
    TempFolder folder;
    const auto when = LocalTime(2024, 5, 6, 7, 8, 9);
    const std::filesystem::path inside = folder.Path() / "Velkaro";
    // The same time is used twice. The first file stays on disk, so the second round must find its
    // name taken and add -2. The folder does not exist yet, so the first round also creates it.
    for (const char* name : {"velkaro-2024-05-06_07-08-09.mkv", "velkaro-2024-05-06_07-08-09-2.mkv"}) {
        NewRecordingFile file = CreateRecordingFile(inside, when);
        EXPECT_EQ(file.path, inside / name) << file.error;
        EXPECT_TRUE(std::filesystem::is_regular_file(file.path));
    }
}

// ---- Failures: the reason is given and the caller goes on ----

struct OpenFailure {
    const char* name;
    // Sets up the obstacle under base and returns the folder to give to Start. A plain function
    // pointer, so the lambdas in the table cannot capture anything.
    std::filesystem::path (*prepare)(const std::filesystem::path& base); // the folder to record into
    int error;
};

void PrintTo(const OpenFailure& param, std::ostream* out) {
    *out << param.name;
}

class RecordOpenFailure : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(RecordOpenFailure, SaysWhyLeavesNothingAndTheNextStartWorks) {
    TempFolder base;
    const std::filesystem::path folder = GetParam().prepare(base.Path());
    CRecorder recorder;
    {
        // Lasts for the failing start alone. Permission bits do not stop root, so the read-only
        // case needs an ordinary user to get its error.
        NotRoot user;
        EXPECT_FALSE(recorder.Start(folder, true));
    }
    const RecordStatus status = recorder.Status();
    EXPECT_FALSE(status.recording);
    // The message must name the place as well as the system's reason, which the next check looks
    // for.
    EXPECT_NE(status.error.find(base.Path().string()), std::string::npos) << status.error;
    EXPECT_NE(status.error.find(std::strerror(GetParam().error)), std::string::npos) << status.error;
    EXPECT_FALSE(recorder.PushPicture(TestPicture(0)));
    EXPECT_FALSE(recorder.PushSound(RampPcm(100, 0)));
    // With nothing recorded there is nothing to fail, so Finish succeeds even after a refused
    // start.
    EXPECT_TRUE(recorder.Finish());

    // Given back before the next start, which has to create a folder in base.
    std::filesystem::permissions(base.Path(), std::filesystem::perms::owner_all);
    std::size_t files = 0;
    // Searches the whole tree, so a file left in any subfolder would be found.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base.Path()))
        files += entry.path().extension() == ".mkv";
    EXPECT_EQ(files, 0u);
    ASSERT_TRUE(recorder.Start(base.Path() / "elsewhere", true)) << recorder.Status().error;
    EXPECT_TRUE(recorder.Status().error.empty());
    EXPECT_TRUE(recorder.Finish());
}

INSTANTIATE_TEST_SUITE_P(Folders, RecordOpenFailure,
                         ::testing::Values(OpenFailure{"ReadOnlyFolder",
                                                       [](const std::filesystem::path& base) {
                                                           // Only the right to write is missing: the folder can
                                                           // still be entered and listed, and the failure comes
                                                           // from creating something in it.
                                                           std::filesystem::permissions(
                                                               base, std::filesystem::perms::owner_read |
                                                                         std::filesystem::perms::owner_exec |
                                                                         std::filesystem::perms::others_read |
                                                                         std::filesystem::perms::others_exec);
                                                           return base;
                                                       },
                                                       EACCES},
                                           OpenFailure{"FolderUnderAFile",
                                                       [](const std::filesystem::path& base) {
                                                           // The temporary stream closes at the end of the
                                                           // statement, so the file exists when Start tries to
                                                           // use it as a folder.
                                                           std::ofstream(base / "file") << "x";
                                                           return base / "file" / "Velkaro";
                                                       },
                                                       ENOTDIR}),
                         NameFrom<&OpenFailure::name>());

TEST(RecordWriteFailure, StopsWritingWithItsReasonAndTheCallerGoesOn) {
    TempFolder folder;
    TestClock clock;
    const auto start = clock.now;
    CRecorder recorder(clock.Source());
    // A fixed seed gives the same noise, and so much the same file growth, in every run.
    std::mt19937 random(15);
    PhotoBuffer noise{}; // costly to encode, so the file grows fast
    {
        // Ends with the inner block, so the start after it writes without the limit.
        FileSizeLimit limit(256 * 1024);
        ASSERT_TRUE(recorder.Start(folder.Path(), true));
        // Normally ends when the worker reports the failed write; the 400 ticks only bound the
        // loop if it never does.
        for (int tick = 0; tick < 400 && recorder.Status().recording; ++tick) {
            clock.now = start + tick * kTick;
            for (auto& byte : noise)
                byte = static_cast<std::uint8_t>(random());
            WaitForRoom(recorder, tick);
            // The results are not checked, since the write may fail on the worker between the
            // loop's test and this push.
            recorder.PushPicture(noise);
            recorder.PushSound(RampPcm(4000, tick));
        }
        const RecordStatus status = recorder.Status();
        EXPECT_FALSE(status.recording);
        EXPECT_NE(status.error.find(recorder.File().string()), std::string::npos) << status.error;
        EXPECT_NE(status.error.find(std::strerror(EFBIG)), std::string::npos) << status.error;
        EXPECT_FALSE(recorder.PushPicture(noise));
        // Finish reports the earlier failure, unlike after a start that was refused, where it
        // returns true.
        EXPECT_FALSE(recorder.Finish());
    }
    // The reason survives Finish and stays readable until the next start.
    EXPECT_NE(recorder.Status().error.find(std::strerror(EFBIG)), std::string::npos);
    ASSERT_TRUE(recorder.Start(folder.Path(), true)) << recorder.Status().error;
    EXPECT_TRUE(recorder.Finish());
}

// ---- The UI thread's side ----

TEST(RecordPush, NoAllocationOnceStartedNotEvenWhenTheQueuesAreFull) {
    TempFolder folder;
    TestClock clock;
    CRecorder recorder(clock.Source());
    ASSERT_TRUE(recorder.Start(folder.Path(), true));
    // Picture and sound are made before counting begins, because building them allocates.
    const PhotoBuffer picture = TestPicture(3);
    const std::vector<std::uint8_t> pcm = RampPcm(4000, 0);
    int allocations = 0;
    std::chrono::milliseconds shown{};
    {
        AllocationCount count;
        // No wait for room here: the pushes run faster than the worker encodes, which fills the
        // queue and covers the path that drops pictures.
        for (int tick = 0; tick < 100; ++tick) {
            clock.now += kTick;
            recorder.PushPicture(picture);
            recorder.PushSound(pcm);
            shown = recorder.Status().elapsed; // what the view reads each tick
        }
        // Read out before the checks, so that nothing GoogleTest allocates is counted.
        allocations = count.Count();
    }
    EXPECT_EQ(allocations, 0);
    // 100 ticks are 25 s: the elapsed time follows the clock and not the pictures kept.
    EXPECT_EQ(shown, 100 * kTick);
    EXPECT_GT(recorder.Status().picturesDropped, 0); // the full queue was part of it
    EXPECT_TRUE(recorder.Finish());
}

} // namespace
