// SPDX-License-Identifier: MIT
// Driving with a game controller against the stand-in robot's command log, with SDL's virtual pad: the
// stick's directions with and without the enable button, a sweep round the circle, jitter on a border, the
// stops when the enable button is let go, the pad unplugged or the focus lost, re-arming, the buttons, the
// pad among the other sources, the pad chosen by name, and the status line's texts.
#include "drive/DriveControl.h"
#include "link/CommandLog.h"
#include "pad/Gamepad.h"
#include "pad/VirtualPad.h"
#include "panels/ComplexDlg.h"
#include "panels/PanelRobot.h"
#include "panels/PanelState.h"
#include "panels/SimpleDlg.h"
#include "panels/SoccerDlg.h"
#include "platform/TestSeams.h"
#include "res/ResourceIds.h"
#include "tests/support/CaseName.h"
#include "tests/support/MotionLog.h"
#include "tests/support/PanelHarness.h"
#include "tests/support/TempCurrentDirectory.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

// The tests compare whole texts. In a WALK text the number after WALK is the heading in degrees
// with left positive: 45 is forward left, -45 forward right, and straight back is written as -180.
// A TURN text follows the same sign, so 10000 turns left and -10000 right.
constexpr const char* kFwd = "PLAY:ACTION:WALK:0:10000";
constexpr const char* kBwd = "PLAY:ACTION:WALK:-180:10000";
constexpr const char* kForwardLeft = "PLAY:ACTION:WALK:45:10000";
constexpr const char* kForwardRight = "PLAY:ACTION:WALK:-45:10000";
constexpr const char* kBackLeft = "PLAY:ACTION:WALK:135:10000";
constexpr const char* kBackRight = "PLAY:ACTION:WALK:-135:10000";
constexpr const char* kTurnLeft = "PLAY:ACTION:TURN:10000";
constexpr const char* kTurnRight = "PLAY:ACTION:TURN:-10000";
constexpr const char* kStop = "PLAY:ACTION:STOP_WALK";

// The three status texts differ by what the user has to do next. "Driving" needs the enable button
// down and the stick centred since; "hold LB" shows while the button is up; "centre the stick"
// shows when the button is down but the stick was already deflected.
const std::string kDrivingStatus = std::string("Pad: ") + kVirtualPadName + " \u2014 driving";
const std::string kWaitingStatus = std::string("Pad: ") + kVirtualPadName + " \u2014 hold LB to drive";
const std::string kCentringStatus =
    std::string("Pad: ") + kVirtualPadName + " \u2014 centre the stick to drive";

