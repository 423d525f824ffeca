// SPDX-License-Identifier: MIT
// Session files: what the link's tap hands the recorder comes back from the file, channel by channel and byte
// for byte; a file cut anywhere reads up to the cut; the viewable and telemetry channels say what the raw
// replies held. Every complete file goes on to the reference reader (tests/mcap_reference.sh).
#include "link/WireFormat.h"
#include "platform/PictureFile.h"
#include "session/ByteRing.h"
#include "session/McapWriter.h"
#include "session/SessionControl.h"
#include "session/SessionRecorder.h"
#include "session/SessionTopics.h"
#include "tests/support/ComplexSetUpTexts.h"
#include "tests/support/CraftedMcap.h"
#include "tests/support/SessionFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixture that gives each test its own empty folder. The name joins the process id and the test
// name, so tests run in parallel processes don't share files. SetUp also clears the folder first,
// because a run that died before TearDown may have left one under the same name.
class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("velkaro-session-test-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::filesystem::path File(const char* name) const { return m_folder / name; }

    std::filesystem::path m_folder;
};

// Puts the four-byte length in front of a payload, as a framed reply carries it. The length is
// copied in the host's byte order: on a little-endian machine a 12-byte payload gives 0C 00 00 00
// and then the 12 bytes.
Bytes Framed(std::span<const std::uint8_t> payload) {
    Bytes reply(kReplyLengthSize);
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::memcpy(reply.data(), &length, sizeof length);
    reply.insert(reply.end(), payload.begin(), payload.end());
    return reply;
}

// The same count and seed give the same bytes on every run, since the output of mt19937 is fixed
// by the C++ standard. Tests rely on this to rebuild the expected bytes instead of keeping what
// they handed in.
Bytes Noise(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// Random pixels behind a valid magic number. The magic is written over the first noise bytes, so
// the size stays kCameraFrameSize and the seed alone decides the rest.
Bytes CameraFrame(unsigned seed) {
    Bytes frame = Noise(kCameraFrameSize, seed);
    std::memcpy(frame.data(), &kCameraFrameMagic, sizeof kCameraFrameMagic);
    return frame;
}

// The raw message of a reply: end, request length, request, reply bytes.
Bytes Raw(ReplyEnd end, std::span<const std::uint8_t> request, std::span<const std::uint8_t> reply) {
    // The request length is a single byte, so a request may have at most 255 bytes. The two-byte
    // telemetry block request gives: end, 2, kTelemetryBlockRequest, 25, then the reply.
    Bytes raw{static_cast<std::uint8_t>(end), static_cast<std::uint8_t>(request.size())};
    raw.insert(raw.end(), request.begin(), request.end());
    raw.insert(raw.end(), reply.begin(), reply.end());
    return raw;
}

std::string Text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// One reply of every request kind, handed to the tap as the link would.
struct ReplyCase {
    const char* name;
    Bytes request;
    // The length bytes as far as they arrived: the timed-out audio reply has only two of them. The
    // hello has no length in front, so all of it goes here and its body is empty.
    Bytes head;
    Bytes body;
    ReplyEnd end;
    // Several cases may share a topic. Their order in the list is then the order in which their
    // messages must stand on that channel.
    const char* topic;
};

// Called once to record and again to check, so it must return the same cases each time; that is
// why every seed is a constant. Changing, adding or reordering cases also changes what the
// telemetry, image and metadata tests expect.
std::vector<ReplyCase> ReplyCases() {
    Bytes hello(kHelloMagic.begin(), kHelloMagic.end());
    // The version bytes 2 and 52 must come back as "2.52" in the robot's metadata.
    hello.insert(hello.end(), {2, 52, 0, 0});
    const Bytes frame = CameraFrame(1);
    const Bytes framed = Framed(frame);
    const Bytes map = Noise(kColorMapSize, 2);
    const Bytes audio = Noise(kAudioFrameSize * 3, 3);
    // Six 16-bit little-endian values. From the second on they are 80, 30, 35, 0x012C = 300 and 1,
    // which the telemetry test expects as battery, battery temperature, body temperature, distance
    // and ball.
    const Bytes block = {0, 0, 80, 0, 30, 0, 35, 0, 0x2C, 0x01, 1, 0};
    auto head = [](const Bytes& reply) {
        return Bytes(reply.begin(), reply.begin() + kReplyLengthSize);
    };
    auto tail = [](const Bytes& reply) {
        return Bytes(reply.begin() + kReplyLengthSize, reply.end());
    };
    const Bytes mapReply = Framed(map), audioReply = Framed(audio), blockReply = Framed(block);
    return {
        {"hello", {kHandshakeByte}, hello, {}, ReplyEnd::Whole, session::kHelloTopic},
        {"camera", {kCameraFrameRequest}, head(framed), tail(framed), ReplyEnd::Whole, session::kCameraTopic},
        {"camera cut by a hang-up",
         {kCameraFrameRequest},
         head(framed),
         Bytes(frame.begin(), frame.begin() + 1000),
         ReplyEnd::HungUp,
         session::kCameraTopic},
        {"camera with nothing",
         {kCameraFrameRequest},
         {0, 0, 0, 0},
         {},
         ReplyEnd::Whole,
         session::kCameraTopic},
        {"colour map",
         {kColorMapRequest},
         head(mapReply),
         tail(mapReply),
         ReplyEnd::Whole,
         session::kColorMapTopic},
        {"audio", {kAudioRequest}, head(audioReply), tail(audioReply), ReplyEnd::Whole, session::kAudioTopic},
        {"audio timed out", {kAudioRequest}, {4, 8}, {}, ReplyEnd::TimedOut, session::kAudioTopic},
        {"telemetry block",
         {kTelemetryBlockRequest, 25},
         head(blockReply),
         tail(blockReply),
         ReplyEnd::Whole,
         session::kTelemetryBlockTopic},
        {"unknown request", {'Z'}, {0, 0, 0, 0}, {}, ReplyEnd::Whole, session::kOtherReplyTopic},
    };
}

// An answer is the echoed query and the value, each closed by a zero byte: query "Q" with value
// "77" gives 'Q', 0, '7', '7', 0.
Bytes AnswerBytes(const std::string& echo, const std::string& value) {
    Bytes bytes(echo.begin(), echo.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), value.begin(), value.end());
    bytes.push_back(0);
    return bytes;
}

