// SPDX-License-Identifier: MIT
// Framed telemetry requests, robot commands and the telemetry array set-up against a scripted robot.
#include "link/LinkSocket.h"
#include "link/RobotCommand.h"
#include "panels/PanelRobot.h"
#include "platform/TestSeams.h"
#include "tests/support/ScriptedPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace std::chrono_literals;

namespace {

// Fractional milliseconds, so nothing is cut off before the comparison with a lower bound, and
// taken from the steady clock, which a change of the wall clock does not move.
double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Puts the magic, lowest byte first, over the first four bytes of a frame otherwise filled with
// 0x5A. The filler lets a test see from the last byte that the payload was read to its end.
// Another magic gives a frame that is right in length alone.
std::vector<std::uint8_t> CameraFrame(std::uint32_t magic = kCameraFrameMagic) {
    std::vector<std::uint8_t> frame(kCameraFrameSize, 0x5A);
    std::vector<std::uint8_t> head = LittleEndianBytes(static_cast<std::int32_t>(magic));
    std::copy(head.begin(), head.end(), frame.begin());
    return frame;
}

// The texts a peer received, split at their terminating zeros.
std::vector<std::string> Texts(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> texts;
    std::string current;
    for (std::uint8_t byte : bytes) {
        // A zero closes the current text, so two zeros in a row give an empty one. Bytes after the
        // last zero are dropped: "A", 0, "B" gives just "A", so a command sent without its zero is
        // missing from the list.
        if (byte == 0) {
            texts.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(byte));
        }
    }
    return texts;
}

// Gives each test a scripted peer, a link already connected to it and a zeroed buffer as long as a
// camera frame. The peer is declared before the link, so it is there first and goes last.
class Telemetry : public testing::Test {
  protected:
    // EXPECT and not ASSERT, which cannot be used in a constructor: a failed connection is
    // recorded and the test body still runs.
    Telemetry() : peer(kTelemetryPort) { EXPECT_TRUE(link.Connect(peer.Address(), kTelemetryPort)); }
    ScriptedPeer peer;
    CLinkSocket link;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kCameraFrameSize);
};

} // namespace

TEST_F(Telemetry, RequestReadsAnAcceptedPayload) {
    peer.Expect(1).ReplyFramed(2056, std::vector<std::uint8_t>(2056, 3));
    // 2056 and 20560 are the least and the greatest length accepted, so this reply sits exactly on
    // the lower bound. Index 2055 below is its last byte.
    EXPECT_EQ(link.Request(kAudioRequest, buffer.data(), 2056, 20560), 2056);
    EXPECT_EQ(buffer[2055], 3);
    EXPECT_EQ(peer.Received(), std::vector<std::uint8_t>{'!'});
}

TEST_F(Telemetry, RequestRefusesLengthsOutsideItsBoundsWithoutReadingThePayload) {
    // One below and one above the bounds, then negatives: -2056 has the magnitude of an accepted
    // length, and the least 32-bit value has no positive counterpart.
    for (std::int32_t length : {2055, 20561, -1, -2056, std::numeric_limits<std::int32_t>::min()}) {
        peer.Expect(1).ReplyFramed(length, std::vector<std::uint8_t>(64, 1));
        EXPECT_EQ(link.Request(kAudioRequest, buffer.data(), 2056, 20560), -1) << length;
    }
    // The refused payload is drained by the next exchange, not taken for its reply.
    peer.Expect(1).ReplyFramed(0);
    // An empty reply gives 0 and not -1, although 0 is below the lower bound. Left-over bytes of 1
    // read as a 32-bit length would be 16843009, which is refused with -1, so the 0 shows they
    // were drained.
    EXPECT_EQ(link.Request(kAudioRequest, buffer.data(), 2056, 20560), 0);
}

TEST_F(Telemetry, RequestSendsOnlyTheLowByteOfTheCode) {
    peer.Expect(1).ReplyFramed(0);
    // 0x100 + '#' is 0x123, whose low byte is 0x23, '#' again.
    EXPECT_EQ(link.Request(0x100 + '#', buffer.data(), 1, 1), 0);
    EXPECT_EQ(peer.Received(), std::vector<std::uint8_t>{'#'});
}

