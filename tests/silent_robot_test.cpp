// SPDX-License-Identifier: MIT
// A robot that falls silent while it walks, with the panel's clock running as a user's does: the
// blind-driving stop goes out 3 s after the last picture however the robot falls silent (frozen, or only its
// camera replies missing), a held key's release stops it once, and a Stop pressed while a tick waits for
// the robot reaches the command socket after one read deadline at most. The time a text went out is read
// from the command log: a frozen robot cannot log it.
#include "drive/DriveControl.h"
#include "link/CommandLog.h"
#include "link/LinkSocket.h"
#include "panels/PanelRobot.h"
#include "panels/SimpleDlg.h"
#include "platform/TestSeams.h"
#include "res/ResourceIds.h"
#include "tests/support/MotionLog.h"
#include "tests/support/PanelHarness.h"
#include "vision/PanelTick.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

using SystemTime = std::chrono::system_clock::time_point;

constexpr const char* kStopWalk = "PLAY:ACTION:STOP_WALK";
constexpr std::string_view kBlindSource = "blind driving";

// The blind-driving stop, counted from the last picture: never before 3 s, and at most one tick's lateness
// and some slack after.
constexpr auto kBlindStopEarliest = 3000ms;
constexpr auto kBlindStopLatest = 3600ms;
// A press waits behind one read deadline (1.5 s) at most; the rest is slack for a loaded machine.
constexpr auto kPressLatest = 1600ms + 400ms;

double Seconds(std::chrono::system_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Counts the panel's ticks and notes, on the command log's clock, when the last picture came.
class TickWatch final : public CTickListener {
  public:
    void TakeTick(const PanelTick& tick) override {
        if (tick.picture != nullptr)
            lastPicture = std::chrono::system_clock::now() - (TickClockNow() - *tick.lastPicture);
        ++ticks;
    }

    std::optional<SystemTime> lastPicture;
    std::atomic<int> ticks = 0;
};

// Runs the panel's event loop until done() holds or the time is up.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// The command log's entries with this text sent since sequence `after`, oldest first.
std::vector<LoggedCommand> LoggedSince(std::uint64_t after, std::string_view text) {
    std::vector<LoggedCommand> found;
    for (std::size_t i = 0; i < g_commandLog.Count(); ++i)
        if (const LoggedCommand& entry = g_commandLog.At(i);
            entry.sequence > after && std::string_view(entry.text.data()) == text)
            found.push_back(entry);
    return found;
}

// Tells the robot and waits for its answer: the fault is on before the next request.
void Tell(const std::string& text) {
    ASSERT_TRUE(g_commandLink.SendText(text.c_str()));
    ASSERT_NE(g_commandLink.QueryVariable("Wait"), -1);
}

// Safe from any thread once the keyboard device that key events name exists: made on the panel's thread.
void PostKey(QWidget* window, QEvent::Type type, Qt::Key key) {
    QCoreApplication::postEvent(window,
                                new QKeyEvent(type, key, Qt::NoModifier, QString(QChar(key)).toLower()));
}

// A Simple panel on a robot whose clock runs, with its ticks watched: what every case here starts from.
template <class Case> class SilentRobotPanel : public testing::TestWithParam<Case> {
  protected:
    PanelHarness harness{{}};
    CSimpleDlg panel;
    TickWatch watch;
};

enum class Silence { Frozen, CameraSilent };

struct BlindCase {
    const char* name;
    Silence silence;
};

void PrintTo(const BlindCase& c, std::ostream* out) {
    *out << c.name;
}

using BlindStop = SilentRobotPanel<BlindCase>;

} // namespace

TEST_P(BlindStop, GoesOutThreeSecondsAfterTheLastPicture) {
    std::optional<LoggedCommand> stop;
    std::optional<SystemTime> lastPicture;
    harness.Run(panel, [&](CDialog& dialog) {
        panel.AddTickListener(watch);
        ASSERT_TRUE(RunUntil([&] { return watch.lastPicture.has_value(); }, 3s));
        ClickControl(dialog, panel::kFwd);
        ASSERT_TRUE(RunUntil([&, ticks = watch.ticks.load()] { return watch.ticks >= ticks + 2; }, 3s));
        const std::uint64_t before = g_commandLog.NextSequence() - 1;
        if (GetParam().silence == Silence::Frozen)
            harness.sim.Pause();
        else
            Tell("SIM:FAULT:frame:silent");
        RunUntil([&] { return !LoggedSince(before, kStopWalk).empty(); }, 6s);
        lastPicture = watch.lastPicture;
        if (const std::vector<LoggedCommand> stops = LoggedSince(before, kStopWalk); !stops.empty())
            stop = stops.front();
        harness.sim.Resume();
        if (GetParam().silence == Silence::CameraSilent)
            RunUntil([ticks = watch.ticks.load(), this] { return watch.ticks >= ticks + 2; }, 5s);
        panel.RemoveTickListener(watch);
        ClickControl(dialog, panel::kLie);
    });
    ASSERT_TRUE(stop.has_value()) << "no stop went out";
    ASSERT_TRUE(lastPicture.has_value());
    EXPECT_EQ(std::string_view(stop->source.data()), kBlindSource);
    const auto after = stop->time - *lastPicture;
    RecordProperty("seconds_after_last_picture", std::to_string(Seconds(after)));
    EXPECT_GE(after, kBlindStopEarliest) << Seconds(after) << " s after the last picture";
    EXPECT_LE(after, kBlindStopLatest) << Seconds(after) << " s after the last picture";
    const std::vector<std::string> motions = MotionsUntilMarker(harness.sim);
    EXPECT_EQ(motions, (std::vector<std::string>{"PLAY:ACTION:WALK:0:10000", kStopWalk, kMarkerText}));
}

