// SPDX-License-Identifier: MIT
// The command log: its ring of the last 500 texts, what the link records as it sends and as its queries
// end, the lines the view's pane shows, and the whole road from a Complex panel against the stand-in robot
// to the pane and the clipboard.
#include "link/CommandLog.h"
#include "link/LinkSocket.h"
#include "link/Reconnect.h"
#include "panels/ComplexDlg.h"
#include "panels/PanelRobot.h"
#include "platform/Clipboard.h"
#include "platform/TestSeams.h"
#include "res/ResourceIds.h"
#include "tests/support/ComplexSetUpTexts.h"
#include "tests/support/LocalTime.h"
#include "tests/support/PanelHarness.h"
#include "tests/support/ScriptedPeer.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempCurrentDirectory.h"
#include "view/CommandLogText.h"
#include "view/ViewWnd.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Copies the texts from oldest to newest. Each one is read up to its closing null, so unused room
// in the entry does not show.
std::vector<std::string> TextsOf(const CCommandLog& log) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < log.Count(); ++i)
        texts.emplace_back(log.At(i).text.data());
    return texts;
}

} // namespace

// One text more than the log holds: T1 is dropped, T2 becomes entry 0 and T501 the last. Sequence
// numbers start at 1 and keep counting past the drop, so the next one is 502 although only 500
// entries exist.
TEST(CommandLog, KeepsTheLast500TextsInTheOrderSent) {
    CCommandLog log;
    for (int i = 1; i <= 501; ++i)
        EXPECT_EQ(log.RecordText(("T" + std::to_string(i)).c_str(), true), static_cast<std::uint64_t>(i));
    ASSERT_EQ(log.Count(), 500u);
    EXPECT_EQ(TextsOf(log).front(), "T2");
    EXPECT_EQ(TextsOf(log).back(), "T501");
    for (std::size_t i = 1; i < log.Count(); ++i)
        EXPECT_EQ(log.At(i).sequence, log.At(i - 1).sequence + 1);
    EXPECT_EQ(log.NextSequence(), 502u);
}

// The first query has sequence 1, the 499 commands take 2 to 500, and the second query, 501,
// pushes the first one out. In a ring of 500 the numbers 1 and 501 share a place, so the late
// answer "350" must be recognised by its number and ignored, not written over "87".
TEST(CommandLog, AQueryOutcomeGoesToItsOwnTextAndNotToOneThatHasGone) {
    CCommandLog log;
    const std::uint64_t first = log.RecordText("PRINT:%d:Distance", true);
    for (int i = 0; i < kCommandLogEntries - 1; ++i)
        log.RecordText("PLAY:ACTION:STAND", true);
    const std::uint64_t query = log.RecordText("PRINT:%d:Batt_Rest", true);
    log.RecordAnswer(query, "87");
    log.RecordAnswer(first, "350"); // dropped when the 501st text came
    const LoggedCommand& last = log.At(log.Count() - 1);
    EXPECT_EQ(last.outcome, CommandOutcome::Answered);
    EXPECT_STREQ(last.answer.data(), "87");
    // Leaves out the last entry, which is the answered query. The other 499 must be untouched by
    // either answer.
    for (std::size_t i = 0; i + 1 < log.Count(); ++i)
        ASSERT_EQ(log.At(i).outcome, CommandOutcome::Sent) << i;
    // An outcome can be replaced while its text is still in the log: the same query goes from
    // Answered to NoValue.
    log.RecordFailure(query, CommandOutcome::NoValue);
    EXPECT_EQ(log.At(log.Count() - 1).outcome, CommandOutcome::NoValue);
}

// 300 characters exceed the room of an entry. What is kept is one less than kLoggedTextSize,
// because the closing null needs a place, and textCut tells a cut text from one that just fits.
TEST(CommandLog, KeepsALongTextCutAndMarked) {
    CCommandLog log;
    const std::string text(300, 'A');
    log.RecordText(text.c_str(), false);
    EXPECT_EQ(std::string(log.At(0).text.data()), text.substr(0, kLoggedTextSize - 1));
    EXPECT_TRUE(log.At(0).textCut);
    EXPECT_EQ(log.At(0).outcome, CommandOutcome::NotSent);
}