TEST_F(Telemetry, CameraFrameIsRetriedElevenTimesOnEmptyRepliesWithAPauseAfterEach) {
    // One scripted empty reply for each expected attempt.
    for (int i = 0; i < 11; ++i)
        peer.Expect(1).ReplyFramed(0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(
        link.GetCameraFrame(std::span<std::uint8_t, kCameraFrameSize>(buffer.data(), kCameraFrameSize)));
    // Eleven pauses of 10 ms. Pauses between the attempts alone would come to 100 ms, so the bound
    // also covers the one after the last attempt.
    EXPECT_GE(MillisecondsSince(start), 110.0);
    // What was received is compared once the script has run out, so that the last request byte is
    // in it.
    ASSERT_TRUE(peer.WaitUntilDone());
    EXPECT_EQ(peer.Received(), std::vector<std::uint8_t>(11, '$'));
}

TEST_F(Telemetry, CameraFrameArrivingOnTheThirdAttempt) {
    std::vector<std::uint8_t> frame = CameraFrame();
    peer.Expect(1).ReplyFramed(0).Expect(1).ReplyFramed(0).Expect(1).ReplyFramed(kCameraFrameSize, frame);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(
        link.GetCameraFrame(std::span<std::uint8_t, kCameraFrameSize>(buffer.data(), kCameraFrameSize)));
    // Two empty replies, two pauses of 10 ms. There is no upper bound, as a busy machine may take
    // longer.
    EXPECT_GE(MillisecondsSince(start), 20.0);
    EXPECT_EQ(buffer, frame);
}

TEST_F(Telemetry, RefusedFrameLengthEndsTheRetriesAtOnce) {
    // One byte short and one byte over. No payload is scripted, because the length by itself
    // decides the refusal.
    for (std::int32_t length : {kCameraFrameSize - 1, kCameraFrameSize + 1}) {
        peer.Expect(1).ReplyFramed(length);
        EXPECT_FALSE(
            link.GetCameraFrame(std::span<std::uint8_t, kCameraFrameSize>(buffer.data(), kCameraFrameSize)));
        ASSERT_TRUE(peer.WaitUntilDone());
    }
    // Two requests for two lengths: unlike an empty reply, a wrong length is not asked for again.
    EXPECT_EQ(peer.Received(), std::vector<std::uint8_t>(2, '$'));
}

TEST_F(Telemetry, CameraFrameWithAnotherMagicIsRefusedAfterReadingItWhole) {
    peer.Expect(1).ReplyFramed(kCameraFrameSize, CameraFrame(0x06010010));
    EXPECT_FALSE(
        link.GetCameraFrame(std::span<std::uint8_t, kCameraFrameSize>(buffer.data(), kCameraFrameSize)));
    // The buffer starts as zeros, so 0x5A in its last byte shows that the frame was read to the
    // end before its magic was refused.
    EXPECT_EQ(buffer[kCameraFrameSize - 1], 0x5A);
}

TEST_F(Telemetry, ColorMapAlwaysHasTheFirst16PixelsOfItsLastRowCleared) {
    // Every byte of the reply is 0xFF, so a zero in the buffer can come from the link alone.
    peer.Expect(1).ReplyFramed(kColorMapSize, std::vector<std::uint8_t>(kColorMapSize, 0xFF));
    EXPECT_TRUE(link.GetColorMap(std::span<std::uint8_t, kColorMapSize>(buffer.data(), kColorMapSize)));
    // The map is 88 bytes wide and 72 rows high, so its last row starts at 71 * 88 = 6248 and
    // sixteen bytes end at 6263. The bytes on either side must stay as sent.
    EXPECT_EQ(buffer[6247], 0xFF);
    for (int i = 6248; i <= 6263; ++i)
        EXPECT_EQ(buffer[static_cast<std::size_t>(i)], 0) << i;
    EXPECT_EQ(buffer[6264], 0xFF);
}

TEST_F(Telemetry, TelemetryBlockSendsTheLowByteOfTheArrayNumber) {
    peer.Expect(2).ReplyFramed(12, {1, 0, 2, 0, 3, 0, 4, 0, 0xFB, 0xFF, 6, 0});
    std::uint8_t block[12] = {};
    // 281 is 0x119, so the byte sent after '6' is 0x19, which is 25.
    EXPECT_TRUE(link.ReadTelemetryBlock(281, block, 12));
    EXPECT_EQ(peer.Received(), (std::vector<std::uint8_t>{'6', 25}));
    EXPECT_EQ(block[8], 0xFB);
}

TEST_F(Telemetry, TelemetryBlockOfAnotherLengthFailsAfterAPauseWithoutRetrying) {
    // An empty block and one that is an element short of the 12 bytes asked for.
    for (std::int32_t length : {0, 10}) {
        peer.Expect(2).ReplyFramed(length, std::vector<std::uint8_t>(static_cast<std::size_t>(length), 9));
        std::uint8_t block[12] = {};
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(link.ReadTelemetryBlock(25, block, 12));
        EXPECT_GE(MillisecondsSince(start), 10.0);
        EXPECT_EQ(block[0], 0); // the payload is not read
        ASSERT_TRUE(peer.WaitUntilDone());
    }
    // Two bytes for each of the two calls, so neither was repeated.
    EXPECT_EQ(peer.Received().size(), 4u);
}

TEST_F(Telemetry, EveryOperationFailsOnceThePeerHasClosed) {
    peer.CloseConnection();
    ASSERT_TRUE(peer.WaitUntilDone());
    std::uint8_t block[12];
    // The second round shows that a call that failed does not bring the link back for the next
    // one.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(link.Request(kAudioRequest, buffer.data(), 2056, 20560), -1);
        EXPECT_FALSE(
            link.GetCameraFrame(std::span<std::uint8_t, kCameraFrameSize>(buffer.data(), kCameraFrameSize)));
        EXPECT_FALSE(link.GetColorMap(std::span<std::uint8_t, kColorMapSize>(buffer.data(), kColorMapSize)));
        EXPECT_FALSE(link.ReadTelemetryBlock(25, block, 12));
    }
}

