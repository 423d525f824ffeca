// SPDX-License-Identifier: MIT
// velkaro-sim through real loopback sockets: the hello reply, variable queries, the command log, framed
// replies and their layout, telemetry arrays, several clients at once, and the command line.
#include "tests/support/SimClient.h"
#include "tests/support/SimProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Takes binary requests that start with one byte; the hello 0x20 is answered bare, while framed
// replies put a 4-byte length in front.
constexpr std::uint16_t kTelemetry = 21001;
// Takes texts that each end in a zero byte.
constexpr std::uint16_t kCommand = 21002;
// Payload sizes without the length field, so a raw read must ask for 4 bytes more.
constexpr std::size_t kFrameSize = 31700;
constexpr std::size_t kMapSize = 6336;

// Takes ints so that characters, numbers and byte variables can stand in one list without
// narrowing errors; each is cut to its low eight bits.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (int v : values)
        bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

// Little-endian and signed: 0xFB, 0xFF reads as -5. Both at and at + 1 must lie inside the vector.
int Int16At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8);
}

struct HelloCase {
    std::vector<std::string> args;
    std::uint8_t major, minor, stickKind;
};

TEST(SimProtocol, HelloReplyCarriesMagicVersionAndStickKind) {
    const HelloCase cases[] = {
        {{}, 2, 52, 0},
        {{"--hello-major", "3", "--hello-minor", "50", "--stick-kind", "1"}, 3, 50, 1},
        {{"--hello-minor", "255"}, 2, 255, 0},
    };
    for (const HelloCase& c : cases) {
        SimProcess sim(c.args);
        SimClient telemetry(sim.Address(), kTelemetry);
        ASSERT_TRUE(telemetry.Connected());
        ASSERT_TRUE(telemetry.Send(Bytes({0x20})));
        auto reply = telemetry.Read(12);
        ASSERT_TRUE(reply);
        // Twelve bytes: the eight of the magic with its closing zero, major, minor, stick kind,
        // and a last zero.
        EXPECT_EQ(*reply, Bytes({'K', 'o', 'v', 'a', 'l', 'i', 'n', 0, c.major, c.minor, c.stickKind, 0}));
        // A second hello on the same connection (the ping) gets the same answer.
        ASSERT_TRUE(telemetry.Send(Bytes({0x20})));
        EXPECT_EQ(telemetry.Read(12), reply);
    }
}

TEST(SimProtocol, QueriesAnswerEchoThenDecimalValue) {
    // KV_Version replaces a built-in default while Custom is a name of the test's own. AiboType is
    // left alone and must keep its default of 7, and a name nobody has set must answer 0.
    SimProcess sim({"--var", "KV_Version=250", "--var", "Batt_Rest=-7", "--var", "Custom=40000"});
    SimClient command(sim.Address(), kCommand);
    ASSERT_TRUE(command.Connected());
    // SET brings no reply. If it did, the first echo read below would be that reply and the check
    // would fail.
    ASSERT_TRUE(command.SendText("SET Stored 123"));
    const std::pair<const char*, const char*> cases[] = {
        {"KV_Version", "250"}, {"AiboType", "7"}, {"Batt_Rest", "-7"},
        {"Custom", "40000"},   {"Stored", "123"}, {"NoSuchVariable", "0"},
    };
    for (const auto& [name, value] : cases) {
        ASSERT_TRUE(command.SendText(std::string("PRINT:%d:") + name));
        auto echo = command.ReadText();
        ASSERT_TRUE(echo) << name;
        // rfind with position 0 matches only at the start, so the echo must begin with the query
        // but may carry more after it.
        EXPECT_EQ(echo->rfind(std::string("PRINT:%d:") + name, 0), 0u) << *echo;
        EXPECT_EQ(command.ReadText(), value) << name;
    }
}

TEST(SimProtocol, DefaultVersionAndModelPassTheClientsChecks) {
    SimProcess sim;
    SimClient command(sim.Address(), kCommand);
    EXPECT_EQ(command.Query("KV_Version"), "251");
    EXPECT_EQ(command.Query("AiboType"), "7");
}