TEST(CommandLog, TheLinkRecordsEachTextAsSentAndEachQueryAsItEnds) {
    ScriptedPeer peer(kCommandPort);
    CCommandLog log;
    CLinkSocket link(&log);
    ASSERT_TRUE(link.Connect(peer.Address(), kCommandPort));
    // The script must follow the order of the calls below. Each Expect counts one byte more than
    // the characters of its text: PLAY:ACTION:STAND has 17 and is awaited as 18, PRINT:%d:Wait has
    // 13 and is awaited as 14.
    peer.Expect(18) // PLAY:ACTION:STAND
        .Expect(19)
        .Reply(TextBytes("PRINT:%d:Batt_Rest"))
        .Reply(TextBytes("87")) // answered
        .Expect(18)
        .Reply(TextBytes("PRINT:%d:Distanc")) // an echo one short
        .Expect(19)
        .Reply(TextBytes("PRINT:%d:Pink_Ball")) // the value never comes
        .Expect(14);                            // nothing at all comes
    EXPECT_TRUE(link.SendText("PLAY:ACTION:STAND"));
    EXPECT_EQ(link.QueryVariable("Batt_Rest"), 87);
    // The caller sees -1 for all three failed queries; only the log keeps apart a wrong echo, a
    // missing value and no echo at all.
    EXPECT_EQ(link.QueryVariable("Distance"), -1);
    EXPECT_EQ(link.QueryVariable("Pink_Ball"), -1);
    EXPECT_EQ(link.QueryVariable("Wait"), -1);
    link.Close();
    // A text refused on a closed link is still recorded, as NotSent, which is why the list below
    // has six texts and not five.
    EXPECT_FALSE(link.SendText("PLAY:ACTION:SIT"));

    const std::vector<std::string> texts = {"PLAY:ACTION:STAND",  "PRINT:%d:Batt_Rest", "PRINT:%d:Distance",
                                            "PRINT:%d:Pink_Ball", "PRINT:%d:Wait",      "PLAY:ACTION:SIT"};
    const std::vector<CommandOutcome> outcomes = {CommandOutcome::Sent,      CommandOutcome::Answered,
                                                  CommandOutcome::WrongEcho, CommandOutcome::NoValue,
                                                  CommandOutcome::NoEcho,    CommandOutcome::NotSent};
    // Has to stop the test on a mismatch, since the loop below indexes the log by the length of
    // the expected list.
    ASSERT_EQ(TextsOf(log), texts);
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        EXPECT_EQ(log.At(i).outcome, outcomes[i]) << texts[i];
    EXPECT_STREQ(log.At(1).answer.data(), "87");
}

TEST(CommandLog, AReconnectionsVersionQueryIsRecordedAsTheLinksOwn) {
    SimProcess sim({"--still"});
    CCommandLog log;
    CLinkSocket telemetry;
    // Only this link is given the log, so what the telemetry link does cannot appear in it.
    CLinkSocket command(&log);
    ASSERT_TRUE(telemetry.Hello(sim.Address()));
    ASSERT_TRUE(command.CheckVersion(sim.Address()));
    CReconnect reconnect(telemetry, command);
    // Has to come while both links are still connected, before the robot restarts.
    reconnect.Remember();
    sim.Restart();
    // The clock given to Step is moved on by hand, 250 ms a tick, so its waits pass without
    // sleeping. The 16 ticks span 3.75 seconds, and the loop ends early once the command link is
    // back.
    TickTime now = std::chrono::steady_clock::now();
    bool restored = false;
    for (int tick = 0; tick < 16 && !restored; ++tick, now += std::chrono::milliseconds(250))
        restored = reconnect.Step(now).command;
    ASSERT_TRUE(restored);
    // One query comes from CheckVersion and one from the reconnection. The exact match also means
    // that the attempts which failed in between left no text behind.
    ASSERT_EQ(TextsOf(log), (std::vector<std::string>{"PRINT:%d:KV_Version", "PRINT:%d:KV_Version"}));
    EXPECT_EQ(log.At(1).outcome, CommandOutcome::Answered);
    EXPECT_STREQ(log.At(1).answer.data(), "251");
}

// Compares sequence numbers rather than Count, because the global log is shared with other tests:
// once it is full, Count stays at 500 whatever is added.
TEST(CommandLog, ALinkWithoutALogRecordsNothing) {
    const std::uint64_t before = g_commandLog.NextSequence();
    CLinkSocket link;
    link.SendText("PLAY:ACTION:SIT");
    EXPECT_EQ(g_commandLog.NextSequence(), before);
}

namespace {

struct LineCase {
    const char* name;
    const char* text;
    CommandOutcome outcome;
    // Used only when the outcome is Answered; the other cases leave it empty.
    const char* answer;
    const char* line; // after the time
};

void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

class LogLines : public testing::TestWithParam<LineCase> {};

// 14:03:27.512 local time on a fixed day.
std::chrono::system_clock::time_point FixedTime() {
    return LocalTime(2026, 12, 16, 14, 3, 27) + std::chrono::milliseconds(512);
}

} // namespace

// Brings a log entry to the wanted outcome through the log's own calls. Sent and NotSent are
// settled by RecordText alone, while the query outcomes need a second call with the sequence it
// returned.
TEST_P(LogLines, ShowTheTimeTheTextAndTheOutcome) {
    CCommandLog log;
    const std::uint64_t sequence =
        log.RecordText(GetParam().text, GetParam().outcome != CommandOutcome::NotSent);
    if (GetParam().outcome == CommandOutcome::Answered)
        log.RecordAnswer(sequence, GetParam().answer);
    else if (GetParam().outcome != CommandOutcome::Sent && GetParam().outcome != CommandOutcome::NotSent)
        log.RecordFailure(sequence, GetParam().outcome);
    // A copy, so that the moment of recording can be replaced by a fixed time and the whole line
    // compared exactly.
    LoggedCommand entry = log.At(0);
    entry.time = FixedTime();
    std::array<char, kLogLineSize> line;
    EXPECT_EQ(std::string(FormatLogLine(entry, line)), std::string("14:03:27.512  ") + GetParam().line);
}

