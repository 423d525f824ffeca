// SPDX-License-Identifier: MIT
// Keyboard driving in the panels against the stand-in robot's command log: holding, repeating, releasing and
// overlapping keys, the walk style of the Soccer and Complex panels, keys wherever the focus is, the stop
// when the panel loses the focus, the tooltips, and the pick dialog, where keys never drive.
#include "app/PickDlg.h"
#include "drive/DriveControl.h"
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

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace panel;

namespace {

// A key event as the keyboard gives it to the widget with the focus.
void SendKey(QWidget* target, QEvent::Type type, Qt::Key key, bool autoRepeat = false,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The text is the key's letter in lower case, as a keyboard gives it with no Shift: Qt::Key_W
    // holds the code of 'W', so the event carries "w". An edit field or a list that handled the
    // event would see that letter.
    QKeyEvent event(type, key, modifiers, QString(QChar(key)).toLower(), autoRepeat);
    // Delivery is synchronous: the handlers have run when this returns, so the event can live on
    // the stack and the order of the calls in a test is the order of the texts in the log.
    QApplication::sendEvent(target, &event);
}

void Press(QWidget* target, Qt::Key key, bool autoRepeat = false) {
    SendKey(target, QEvent::KeyPress, key, autoRepeat);
}

void Release(QWidget* target, Qt::Key key) {
    SendKey(target, QEvent::KeyRelease, key);
}

// The id must name a control of the dialog, as the result of GetDlgItem is used without a check.
QWidget* Control(CDialog& dialog, int id) {
    return dialog.GetDlgItem(id)->GetSafeHwnd();
}

// Ends a test's keys with a text of its own, after which the log holds all they sent.
void Marker(CDialog& dialog) {
    ClickControl(dialog, kLie);
}

// Shows the window first, since a hidden one can't become active, then waits, because the window
// system grants activation in its own time. False when the wait runs out.
bool Activate(QWidget* window) {
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Declaration order matters: folder is built before harness and destroyed after it, so the
// temporary directory is there for as long as the harness lives.
class KeyboardDriving : public testing::Test {
  protected:
    // Both styles are globals that outlive a panel. Without this reset, the style one test picks,
    // such as 13 or 46 on the Soccer panel, would show up in the texts of the next.
    KeyboardDriving() { g_soccerWalkStyle = g_complexWalkStyle = kStartWalkStyle; }

    // Read it after harness.Run, in a test whose last step was Marker. The marker's text is part
    // of the result, which is why each expected list ends with kMarkerText.
    std::vector<std::string> Motions() const { return MotionsUntilMarker(harness.sim); }

    TempCurrentDirectory folder; // the Complex panel finds no actions file
    PanelHarness harness;
};

} // namespace

TEST_F(KeyboardDriving, HoldingAKeyWalksOnceAndReleasingItStops) {
    CSimpleDlg panel;
    harness.Run(panel, [](CDialog& dialog) {
        QWidget* window = dialog.GetSafeHwnd();
        Press(window, Qt::Key_W);
        // Five repeats add nothing to the log: the key is already down, so only the first press
        // sends a WALK.
        for (int i = 0; i < 5; ++i)
            Press(window, Qt::Key_W, true); // the keyboard's own repeat
        Release(window, Qt::Key_W);
        Marker(dialog);
    });
    EXPECT_EQ(Motions(),
              (std::vector<std::string>{"PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:STOP_WALK", kMarkerText}));
    EXPECT_TRUE(harness.boxes.empty());
}

TEST_F(KeyboardDriving, EachKeySendsWhatItsButtonSends) {
    // Eight keys give a pair each, the move at the press and STOP_WALK at the release. X gives a
    // single STOP_WALK at its press and nothing at its release, so 8 * 2 + 1 texts come before the
    // marker. Positive angles and turns are to the left: Q walks at 45, E at -45.
    const std::vector<std::string> expected = {
        "PLAY:ACTION:WALK:0:10000",   "PLAY:ACTION:STOP_WALK",      "PLAY:ACTION:WALK:-180:10000",
        "PLAY:ACTION:STOP_WALK",      "PLAY:ACTION:TURN:10000",     "PLAY:ACTION:STOP_WALK",
        "PLAY:ACTION:TURN:-10000",    "PLAY:ACTION:STOP_WALK",      "PLAY:ACTION:WALK:45:10000",
        "PLAY:ACTION:STOP_WALK",      "PLAY:ACTION:WALK:-45:10000", "PLAY:ACTION:STOP_WALK",
        "PLAY:ACTION:WALK:135:10000", "PLAY:ACTION:STOP_WALK",      "PLAY:ACTION:WALK:-135:10000",
        "PLAY:ACTION:STOP_WALK",      "PLAY:ACTION:STOP_WALK",      kMarkerText};
    CSimpleDlg panel;
    harness.Run(panel, [](CDialog& dialog) {
        // The keys must stay in the order of the expected texts, which are compared as one
        // sequence.
        for (Qt::Key key : {Qt::Key_W, Qt::Key_S, Qt::Key_A, Qt::Key_D, Qt::Key_Q, Qt::Key_E, Qt::Key_Z,
                            Qt::Key_C, Qt::Key_X}) {
            Press(dialog.GetSafeHwnd(), key);
            Release(dialog.GetSafeHwnd(), key);
        }
        Marker(dialog);
    });
    EXPECT_EQ(Motions(), expected);
}

TEST_F(KeyboardDriving, OverlappingKeysHandTheWalkToTheKeyStillHeld) {
    CSimpleDlg panel;
    harness.Run(panel, [](CDialog& dialog) {
        QWidget* window = dialog.GetSafeHwnd();
        Press(window, Qt::Key_W);
        // The newest key takes over at once, with no STOP_WALK between: the log goes from WALK:0
        // straight to TURN:-10000.
        Press(window, Qt::Key_D);
        // W is down but D is in charge, so W's repeat sends nothing and does not take the walk
        // back.
        Press(window, Qt::Key_W, true);
        Release(window, Qt::Key_D); // W is still down: it walks on
        Press(window, Qt::Key_A);
        Release(window, Qt::Key_W); // A is in charge: nothing changes
        Release(window, Qt::Key_A);
        Marker(dialog);
    });
    EXPECT_EQ(Motions(), (std::vector<std::string>{"PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:TURN:-10000",
                                                   "PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:TURN:10000",
                                                   "PLAY:ACTION:STOP_WALK", kMarkerText}));
}

TEST_F(KeyboardDriving, XStopsAtOnceAndTheKeysStillHeldAreSpent) {
    CSimpleDlg panel;
    harness.Run(panel, [](CDialog& dialog) {
        QWidget* window = dialog.GetSafeHwnd();
        Press(window, Qt::Key_E);
        Press(window, Qt::Key_X);
        Release(window, Qt::Key_X);
        // A repeat after X must not start the walk again, and the release that follows must not
        // send a second stop. E drives again only after a fresh press.
        Press(window, Qt::Key_E, true);
        Release(window, Qt::Key_E);
        Marker(dialog);
    });
    EXPECT_EQ(Motions(),
              (std::vector<std::string>{"PLAY:ACTION:WALK:-45:10000", "PLAY:ACTION:STOP_WALK", kMarkerText}));
}

TEST_F(KeyboardDriving, APressWithControlDoesNotDrive) {
    CSimpleDlg panel;
    harness.Run(panel, [](CDialog& dialog) {
        SendKey(dialog.GetSafeHwnd(), QEvent::KeyPress, Qt::Key_S, false, Qt::ControlModifier);
        SendKey(dialog.GetSafeHwnd(), QEvent::KeyRelease, Qt::Key_S, false, Qt::ControlModifier);
        Marker(dialog);
    });
    // The marker alone: neither the press nor the release with Control reached the robot as a
    // motion.
    EXPECT_EQ(Motions(), std::vector<std::string>{kMarkerText});
}

TEST_F(KeyboardDriving, TheSoccerPanelsKeysCarryItsSpeed) {
    CSoccerDlg panel;
    harness.Run(panel, [](CDialog& dialog) {
        // The speed button sends no motion itself; it sets the style that the next key's text
        // carries, here WALK.STYLE13 for Q. After the second button, D sends TURN.STYLE46.
        ClickControl(dialog, soccer::kHyper);
        Press(dialog.GetSafeHwnd(), Qt::Key_Q);
        Release(dialog.GetSafeHwnd(), Qt::Key_Q);
        ClickControl(dialog, soccer::kBandy);
        Press(dialog.GetSafeHwnd(), Qt::Key_D);
        Release(dialog.GetSafeHwnd(), Qt::Key_D);
        Marker(dialog);
    });
    EXPECT_EQ(Motions(), (std::vector<std::string>{"PLAY:ACTION:WALK.STYLE13:45:10000",
                                                   "PLAY:ACTION:STOP_WALK", "PLAY:ACTION:TURN.STYLE46:-10000",
                                                   "PLAY:ACTION:STOP_WALK", kMarkerText}));
}

// The style list has the focus: a letter would otherwise pick the next style and set the robot walking in it.
TEST_F(KeyboardDriving, AFocusedDropDownListDoesNotSwallowTheKeys) {
    CComplexDlg panel;
    int styleAfter = -1;
    harness.Run(panel, [&](CDialog& dialog) {
        // The choice itself sends the first expected text, WALK.STYLE36:0:10000, before any key is
        // pressed.
        ChooseListItem(dialog, complex::kStyleList, 8); // Style 36: Small Step (20), which walks
        auto* list = static_cast<QComboBox*>(Control(dialog, complex::kStyleList));
        list->setFocus();
        // The events go to the list and not to the panel's window, so the panel has to catch them
        // before the list handles them.
        Press(list, Qt::Key_S);
        Press(list, Qt::Key_S, true);
        Release(list, Qt::Key_S);
        Press(Control(dialog, complex::kPerformList), Qt::Key_A);
        Release(Control(dialog, complex::kPerformList), Qt::Key_A);
        // Still row 8 if the list never saw the S, which it would have used to look for an entry.
        styleAfter = list->currentIndex();
        Marker(dialog);
    });
    EXPECT_EQ(Motions(), (std::vector<std::string>{"PLAY:ACTION:WALK.STYLE36:0:10000",
                                                   "PLAY:ACTION:WALK.STYLE36:-180:10000",
                                                   "PLAY:ACTION:STOP_WALK", "PLAY:ACTION:TURN.STYLE36:10000",
                                                   "PLAY:ACTION:STOP_WALK", kMarkerText}));
    EXPECT_EQ(styleAfter, 8);
}

TEST_F(KeyboardDriving, KeysActOnAnOpenDropDownList) {
    CComplexDlg panel;
    harness.Run(panel, [&](CDialog& dialog) {
        auto* list = static_cast<QComboBox*>(Control(dialog, complex::kStyleList));
        list->showPopup();
        // An open list shows its entries in a popup window of its own, and the keys go to this
        // view instead of the combo box. No entry is chosen here, so the walk carries style 2, the
        // one the panel starts with.
        QWidget* popup = list->view();
        Press(popup, Qt::Key_W);
        Release(popup, Qt::Key_W);
        list->hidePopup();
        Marker(dialog);
    });
    EXPECT_EQ(Motions(), (std::vector<std::string>{"PLAY:ACTION:WALK.STYLE2:0:10000", "PLAY:ACTION:STOP_WALK",
                                                   kMarkerText}));
}

namespace {

// What takes the focus from the panel: it becomes active and the key's release, if any, goes to it. Whether
// it became active.
bool AnotherWindowTakesIt(QWidget*, std::optional<Qt::Key> release) {
    QWidget other;
    const bool active = Activate(&other);
    // The release goes to the other window, so the panel's stop has to come from losing the
    // activation.
    if (release)
        Release(&other, *release);
    other.hide();
    return active;
}

// A message box is owned by the panel, yet it is a window of its own that takes the focus.
bool AMessageBoxTakesIt(QWidget* panel, std::optional<Qt::Key> release) {
    bool active = false;
    QMessageBox box(QMessageBox::Warning, "velkaro", "Something to say", QMessageBox::Ok, panel);
    // exec() blocks in its own event loop, so the steps are queued beforehand and run once that
    // loop turns. Without done() at their end, exec() would not return.
    QTimer::singleShot(0, &box, [&] {
        active = QTest::qWaitForWindowActive(&box);
        if (release)
            Release(&box, *release);
        box.done(QMessageBox::Ok);
    });
    box.exec();
    return active;
}

// takeFocus is a plain function pointer, so both ways of taking the focus share one signature,
// even where the panel goes unused.
struct FocusLossCase {
    const char* name;
    Qt::Key key;
    bool heldWhileLeaving; // else released before the focus goes
    bool (*takeFocus)(QWidget* panel, std::optional<Qt::Key> release);
    std::vector<std::string> texts; // before the marker
};

// In the first two cases the STOP_WALK comes from the focus loss, in the last from the key's own
// release, and losing the focus then must add no second one.
const FocusLossCase kFocusLosses[] = {
    {"another window while a key is held",
     Qt::Key_Z,
     true,
     AnotherWindowTakesIt,
     {"PLAY:ACTION:WALK:135:10000", "PLAY:ACTION:STOP_WALK"}},
    {"a message box while a key is held",
     Qt::Key_A,
     true,
     AMessageBoxTakesIt,
     {"PLAY:ACTION:TURN:10000", "PLAY:ACTION:STOP_WALK"}},
    {"another window with no key held",
     Qt::Key_W,
     false,
     AnotherWindowTakesIt,
     {"PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:STOP_WALK"}},
};

class KeyboardFocusLoss : public KeyboardDriving, public testing::WithParamInterface<FocusLossCase> {};

} // namespace

// The stop goes out once, and only for a key still held.
TEST_P(KeyboardFocusLoss, StopsAWalkWhoseKeyIsHeldOnce) {
    const FocusLossCase& c = GetParam();
    CSimpleDlg panel;
    bool otherActive = false;
    harness.Run(panel, [&](CDialog& dialog) {
        QWidget* window = dialog.GetSafeHwnd();
        // The panel must be active first, or it would have no activation to lose. A failed ASSERT
        // leaves only this lambda; the checks after Run still happen.
        ASSERT_TRUE(Activate(window));
        Press(window, c.key);
        if (!c.heldWhileLeaving)
            Release(window, c.key);
        otherActive = c.takeFocus(window, c.heldWhileLeaving ? std::optional(c.key) : std::nullopt);
        // Coming back must send nothing: the key that was held does not take up its walk again.
        Activate(window);
        Marker(dialog);
    });
    // Without this, a window that never became active could be mistaken for a fault in the stop.
    EXPECT_TRUE(otherActive);
    std::vector<std::string> expected = c.texts;
    expected.push_back(kMarkerText);
    EXPECT_EQ(Motions(), expected);
}

INSTANTIATE_TEST_SUITE_P(FocusTakenBy, KeyboardFocusLoss, testing::ValuesIn(kFocusLosses),
                         NameFrom<&FocusLossCase::name>());

// The view window forwards the drive keys: handing it the activation is not losing the focus.
TEST_F(KeyboardDriving, TheWindowThatDrivesKeepsTheWalkGoingUntilItsKeyIsReleased) {
    CSimpleDlg panel;
    harness.Run(panel, [&](CDialog& dialog) {
        ASSERT_TRUE(Activate(dialog.GetSafeHwnd()));
        QWidget view;
        // Registered before it is activated, so that g_drive counts it among its own windows and
        // W's walk goes on.
        g_drive.AddWindow(&view);
        Press(dialog.GetSafeHwnd(), Qt::Key_W);
        Activate(&view);
        g_drive.Key(WM_KEYDOWN, 'D', 0);
        g_drive.Key(WM_KEYUP, 'D', 0); // W is still down
        // Null means that none of the driving windows got the activation. The first call sends the
        // STOP_WALK for W; the second finds nothing left to stop and sends none.
        g_drive.Deactivated(nullptr);
        g_drive.Deactivated(nullptr);
        // The view is local to this lambda, so it is taken out of g_drive before it is destroyed.
        g_drive.RemoveWindow(&view);
        view.hide();
        Marker(dialog);
    });
    EXPECT_EQ(Motions(),
              (std::vector<std::string>{"PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:TURN:-10000",
                                        "PLAY:ACTION:WALK:0:10000", "PLAY:ACTION:STOP_WALK", kMarkerText}));
}

TEST_F(KeyboardDriving, TheWalkPadsTooltipsNameTheirKeys) {
    CSoccerDlg panel;
    std::vector<std::string> tips;
    harness.Run(panel, [&](CDialog& dialog) {
        // The sit button has no drive key and thus an empty tooltip. Stop's says nothing of
        // holding, since X acts at the press.
        for (int id :
             {kFwd, kBwd, kLeft, kRight, kForwardLeft, kForwardRight, kBackLeft, kBackRight, kStop, kSit})
            tips.push_back(Control(dialog, id)->toolTip().toStdString());
    });
    EXPECT_EQ(tips, (std::vector<std::string>{"Fwd \u2014 hold W", "Bwd \u2014 hold S", "Left \u2014 hold A",
                                              "Right \u2014 hold D", "FL \u2014 hold Q", "FR \u2014 hold E",
                                              "BL \u2014 hold Z", "BR \u2014 hold C", "Stop \u2014 X", ""}));
}

// The field takes both letters: nothing catches them on the way.
TEST(KeyboardDrivingPick, KeysNeverActInThePickDialog) {
    std::string typed;
    // DoModal returns only when the dialog ends, so the typing is done from this hook, which also
    // has to end the dialog.
    SetModalDialogHook([&typed](CDialog& dialog) {
        QWidget* field = dialog.GetDlgItem(pick::kOctet1)->GetSafeHwnd();
        static_cast<QLineEdit*>(field)->clear();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_W);
        QTest::keyClick(field, Qt::Key_X);
        // Read while the dialog is still open, before EndDialog.
        typed = dialog.GetDlgItemText(pick::kOctet1);
        dialog.EndDialog(IDCANCEL);
    });
    CPickDlg pick;
    pick.DoModal();
    // The hook holds a reference to the local string, so it must not outlive this test.
    SetModalDialogHook(nullptr);
    EXPECT_EQ(typed, "wx");
}