// Records everything of a short session into path, stopping and waiting for the worker.
void RecordEverything(const std::filesystem::path& path, bool viewable) {
    CSessionRecorder recorder;
    SessionOptions options;
    options.viewableImages = viewable;
    options.metadata = {{"panel", "complex"}, {"address", "127.0.0.1"}};
    recorder.StartFile(path, options);
    // The set-up texts go in first, so in the file they hold indexes 0 to size - 1 of the command
    // channel and the two texts below follow them.
    for (const std::string& text : kComplexSetUpTexts)
        recorder.TakeText(text, "", true);
    for (const ReplyCase& reply : ReplyCases())
        recorder.TakeReply(reply.request, reply.head, reply.body, reply.end);
    recorder.TakeText("MOVE_HEAD 0 0", "key W", true);
    // The quote and the control character must be escaped for the JSON to stay valid, and this is
    // the one text handed in as not sent.
    recorder.TakeText("quote \" and \x01", "button Fwd", false);
    // This answer ends up in the robot's metadata as well as on the answer channel, but gives no
    // telemetry message.
    const std::string query = "PRINT:%d:KV_Version";
    recorder.TakeAnswer(query, AnswerBytes(query, "252"), ReplyEnd::Whole);
    // Comes after the telemetry block on purpose: the second telemetry message must show the new
    // battery value beside the block's other values.
    const std::string battery = "PRINT:%d:Batt_Rest";
    recorder.TakeAnswer(battery, AnswerBytes(battery, "77"), ReplyEnd::Whole);
    // Breaks off two bytes into the echo, so it holds no value. It must still be kept on the
    // answer channel, marked as timed out.
    recorder.TakeAnswer("PRINT:%d:Distance", Bytes{'P', 'R'}, ReplyEnd::TimedOut);
    // Stop alone is not enough, as the worker may still be writing. The callers read the file as
    // soon as this function returns, so it has to wait until the worker is idle.
    recorder.Stop();
    recorder.WaitIdle();
    EXPECT_EQ(recorder.Status().error, "");
}