// Runs the event loop until the window is active, or returns false when the wait times out.
// Callers check the result, because the pad drives nothing while no window of the program is
// active.
bool Activate(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Ends a test's moves with a text of its own, after which the log holds all they sent.
void Marker(CDialog& dialog) {
    ClickControl(dialog, panel::kLie);
}

// A virtual pad in the user's hands, with the panel the active window: each move is followed by the poll
// that the timer would run.
class PadInHand {
  public:
    // Order matters here: the panel is active first, then the gamepad starts, and the pad is
    // plugged in after that. So the gamepad meets the pad as a newly connected one, and the
    // closing poll takes it on before the test's first move.
    explicit PadInHand(CDialog& panel, std::string wantedName = kVirtualPadName)
        : window(panel.GetSafeHwnd()), gamepad(g_drive, std::move(wantedName)) {
        EXPECT_TRUE(Activate(window));
        EXPECT_TRUE(gamepad.Start()) << gamepad.TooltipText();
        pad.emplace();
        EXPECT_TRUE(pad->Attached());
        gamepad.Poll();
    }

    // Both axes run from -1 to 1, with x to the right and y upwards, so (0, 1) walks forward. The
    // stick stays where it was put until the next call, as a thumb holding it would.
    void Stick(double x, double y) {
        pad->Stick(x, y);
        gamepad.Poll();
    }
    // Degrees run counter-clockwise from the right: 90 gives (0, 0.9), which is up, and 180 gives
    // (-0.9, 0), which is left. The default radius of 0.9 lies well outside the dead zone.
    void StickAt(double degrees, double radius = 0.9) {
        const double radians = degrees * std::numbers::pi / 180;
        Stick(radius * std::cos(radians), radius * std::sin(radians));
    }
    void Centre() { Stick(0, 0); }
    // Leaves the button down; a test that wants it up again calls Release or uses Click.
    void Press(PadButton button) {
        pad->Button(button, true);
        gamepad.Poll();
    }
    void Release(PadButton button) {
        pad->Button(button, false);
        gamepad.Poll();
    }
    // Press and release get a poll each, so the gamepad sees the button down in between. With a
    // single poll at the end the button would look untouched.
    void Click(PadButton button) {
        Press(button);
        Release(button);
    }
    // Pulls the trigger fully and lets it go, with a poll after each, so the next pull starts from
    // a released trigger and counts as a new one.
    void Pull(PadTrigger trigger) {
        pad->Trigger(trigger, 1);
        gamepad.Poll();
        pad->Trigger(trigger, 0);
        gamepad.Poll();
    }
    // The optional stays filled with the unplugged pad. Plugging in again takes pad.emplace(),
    // which destroys that object and makes a new one.
    void Unplug() {
        pad->Unplug();
        gamepad.Poll();
    }

    QWidget* window; // the panel's
    CGamepad gamepad{g_drive};
    // Optional because it is made in the constructor's body, after the gamepad has started, and is
    // replaced when a test plugs the pad in again. Declared after the gamepad, it is destroyed
    // before it.
    std::optional<CVirtualPad> pad;
};

class GamepadDriving : public testing::Test {
  protected:
    // The walk styles are globals that outlive a test. Without the reset, the walk texts expected
    // from the Soccer panel would depend on which tests ran before.
    GamepadDriving() { g_soccerWalkStyle = g_complexWalkStyle = kStartWalkStyle; }

    // Call it once harness.Run has returned. The marker itself is the last entry, which is why the
    // expected lists end in kMarkerText.
    std::vector<std::string> Motions() const { return MotionsUntilMarker(harness.sim); }

    TempCurrentDirectory folder; // the Complex panel finds no actions file
    PanelHarness harness;
};

// ---- The stick's directions ----

struct StickCase {
    const char* name;
    // Whether the enable button is held before the stick moves.
    bool enable;
    double x, y;
    std::vector<std::string> texts; // before the marker
    std::string status;             // with the stick there
};

class GamepadStick : public GamepadDriving, public testing::WithParamInterface<StickCase> {};

// Each position is then let go back to the centre.
TEST_P(GamepadStick, SendsWhatTheWalkPadSendsAndStopsWhenCentred) {
    const StickCase& c = GetParam();
    CSimpleDlg panel;
    std::string status;
    harness.Run(panel, [&](CDialog& dialog) {
        PadInHand hand(dialog);
        // The button goes down while the stick is still centred, so the stick may drive at once.
        // Pressed after the deflection, it would ask for centring first.
        if (c.enable)
            hand.Press(PadButton::Enable);
        hand.Stick(c.x, c.y);
        // Read while the stick is still deflected; once it is centred, the walk this status
        // belongs to is over.
        status = hand.gamepad.StatusText();
        hand.Centre();
        // The stop has already come from the centring, so the release must add no second one. In
        // the cases without enable the button was not down, and this changes nothing.
        hand.Release(PadButton::Enable);
        Marker(dialog);
    });
    std::vector<std::string> expected = c.texts;
    expected.push_back(kMarkerText);
    EXPECT_EQ(Motions(), expected);
    EXPECT_EQ(status, c.status);
}

// The diagonals lie in the middle of their sectors: (-0.7, 0.7) is at 135 degrees with a radius of
// about 0.99. The dead zone case has a radius of about 0.32 (the root of 0.04 + 0.0625). It sends
// nothing, yet its status is "driving", because a stick inside the dead zone counts as centred.
INSTANTIATE_TEST_SUITE_P(
    Positions, GamepadStick,
    testing::Values(StickCase{"up", true, 0, 1, {kFwd, kStop}, kDrivingStatus},
                    StickCase{"down", true, 0, -1, {kBwd, kStop}, kDrivingStatus},
                    StickCase{"up left", true, -0.7, 0.7, {kForwardLeft, kStop}, kDrivingStatus},
                    StickCase{"up right", true, 0.7, 0.7, {kForwardRight, kStop}, kDrivingStatus},
                    StickCase{"down left", true, -0.7, -0.7, {kBackLeft, kStop}, kDrivingStatus},
                    StickCase{"down right", true, 0.7, -0.7, {kBackRight, kStop}, kDrivingStatus},
                    StickCase{"left", true, -1, 0, {kTurnLeft, kStop}, kDrivingStatus},
                    StickCase{"right", true, 1, 0, {kTurnRight, kStop}, kDrivingStatus},
                    StickCase{"inside the dead zone", true, 0.2, -0.25, {}, kDrivingStatus},
                    StickCase{"up without enable", false, 0, 1, {}, kWaitingStatus},
                    StickCase{"left without enable", false, -1, 0, {}, kWaitingStatus},
                    StickCase{"down right without enable", false, 0.7, -0.7, {}, kWaitingStatus}),
    NameFrom<&StickCase::name>());

TEST_F(GamepadDriving, ASweepRoundTheCircleSendsEachMotionOnceAndNeverTwiceInARow) {
    CSimpleDlg panel;
    harness.Run(panel, [](CDialog& dialog) {
        PadInHand hand(dialog);
        hand.Press(PadButton::Enable);
        // From 90 to 450 degrees in steps of 3 makes 121 positions, counter-clockwise from up and
        // back to up. They cross eight sectors of 45 degrees, so the log must hold nine motions,
        // with forward first and last, and then the stop. A motion sent again on a later poll in
        // the same sector would lengthen the list.
        for (int degrees = 90; degrees <= 90 + 360; degrees += 3)
            hand.StickAt(degrees);
        hand.Centre();
        Marker(dialog);
    });
    EXPECT_EQ(Motions(), (std::vector<std::string>{kFwd, kForwardLeft, kTurnLeft, kBackLeft, kBwd, kBackRight,
                                                   kTurnRight, kForwardRight, kFwd, kStop, kMarkerText}));
}

TEST_F(GamepadDriving, JitterOnASectorsBorderSendsNothing) {
    CSimpleDlg panel;
    harness.Run(panel, [](CDialog& dialog) {
        PadInHand hand(dialog);
        hand.Press(PadButton::Enable);
        // The sectors are centred on multiples of 45 degrees, so up reaches from 67.5 to 112.5. At
        // 69.5 degrees the stick is just inside it, and forward is sent.
        hand.StickAt(67.5 + 2); // up, just past its border with up-right
        // The offsets from the border are 0, 3 or 6 degrees to either side: i = 1 gives +3, i = 2
        // gives -6, i = 4 gives -3, i = 5 gives +6. So the angle wanders between 61.5 and 73.5
        // degrees and the radius between 0.6 and 0.75. At 61.5 the stick is nearer to up-right,
        // yet forward must stay: a direction in charge is kept some way past its border.
        for (int i = 0; i < 40; ++i)
            hand.StickAt(67.5 + (i % 2 == 0 ? -6 : 6) * (i % 3) / 2.0, 0.6 + 0.05 * (i % 4));
        hand.Centre();
        Marker(dialog);
    });
    EXPECT_EQ(Motions(), (std::vector<std::string>{kFwd, kStop, kMarkerText}));
}

// ---- The ways a walk ends: each stops once, and the stick drives again only once it was centred ----

struct WalkEndCase {
    // Also turned into the test's name by NameFrom in the instantiation below.
    const char* name;
    // The moves, noting what the user would read along the way (the status line, the tooltip).
    void (*moves)(PadInHand& hand, std::vector<std::string>& read);
    std::vector<std::string> texts; // before the marker
    // Compared as a whole and in the order noted, so a missing or an extra note fails the case
    // too.
    std::vector<std::string> read;
};

// Each entry's moves are a lambda without captures, since the field is a plain function pointer;
// all a case needs comes in through hand and read.
const WalkEndCase kWalkEnds[] = {
    {"letting go of the enable button",
     [](PadInHand& hand, std::vector<std::string>& read) {
         hand.Press(PadButton::Enable);
         hand.Stick(0, 1);
         // This release sends the stop, with the stick still up. The stick to the left and the
         // centring that follow must add nothing, because the button is up.
         hand.Release(PadButton::Enable);
         read.emplace_back(hand.gamepad.StatusText());
         hand.Stick(-1, 0);
         hand.Centre();
     },
     {kFwd, kStop},
     {kWaitingStatus}},
    {"the enable button pressed with the stick held",
     [](PadInHand& hand, std::vector<std::string>& read) {
         hand.Stick(0, 1);
         // The stick is already up when the button goes down, so nothing walks and the status asks
         // for centring.
         hand.Press(PadButton::Enable);
         read.emplace_back(hand.gamepad.StatusText());
         // From up straight to down without a rest in the centre: still refused. If this walked,
         // the log would hold backward and stop twice.
         hand.Stick(0, -1);
         // The centring sends no stop, as nothing was walking, but from here on the stick may
         // drive: the next deflection gives the case's one walk.
         hand.Centre();
         read.emplace_back(hand.gamepad.StatusText());
         hand.Stick(0, -1);
         hand.Centre();
     },
     {kBwd, kStop},
     {kCentringStatus, kDrivingStatus}},
    {"the pad unplugged",
     [](PadInHand& hand, std::vector<std::string>& read) {
         hand.Press(PadButton::Enable);
         hand.Stick(-0.7, -0.7);
         hand.Unplug();
         // Unplug has polled already and the walk has been stopped. One more poll without a pad
         // must not send the stop again.
         hand.gamepad.Poll();
         read.emplace_back(hand.gamepad.StatusText());
         read.emplace_back(hand.gamepad.TooltipText());
     },
     {kBackLeft, kStop},
     {"", std::string("No game controller named \"") + kVirtualPadName + "\" connected"}},
    // A pad plugged in again reads its stick before anyone touched it: it must not walk on that.
    {"the pad plugged in again with the stick deflected",
     [](PadInHand& hand, std::vector<std::string>&) {
         hand.Press(PadButton::Enable);
         hand.Stick(0, 1);
         hand.Unplug();
         // The new pad gets its button and stick before the poll below, so the first state the
         // gamepad reads from it is a held button with the stick fully up.
         hand.pad.emplace();
         hand.pad->Button(PadButton::Enable, true);
         hand.pad->Stick(0, 1);
         hand.gamepad.Poll();
         // A small move of a stick that is still deflected does not count as centring, and neither
         // does the jump to the right after it. After the centring the same position on the right
         // walks, so kTurnRight appears once.
         hand.Stick(0.1, 1);
         hand.Stick(1, 0);
         hand.Centre();
         hand.Stick(1, 0);
         hand.Centre();
     },
     {kFwd, kStop, kTurnRight, kStop},
     {}},
    {"the focus lost",
     [](PadInHand& hand, std::vector<std::string>& read) {
         hand.Press(PadButton::Enable);
         hand.Stick(0.7, 0.7);
         QWidget other;
         // Kept as text in read, so a desktop that did not pass the focus on fails the case with a
         // readable difference.
         read.push_back(Activate(&other) ? "another window active" : "the panel still active");
         // Polled twice, so that a stop repeated while the focus is away would show as a second
         // kStop.
         hand.gamepad.Poll();
         hand.gamepad.Poll();
         hand.Stick(0, 1); // no window of the program is active: the stick does nothing
         // The other window goes first, then the panel is made active again, so the moves below
         // reach a gamepad whose program has the focus.
         other.hide();
         Activate(hand.window);
         hand.Stick(0, -1); // back, but the stick was not centred
         hand.Centre();
         hand.Stick(0, -1);
         hand.Centre();
     },
     {kForwardRight, kStop, kBwd, kStop},
     {"another window active"}},
    {"the south button, with nothing walking and without the enable button",
     [](PadInHand& hand, std::vector<std::string>&) { hand.Click(PadButton::South); },
     {kStop},
     {}},
    {"the south button while walking",
     [](PadInHand& hand, std::vector<std::string>&) {
         hand.Press(PadButton::Enable);
         hand.Stick(0, 1);
         // The stop comes with the button held and the stick still up. The stick then has to be
         // centred before it drives again, so the first move to the left is ignored and the second
         // one turns.
         hand.Click(PadButton::South);
         hand.Stick(-1, 0);
         hand.Centre();
         // The case ends with the robot still turning, so its texts end without a stop. The hand
         // is destroyed after the marker, and whatever that sends lies past the texts compared.
         hand.Stick(-1, 0);
     },
     {kFwd, kStop, kTurnLeft},
     {}},
};

class GamepadWalkEnds : public GamepadDriving, public testing::WithParamInterface<WalkEndCase> {};

TEST_P(GamepadWalkEnds, StopsOnceAndDrivesAgainOnlyOnceTheStickWasCentred) {
    const WalkEndCase& c = GetParam();
    CSimpleDlg panel;
    std::vector<std::string> read;
    harness.Run(panel, [&](CDialog& dialog) {
        PadInHand hand(dialog);
        c.moves(hand, read);
        Marker(dialog);
    });
    // The case lists only its own texts; the marker is added here because Motions ends with it.
    std::vector<std::string> expected = c.texts;
    expected.push_back(kMarkerText);
    EXPECT_EQ(Motions(), expected);
    EXPECT_EQ(read, c.read);
}

INSTANTIATE_TEST_SUITE_P(Ends, GamepadWalkEnds, testing::ValuesIn(kWalkEnds), NameFrom<&WalkEndCase::name>());

// ---- The buttons ----

TEST_F(GamepadDriving, TheFaceButtonsTakeThePosturesWithTheEnableButtonHeld) {
    CSimpleDlg panel;
    harness.Run(panel, [](CDialog& dialog) {
        PadInHand hand(dialog);
        hand.Click(PadButton::North); // without enable: nothing
        hand.pad->Start(true);        // a button that does nothing
        // Start was set without a poll of its own. This press polls with it still down, so a text
        // sent for it would land in the log.
        hand.Press(PadButton::Enable);
        // West stands, north sits and east lies, in the order of the expected texts. The click on
        // north before the enable button went down must leave no second SIT.
        hand.Click(PadButton::West);
        hand.Click(PadButton::North);
        hand.Click(PadButton::East);
        hand.Click(PadButton::DpadUp); // the Simple panel has no head pad
        hand.Pull(PadTrigger::Left);   // nor kicks
        Marker(dialog);
    });
    EXPECT_EQ(Motions(), (std::vector<std::string>{"PLAY:ACTION:STAND", "PLAY:ACTION:SIT", "PLAY:ACTION:LIE",
                                                   kMarkerText}));
}

TEST_F(GamepadDriving, TheTriggersKickWithEitherPawInTheSoccerPanel) {
    CSoccerDlg panel;
    harness.Run(panel, [](CDialog& dialog) {
        PadInHand hand(dialog);
        hand.Pull(PadTrigger::Left); // without enable: nothing
        hand.Press(PadButton::Enable);
        // The left trigger kicks with 10 and the right one with -10, the same sign for left as in
        // the walk texts. Pull lets each trigger go again, and the release must send nothing.
        hand.Pull(PadTrigger::Left);
        hand.Pull(PadTrigger::Right);
        // The stick position that gives WALK in the Simple panel gives WALK.STYLE2 here, because
        // the Soccer panel walks in the style the fixture set.
        hand.Stick(0, 1);
        hand.Centre();
        Marker(dialog);
    });
    EXPECT_EQ(Motions(), (std::vector<std::string>{"PLAY:ACTION:KICK:10:300", "PLAY:ACTION:KICK:-10:300",
                                                   "PLAY:ACTION:WALK.STYLE2:0:10000", kStop, kMarkerText}));
}

TEST_F(GamepadDriving, TheDpadMovesTheHeadInTheComplexPanel) {
    CComplexDlg panel;
    harness.Run(panel, [](CDialog& dialog) {
        PadInHand hand(dialog);
        hand.Click(PadButton::DpadLeft); // without enable: nothing
        hand.Press(PadButton::Enable);
        // One text for each click: up and down give the second number, 45 and -45, while left and
        // right give the first, 60 and -60. The releases in between must send nothing.
        for (PadButton button :
             {PadButton::DpadUp, PadButton::DpadDown, PadButton::DpadLeft, PadButton::DpadRight})
            hand.Click(button);
        hand.Pull(PadTrigger::Right); // the Complex panel has no kicks
        Marker(dialog);
    });
    EXPECT_EQ(Motions(),
              (std::vector<std::string>{"PLAY:ACTION:MOVE.HEAD.FAST:0:45", "PLAY:ACTION:MOVE.HEAD.FAST:0:-45",
                                        "PLAY:ACTION:MOVE.HEAD.FAST:60:0", "PLAY:ACTION:MOVE.HEAD.FAST:-60:0",
                                        kMarkerText}));
}

TEST_F(GamepadDriving, TheCommandLogNamesThePad) {
    CSimpleDlg panel;
    std::vector<std::string> sources;
    harness.Run(panel, [&](CDialog& dialog) {
        PadInHand hand(dialog);
        hand.Press(PadButton::Enable);
        hand.Stick(0, 1);
        hand.Centre();
        hand.Click(PadButton::South);
        // The last three entries are the walk, the stop from the centring and the stop from the
        // south button. They are read before the run ends and without a marker, which would
        // otherwise be the last entry. With fewer than three entries the subtraction wraps round,
        // the loop does not run, and the comparison below fails.
        for (std::size_t i = g_commandLog.Count() - 3; i < g_commandLog.Count(); ++i)
            sources.emplace_back(g_commandLog.At(i).source.data());
    });
    EXPECT_EQ(sources, (std::vector<std::string>{"pad", "pad", "pad"}));
}

// ---- Among the other sources ----

TEST_F(GamepadDriving, APhoneThatDrivesKeepsThePadOutButThePadsStopActs) {
    CSimpleDlg panel;
    harness.Run(panel, [](CDialog& dialog) {
        PadInHand hand(dialog);
        const DriveSource phone(DriveSourceKind::Phone, 1, "phone 1");
        // Sends the forward walk that stands first in the log; from here the phone is the source
        // that drives.
        g_drive.Walk(phone, WalkMotion::Fwd);
        hand.Press(PadButton::Enable);
        hand.Stick(-1, 0);            // refused: the phone drives
        hand.Click(PadButton::North); // so is a posture
        hand.Centre();                // the pad drove nothing: no stop of its own
        // A stop acts whoever drives, so this ends the phone's walk. It is the one kStop expected:
        // a stop sent by the centring above would make a second.
        hand.Click(PadButton::South);
        Marker(dialog);
    });
    EXPECT_EQ(Motions(), (std::vector<std::string>{kFwd, kStop, kMarkerText}));
}

TEST_F(GamepadDriving, TheKeysTakeOverFromThePadAndThePadsCentringLeavesThemWalking) {
    CSimpleDlg panel;
    harness.Run(panel, [](CDialog& dialog) {
        PadInHand hand(dialog);
        QWidget* window = dialog.GetSafeHwnd();
        hand.Press(PadButton::Enable);
        hand.Stick(0, 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier, "d");
        // sendEvent delivers the key before it returns, so the keys have taken over by the next
        // line, with the stick still up.
        QApplication::sendEvent(window, &press);
        hand.Centre(); // the keys drive now
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_D, Qt::NoModifier, "d");
        // The stop between the right turn and the forward-left walk comes from this release, not
        // from the centring before it. That centring does count for the pad, which is why the
        // stick may drive straight away below.
        QApplication::sendEvent(window, &release);
        hand.Stick(-0.7, 0.7); // nobody drives: the pad may again
        hand.Centre();
        Marker(dialog);
    });
    EXPECT_EQ(Motions(),
              (std::vector<std::string>{kFwd, kTurnRight, kStop, kForwardLeft, kStop, kMarkerText}));
}