TEST(SimProtocol, EveryCommandTextIsLoggedInOrder) {
    SimProcess sim;
    SimClient command(sim.Address(), kCommand);
    const std::vector<std::string> texts = {"PLAY:ACTION:STAND", "KV_DEVCTL 1 2", "NOT A COMMAND", "",
                                            "PRINT:%d:Distance", "two\nlines"};
    std::vector<std::uint8_t> all;
    // Size + 1 takes in the terminator that c_str guarantees, so the empty text becomes a single
    // zero byte and must still be logged as a text.
    for (const std::string& text : texts)
        all.insert(all.end(), text.c_str(), text.c_str() + text.size() + 1);
    ASSERT_TRUE(command.Send(all)); // back to back in one send
    ASSERT_TRUE(sim.WaitForCommands(texts.size(), std::chrono::seconds(3)));
    // The line break inside the last text is logged as a backslash and an n, which keeps each text
    // on one log line.
    EXPECT_EQ(sim.Commands(), (std::vector<std::string>{"PLAY:ACTION:STAND", "KV_DEVCTL 1 2", "NOT A COMMAND",
                                                        "", "PRINT:%d:Distance", "two\\nlines"}));
}

// Two programs on one stand-in robot: whose text is whose, and when each came and went.
TEST(SimProtocol, TheLogTellsConnectionsApartWithTheirAddressAndPort) {
    SimProcess sim;
    std::vector<std::string> expected;
    {
        SimClient first(sim.Address(), kCommand);
        ASSERT_TRUE(first.SendText("PLAY:ACTION:SIT"));
        // Each wait lets the robot log a text before the next client acts. Texts on different
        // connections have no order of their own, so without the waits the expected lines could
        // come out mixed.
        ASSERT_TRUE(sim.WaitForCommands(1, std::chrono::seconds(3)));
        // Sends nothing, but still takes number 2: connections are numbered across both ports
        // together.
        SimClient telemetry(sim.Address(), kTelemetry);
        SimClient second(sim.Address(), kCommand);
        ASSERT_TRUE(second.SendText("PLAY:ACTION:STAND"));
        ASSERT_TRUE(sim.WaitForCommands(2, std::chrono::seconds(3)));
        ASSERT_TRUE(first.SendText("PLAY:ACTION:LIE"));
        ASSERT_TRUE(sim.WaitForCommands(3, std::chrono::seconds(3)));
        // Built inside the block because the endpoints are asked of clients that are still alive;
        // leaving the block then destroys all three.
        expected = {
            "#1 connected from " + first.LocalEndpoint() + " to port 21002",
            "#1 > PLAY:ACTION:SIT",
            "#2 connected from " + telemetry.LocalEndpoint() + " to port 21001",
            "#3 connected from " + second.LocalEndpoint() + " to port 21002",
            "#3 > PLAY:ACTION:STAND",
            "#1 > PLAY:ACTION:LIE",
        };
    }
    // The hang-ups reach the log some time after the clients are gone, so poll for six expected
    // lines plus three, for at most three seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (sim.LogLines().size() < expected.size() + 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<std::string> lines = sim.LogLines();
    // Must be an ASSERT: the iterators at lines.begin() + 6 are valid only when the log is long
    // enough.
    ASSERT_EQ(lines.size(), expected.size() + 3) << testing::PrintToString(lines);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), expected);
    // The three hang-ups, in whatever order the robot saw them.
    std::vector<std::string> ends(lines.begin() + 6, lines.end());
    std::sort(ends.begin(), ends.end());
    EXPECT_EQ(ends, (std::vector<std::string>{"#1 hung up", "#2 hung up", "#3 hung up"}));
    // Commands() gives the bare texts, without connection numbers or the lines for coming and
    // going.
    EXPECT_EQ(sim.Commands(),
              (std::vector<std::string>{"PLAY:ACTION:SIT", "PLAY:ACTION:STAND", "PLAY:ACTION:LIE"}));
}