TEST_F(SessionTest, EveryReplyComesBackOnItsChannelByteForByte) {
    const auto path = File("all.mcap");
    RecordEverything(path, true);
    const ReadSession read = ReadSessionFile(path);
    ASSERT_EQ(read.result.end, McapEnd::Complete) << read.result.error;

    // Counts the cases met so far on each topic, so that the k-th case of a topic is compared with
    // the k-th message of its channel. The camera topic, for example, reaches 3: whole, cut and
    // empty.
    std::map<std::string, std::size_t> seen;
    for (const ReplyCase& reply : ReplyCases()) {
        SCOPED_TRACE(reply.name);
        const auto messages = read.On(reply.topic);
        const std::size_t k = seen[reply.topic]++;
        ASSERT_LT(k, messages.size());
        // Head and body are joined before the comparison, because the raw message doesn't mark
        // where one ended and the other began.
        Bytes whole = reply.head;
        whole.insert(whole.end(), reply.body.begin(), reply.body.end());
        EXPECT_EQ(messages[k]->data, Raw(reply.end, reply.request, whole));
    }
    // The loop above proves that no reply is missing; equal counts prove that the channels hold
    // nothing extra either.
    for (const auto& [topic, count] : seen)
        EXPECT_EQ(read.On(topic).size(), count) << topic;
    HandToReferenceReader(path, "all");
}

TEST_F(SessionTest, TextsAndAnswersAreKeptWithTheirSourceAndOutcome) {
    const auto path = File("texts.mcap");
    RecordEverything(path, true);
    const ReadSession read = ReadSessionFile(path);
    ASSERT_EQ(read.result.end, McapEnd::Complete) << read.result.error;

    const auto commands = read.On(session::kCommandTopic);
    // The two extra texts are the ones RecordEverything hands in after the replies.
    ASSERT_EQ(commands.size(), kComplexSetUpTexts.size() + 2);
    EXPECT_EQ(Text(commands[0]->data), R"({"text":"SET _telem_array25 25","source":"","sent":true})");
    EXPECT_EQ(Text(commands[kComplexSetUpTexts.size()]->data),
              R"({"text":"MOVE_HEAD 0 0","source":"key W","sent":true})");
    EXPECT_EQ(Text(commands.back()->data),
              R"({"text":"quote \" and \u0001","source":"button Fwd","sent":false})");

    const auto answers = read.On(session::kAnswerTopic);
    ASSERT_EQ(answers.size(), 3u);
    const std::string query = "PRINT:%d:KV_Version";
    Bytes request(query.begin(), query.end());
    // The recorded request includes the query's closing zero, although TakeAnswer was given the
    // query without it. For "PRINT:%d:KV_Version", 19 characters, the length byte is therefore 20.
    request.push_back(0);
    EXPECT_EQ(answers[0]->data, Raw(ReplyEnd::Whole, request, AnswerBytes(query, "252")));
    // The first byte of a raw message is how the reply ended, so this checks the outcome without
    // the rest of the message.
    EXPECT_EQ(answers[2]->data[0], static_cast<std::uint8_t>(ReplyEnd::TimedOut));

    EXPECT_EQ(read.Metadata(session::kSessionMetadata, "panel"), "complex");
    EXPECT_EQ(read.Metadata(session::kSessionMetadata, "address"), "127.0.0.1");
    // This entry is not among the options' metadata: the recorder adds it by itself. The two robot
    // entries below are taken from the recorded answer and the hello.
    EXPECT_EQ(read.Metadata(session::kSessionMetadata, "velkaro_version"), VELKARO_VERSION);
    EXPECT_EQ(read.Metadata(session::kRobotMetadata, "KV_Version"), "252");
    EXPECT_EQ(read.Metadata(session::kRobotMetadata, "hello_version"), "2.52");
}

TEST_F(SessionTest, TelemetryIsReadFromBlocksByTheArrayLayoutAndFromAnswers) {
    const auto path = File("telemetry.mcap");
    RecordEverything(path, true);
    const ReadSession read = ReadSessionFile(path);
    const auto telemetry = read.On(session::kTelemetryTopic);
    // One message from the block and one from the battery answer. The version answer and the
    // timed-out distance add none.
    ASSERT_EQ(telemetry.size(), 2u);
    EXPECT_EQ(Text(telemetry[0]->data), R"({"battery":80,"battery_temperature":30,"body_temperature":35,)"
                                        R"("distance":300,"ball":true,"wait":false})");
    // Only the battery moves, from 80 to 77. An answer carries a single value, so the others must
    // be carried over from the block before it.
    EXPECT_EQ(Text(telemetry[1]->data), R"({"battery":77,"battery_temperature":30,"body_temperature":35,)"
                                        R"("distance":300,"ball":true,"wait":false})");
}

