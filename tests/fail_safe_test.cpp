// SPDX-License-Identifier: MIT
// The fail-safe stops: what counts as leaving the robot walking, the stop on Exit and on SIGINT or SIGTERM
// before the links close, the second signal that ends the program at once, the stop after driving blind
// for 3 s, and the mouse wheel over a drop-down list without the focus.
#include "app/RemoteApp.h"
#include "drive/DriveControl.h"
#include "link/LinkSocket.h"
#include "panels/ComplexDlg.h"
#include "panels/PanelRobot.h"
#include "panels/PanelState.h"
#include "panels/SimpleDlg.h"
#include "platform/StopSignals.h"
#include "platform/TestSeams.h"
#include "res/ResourceIds.h"
#include "tests/support/MotionLog.h"
#include "tests/support/PanelHarness.h"
#include "tests/support/PickAnswer.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempCurrentDirectory.h"

#include "tests/support/CaseName.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A text the operator typed: motions among them count like any other.
void SendTyped(const char* text) {
    // Goes through g_drive and not straight to the command link, because g_drive decides from the
    // texts it sends whether the robot was left walking.
    g_drive.SendText(DriveSource::Desktop("typed"), text);
}

struct MotionCase {
    const char* text;
    Motion motion;
};

// The action's name has to match up to its ':' or '.': WALK:0 and WALK.STYLE36 are walks, while
// WALKING_DANCE only begins with the same letters and halts like a posture. None leaves an earlier
// walk as it was, which is why a head move is not Halting. Capitals matter: the lower-case walk is
// None.
const MotionCase kMotionCases[] = {
    {"PLAY:ACTION:WALK:0:10000", Motion::Walking},
    {"PLAY:ACTION:WALK.STYLE36:-135:10000", Motion::Walking},
    {"PLAY:ACTION:TURN:-10000", Motion::Walking},
    {"PLAY:ACTION:TURN.STYLE2:10000", Motion::Walking},
    {"PLAY:ACTION:STOP_WALK", Motion::Halting},
    {"PLAY:ACTION:SIT", Motion::Halting},
    {"PLAY:ACTION:KICK:10:300", Motion::Halting},
    {"PLAY:ACTION:CONTACT.FRONT.HEADL", Motion::Halting},
    {"PLAY:ACTION:WALKING_DANCE", Motion::Halting}, // not a walk text: some other action
    {"PLAY:ACTION:MOVE.HEAD.FAST:60:45", Motion::None},
    {"KV_DEVCTL 1 1", Motion::None},
    {"RUN", Motion::None},
    {"", Motion::None},
    {"play:action:walk:0:10000", Motion::None},
};

class MotionOfText : public testing::TestWithParam<MotionCase> {};

} // namespace

TEST_P(MotionOfText, IsClassified) {
    EXPECT_EQ(MotionOf(GetParam().text), GetParam().motion);
}

INSTANTIATE_TEST_SUITE_P(FailSafe, MotionOfText, testing::ValuesIn(kMotionCases),
                         NameFrom<&MotionCase::text>());

namespace {

// Both links to a stand-in robot, as a panel has them.
class FailSafeLink : public testing::Test {
  protected:
    FailSafeLink() {
        // g_drive is shared by the whole test program, so a walk left by an earlier test would
        // make the first FailSafeStop send something.
        g_drive.Reset();
        // EXPECT and not ASSERT, since ASSERT returns from the function and a constructor does not
        // allow that.
        EXPECT_TRUE(g_telemetryLink.Hello(sim.Address()));
        EXPECT_TRUE(g_commandLink.CheckVersion(sim.Address()));
        SetMessageBoxInterceptor([this](const std::string& text) { boxes.push_back(text); });
    }
    ~FailSafeLink() override {
        SetMessageBoxInterceptor(nullptr);
        g_telemetryLink.Close();
        g_commandLink.Close();
    }

    SimProcess sim{{"--still"}};
    std::vector<std::string> boxes;
};

} // namespace