TEST(SimProtocol, FramedRepliesHaveTheirSizesAndTheFrameItsLayout) {
    SimProcess sim({"--still"});
    SimClient telemetry(sim.Address(), kTelemetry);
    // Two frames are needed to see the counter advance by one. The levels are then read from the
    // second, the one nearest to the map request.
    auto first = telemetry.Framed('$');
    auto second = telemetry.Framed('$');
    auto map = telemetry.Framed('#');
    ASSERT_TRUE(first && second && map);
    ASSERT_EQ(first->size(), kFrameSize);
    ASSERT_EQ(map->size(), kMapSize);
    EXPECT_EQ(std::vector<std::uint8_t>(first->begin(), first->begin() + 4), Bytes({0x10, 0x00, 0x01, 0x05}));
    // Header bytes 4 to 7 count frames.
    EXPECT_EQ(Int16At(*second, 4) - Int16At(*first, 4), 1);

    // The six levels are the map's pixel counts of channels 0, 1, 2, 4, 5 and 6 over 0 to 255.
    const int channels[] = {0, 1, 2, 4, 5, 6};
    // Where the level of the channel at the same index sits in the header: channels 0 to 2 at
    // bytes 12 to 14, channels 4 to 6 at bytes 8 to 10.
    const std::size_t offsets[] = {12, 13, 14, 8, 9, 10};
    int nonZero = 0;
    for (int i = 0; i < 6; ++i) {
        int count = 0;
        for (std::uint8_t pixel : *map)
            count += (pixel >> channels[i]) & 1;
        int level = (*second)[offsets[i]];
        // Half a unit is what rounding to a whole level may cost. A count of 3168 gives 127.5, for
        // which both 127 and 128 pass.
        EXPECT_NEAR(level, count * 255.0 / kMapSize, 0.5) << "channel " << channels[i];
        nonZero += level > 0;
    }
    EXPECT_GE(nonZero, 3); // the room shows several detected colours from the start
}

TEST(SimProtocol, BackToBackRequestsAreAnsweredInOrder) {
    SimProcess sim;
    SimClient telemetry(sim.Address(), kTelemetry);
    // Six bytes but five requests, since 25 is the array number belonging to '6'. All go out in
    // one send, so the robot must split them itself.
    ASSERT_TRUE(telemetry.Send(Bytes({'$', '#', '6', 25, 0x20, '!'})));
    // The reads take exact sizes from one stream, so a reply that is missing, too long or out of
    // order shifts all that follow.
    auto frame = telemetry.Read(4 + kFrameSize);
    auto map = telemetry.Read(4 + kMapSize);
    auto block = telemetry.Read(4);
    auto hello = telemetry.Read(12);
    auto audio = telemetry.Read(4);
    ASSERT_TRUE(frame && map && block && hello && audio);
    // The length is put together from two 16-bit halves. 31700 is below 32768, so the signed low
    // half stays positive.
    EXPECT_EQ(Int16At(*frame, 0) + (Int16At(*frame, 2) << 16), static_cast<int>(kFrameSize));
    EXPECT_EQ(Int16At(*map, 0), static_cast<int>(kMapSize));
    EXPECT_EQ(*block, Bytes({0, 0, 0, 0})); // no array 25 defined
    EXPECT_EQ((*hello)[0], 'K');
    EXPECT_EQ(*audio, Bytes({0, 0, 0, 0})); // audio not started
}

