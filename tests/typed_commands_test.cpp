// SPDX-License-Identifier: MIT
// Typing a command: the recall list on its own, then the command log's input line against the stand-in
// robot, where a typed text goes out as it is, a typed walk counts as a walk, and keys typed there never
// drive.
#include "app/RemoteApp.h"
#include "drive/DriveControl.h"
#include "panels/PanelRobot.h"
#include "panels/SimpleDlg.h"
#include "platform/WinApp.h"
#include "tests/support/MotionLog.h"
#include "tests/support/PanelHarness.h"
#include "tests/support/TestSettings.h"
#include "view/TypedCommands.h"
#include "view/TypedSettings.h"
#include "view/ViewWnd.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TypedCommands, UpGoesBackAndDownComesForwardToAnEmptyLine) {
    CTypedCommands typed;
    EXPECT_EQ(typed.Older(), "");
    typed.Add("RUN");
    typed.Add("SIM:FAULT:OFF");
    typed.Add("RUN"); // sent again: it becomes the newest, once
    EXPECT_EQ(typed.All(), (std::vector<std::string>{"SIM:FAULT:OFF", "RUN"}));
    EXPECT_EQ(typed.Older(), "RUN");
    EXPECT_EQ(typed.Older(), "SIM:FAULT:OFF");
    EXPECT_EQ(typed.Older(), "SIM:FAULT:OFF"); // the oldest stays
    EXPECT_EQ(typed.Newer(), "RUN");
    EXPECT_EQ(typed.Newer(), "");
    EXPECT_EQ(typed.Newer(), "");
}

TEST(TypedCommands, KeepsTheLastFifty) {
    CTypedCommands typed;
    for (int i = 1; i <= 60; ++i)
        typed.Add("T" + std::to_string(i));
    const std::vector<std::string> all = typed.All();
    ASSERT_EQ(all.size(), kTypedCommandsKept);
    EXPECT_EQ(all.front(), "T11");
    EXPECT_EQ(all.back(), "T60");
}

TEST(TypedCommands, TheInputLineSendsTheTextAsItIsAndItsKeysNeverDrive) {
    RemoveTestSettings();
    CWinApp app("velkaro"); // the settings' owner
    app.SetRegistryKey(kRegistryKey);
    PanelHarness harness;
    CSimpleDlg panel;
    bool walking = false;
    std::string recalled;
    harness.Run(panel, [&](CDialog&) {
        QTest::keyClick(panel.GetSafeHwnd(), Qt::Key_F2);
        CViewWnd& view = *panel.ViewWindow();
        QTest::keyClick(view.GetSafeHwnd(), Qt::Key_L);
        CWnd* line = view.GetDlgItem(kViewCommandLine);
        ASSERT_NE(line, nullptr);
        view.GetSafeHwnd()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.GetSafeHwnd()));
        line->SetFocus();
        ASSERT_TRUE(line->HasFocus());
        QTest::keyClicks(line->GetSafeHwnd(), "wasd x"); // letters, not drive keys, while typing
        EXPECT_EQ(line->GetWindowText(), "wasd x");
        line->SetWindowText("");
        QTest::keyClicks(line->GetSafeHwnd(), "PLAY:ACTION:WALK:45:10000");
        QTest::keyClick(line->GetSafeHwnd(), Qt::Key_Return);
        EXPECT_EQ(line->GetWindowText(), "");
        walking = g_drive.Walking();
        QTest::keyClick(line->GetSafeHwnd(), Qt::Key_Up);
        recalled = line->GetWindowText();
        line->SetWindowText(kMarkerText);
        QTest::keyClick(line->GetSafeHwnd(), Qt::Key_Return);
    });
    EXPECT_EQ(MotionsUntilMarker(harness.sim),
              (std::vector<std::string>{"PLAY:ACTION:WALK:45:10000", kMarkerText}));
    EXPECT_TRUE(walking);
    EXPECT_EQ(recalled, "PLAY:ACTION:WALK:45:10000");
    const std::string settings = ReadTestSettings();
    EXPECT_NE(settings.find("[TypedCommands]\n1=PLAY:ACTION:WALK:45:10000\n2=PLAY:ACTION:LIE\n"),
              std::string::npos)
        << settings;
    EXPECT_EQ(settings.find("3="), std::string::npos) << settings; // only the entries that exist
    EXPECT_TRUE(harness.boxes.empty());
}

// The section older versions wrote, with a space and every entry empty or not, is carried over once.
TEST(TypedCommands, TheOldSectionIsCarriedOverOnce) {
    struct Case {
        const char* name;
        std::string before;
        std::vector<std::string> loaded;
        std::string after;
    };
    std::string old = "[Typed%20commands]\n1=RUN\n2=SIT\n";
    for (int entry = 3; entry <= 50; ++entry)
        old += std::to_string(entry) + "=\n";
    const Case cases[] = {
        {"old only", old, {"RUN", "SIT"}, "[TypedCommands]\n1=RUN\n2=SIT\n"},
        {"old and new", old + "\n[TypedCommands]\n1=END\n", {"END"}, "[TypedCommands]\n1=END\n"},
        {"old, empty", "[Typed%20commands]\n1=\n2=\n", {}, ""},
        {"new only", "[TypedCommands]\n1=RUN\n2=END\n", {"RUN", "END"}, "[TypedCommands]\n1=RUN\n2=END\n"},
    };
    CWinApp app("velkaro");
    app.SetRegistryKey(kRegistryKey);
    for (const Case& c : cases) {
        RemoveTestSettings();
        WriteTestSettings(c.before);
        EXPECT_EQ(LoadTypedCommands(app), c.loaded) << c.name;
        EXPECT_EQ(ReadTestSettings(), c.after) << c.name;
        EXPECT_EQ(LoadTypedCommands(app), c.loaded) << c.name << ", loaded again";
    }
}