INSTANTIATE_TEST_SUITE_P(SilentRobot, BlindStop,
                         testing::Values(BlindCase{"Frozen", Silence::Frozen},
                                         BlindCase{"CameraSilent", Silence::CameraSilent}),
                         [](const testing::TestParamInfo<BlindCase>& info) { return info.param.name; });

namespace {

struct ReleaseCase {
    const char* name;
    std::chrono::milliseconds heldSilent; // how long W stays held after the camera fell silent
};

void PrintTo(const ReleaseCase& c, std::ostream* out) {
    *out << c.name;
}

using HeldKeyRelease = SilentRobotPanel<ReleaseCase>;

} // namespace

TEST_P(HeldKeyRelease, StopsTheRobotOnce) {
    harness.Run(panel, [&](CDialog& dialog) {
        QWidget* window = dialog.GetSafeHwnd();
        panel.AddTickListener(watch);
        ASSERT_TRUE(RunUntil([&] { return watch.lastPicture.has_value(); }, 3s));
        PostKey(window, QEvent::KeyPress, Qt::Key_W);
        ASSERT_TRUE(RunUntil([&, ticks = watch.ticks.load()] { return watch.ticks >= ticks + 1; }, 3s));
        Tell("SIM:FAULT:frame:silent");
        // Released from another thread, so that the release may come while a tick waits for the robot.
        std::thread releaser([&] {
            std::this_thread::sleep_for(GetParam().heldSilent);
            PostKey(window, QEvent::KeyRelease, Qt::Key_W);
        });
        QTest::qWait(static_cast<int>((GetParam().heldSilent + 4s).count()));
        releaser.join();
        Tell("SIM:FAULT:OFF");
        panel.RemoveTickListener(watch);
        ClickControl(dialog, panel::kLie);
    });
    const std::vector<std::string> motions = MotionsUntilMarker(harness.sim);
    EXPECT_EQ(motions, (std::vector<std::string>{"PLAY:ACTION:WALK:0:10000", kStopWalk, kMarkerText}));
}

INSTANTIATE_TEST_SUITE_P(SilentRobot, HeldKeyRelease,
                         testing::Values(ReleaseCase{"WithinATick", 700ms},
                                         ReleaseCase{"AsTheBlindStopFallsDue", 2900ms},
                                         ReleaseCase{"AfterTheBlindStop", 3800ms}),
                         [](const testing::TestParamInfo<ReleaseCase>& info) { return info.param.name; });

namespace {

enum class Press { StopButton, XKey };

struct PressCase {
    const char* name;
    Press press;
    // After the camera fell silent: the next tick starts within a timer period (250 ms) and waits out a
    // read deadline (1.5 s), so from 300 ms to 1.7 s the press comes while that tick waits.
    std::chrono::milliseconds afterSilence;
};

void PrintTo(const PressCase& c, std::ostream* out) {
    *out << c.name;
}

using SilentPress = SilentRobotPanel<PressCase>;

} // namespace

TEST_P(SilentPress, ReachesTheSocketAfterOneReadDeadlineAtMost) {
    std::optional<SystemTime> pressed;
    std::vector<LoggedCommand> stops;
    harness.Run(panel, [&](CDialog& dialog) {
        QWidget* window = dialog.GetSafeHwnd();
        auto* stopButton = qobject_cast<QAbstractButton*>(dialog.GetDlgItem(panel::kStop)->GetSafeHwnd());
        QInputDevice::primaryKeyboard();
        panel.AddTickListener(watch);
        ASSERT_TRUE(RunUntil([&] { return watch.lastPicture.has_value(); }, 3s));
        ClickControl(dialog, panel::kFwd);
        Tell("SIM:FAULT:frame:silent");
        const std::uint64_t before = g_commandLog.NextSequence() - 1;
        std::atomic<bool> posted = false;
        std::thread presser([&] {
            std::this_thread::sleep_for(GetParam().afterSilence);
            pressed = std::chrono::system_clock::now();
            if (GetParam().press == Press::StopButton) {
                QMetaObject::invokeMethod(stopButton, "click", Qt::QueuedConnection);
            } else {
                PostKey(window, QEvent::KeyPress, Qt::Key_X);
                PostKey(window, QEvent::KeyRelease, Qt::Key_X);
            }
            posted = true;
        });
        RunUntil([&] { return posted && !LoggedSince(before, kStopWalk).empty(); }, 6s);
        presser.join();
        stops = LoggedSince(before, kStopWalk);
        Tell("SIM:FAULT:OFF");
        panel.RemoveTickListener(watch);
    });
    ASSERT_TRUE(pressed.has_value());
    ASSERT_FALSE(stops.empty());
    const std::string_view source(stops.front().source.data());
    EXPECT_EQ(source, GetParam().press == Press::StopButton ? "button Stop" : "key X");
    const auto latency = stops.front().time - *pressed;
    RecordProperty("seconds_to_the_socket", std::to_string(Seconds(latency)));
    EXPECT_LE(latency, kPressLatest) << Seconds(latency) << " s from the press to the socket";
    EXPECT_GE(latency, 0ms);
}

INSTANTIATE_TEST_SUITE_P(SilentRobot, SilentPress,
                         testing::Values(PressCase{"StopEarlyInATick", Press::StopButton, 350ms},
                                         PressCase{"StopLateInATick", Press::StopButton, 1400ms},
                                         PressCase{"XEarlyInATick", Press::XKey, 400ms},
                                         PressCase{"XLateInATick", Press::XKey, 1450ms}),
                         [](const testing::TestParamInfo<PressCase>& info) { return info.param.name; });