namespace {

// Works on the global command link, which outlives the test, and collects message boxes in a list.
// The destructor body undoes both while the members still exist: the interceptor holds a pointer
// to this object.
class Commands : public testing::Test {
  protected:
    Commands() : peer(kCommandPort) {
        EXPECT_TRUE(g_commandLink.Connect(peer.Address(), kCommandPort));
        SetMessageBoxInterceptor([this](const std::string& text) { boxes.push_back(text); });
    }
    ~Commands() override {
        SetMessageBoxInterceptor(nullptr);
        g_commandLink.Close();
    }

    // The texts get no answer, so nothing tells the sender when they have arrived. The sleep gives
    // the peer time to take them in before they are split.
    std::vector<std::string> SentTexts() {
        std::this_thread::sleep_for(50ms);
        peer.WaitUntilDone();
        return Texts(peer.Received());
    }

    ScriptedPeer peer;
    std::vector<std::string> boxes;
};

} // namespace

TEST_F(Commands, SendCommandSendsTheTextAndItsZero) {
    SendCommand(g_commandLink, "PLAY:ACTION:STAND");
    EXPECT_EQ(SentTexts(), std::vector<std::string>{"PLAY:ACTION:STAND"});
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Commands, EachFailedSendShowsItsOwnMessage) {
    // With the link closed both sends fail, and two boxes are expected: the first does not silence
    // the second.
    g_commandLink.Close();
    SendCommand(g_commandLink, "PLAY:ACTION:SIT");
    SendCommand(g_commandLink, "PLAY:ACTION:SIT");
    EXPECT_EQ(boxes, std::vector<std::string>(2, "Failed to send command to AIBO\nAIBO may be disconnected"));
}

