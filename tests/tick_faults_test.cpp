// SPDX-License-Identifier: MIT
// The fault matrix: for each request of a Complex panel tick (camera frame, map, telemetry block, audio) and
// each way a robot can break its reply, the panel survives, the tick ends within the link's bounds, each view
// keeps what it had where its request failed, and once the fault is off the next tick shows everything again.
#include "audio/Audio.h"
#include "link/LinkSocket.h"
#include "panels/ComplexDlg.h"
#include "panels/PanelRobot.h"
#include "res/ResourceIds.h"
#include "tests/support/PanelHarness.h"
#include "tests/support/TempCurrentDirectory.h"
#include "tests/support/WaveOutManual.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>

namespace {

// In the order a tick makes them.
enum class Request { Frame, Audio, Map, Block };

struct RequestName {
    Request request;
    const char* name; // as "SIM:FAULT:<request>:<fault>" spells it
};

void PrintTo(const RequestName& request, std::ostream* out) {
    *out << request.name;
}

constexpr RequestName kRequests[] = {
    {Request::Frame, "frame"}, {Request::Audio, "audio"}, {Request::Map, "map"}, {Request::Block, "block"}};

constexpr const char* kFaults[] = {"silent",           "cut",         "close",
                                   "length-minus-one", "length-zero", "length-one-more",
                                   "length-most",      "bad-magic"};

// A broken reply costs its own request one read deadline (1.5 s) at most, and the other requests of the tick
// are answered at once. The retried ones add 110 ms of pauses.
constexpr auto kTickBound = std::chrono::milliseconds(2500);
constexpr int kAudioStepMs = 250;

constexpr std::array<std::uint8_t, 6> kMarkedLevels = {1, 2, 3, 4, 5, 6};
constexpr const char* kMarkedStatus = "kept";
constexpr std::uint8_t kMarkedColour = 0x11;

// What a tick changed in the panel's views since they were marked.
struct Shown {
    bool picture = false; // the photo view holds a decoded frame and the level graph new bars
    bool audio = false;   // sound was queued
    bool colours = false; // the colour view was painted
    bool status = false;  // the status fields were written
    friend bool operator==(const Shown&, const Shown&) = default;
};

void PrintTo(const Shown& shown, std::ostream* out) {
    *out << "{picture " << shown.picture << ", audio " << shown.audio << ", colours " << shown.colours
         << ", status " << shown.status << '}';
}

constexpr Shown kEverything = {true, true, true, true};

class TickFaults : public testing::TestWithParam<std::tuple<RequestName, const char*>> {
  protected:
    TickFaults() { EXPECT_TRUE(AudioOpen()); }
    ~TickFaults() override {
        output.FinishAll();
        AudioClose();
    }

    Request Broken() const { return std::get<0>(GetParam()).request; }
    std::string Fault() const { return std::get<1>(GetParam()); }

    // The robot must hear the text before the next request: a query is a round trip.
    void Tell(const std::string& text) {
        ASSERT_TRUE(g_commandLink.SendText(text.c_str()));
        ASSERT_NE(g_commandLink.QueryVariable("Wait"), -1);
    }

    void Mark(CDialog& dialog) {
        panel.m_photoView.m_valid = false;
        panel.m_levelGraph.m_levels = kMarkedLevels;
        panel.m_colorView.m_buffer->fill(kMarkedColour);
        dialog.SetDlgItemText(panel::kStatus, kMarkedStatus);
        output.FinishAll();
        m_written = output.Written().size();
    }

    // One tick on the robot's clock (so that sound is due), timed.
    Shown Tick(CDialog& dialog, std::chrono::steady_clock::duration& took) {
        Mark(dialog);
        Tell("SIM:STEP:" + std::to_string(kAudioStepMs));
        const auto start = std::chrono::steady_clock::now();
        RunTicks(dialog, 1);
        took = std::chrono::steady_clock::now() - start;
        Shown shown;
        shown.picture = panel.m_photoView.m_valid && panel.m_levelGraph.m_levels != kMarkedLevels;
        shown.audio = output.Written().size() > m_written;
        shown.colours = panel.m_colorView.m_buffer->at(0) != kMarkedColour;
        shown.status = dialog.GetDlgItemText(panel::kStatus) != kMarkedStatus;
        return shown;
    }

    // Where a request's reply is broken it fails, except where the fault is one the client cannot see (a
    // wrong magic in anything but a camera frame). A closed connection fails every request after it too; a
    // reply that never comes whole fails its own request only, each step running whether or not the one
    // before it succeeded.
    bool Fails(Request request) const {
        if (Fault() == "bad-magic")
            return request == Broken() && request == Request::Frame;
        if (Fault() == "close")
            return request >= Broken();
        return request == Broken();
    }

    TempCurrentDirectory folder;
    ManualWaveOut output;
    PanelHarness harness;
    CComplexDlg panel;
    std::size_t m_written = 0;
};

} // namespace

TEST_P(TickFaults, ThePanelSurvivesAndKeepsWhatTheFailedRequestShowed) {
    harness.Run(panel, [&](CDialog& dialog) {
        std::chrono::steady_clock::duration took{};
        const Shown before = Tick(dialog, took);
        ASSERT_EQ(before, kEverything)
            << "a healthy robot must show everything for this test to mean anything";

        Tell(std::string("SIM:FAULT:") + std::get<0>(GetParam()).name + ":" + Fault());
        const Shown during = Tick(dialog, took);
        EXPECT_LT(took, kTickBound);
        EXPECT_EQ(during, (Shown{!Fails(Request::Frame), !Fails(Request::Audio), !Fails(Request::Map),
                                 !Fails(Request::Block)}));
        EXPECT_TRUE(dialog.GetSafeHwnd()->isVisible());

        Tell("SIM:FAULT:OFF");
        if (Fault() == "close") {
            // The panel's reconnection takes up the hung-up link at the end of a tick, maybe not this one:
            // connect it at once, as a new start would, so that the next tick can show everything.
            ASSERT_TRUE(g_telemetryLink.Hello(harness.sim.Address()));
            g_robot.Link().SetSound(true);
            std::array<std::uint8_t, kHelloReplyLength> reply;
            ASSERT_TRUE(
                g_telemetryLink.Ping(reply)); // a round trip: the stream has started before time moves
        }
        const Shown after = Tick(dialog, took);
        EXPECT_EQ(after, kEverything);
    });
    EXPECT_TRUE(harness.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(TickFaults, TickFaults,
                         testing::Combine(testing::ValuesIn(kRequests), testing::ValuesIn(kFaults)),
                         [](const testing::TestParamInfo<std::tuple<RequestName, const char*>>& info) {
                             std::string name = std::get<0>(info.param).name;
                             name += "_";
                             for (const char* c = std::get<1>(info.param); *c != 0; ++c)
                                 if (*c != '-')
                                     name += *c;
                             return name;
                         });
