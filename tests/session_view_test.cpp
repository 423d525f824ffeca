// SPDX-License-Identifier: MIT
// Ctrl+Shift+R in the view window: a session file beside the videos, recorded until the keys are pressed
// again, with the status line saying so meanwhile; Ctrl+R's video recording is left alone.
#include "panels/SoccerDlg.h"
#include "session/SessionControl.h"
#include "session/SessionTopics.h"
#include "tests/support/DesktopFolder.h"
#include "tests/support/PanelHarness.h"
#include "tests/support/SessionFiles.h"
#include "view/ViewWnd.h"

#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The same chord starts and stops the recording, so the test sends it twice, around the ticks that
// belong in the file.
void CtrlShiftR(CWnd& view) {
    QTest::keyClick(view.GetSafeHwnd(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
}

TEST(SessionView, CtrlShiftRRecordsASessionBesideTheVideosUntilPressedAgain) {
    constexpr int kTicks = 6;
    DesktopFolder videos("XDG_VIDEOS_DIR");
    PanelHarness harness;
    CSoccerDlg panel;
    std::string before, during, after;
    harness.Run(panel, [&](CDialog&) {
        // F2 has to come before ViewWindow(), whose result is dereferenced at once and so must not
        // be null by then.
        QTest::keyClick(panel.GetSafeHwnd(), Qt::Key_F2);
        CViewWnd& view = *panel.ViewWindow();
        RunTicks(panel, 1);
        before = view.StatusText();
        CtrlShiftR(view);
        // Eight ticks run in all, but only these six fall between the two presses; the counts
        // checked below would show a recording that started early or stopped late.
        RunTicks(panel, kTicks);
        during = view.StatusText();
        CtrlShiftR(view);
        RunTicks(panel, 1);
        after = view.StatusText();
    });
    // The recorder must have finished before the folder is listed and the file read back.
    g_session.Recorder().WaitIdle();

    EXPECT_EQ(before.find("SESSION"), std::string::npos) << before;
    // Searching backwards from position 0 matches only at the start of the text: "SESSION 00:03"
    // passes, "SESSION 00:12" does not.
    EXPECT_EQ(during.rfind("SESSION 00:0", 0), 0u) << during;
    EXPECT_NE(during.find(" MB"), std::string::npos) << during;
    EXPECT_EQ(after.find("SESSION"), std::string::npos) << after;

    const std::vector<std::string> files = videos.Files();
    // An assertion, because files[0] below needs an entry to exist.
    ASSERT_EQ(files.size(), 1u); // no video
    const std::filesystem::path file = videos.Velkaro() / files[0];
    EXPECT_EQ(file.extension(), ".mcap");
    EXPECT_EQ(file.filename().string().rfind("velkaro-", 0), 0u);
    const ReadSession read = ReadSessionFile(file);
    ASSERT_EQ(read.result.end, McapEnd::Complete) << read.result.error;
    EXPECT_EQ(read.On(session::kCameraTopic).size(), static_cast<std::size_t>(kTicks));
    EXPECT_EQ(read.On(session::kImageTopic).size(), static_cast<std::size_t>(kTicks));
    EXPECT_EQ(read.Metadata(session::kSessionMetadata, "velkaro_version"), VELKARO_VERSION);
    EXPECT_TRUE(harness.boxes.empty());
    HandToReferenceReader(file, "view");
}

} // namespace