// One call of SetupTelemetryArray and what the robot must have heard by its end.
struct ArrayCase {
    const char* name;
    // Separated by semicolons; null stands for no list at all.
    const char* names;
    // The array's size in bytes, two for each element.
    int bytes;
    bool result;
    // The texts expected in order, also where the call fails part of the way.
    std::vector<std::string> texts;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// beside the one in Commands.
class TelemetryArrays : public Commands, public testing::WithParamInterface<ArrayCase> {};

TEST_P(TelemetryArrays, SendTheArrayTextsInOrder) {
    EXPECT_EQ(g_commandLink.SetupTelemetryArray(25, GetParam().names, GetParam().bytes), GetParam().result);
    EXPECT_EQ(SentTexts(), GetParam().texts);
}

// The size sets how many names are needed: 12 bytes take 6, and 13 round down to 12, so G is left
// out. With 6 bytes and two names, both are sent before the call fails for want of a third. An
// empty name between separators counts as a name, but nothing after a final separator does.
INSTANTIATE_TEST_SUITE_P(
    Commands, TelemetryArrays,
    testing::Values(
        ArrayCase{"ComplexPanel",
                  "Wait;Batt_Rest;Batt_Temp;Body_Temp;Distance;Pink_Ball",
                  12,
                  true,
                  {"SET _telem_array25 25", "KV_DIM _telem_array25 12", "KV_SETVARADDR _telem_array25 0 Wait",
                   "KV_SETVARADDR _telem_array25 1 Batt_Rest", "KV_SETVARADDR _telem_array25 2 Batt_Temp",
                   "KV_SETVARADDR _telem_array25 3 Body_Temp", "KV_SETVARADDR _telem_array25 4 Distance",
                   "KV_SETVARADDR _telem_array25 5 Pink_Ball"}},
        ArrayCase{"OddSizeRoundsDown",
                  "A;B;C;D;E;F;G",
                  13,
                  true,
                  {"SET _telem_array25 25", "KV_DIM _telem_array25 12", "KV_SETVARADDR _telem_array25 0 A",
                   "KV_SETVARADDR _telem_array25 1 B", "KV_SETVARADDR _telem_array25 2 C",
                   "KV_SETVARADDR _telem_array25 3 D", "KV_SETVARADDR _telem_array25 4 E",
                   "KV_SETVARADDR _telem_array25 5 F"}},
        ArrayCase{
            "OneByteHasNoElements", "Wait", 1, true, {"SET _telem_array25 25", "KV_DIM _telem_array25 0"}},
        ArrayCase{"ListRunsOut",
                  "Wait;Distance",
                  6,
                  false,
                  {"SET _telem_array25 25", "KV_DIM _telem_array25 6", "KV_SETVARADDR _telem_array25 0 Wait",
                   "KV_SETVARADDR _telem_array25 1 Distance"}},
        ArrayCase{"ExtraNamesIgnored",
                  "Wait;Distance;Pink_Ball;Batt_Rest",
                  4,
                  true,
                  {"SET _telem_array25 25", "KV_DIM _telem_array25 4", "KV_SETVARADDR _telem_array25 0 Wait",
                   "KV_SETVARADDR _telem_array25 1 Distance"}},
        ArrayCase{
            "TrailingSeparatorEndsTheList",
            "Wait;",
            4,
            false,
            {"SET _telem_array25 25", "KV_DIM _telem_array25 4", "KV_SETVARADDR _telem_array25 0 Wait"}},
        ArrayCase{"EmptyNameIsSentAsItStands",
                  "Wait;;Distance",
                  6,
                  true,
                  {"SET _telem_array25 25", "KV_DIM _telem_array25 6", "KV_SETVARADDR _telem_array25 0 Wait",
                   "KV_SETVARADDR _telem_array25 1 ", "KV_SETVARADDR _telem_array25 2 Distance"}},
        ArrayCase{"MissingList", nullptr, 12, false, {"SET _telem_array25 25", "KV_DIM _telem_array25 12"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, ArraySetUpStopsAtTheFirstFailedSend) {
    g_commandLink.Close();
    // The same closed link makes SendCommand show a box; here the false result is the whole
    // report.
    EXPECT_FALSE(g_commandLink.SetupTelemetryArray(25, "Wait", 2));
    EXPECT_TRUE(boxes.empty()); // the caller says what failed
}