TEST_F(FailSafeLink, TheStopGoesOutOnlyAfterAWalkAndNeverTwiceInARow) {
    std::vector<bool> sent;
    sent.push_back(g_drive.FailSafeStop("exit")); // nothing was sent yet
    SendTyped("PLAY:ACTION:TURN:10000");
    // This text is Motion::None, so the turn before it still counts and the next stop goes out.
    SendTyped("PLAY:ACTION:MOVE.HEAD.FAST:0:0"); // the head turns, the legs walk on
    sent.push_back(g_drive.FailSafeStop("exit"));
    // The stop just sent is itself a halting text, so nothing is left to stop.
    sent.push_back(g_drive.FailSafeStop("exit"));
    SendTyped("PLAY:ACTION:WALK:0:10000");
    SendTyped("PLAY:ACTION:STAND");
    sent.push_back(g_drive.FailSafeStop("exit"));
    // Sent last, so that the log read up to it is complete: a stop too many would show up before
    // it.
    SendTyped(kMarkerText);
    EXPECT_EQ(sent, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(MotionsUntilMarker(sim),
              (std::vector<std::string>{"PLAY:ACTION:TURN:10000", "PLAY:ACTION:MOVE.HEAD.FAST:0:0",
                                        "PLAY:ACTION:STOP_WALK", "PLAY:ACTION:WALK:0:10000",
                                        "PLAY:ACTION:STAND", kMarkerText}));
}

TEST_F(FailSafeLink, AStopThatCannotGoOutIsTriedAgainLaterAndShowsNoMessage) {
    SendTyped("PLAY:ACTION:WALK:0:10000");
    // With the link closed the stop cannot be sent.
    g_commandLink.Close();
    EXPECT_FALSE(g_drive.FailSafeStop("exit"));
    // A failed stop must leave the walk noted. Were it cleared here, the next attempt would take
    // the robot for halted and send nothing.
    EXPECT_TRUE(g_drive.Walking());
    EXPECT_TRUE(boxes.empty());
}

namespace {

enum class Ending { Exit, Sigterm, Sigint };

struct EndingCase {
    const char* name;
    Ending ending;
    std::vector<int> buttons; // clicked in the panel before it ends
    // What the robot should receive, in order and without the marker, which the test appends
    // itself.
    std::vector<std::string> motions;
};

void PrintTo(const EndingCase& c, std::ostream* out) {
    *out << c.name;
}

// The last button decides. After Fwd then Sit the robot is already halted and the ending adds
// nothing; after Fwd alone it adds STOP_WALK. In ExitAfterAStop the one STOP_WALK comes from the
// button, so a second from the ending would fail the row.
const EndingCase kEndingCases[] = {
    {"ExitAfterAWalk", Ending::Exit, {panel::kFwd}, {"PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:STOP_WALK"}},
    {"ExitAfterAPosture",
     Ending::Exit,
     {panel::kFwd, panel::kSit},
     {"PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:SIT"}},
    {"ExitAfterAStop",
     Ending::Exit,
     {panel::kLeft, panel::kStop},
     {"PLAY:ACTION:TURN:10000", "PLAY:ACTION:STOP_WALK"}},
    {"ExitWithoutMotion", Ending::Exit, {}, {}},
    {"SigtermAfterATurn",
     Ending::Sigterm,
     {panel::kRight},
     {"PLAY:ACTION:TURN:-10000", "PLAY:ACTION:STOP_WALK"}},
    {"SigtermAfterAPosture",
     Ending::Sigterm,
     {panel::kBackLeft, panel::kStand},
     {"PLAY:ACTION:WALK:135:10000", "PLAY:ACTION:STAND"}},
    {"SigintAfterAWalk",
     Ending::Sigint,
     {panel::kBwd},
     {"PLAY:ACTION:WALK:-180:10000", "PLAY:ACTION:STOP_WALK"}},
};

// Serves TEST_P and TEST_F alike. The TEST_F cases have no parameter, so neither they nor the
// fixture's own functions may call GetParam.
class FailSafeEnding : public testing::TestWithParam<EndingCase> {
  protected:
    FailSafeEnding() {
        // Only the record of motions is reset. The links are left to the program under test, which
        // opens and closes them itself.
        g_drive.Reset();
        SetMessageBoxInterceptor([this](const std::string& text) { boxes.push_back(text); });
    }
    ~FailSafeEnding() override {
        SetMessageBoxInterceptor(nullptr);
        SetModalDialogHook(nullptr);
    }

    // Runs the whole program: the pick dialog answered with the Simple panel, then inPanel inside it.
    void RunProgram(const std::function<void(CDialog&)>& inPick,
                    const std::function<void(CDialog&)>& inPanel) {
        // The hook keeps references to the two callbacks, which live only as long as this call, so
        // dialogs may open only while it runs.
        SetModalDialogHook([&](CDialog& dialog) {
            if (dialog.TemplateId() == IDD_PICK)
                inPick(dialog);
            else
                inPanel(dialog);
        });
        CRemoteApp app("velkaro");
        EXPECT_FALSE(app.InitInstance());
        // Read while app still exists, so the links have to be closed by InitInstance and not
        // merely by the destructor.
        linksOpenAfter = g_telemetryLink.IsOpen() || g_commandLink.IsOpen();
    }

    SimProcess sim{{"--still"}};
    std::vector<std::string> boxes;
    // Starts as true, so a run that never reaches the reading above cannot pass for one that
    // closed the links.
    bool linksOpenAfter = true;
};

} // namespace

TEST_P(FailSafeEnding, SendsTheStopBeforeTheLinksCloseOnlyWhenTheRobotWasLeftWalking) {
    std::vector<int> panelsOpened;
    RunProgram([&](CDialog& pick) { AnswerModalDialog(pick, {sim.Address()}, panelsOpened); },
               [&](CDialog& panel) {
                   for (int id : GetParam().buttons)
                       ClickControl(panel, id);
                   switch (GetParam().ending) {
                   case Ending::Exit:
                       ClickControl(panel, panel::kExit);
                       break;
                   case Ending::Sigterm:
                       // raise returns once the handler has run, and the handler only notes a
                       // first signal. The dialog therefore has to be ended by the program, not by
                       // the signal itself.
                       std::raise(SIGTERM);
                       break;
                   case Ending::Sigint:
                       std::raise(SIGINT);
                       break;
                   }
               });
    EXPECT_FALSE(linksOpenAfter);
    EXPECT_TRUE(boxes.empty());
    // The program's links are closed: a marker on a new connection comes after all they carried.
    CLinkSocket marker;
    // ASSERT, because without this connection no marker would arrive to end the log.
    ASSERT_TRUE(marker.Connect(sim.Address(), kCommandPort));
    marker.SendText(kMarkerText);
    std::vector<std::string> expected = GetParam().motions;
    expected.push_back(kMarkerText);
    EXPECT_EQ(MotionsUntilMarker(sim), expected);
}

INSTANTIATE_TEST_SUITE_P(FailSafe, FailSafeEnding, testing::ValuesIn(kEndingCases),
                         [](const testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

TEST_F(FailSafeEnding, ASignalInThePickDialogEndsTheProgramWithoutConnecting) {
    // The panel callback clicks Exit so that a panel opened by mistake ends, and the test fails on
    // the commands logged instead of waiting in it.
    RunProgram([](CDialog&) { std::raise(SIGTERM); },
               [](CDialog& panel) { ClickControl(panel, panel::kExit); });
    EXPECT_TRUE(sim.Commands().empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FailSafeEnding, AfterTheProgramTheSignalsAreAsTheyWere) {
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    // Cancelling the pick dialog is the shortest way through the program: no panel and no robot
    // are needed.
    RunProgram([](CDialog& pick) { pick.EndDialog(IDCANCEL); }, [](CDialog&) {});
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// In a child process: the first signal is only noted, the second ends the process as the signal does.
TEST(FailSafeSignals, ASecondSignalEndsTheProcessAtOnce) {
    // The second signal kills the process that gets it, so the test runner needs a child to spend.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    // The child leaves by _exit alone, so it runs none of the exit handlers copied from the test
    // runner. The status tells how far it got: 3 handlers not installed, 4 no byte read, 5 the
    // second signal survived.
    if (child == 0) {
        CStopSignalPipe stopSignals;
        if (!stopSignals.Installed())
            ::_exit(3);
        std::raise(SIGTERM);
        char byte = 0;
        // The byte in the pipe shows that SIGTERM was caught and noted.
        if (::read(stopSignals.ReadFd(), &byte, 1) != 1)
            ::_exit(4);
        // A different signal from the first, so this also shows that one signal of either kind
        // takes the protection off both.
        std::raise(SIGINT);
        ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    // SIGINT and not SIGTERM: it was the second signal that ended the child.
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}

#ifndef VELKARO_PATH
#error "VELKARO_PATH must name the velkaro executable"
#endif

// The real program started on a panel: SIGTERM ends it, as Exit does, with status 0.
TEST(FailSafeProcess, SigtermEndsTheProgramWithStatusZero) {
    SimProcess sim({"--still"});
    TempCurrentDirectory home;
    const std::filesystem::path settings = home.Path() / "Kovalin Example" / "velkaro.conf";
    const pid_t pid = StartProgram(
        VELKARO_PATH, {VELKARO_PATH, "--address", sim.AddressText(), "--panel", "simple"}, home.Path());
    ASSERT_NE(pid, -1);

    // The address is stored once both channels are verified, just before the panel opens.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Running out of time does not fail here. The file is checked again after the program has
    // ended, so the process is not left running.
    while (!std::filesystem::exists(settings) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    // The file appears just before the panel opens, so this gives the panel time to be there when
    // the signal comes.
    std::this_thread::sleep_for(300ms);
    const std::optional<int> status = EndWithSigterm(pid, deadline + 5s);
    // An empty status means the program was still running at the deadline; the lines below need a
    // value.
    if (!status)
        FAIL() << "velkaro did not end after SIGTERM";
    EXPECT_TRUE(std::filesystem::exists(settings));
    // A program killed by SIGTERM without handling it would fail here, since it has no exit status
    // of its own.
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

namespace {

// A panel whose ticks run on a clock the test turns.
class BlindDriving : public testing::Test {
  protected:
    explicit BlindDriving(std::vector<std::string> simArgs) : harness(std::move(simArgs)) {
        // The clock reads now through this fixture, so the destructor has to take it away again.
        SetTickClock([this] { return now; });
    }
    ~BlindDriving() override { SetTickClock(nullptr); }

    // Turns the clock before each tick, so that the tick sees the new time. A span that is no
    // multiple of the tick length is rounded up to a whole tick.
    void TicksFor(CDialog& panel, std::chrono::milliseconds span) {
        for (auto passed = 0ms; passed < span; passed += std::chrono::milliseconds(kPanelTickMs)) {
            now += std::chrono::milliseconds(kPanelTickMs);
            RunTicks(panel, 1);
        }
    }

    // Bypasses g_drive, so a mark shows its place in the log without counting as a motion.
    static void Mark(const char* text) { g_commandLink.SendText(text); }

    TickTime now = std::chrono::steady_clock::now();
    PanelHarness harness;
    CSimpleDlg panel;
};

// The camera answers that it has nothing, on every request.
class BlindDrivingSilentCamera : public BlindDriving {
  protected:
    BlindDrivingSilentCamera() : BlindDriving({"--still", "--empty-replies", "100000"}) {}
};

class BlindDrivingWithPictures : public BlindDriving {
  protected:
    BlindDrivingWithPictures() : BlindDriving({"--still"}) {}
};

} // namespace

TEST_F(BlindDrivingSilentCamera, ThreeSecondsWithoutAPictureAfterAWalkSendOneStop) {
    // The marks enclose the limit: at 2.75 s nothing was sent, at 2.75 + 0.25 = 3 s the stop is
    // out, and three more blind seconds bring no second one.
    harness.Run(panel, [this](CDialog& dialog) {
        ClickControl(dialog, panel::kFwd);
        TicksFor(dialog, 2750ms);
        Mark("MARK 2.75 s");
        TicksFor(dialog, 250ms);
        Mark("MARK 3 s");
        TicksFor(dialog, 3000ms);
        Mark("MARK 6 s");
    });
    EXPECT_EQ(LoggedUntil(harness.sim, "MARK 6 s"),
              (std::vector<std::string>{"PLAY:ACTION:WALK:0:10000", "MARK 2.75 s", "PLAY:ACTION:STOP_WALK",
                                        "MARK 3 s", "MARK 6 s"}));
    EXPECT_TRUE(harness.boxes.empty());
}

TEST_F(BlindDrivingSilentCamera, APostureSinceTheWalkMeansNoStop) {
    harness.Run(panel, [this](CDialog& dialog) {
        ClickControl(dialog, panel::kLeft);
        // Sitting ends the walk, so 4 s without a picture leave nothing to stop.
        ClickControl(dialog, panel::kSit);
        TicksFor(dialog, 4000ms);
        Mark("MARK");
    });
    EXPECT_EQ(LoggedUntil(harness.sim, "MARK"),
              (std::vector<std::string>{"PLAY:ACTION:TURN:10000", "PLAY:ACTION:SIT", "MARK"}));
}

TEST_F(BlindDrivingSilentCamera, EachNewWalkHasItsOwnThreeSeconds) {
    harness.Run(panel, [this](CDialog& dialog) {
        // If this time counted, the walk would be stopped as soon as it began.
        TicksFor(dialog, 5000ms); // blind for a while before the user walks
        ClickControl(dialog, panel::kFwd);
        TicksFor(dialog, 2000ms);
        // Starts the count again 2 s into the first walk. Counted from that walk, the stop would
        // come 1 s from here, ahead of the mark at 2.75 s; counted from this one, it comes after
        // the mark, at 3 s.
        ClickControl(dialog, panel::kRight);
        TicksFor(dialog, 2750ms);
        Mark("MARK");
        TicksFor(dialog, 250ms);
    });
    EXPECT_EQ(LoggedUntil(harness.sim, "PLAY:ACTION:STOP_WALK"),
              (std::vector<std::string>{"PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:TURN:-10000", "MARK",
                                        "PLAY:ACTION:STOP_WALK"}));
}

TEST_F(BlindDrivingWithPictures, AWalkWithPicturesArrivingGoesOn) {
    harness.Run(panel, [this](CDialog& dialog) {
        ClickControl(dialog, panel::kFwd);
        // One second past the limit, so only the arriving pictures keep the stop away.
        TicksFor(dialog, 4000ms);
        Mark("MARK");
    });
    EXPECT_EQ(LoggedUntil(harness.sim, "MARK"),
              (std::vector<std::string>{"PLAY:ACTION:WALK:0:10000", "MARK"}));
}

namespace {

// Sends one notch downwards, -120 in Qt's units, straight to the widget, whatever has the focus.
void TurnWheel(QWidget* target) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

class FailSafeWheel : public testing::Test {
  protected:
    // The walk style is global and outlives a panel. Left from another test, it would start the
    // list elsewhere than at index 2, which both tests count from.
    FailSafeWheel() { g_complexWalkStyle = kStartWalkStyle; }

    // Turns the wheel over the style list while the control focused has the focus; gives the list's
    // selection afterwards. The panel ends with the marker.
    int WheelOverStyleList(int focused) {
        // No entry has this index, so it shows when the callback returned before reading the list.
        int styleAfter = -1;
        harness.Run(panel, [&](CDialog& dialog) {
            auto* list = static_cast<QComboBox*>(dialog.GetDlgItem(complex::kStyleList)->GetSafeHwnd());
            dialog.GetSafeHwnd()->activateWindow();
            // A control gets the keyboard focus only in an active window, so without this wait the
            // focus set below might not hold.
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.GetSafeHwnd()));
            dialog.GetDlgItem(focused)->SetFocus();
            TurnWheel(list);
            styleAfter = list->currentIndex();
            ClickControl(dialog, panel::kLie);
        });
        return styleAfter;
    }

    // Declared first, so it is in place before the harness and the panel are built and goes after
    // them.
    TempCurrentDirectory folder;
    PanelHarness harness{{"--still"}};
    CComplexDlg panel;
};

} // namespace

TEST_F(FailSafeWheel, AWheelOverAListWithoutTheFocusChangesAndSendsNothing) {
    // Index 2 is where the list starts, so the wheel moved nothing.
    EXPECT_EQ(WheelOverStyleList(panel::kStop), 2);
    EXPECT_EQ(MotionsUntilMarker(harness.sim), std::vector<std::string>{kMarkerText});
}

TEST_F(FailSafeWheel, AListWithTheFocusStillTakesTheWheel) {
    // One notch down goes from index 2 to 3, and choosing a style sends a walk in it at once,
    // which is why a stray turn of the wheel matters.
    EXPECT_EQ(WheelOverStyleList(complex::kStyleList), 3);
    EXPECT_EQ(MotionsUntilMarker(harness.sim),
              (std::vector<std::string>{"PLAY:ACTION:WALK.STYLE3:0:10000", kMarkerText}));
}