// An entry must stay on one line of the pane, so control bytes are written as \x and two capital
// hex digits, in answers as well as in texts: a tab becomes \x09, and "1\r\n" becomes 1\x0D\x0A.
// An empty text gets a wording of its own, as its line would otherwise show only the time.
INSTANTIATE_TEST_SUITE_P(
    CommandLog, LogLines,
    testing::Values(LineCase{"Command", "PLAY:ACTION:SIT", CommandOutcome::Sent, "", "PLAY:ACTION:SIT"},
                    LineCase{"NotSent", "PLAY:ACTION:SIT", CommandOutcome::NotSent, "",
                             "PLAY:ACTION:SIT  (not sent)"},
                    LineCase{"Answered", "PRINT:%d:Batt_Rest", CommandOutcome::Answered, "87",
                             "PRINT:%d:Batt_Rest  \u2192 87"},
                    LineCase{"NoEcho", "PRINT:%d:Wait", CommandOutcome::NoEcho, "",
                             "PRINT:%d:Wait  \u2192 failed: no answer"},
                    LineCase{"WrongEcho", "PRINT:%d:Wait", CommandOutcome::WrongEcho, "",
                             "PRINT:%d:Wait  \u2192 failed: wrong echo"},
                    LineCase{"NoValue", "PRINT:%d:Wait", CommandOutcome::NoValue, "",
                             "PRINT:%d:Wait  \u2192 failed: no value after the echo"},
                    LineCase{"EmptyText", "", CommandOutcome::Sent, "", "(empty text)"},
                    LineCase{"ControlBytes", "A\tB\nC\x7f", CommandOutcome::Sent, "", "A\\x09B\\x0AC\\x7F"},
                    LineCase{"AnswerWithALineBreak", "PRINT:%d:Wait", CommandOutcome::Answered, "1\r\n",
                             "PRINT:%d:Wait  \u2192 1\\x0D\\x0A"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(CommandLog, ALineOfACutTextEndsInAnEllipsis) {
    CCommandLog log;
    log.RecordText(std::string(300, 'A').c_str(), true);
    std::array<char, kLogLineSize> line;
    const std::string text = FormatLogLine(log.At(0), line);
    // The time takes 12 characters and the gap after it two, so the text begins at 14. The
    // ellipsis must be the very end of the line.
    EXPECT_EQ(text.substr(14), std::string(kLoggedTextSize - 1, 'A') + "\u2026");
}

namespace {

// Drops the first 14 characters of each line, since the real times differ from run to run. A line
// shorter than that makes substr throw, which fails the test.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(14)); // after the time
    return lines;
}

} // namespace

TEST(CommandLog, TheViewShowsSetUpTextsAPerformedSequenceAndAFailedQueryInOrderAndCopiesThem) {
    // The folder and its actions file must be there before the panel opens, because the panel
    // fills its Perform list from them.
    TempCurrentDirectory folder;
    folder.Write("ACTIONS7.TXT", "Up and down=PLAY:ACTION:STAND;PLAY:ACTION:LIE\n");
    PanelHarness harness;
    // Removes the harness's version check and whatever earlier tests left in the global log, so
    // that the panel's first query is entry 0.
    g_commandLog.Clear();
    CComplexDlg panel;
    std::string pane;
    std::string clipboard;
    std::vector<std::string> logged;
    harness.Run(panel, [&](CDialog&) {
        ChooseListItem(panel, complex::kPerformList, 0);
        harness.sim.Pause();
        EXPECT_EQ(g_commandLink.QueryVariable("Batt_Rest"), -1);
        harness.sim.Resume();

        QTest::keyClick(panel.GetSafeHwnd(), Qt::Key_F2);
        CViewWnd& view = *panel.ViewWindow();
        QTest::keyClick(view.GetSafeHwnd(), Qt::Key_L);
        EXPECT_TRUE(view.LogShown());
        pane = view.LogText();
        ClickControl(view, kViewCopyButton);
        clipboard = GetClipboardText();
        // Taken at the same moment as the pane's text, while the panel is still open, so that both
        // describe the same state of the log.
        logged = TextsOf(g_commandLog);
    });

    std::vector<std::string> expected = {"PRINT:%d:AiboType  \u2192 7"};
    expected.insert(expected.end(), kComplexSetUpTexts.begin(), kComplexSetUpTexts.end());
    expected.insert(expected.end(),
                    {"PLAY:ACTION:STAND  [actions: Up and down]", "PLAY:ACTION:LIE  [actions: Up and down]",
                     "PRINT:%d:Batt_Rest  \u2192 failed: no answer"});
    EXPECT_EQ(Lines(pane), expected);
    EXPECT_EQ(clipboard, pane);
    // Nothing the robot received is missing from the log, and nothing is there that it did not receive.
    harness.sim.WaitForCommands(logged.size() + 1, std::chrono::seconds(3));
    std::vector<std::string> received = harness.sim.Commands();
    received.erase(received.begin()); // the harness's version check, before the log was cleared
    EXPECT_EQ(logged, received);
}