// ---- Which pad drives ----

TEST_F(GamepadDriving, TheSettingsNamePickThePadAndTheOthersAreIgnored) {
    CSimpleDlg panel;
    std::string status;
    harness.Run(panel, [&](CDialog& dialog) {
        // Plugged in before the gamepad starts, so the pad that drives is picked by its name and
        // not by having come first.
        CVirtualPad other("Other Pad");
        PadInHand hand(dialog, "velkaro virtual");
        // The other pad holds its enable button with the stick to the left. If it were read, a
        // left turn would show in the log.
        other.Button(PadButton::Enable, true);
        other.Stick(-1, 0);
        hand.gamepad.Poll();
        hand.Press(PadButton::Enable);
        hand.Stick(0, -1);
        hand.Centre();
        status = hand.gamepad.StatusText();
        Marker(dialog);
    });
    EXPECT_EQ(Motions(), (std::vector<std::string>{kBwd, kStop, kMarkerText}));
    EXPECT_EQ(status, kDrivingStatus);
}

TEST_F(GamepadDriving, WithoutANameTheFirstPadDrivesAndTheNextTakesOverWhenItGoes) {
    CSimpleDlg panel;
    std::vector<std::string> statuses;
    harness.Run(panel, [&](CDialog& dialog) {
        PadInHand hand(dialog, "");
        // Plugged in once the first pad has been taken on, with its button held and its stick to
        // the right, ready to turn the robot if it were read.
        CVirtualPad second("Second Pad");
        second.Button(PadButton::Enable, true);
        second.Stick(1, 0);
        hand.gamepad.Poll(); // ignored: the first pad drives
        // The first pad is in charge and its enable button is up, so the text is "hold LB" even
        // though the second pad's button is down.
        statuses.emplace_back(hand.gamepad.StatusText());
        // Unplug polls, so the second pad takes over within this call. Its stick is still to the
        // right, so the status asks for centring and no right turn is sent.
        hand.Unplug();
        statuses.emplace_back(hand.gamepad.StatusText());
        second.Stick(0, 0);
        hand.gamepad.Poll();
        second.Stick(0, 1);
        hand.gamepad.Poll();
        second.Stick(0, 0);
        hand.gamepad.Poll();
        Marker(dialog);
    });
    EXPECT_EQ(Motions(), (std::vector<std::string>{kFwd, kStop, kMarkerText}));
    EXPECT_EQ(statuses,
              (std::vector<std::string>{kWaitingStatus, "Pad: Second Pad \u2014 centre the stick to drive"}));
}