TEST(SimProtocol, TelemetryBlockFollowsTheArraySetUp) {
    SimProcess sim({"--var", "Distance=1234", "--var", "Pink_Ball=1", "--var", "Body_Temp=-5", "--var",
                    "Batt_Rest=300"});
    SimClient command(sim.Address(), kCommand);
    SimClient telemetry(sim.Address(), kTelemetry);
    // Each array is named and sized before its elements are tied to variables. Array 7 gets four
    // bytes, two elements, and its only tie names no variable.
    for (const char* text :
         {"SET _telem_array25 25", "KV_DIM _telem_array25 13", "KV_SETVARADDR _telem_array25 0 Pink_Ball",
          "KV_SETVARADDR _telem_array25 1 Batt_Rest", "KV_SETVARADDR _telem_array25 3 Body_Temp",
          "KV_SETVARADDR _telem_array25 4 Distance", "KV_SETVARADDR _telem_array25 5 AiboType",
          "KV_SETVARADDR _telem_array25 9 Distance", "KV_DIM _telem_array7 4",
          "KV_SETVARADDR _telem_array7 1 "})
        ASSERT_TRUE(command.SendText(text));
    // Commands go over one connection and the block is asked for on another, so only a round trip
    // on the first shows that the set-up is done.
    ASSERT_TRUE(command.Query("Distance")); // the texts before it have been carried out

    auto block = telemetry.Framed(Bytes({'6', 25}));
    ASSERT_TRUE(block);
    // 13 bytes round down to six elements; element 2 is untied and element 9 lies outside.
    EXPECT_EQ(*block, Bytes({1, 0, 0x2C, 0x01, 0, 0, 0xFB, 0xFF, 0xD2, 0x04, 7, 0}));
    // Untied elements still take their place and read 0, so array 7 gives four zero bytes, whereas
    // array 26, which was never set up, gives an empty block.
    EXPECT_EQ(telemetry.Framed(Bytes({'6', 7})), Bytes({0, 0, 0, 0}));
    EXPECT_EQ(telemetry.Framed(Bytes({'6', 26})), std::vector<std::uint8_t>{});
}

TEST(SimProtocol, ServesSeveralClientsAtOnce) {
    SimProcess sim({"--var", "Custom=5"});
    SimClient slow(sim.Address(), kCommand);
    SimClient quick(sim.Address(), kCommand);
    SimClient telemetryA(sim.Address(), kTelemetry);
    SimClient telemetryB(sim.Address(), kTelemetry);
    const std::string query = "PRINT:%d:Custom";
    // Half a text from one client must not hold up the others.
    ASSERT_TRUE(slow.Send(std::span(reinterpret_cast<const std::uint8_t*>(query.data()), 8)));
    // The reply is left unread until later, so the quick query and the other client's map are
    // served while this frame is still outstanding.
    ASSERT_TRUE(telemetryA.Send(Bytes({'$'})));
    EXPECT_EQ(quick.Query("Custom"), "5");
    auto map = telemetryB.Framed('#');
    ASSERT_TRUE(map);
    EXPECT_EQ(map->size(), kMapSize);
    auto frame = telemetryA.Read(4 + kFrameSize);
    ASSERT_TRUE(frame);
    // The first 8 bytes were "PRINT:%d"; this sends ":Custom" with the terminator, and the robot
    // must join the halves into one query despite the traffic in between.
    ASSERT_TRUE(slow.SendText(query.substr(8)));
    EXPECT_EQ(slow.ReadText(), query);
    EXPECT_EQ(slow.ReadText(), "5");
}

TEST(SimProtocol, StopClosesEveryConnection) {
    SimProcess sim;
    SimClient telemetry(sim.Address(), kTelemetry);
    SimClient command(sim.Address(), kCommand);
    // The round trip makes sure that the command connection is being served before the robot is
    // stopped.
    ASSERT_TRUE(command.Query("AiboType"));
    sim.Stop();
    EXPECT_TRUE(telemetry.WaitForClose());
    EXPECT_TRUE(command.WaitForClose());
    EXPECT_FALSE(SimClient(sim.Address(), kTelemetry).Connected());
}