TEST_F(SessionTest, TheViewablePictureIsAJpegOfTheWholeFramesOnly) {
    const auto path = File("image.mcap");
    RecordEverything(path, true);
    const ReadSession read = ReadSessionFile(path);
    const auto images = read.On(session::kImageTopic);
    ASSERT_EQ(images.size(), 1u); // the cut frame and the empty reply give none
    const std::string json = Text(images[0]->data);
    // base64 of a JPEG's first bytes, FF D8 FF.
    EXPECT_NE(json.find(R"("data":"/9j/)"), std::string::npos) << json.substr(0, 120);
    EXPECT_NE(json.find(R"("format":"jpeg")"), std::string::npos);
    EXPECT_NE(json.find(R"("frame_id":"camera")"), std::string::npos);
    HandToReferenceReader(path, "image");
}

TEST_F(SessionTest, ViewableImagesOffLeavesTheChannelOut) {
    const auto path = File("plain.mcap");
    RecordEverything(path, false);
    const ReadSession read = ReadSessionFile(path);
    ASSERT_EQ(read.result.end, McapEnd::Complete) << read.result.error;
    // Looks at the channels and not at their messages, so a picture channel that was declared but
    // left empty would fail too.
    for (const auto& [id, channel] : read.channels)
        EXPECT_NE(channel.topic, session::kImageTopic);
    // The raw replies don't depend on the viewable option: the whole, cut and empty camera replies
    // are all still there.
    EXPECT_EQ(read.On(session::kCameraTopic).size(), 3u);
    HandToReferenceReader(path, "plain");
}

TEST_F(SessionTest, AFileCutAnywhereReadsUpToTheCut) {
    // More than one chunk: a chunk is closed by size as well as by age.
    constexpr unsigned kFrames = 40;
    const auto path = File("long.mcap");
    {
        // The inner scope destroys the recorder before the file is read back, so nothing of it can
        // still touch the file.
        CSessionRecorder recorder;
        recorder.StartFile(path, {});
        for (unsigned k = 0; k < kFrames; ++k) {
            Bytes frame = Framed(CameraFrame(k));
            // Four levels a byte: the file stays small enough to cut at every 997th byte in a few seconds.
            for (std::size_t at = kReplyLengthSize + 4; at < frame.size(); ++at)
                frame[at] &= 3;
            recorder.TakeReply(Bytes{kCameraFrameRequest}, std::span(frame).first(4),
                               std::span(frame).subspan(4), ReplyEnd::Whole);
            recorder.TakeText("MOVE " + std::to_string(k), "pad", true);
        }
        recorder.Stop();
        recorder.WaitIdle();
    }
    const Bytes whole = ReadWholeFile(path);
    const ReadSession full = ReadSessionBytes(whole);
    ASSERT_EQ(full.result.end, McapEnd::Complete) << full.result.error;
    ASSERT_EQ(full.On(session::kCameraTopic).size(), kFrames);
    HandToReferenceReader(path, "long");

    // The most messages read so far. As the cuts only get longer, a later one must never give
    // fewer.
    std::size_t last = 0;
    // Starts with an empty file, which must count as cut and not as corrupt. The full length is
    // never tried, because the loop stops below whole.size().
    for (std::size_t cut = 0; cut < whole.size(); cut += 997) {
        SCOPED_TRACE(cut);
        // Against the end of its allocation, so that a read past the cut fails loudly under ASan.
        auto piece = std::make_unique<std::uint8_t[]>(cut);
        std::memcpy(piece.get(), whole.data(), cut);
        ReadSession part;
        // The same object is used twice: ReadMcap delivers channels and messages into it while
        // reading, and the outcome it returns is then stored beside them.
        part.result = ReadMcap({piece.get(), cut}, part);
        ASSERT_EQ(part.result.end, McapEnd::Cut) << part.result.error;
        ASSERT_LE(part.messages.size(), full.messages.size());
        ASSERT_GE(part.messages.size(), last);
        last = part.messages.size();
        // The messages read must be an exact prefix of the full file's: nothing skipped, reordered
        // or half filled.
        for (std::size_t k = 0; k < part.messages.size(); ++k)
            ASSERT_EQ(part.messages[k].data, full.messages[k].data);
    }
    // Without this the test would also pass if no cut file ever gave a message.
    EXPECT_GT(last, 0u);
}

TEST_F(SessionTest, ACorruptChunkIsRefusedNotRead) {
    const auto path = File("corrupt.mcap");
    RecordEverything(path, true);
    Bytes bytes = ReadWholeFile(path);
    // The first chunk's compressed bytes: after its opcode and length, four u64/u32 fields and "zstd".
    const Bytes chunkOpcode{0x06};
    // The search starts after the eight magic bytes that open an MCAP file.
    auto chunk = std::search(bytes.begin() + 8, bytes.end(), chunkOpcode.begin(), chunkOpcode.end());
    // Flip a byte well inside the chunk's records.
    for (; chunk != bytes.end(); ++chunk)
        if (*chunk == 0x06 && chunk + 9 < bytes.end() && chunk[8] == 0 && chunk[7] == 0)
            break;
    ASSERT_NE(chunk, bytes.end());
    // Opcode and length take 9 bytes, the two times and the unpacked size 8 each, the CRC 4, the
    // length of "zstd" 4, its text 4 and the length of the records 8. The compressed bytes thus
    // begin at 53, and the flipped one is 40 further in, at 93.
    chunk[9 + 8 + 8 + 8 + 4 + 4 + 4 + 8 + 40] ^= 0xFF;
    const ReadSession read = ReadSessionBytes(bytes);
    EXPECT_EQ(read.result.end, McapEnd::Corrupt);
}

TEST_F(SessionTest, ACrashLosesAtMostTheLastSecond) {
    const auto path = File("crash.mcap");
    CSessionRecorder recorder;
    recorder.StartFile(path, {});
    const Bytes frame = Framed(CameraFrame(9));
    recorder.TakeReply(Bytes{kCameraFrameRequest}, std::span(frame).first(4), std::span(frame).subspan(4),
                       ReplyEnd::Whole);
    // Not stopped: what is on disk after a second and a bit must already hold the frame.
    ReadSession read;
    // Polls for up to 40 times 100 ms, about four seconds, to leave room on a slow machine, and
    // ends as soon as the frame can be read.
    for (int wait = 0; wait < 40 && read.On(session::kCameraTopic).empty(); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        read = ReadSessionFile(path);
    }
    // The recorder is still running, so the file has no proper end yet, and the reader must say so
    // while still giving the frame.
    EXPECT_EQ(read.result.end, McapEnd::Cut);
    EXPECT_EQ(read.On(session::kCameraTopic).size(), 1u);
    recorder.Stop();
}

// The link's worker hands in replies and answers while the UI thread hands in texts and reads the status:
// every message arrives whole, each thread's in its own order, none dropped.
TEST_F(SessionTest, TwoProducerThreadsLoseAndMixNothing) {
    constexpr int kEach = 3000;
    const auto path = File("threads.mcap");
    CSessionRecorder recorder;
    recorder.StartFile(path, {});
    // Bodies differ in length and content, so mixed-up messages show. For k = 260 the body has 4 +
    // 10 = 14 bytes, filled with 4 (260 mod 256), and its first four bytes are the number itself.
    auto numbered = [](int k) {
        Bytes body(4 + k % 50, static_cast<std::uint8_t>(k));
        std::memcpy(body.data(), &k, sizeof k);
        return body;
    };
    std::thread link([&] {
        const Bytes head{0, 0, 0, 0};
        for (int k = 0; k < kEach; ++k) {
            recorder.TakeReply(Bytes{'Z'}, head, numbered(k), ReplyEnd::Whole);
            const std::string query = "PRINT:%d:V" + std::to_string(k);
            recorder.TakeAnswer(query, AnswerBytes(query, std::to_string(k)), ReplyEnd::Whole);
        }
    });
    std::thread ui([&] {
        for (int k = 0; k < kEach; ++k) {
            recorder.TakeText("MOVE " + std::to_string(k), "key W", true);
            // Reads the status while both producers and the worker are busy, 30 times in all, so
            // that a data race there can show in a run under a thread checker.
            if (k % 100 == 0) {
                EXPECT_EQ(recorder.Status().dropped, 0);
            }
        }
    });
    // Both producers must be finished before Stop, or messages handed in after it could be missing
    // and the counts below would be wrong.
    link.join();
    ui.join();
    recorder.Stop();
    recorder.WaitIdle();
    EXPECT_EQ(recorder.Status().dropped, 0);

    const ReadSession read = ReadSessionFile(path);
    ASSERT_EQ(read.result.end, McapEnd::Complete) << read.result.error;
    const auto replies = read.On(session::kOtherReplyTopic);
    const auto answers = read.On(session::kAnswerTopic);
    const auto texts = read.On(session::kCommandTopic);
    ASSERT_EQ(replies.size(), std::size_t{kEach});
    ASSERT_EQ(answers.size(), std::size_t{kEach});
    ASSERT_EQ(texts.size(), std::size_t{kEach});
    // Order is checked within each channel only. How the two threads' messages interleave is not
    // fixed, so nothing here may depend on it.
    for (int k = 0; k < kEach; ++k) {
        Bytes whole{0, 0, 0, 0};
        const Bytes body = numbered(k);
        whole.insert(whole.end(), body.begin(), body.end());
        ASSERT_EQ(replies[k]->data, Raw(ReplyEnd::Whole, Bytes{'Z'}, whole)) << k;
        const std::string query = "PRINT:%d:V" + std::to_string(k);
        Bytes request(query.begin(), query.end());
        request.push_back(0);
        ASSERT_EQ(answers[k]->data, Raw(ReplyEnd::Whole, request, AnswerBytes(query, std::to_string(k))))
            << k;
        ASSERT_EQ(Text(texts[k]->data),
                  R"({"text":"MOVE )" + std::to_string(k) + R"(","source":"key W","sent":true})");
    }
}

// A team's session: each robot's channels under its own prefix, each address in the metadata, and what
// each robot's tap handed in on its own channels only.
TEST_F(SessionTest, ATeamsRobotsGoUnderTheirOwnPrefixes) {
    const auto path = File("team.mcap");
    CSessionRecorder recorder;
    SessionOptions options;
    options.robots = {"127.0.0.2", "127.0.0.3"};
    recorder.StartFile(path, options);
    Bytes hello(kHelloMagic.begin(), kHelloMagic.end());
    hello.insert(hello.end(), {2, 53, 0, 0});
    recorder.RobotTap(1).TakeReply(Bytes{kHandshakeByte}, hello, {}, ReplyEnd::Whole);
    for (unsigned robot = 0; robot < 2; ++robot) {
        // The robot's index is the seed, so the two frames differ and a swap between the robots
        // would be noticed.
        const Bytes frame = Framed(CameraFrame(robot));
        recorder.RobotTap(static_cast<int>(robot))
            .TakeReply(Bytes{kCameraFrameRequest}, std::span(frame).first(4), std::span(frame).subspan(4),
                       ReplyEnd::Whole);
    }
    recorder.RobotTap(1).TakeText("MOVE_HEAD 0 0", "key W", true);
    recorder.Stop();
    recorder.WaitIdle();

    const ReadSession read = ReadSessionFile(path);
    ASSERT_EQ(read.result.end, McapEnd::Complete) << read.result.error;
    for (unsigned robot = 0; robot < 2; ++robot) {
        const std::string prefix = "/robot" + std::to_string(robot + 1);
        const auto frames = read.On(prefix + session::kCameraTopic);
        ASSERT_EQ(frames.size(), 1u) << prefix;
        const Bytes frame = Framed(CameraFrame(robot));
        EXPECT_EQ(frames[0]->data, Raw(ReplyEnd::Whole, Bytes{kCameraFrameRequest}, frame)) << prefix;
        EXPECT_EQ(read.On(prefix + session::kImageTopic).size(), 1u) << prefix;
        // substr(1) drops the slash: the prefix "/robot1" gives the key "robot1_address".
        EXPECT_EQ(read.Metadata(session::kSessionMetadata, prefix.substr(1) + "_address"),
                  options.robots[robot]);
    }
    // With a team, nothing may land on the channels without a prefix.
    EXPECT_TRUE(read.On(session::kCameraTopic).empty());
    EXPECT_TRUE(read.On("/robot1" + std::string(session::kCommandTopic)).empty());
    EXPECT_EQ(read.On("/robot2" + std::string(session::kCommandTopic)).size(), 1u);
    // Each robot of a team has a metadata record of its own, named after its prefix, in place of
    // the shared kRobotMetadata.
    EXPECT_EQ(read.Metadata("robot2", "hello_version"), "2.53");
    HandToReferenceReader(path, "team");
}

// The size the status line shows follows the file on disk while it records, not only once it is finished.
TEST_F(SessionTest, TheSizeGrowsAsTheFileDoes) {
    const auto path = File("growing.mcap");
    CSessionRecorder recorder;
    recorder.StartFile(path, {});
    // Waits until the worker has opened the file, so that what is written at the start is already
    // in the size the growth is measured from.
    recorder.WaitIdle();
    const std::int64_t opened = recorder.Status().bytes;
    const Bytes frame = Framed(CameraFrame(3));
    recorder.TakeReply(Bytes{kCameraFrameRequest}, std::span(frame).first(4), std::span(frame).subspan(4),
                       ReplyEnd::Whole);
    // The chunk holding the frame is written within a second.
    std::int64_t bytes = opened;
    for (int wait = 0; wait < 40 && bytes == opened; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        bytes = recorder.Status().bytes;
    }
    // The frame is nearly all noise, which compression can't shrink, so the file must grow by well
    // over half a frame. A more regular picture would break this bound.
    EXPECT_GT(bytes, opened + kCameraFrameSize / 2);
    EXPECT_EQ(bytes, static_cast<std::int64_t>(std::filesystem::file_size(path)));
    recorder.Stop();
}

// A FIFO (or any file that is not a regular one) is refused at once: the worker never waits in its open for
// a reader that may never come.
TEST_F(SessionTest, AFifoIsRefusedAtOnce) {
    const auto path = File("fifo.mcap");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    CSessionRecorder recorder;
    recorder.StartFile(path, {});
    // Nobody opens the FIFO for reading, so a worker blocked in its open would leave the test
    // hanging here.
    recorder.WaitIdle();
    const SessionStatus status = recorder.Status();
    EXPECT_FALSE(status.recording);
    EXPECT_NE(status.error.find("regular file"), std::string::npos) << status.error;
    EXPECT_NE(status.error.find(path.string()), std::string::npos) << status.error;
}

// Chunks that unpack to far more than a session's: refused from what they say before anything is allocated
// for them, or when they unpack past what they say.
TEST(McapBudgets, ZstdBombsAreRefused) {
    struct Case {
        const char* name;
        // The size the chunk claims to unpack to, and the number of zero bytes it really unpacks
        // to.
        std::uint64_t declared, zeros;
        McapEnd end;
    };
    // The first case is stopped by its claim alone, the second by unpacking past its claim. In the
    // third, (16 << 20) - 1 = 16,777,215 bytes is exactly 1,864,135 records of 9 bytes, so no
    // broken record is left at the end and the file reads as complete.
    const Case cases[] = {
        {"says 256 MiB", 256u << 20, 256u << 20, McapEnd::OverBudget},
        {"says 1 MiB, holds 256 MiB", 1u << 20, 256u << 20, McapEnd::Corrupt},
        {"just under the budget", (16u << 20) - 1, (16u << 20) - 1,
         McapEnd::Complete}, // empty records, 9 bytes each
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        crafted::Bytes file = crafted::Start();
        crafted::Record(file, 0x06, crafted::ZeroChunk(test.declared, test.zeros));
        crafted::Finish(file);
        // The file itself stays tiny, so its size on disk can't be the reason for a refusal.
        EXPECT_LT(file.size(), 64u << 10);
        const ReadSession read = ReadSessionBytes(file);
        EXPECT_EQ(read.result.end, test.end) << read.result.error;
    }
}

// A schema or channel id given again is taken only with the same content.
TEST(McapBudgets, ARedefinitionWithOtherContentIsRefused) {
    struct Case {
        const char* name;
        crafted::Bytes schema, channel;
        McapEnd end;
    };
    const auto schema = crafted::Schema(1, "a", "{}");
    const auto channel = crafted::Channel(1, 1, "/a", "json");
    const Case cases[] = {
        {"the same again", schema, channel, McapEnd::Complete},
        {"another schema under its id", crafted::Schema(1, "b", "{}"), channel, McapEnd::Corrupt},
        {"another topic under its id", schema, crafted::Channel(1, 1, "/b", "json"), McapEnd::Corrupt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        crafted::Bytes file = crafted::Start();
        crafted::Record(file, 0x03, schema);
        crafted::Record(file, 0x04, channel);
        crafted::Record(file, 0x05, crafted::Message(1, 5, {'{', '}'}));
        // The second definitions come after a message has already used the first ones, and a
        // further message follows, so the complete case also shows that reading carries on.
        crafted::Record(file, 0x03, test.schema);
        crafted::Record(file, 0x04, test.channel);
        crafted::Record(file, 0x05, crafted::Message(1, 6, {'{', '}'}));
        crafted::Finish(file);
        const ReadSession read = ReadSessionBytes(file);
        EXPECT_EQ(read.result.end, test.end) << read.result.error;
        // A repeated id never adds a second channel, whether it is accepted or refused.
        EXPECT_EQ(read.channels.size(), 1u);
        if (test.end == McapEnd::Corrupt) {
            EXPECT_NE(read.result.error.find("defined again"), std::string::npos) << read.result.error;
        }
    }
}

// 192,400 ms is 192 whole seconds, so 03:12. Megabytes are decimal: 41,200,000 bytes show as 41
// MB, while 400,000 bytes keep one decimal and show as 0.4 MB.
TEST(SessionStatusText, SaysTheLengthAndTheSize) {
    SessionStatus status;
    status.elapsed = std::chrono::milliseconds(192'400);
    status.bytes = 41'200'000;
    EXPECT_EQ(SessionStatusText(status), "SESSION 03:12 \u00b7 41 MB");
    status.elapsed = std::chrono::milliseconds(5'000);
    status.bytes = 400'000;
    EXPECT_EQ(SessionStatusText(status), "SESSION 00:05 \u00b7 0.4 MB");
}

} // namespace

namespace {

// Entries of odd sizes through a small ring, many times round: each comes out whole and in order, and a
// full ring still takes an entry that may not be refused.
TEST(ByteRing, EntriesComeOutWholeInOrderAcrossTheWrap) {
    CByteRing ring(256);
    std::mt19937 random(7);
    // Entry n holds n, n + 1, n + 2 and so on, modulo 256. The writer and the reader count
    // separately, so a lost, repeated or torn entry makes the two disagree.
    std::uint8_t next = 0, expected = 0;
    int read = 0;
    while (read < 2000) {
        const std::size_t size = 1 + random() % 90;
        // The second argument is the room to keep free: ordinary entries are refused once they
        // would eat into the last 64 bytes, which leaves space for the 16-byte request in the
        // other branch.
        if (std::uint8_t* out = ring.Reserve(size, 64)) {
            for (std::size_t k = 0; k < size; ++k)
                out[k] = static_cast<std::uint8_t>(next + k);
            // Only a published entry reaches the reader. The 16-byte reservation below is never
            // published, so it must not turn up in the sequence, and next moves on only here.
            ring.Publish();
            next = static_cast<std::uint8_t>(next + 1);
        } else {
            // Full for messages: an entry that may not be refused still fits.
            ASSERT_NE(ring.Reserve(16, 0), nullptr);
        }
        // About half the rounds skip the reading, so entries pile up, the ring fills and the
        // refusal branch is reached.
        if (random() % 2 == 0)
            continue;
        // Front gives the oldest entry, or an empty span when there is none. The entry is compared
        // before Pop, which gives its space back to the writer.
        for (auto entry = ring.Front(); !entry.empty(); entry = ring.Front()) {
            for (std::size_t k = 0; k < entry.size(); ++k)
                ASSERT_EQ(entry[k], static_cast<std::uint8_t>(expected + k));
            expected = static_cast<std::uint8_t>(expected + 1);
            ring.Pop();
            ++read;
        }
    }
}

} // namespace