// ---- The timer ----

TEST_F(GamepadDriving, APadInUseIsPolledOftenAndAnUntouchedOneSeldom) {
    CSimpleDlg panel;
    std::vector<int> intervals;
    TickTime now = TickClockNow();
    // The gamepad's time now stands still but for the steps this test adds to now. The function
    // refers to that local variable, so the usual clock must be put back before the test returns.
    SetTickClock([&now] { return now; });
    harness.Run(panel, [&](CDialog& dialog) {
        PadInHand hand(dialog);
        intervals.push_back(hand.gamepad.PollInterval());
        hand.Press(PadButton::Enable);
        intervals.push_back(hand.gamepad.PollInterval());
        now += std::chrono::seconds(10); // held all along
        hand.gamepad.Poll();
        intervals.push_back(hand.gamepad.PollInterval());
        hand.Release(PadButton::Enable);
        // The busy spell counts from the release of the button. One millisecond short of it the
        // pad is still polled often; with the last millisecond added below, the interval becomes
        // the idle one.
        now += kPadBusySpell - std::chrono::milliseconds(1);
        hand.gamepad.Poll();
        intervals.push_back(hand.gamepad.PollInterval());
        now += std::chrono::milliseconds(1);
        hand.gamepad.Poll();
        intervals.push_back(hand.gamepad.PollInterval());
        // A click makes the pad busy again without any time passing.
        hand.Click(PadButton::South);
        intervals.push_back(hand.gamepad.PollInterval());
        // With no pad left the interval is the idle one at once, although the click was within the
        // busy spell.
        hand.Unplug();
        intervals.push_back(hand.gamepad.PollInterval());
    });
    SetTickClock(nullptr);
    EXPECT_EQ(intervals, (std::vector<int>{kPadIdlePollMs, kPadPollMs, kPadPollMs, kPadPollMs, kPadIdlePollMs,
                                           kPadPollMs, kPadIdlePollMs}));
}