// Runs the simulator through a shell, which splits args at spaces and sends errors into the same
// pipe as normal output. Output is appended, so callers pass an empty string. Returns -1 when the
// pipe cannot be opened or the command did not exit normally.
int RunSim(const std::string& args, std::string& output) {
    std::FILE* pipe = ::popen((std::string(VELKARO_SIM_PATH) + " " + args + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    std::size_t got;
    // Reading to the end of the pipe first keeps a program with much output from blocking on a
    // full pipe while pclose waits for it.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SimCommandLine, HelpListsTheOptions) {
    std::string output;
    EXPECT_EQ(RunSim("--help", output), 0);
    for (const char* option :
         {"--address", "--hello-major", "--var", "--log", "--fault", "--still", "--test-card",
          "--dump-frames", "--empty-replies", "--cut-reply", "--close-on"})
        EXPECT_NE(output.find(option), std::string::npos) << option;
}

TEST(SimCommandLine, VersionNeedsNoAddress) {
    std::string output;
    EXPECT_EQ(RunSim("--version", output), 0);
    // Compares the whole output, so any further line, a warning included, fails the test.
    EXPECT_EQ(output, "velkaro-sim " VELKARO_VERSION "\n");
}

TEST(SimCommandLine, RefusesBadOptionsWithoutListening) {
    const char* cases[] = {"--address 10.0.0.1",
                           "--address 127.0.0",
                           "--address 127.0.0.256",
                           "--hello-major 256",
                           "--var Distance",
                           "--var =5",
                           "--var X=abc",
                           "--fault no-such-fault",
                           "--cut-reply -1",
                           "--frobnicate",
                           "--log"};
    for (const char* args : cases) {
        std::string output;
        EXPECT_EQ(RunSim(args, output), 2) << args;
        EXPECT_EQ(output.find("listening"), std::string::npos) << args;
    }
}

// Starts the simulator as a shell starts a background job, with SIGINT ignored, waits until it listens,
// sends the signal, and returns how it ended: its exit code, or -1 when it did not end by itself.
int ExitCodeAfter(int signal, const std::string& address) {
    int out[2];
    // Close-on-exec drops both pipe ends when the simulator starts. The copy that dup2 puts on
    // standard output does not inherit the flag, so that one stays open.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        // An ignored signal stays ignored across exec, so the simulator must set its own SIGINT
        // handling to end on it.
        std::signal(SIGINT, SIG_IGN);
        ::dup2(out[1], STDOUT_FILENO);
        ::execl(VELKARO_SIM_PATH, VELKARO_SIM_PATH, "--address", address.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string seen;
    pollfd p{out[0], POLLIN, 0};
    char buffer[256];
    // The line may arrive in pieces, so read until a line break. Each wait is limited to five
    // seconds, and since the parent has closed its own write end, a child that dies early gives
    // end of file instead of a hang.
    while (seen.find('\n') == std::string::npos && ::poll(&p, 1, 5000) > 0) {
        ssize_t got = ::read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    // The signal goes out only after this line was awaited, so it should meet a running robot and
    // not one still starting up.
    EXPECT_EQ(seen.rfind("velkaro-sim listening on " + address + " ports 21001 21002\n", 0), 0u) << seen;
    ::kill(pid, signal);
    int status = 0;
    // 500 rounds of 10 ms allow about five seconds for a clean end; after that the child is killed
    // and reaped, and the result is -1.
    for (int waited = 0; waited < 500; ++waited) {
        // With WNOHANG waitpid returns 0 while the child still runs. Death by the signal itself is
        // no normal exit and gives -1, so only a handled signal can yield 0.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

TEST(SimCommandLine, EndsCleanlyOnInterruptAndTerminate) {
    const unsigned pid = static_cast<unsigned>(::getpid());
    // The low 16 bits of the process id become the two middle octets, so test processes running
    // side by side seldom share an address. Process 4660, 0x1234, gets 127.18.52.255.
    const std::string address =
        "127." + std::to_string((pid >> 8) & 0xFF) + "." + std::to_string(pid & 0xFF) + ".";
    // Both runs use one address, which works because ExitCodeAfter has reaped the first simulator
    // before the second starts.
    EXPECT_EQ(ExitCodeAfter(SIGINT, address + "255"), 0);
    EXPECT_EQ(ExitCodeAfter(SIGTERM, address + "255"), 0);
}

} // namespace