TEST_F(GamepadDriving, TheTimerPollsThePadWithoutAnyoneAsking) {
    CSimpleDlg panel;
    bool armed = false, walked = false, stopped = false;
    harness.Run(panel, [&](CDialog& dialog) {
        // A failed ASSERT leaves the lambda, not the test. The three flags then stay false and the
        // checks after the run report it.
        ASSERT_TRUE(Activate(dialog.GetSafeHwnd()));
        // Made here instead of through PadInHand, whose moves poll by themselves. No line of this
        // test calls Poll, so whatever happens comes from the timer, which runs while qWaitFor
        // runs the event loop.
        CGamepad gamepad(g_drive, kVirtualPadName);
        ASSERT_TRUE(gamepad.Start());
        CVirtualPad pad;
        pad.Button(PadButton::Enable, true);
        // The stick must not move until the button has been seen with the stick centred. Otherwise
        // one poll could find both at once, and the gamepad would ask for centring.
        armed = QTest::qWaitFor([&] { return gamepad.StatusText() == kDrivingStatus; }, 2000);
        pad.Stick(0, 1);
        walked = QTest::qWaitFor([] { return g_drive.Walking(); }, 2000);
        // The stick stays up, so the stop comes from the button alone.
        pad.Button(PadButton::Enable, false);
        stopped = QTest::qWaitFor([] { return !g_drive.Walking(); }, 2000);
        Marker(dialog);
    });
    EXPECT_TRUE(armed);
    EXPECT_TRUE(walked);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(Motions(), (std::vector<std::string>{kFwd, kStop, kMarkerText}));
}

} // namespace
