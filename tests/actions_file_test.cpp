// SPDX-License-Identifier: MIT
// The actions file against the stand-in robot: which file is read, how its bytes become Perform list items
// and message boxes, and what the robot receives when an item is performed. Each test writes its file in a
// current directory of its own.
#include "app/RemoteApp.h"
#include "link/LinkSocket.h"
#include "panels/ActionsFile.h"
#include "panels/PanelRobot.h"
#include "platform/WinApp.h"
#include "sim/CommandText.h"
#include "tests/support/PanelHarness.h"
#include "tests/support/TempCurrentDirectory.h"
#include "tests/support/TestSettings.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <variant>
#include <vector>

namespace {

// Checks what an actions file becomes: list items, message boxes and commands at the robot. Write
// puts bytes into a temporary current folder, Load runs LoadActionsFile and reads the list back,
// and Perform sends one item and returns what the robot logged. Message boxes gather in
// harness.boxes, and the list's texts must be released with FreeActionTexts. Tables of cases feed
// the parameterised tests, which cover line splitting, the choice of file and the limits; the
// single tests cover missing files, failed sends and random bytes.
const std::string kBadLine = "Bad line in ACTIONS*.TXT file";
const std::string kSendFailed = "Failed to send command to AIBO\nAIBO may be disconnected";

struct Item {
    std::string name;
    std::string text;
    friend bool operator==(const Item&, const Item&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Item.
// PrintToString escapes control characters, which keeps a CR or NUL visible in a failure message.
void PrintTo(const Item& item, std::ostream* out) {
    *out << '{' << testing::PrintToString(item.name) << ", " << testing::PrintToString(item.text) << '}';
}

// A run is an unbroken stretch of bytes, NULs included. An empty part counts as a run of any whole
// that is not empty.
bool IsRunOf(std::string_view whole, std::string_view part) {
    return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

// The robot's log writes a CR inside a text as the two characters \r.
std::string AsLogged(std::string_view text) {
    // Texts are compared in the log's form: a, CR, b is three characters in the file and four
    // here.
    std::string logged;
    for (char c : text)
        logged += c == '\r' ? std::string("\\r") : std::string(1, c);
    return logged;
}

class ActionsFileTest : public testing::Test {
  protected:
    explicit ActionsFileTest(std::vector<std::string> simArgs = {"--still"}) : harness(std::move(simArgs)) {}
    // The texts hang on the list's items, so they are released while the list still exists;
    // members are destroyed after this body.
    ~ActionsFileTest() override { FreeActionTexts(list); }

    void Write(std::string_view bytes, const std::string& name = "ACTIONS7.TXT") {
        folder.Write(name, bytes);
    }

    std::vector<Item> Load() {
        LoadActionsFile(list);
        std::vector<Item> items;
        for (int i = 0; i < list.GetCount(); ++i) {
            // A missing text becomes a visible marker, because building a string from a null
            // pointer is undefined and the comparison should fail readably instead.
            const char* text = ActionTextAt(list, i);
            items.push_back({list.GetLBText(i), text != nullptr ? text : "<no text>"});
        }
        return items;
    }

    // Performs the item and returns what the robot logged for it, waiting (bounded) for expected texts.
    std::vector<std::string> Perform(int index, std::size_t expected) {
        // The log keeps growing through a test, so the count before sending marks where this
        // item's commands begin. With 3 logged and 2 expected, the wait is for 5 and the result
        // starts at entry 3. The min keeps the start inside the vector if the log comes back
        // shorter.
        const std::size_t before = harness.Commands().size();
        SendCommandSequence(ActionTextAt(list, index));
        const std::vector<std::string> all = harness.Commands(before + expected);
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end()};
    }

    // The order of these members matters: the folder is entered before the harness starts and left
    // after it ends, and the list wraps the widget, so it must come after it and go before it.
    TempCurrentDirectory folder;
    PanelHarness harness;
    QComboBox widget;
    CComboBox list{&widget};
};

struct ExampleRow {
    std::string line;
    std::vector<std::pair<std::string, std::vector<std::string>>> items; // name, texts the robot receives
    std::vector<std::string> boxes;
};

// A name ends at the first '=', so a=b=c is item a with text b=c. Blanks are kept on both sides,
// and an empty piece between or after semicolons is sent as an empty command. Lines without '='
// give a pair of boxes, while comments and empty lines give nothing. Sit down stands twice, to
// show that a repeated name makes a second item.
const std::vector<ExampleRow> kExampleRows = {
    {"; my sequences", {}, {}},
    {"", {}, {}},
    {"Sit down=PLAY:ACTION:SIT", {{"Sit down", {"PLAY:ACTION:SIT"}}}, {}},
    {"Up and down=PLAY:ACTION:STAND;PLAY:ACTION:LIE",
     {{"Up and down", {"PLAY:ACTION:STAND", "PLAY:ACTION:LIE"}}},
     {}},
    {"a=b=c", {{"a", {"b=c"}}}, {}},
    {"=PLAY:ACTION:SIT", {{"", {"PLAY:ACTION:SIT"}}}, {}},
    {"Stop twice=PLAY:ACTION:STOP_WALK;;PLAY:ACTION:STOP_WALK",
     {{"Stop twice", {"PLAY:ACTION:STOP_WALK", "", "PLAY:ACTION:STOP_WALK"}}},
     {}},
    {"hello", {}, {kBadLine, "hello"}},
    {"Sit, then nothing=PLAY:ACTION:SIT;", {{"Sit, then nothing", {"PLAY:ACTION:SIT", ""}}}, {}},
    {" blanks = PLAY:ACTION:LIE ", {{" blanks ", {" PLAY:ACTION:LIE "}}}, {}},
    {"Sit down=PLAY:ACTION:LIE", {{"Sit down", {"PLAY:ACTION:LIE"}}}, {}},
    {"; a comment=with an equals sign", {}, {}},
    {"   ", {}, {kBadLine, "   "}},
    {"Nothing=", {{"Nothing", {""}}}, {}},
};

} // namespace

// All rows go into one file, so a row that added or lost an item would also shift the ones after
// it.
TEST_F(ActionsFileTest, ExampleLinesBecomeItemsInFileOrderAndEachSendsItsPieces) {
    std::string file;
    std::vector<std::string> names;
    std::vector<std::string> boxes;
    for (const ExampleRow& row : kExampleRows) {
        file += row.line + "\n";
        for (const auto& [name, sent] : row.items)
            names.push_back(name);
        boxes.insert(boxes.end(), row.boxes.begin(), row.boxes.end());
    }
    Write(file);

    std::vector<std::string> listed;
    for (const Item& item : Load())
        listed.push_back(item.name);
    EXPECT_EQ(listed, names);
    EXPECT_EQ(harness.boxes, boxes);
    EXPECT_EQ(list.GetCurSel(), -1);

    // Counts items, not rows, since some rows give no item. It must go up in the order the names
    // were gathered.
    int index = 0;
    std::size_t total = 0;
    for (const ExampleRow& row : kExampleRows) {
        for (const auto& [name, sent] : row.items) {
            SCOPED_TRACE(row.line);
            EXPECT_EQ(Perform(index++, sent.size()), sent);
            total += sent.size();
        }
    }
    EXPECT_EQ(harness.Commands(total).size(), total) << "nothing beyond the pieces reaches the robot";
}

namespace {

struct LinesCase {
    const char* name;
    std::string bytes;
    std::vector<Item> items;
    std::vector<std::string> boxes;
};

void PrintTo(const LinesCase& c, std::ostream* out) {
    *out << c.name;
}

class ActionsFileLines : public ActionsFileTest, public testing::WithParamInterface<LinesCase> {};

// Chosen to fill a line of 255 characters: "n=" and 253 make 255, as do "long=" and 250.
const std::string k253(253, 'a');
const std::string k250(250, 'b');

// A line is read in parts of at most 255 characters, and each part is treated as a line of its
// own. The 300-character case is 255 and then "tail=" with 40, 45 in all; the 600-character case
// is 255, 255 and 90. In the last case 2 + 100 + 1 + 152 fills the first part, so its NUL hides
// the rest of that part but not q=j. Strings with a NUL inside are given a length, since otherwise
// they would end at it.
const LinesCase kLinesCases[] = {
    {"LineOf255ThenLfIsOneLine", "n=" + k253 + "\nnext=X\n", {{"n", k253}, {"next", "X"}}, {}},
    {"LineOf255ThenCrLfIsOneLine", "n=" + k253 + "\r\nnext=X\r\n", {{"n", k253}, {"next", "X"}}, {}},
    {"LineOf300IsALineOf255AndALineOf45",
     "long=" + k250 + "tail=" + std::string(40, 'c') + "\n",
     {{"long", k250}, {"tail", std::string(40, 'c')}},
     {}},
    {"APartWithoutEqualsIsABadLineOfItsOwn",
     "x=" + k253 + std::string(45, 'e') + "\n",
     {{"x", k253}},
     {kBadLine, std::string(45, 'e')}},
    {"APartStartingWithASemicolonIsAComment",
     "x=" + k253 + ";" + std::string(44, 'f') + "\n",
     {{"x", k253}},
     {}},
    {"LineOf600IsThreeParts",
     "p=" + k253 + "q=" + k253 + "r=" + std::string(88, 'g'),
     {{"p", k253}, {"q", k253}, {"r", std::string(88, 'g')}},
     {}},
    {"CrLfEndsALineWithoutLeavingItsCr", "a=1\r\nb=2\r\n\r\n", {{"a", "1"}, {"b", "2"}}, {}},
    {"ACrWithoutLfBelongsToTheLine", "a=1\rb=2\n", {{"a", "1\rb=2"}}, {}},
    {"ACrAtTheVeryEndBelongsToTheLine", "a=1\r", {{"a", "1\r"}}, {}},
    {"TheLastLineNeedsNoLineEnd", "a=1\nb=2", {{"a", "1"}, {"b", "2"}}, {}},
    {"ABadLineIsShownWithoutItsLineEnd", "oops\r\n", {}, {kBadLine, "oops"}},
    {"ItemsKeepFileOrderAndDuplicateNames", "b=1\na=2\nb=3\n", {{"b", "1"}, {"a", "2"}, {"b", "3"}}, {}},
    {"AnEmptyFileGivesNoItems", "", {}, {}},
    {"OnlyCommentsAndEmptyLinesGiveNoItems", "\n\r\n;x\n;\n", {}, {}},
    {"ANulEndsTheLineItIsIn", std::string("abc=de\0f=g\nh=i\n", 16), {{"abc", "de"}, {"h", "i"}}, {}},
    {"ANulFirstMakesAnEmptyLine", std::string("\0x=y\n", 5), {}, {}},
    {"ANulBeforeTheEqualsMakesABadLine", std::string("bad\0=x\n", 7), {}, {kBadLine, "bad"}},
    {"ANulBeforeACrLf", std::string("k=v\0\r\n", 6), {{"k", "v"}}, {}},
    {"ANulEndsOnlyItsOwnPartOfALongLine",
     "p=" + std::string(100, 'h') + std::string(1, '\0') + std::string(152, 'i') + "q=j\n",
     {{"p", std::string(100, 'h')}, {"q", "j"}},
     {}},
};

} // namespace

// The boxes are compared even where none are expected, so an unwanted message fails the case.
// Loading must also leave no item selected.
TEST_P(ActionsFileLines, GiveTheseItemsAndMessages) {
    Write(GetParam().bytes);
    EXPECT_EQ(Load(), GetParam().items);
    EXPECT_EQ(harness.boxes, GetParam().boxes);
    EXPECT_EQ(list.GetCurSel(), -1);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// so the case names are written as single words.
INSTANTIATE_TEST_SUITE_P(ActionsFile, ActionsFileLines, testing::ValuesIn(kLinesCases),
                         [](const testing::TestParamInfo<LinesCase>& info) { return info.param.name; });

namespace {

struct ModelCase {
    const char* name;
    std::vector<std::string> simArgs;
    bool commandLinkClosed;
    const char* fileRead;
};

void PrintTo(const ModelCase& c, std::ostream* out) {
    *out << c.name;
}

// The robot's arguments differ by case and the harness starts in the base constructor, so the
// parameter is read there; GoogleTest sets it before the fixture is built.
class ActionsFileModel : public ActionsFileTest, public testing::WithParamInterface<ModelCase> {
  protected:
    ActionsFileModel() : ActionsFileTest(GetParam().simArgs) {}
};

// The model number goes into the file name as it is, minus sign included. A query that fails
// counts as model -1, so that case reads ACTIONS-1.TXT although the robot would answer 7.
const ModelCase kModelCases[] = {
    {"SevenByDefault", {"--still"}, false, "ACTIONS7.TXT"},
    {"AnyModelNumber", {"--still", "--var", "AiboType=210"}, false, "ACTIONS210.TXT"},
    {"ANegativeModel", {"--still", "--var", "AiboType=-3"}, false, "ACTIONS-3.TXT"},
    {"AFailedQuery", {"--still"}, true, "ACTIONS-1.TXT"},
};

} // namespace

TEST_P(ActionsFileModel, NamesTheFileRead) {
    // Every candidate file exists and holds its own name, so the one item loaded tells which file
    // was read. ACTIONS.TXT, without a number, is there to show that it is not picked.
    for (const char* name :
         {"ACTIONS7.TXT", "ACTIONS210.TXT", "ACTIONS-3.TXT", "ACTIONS-1.TXT", "ACTIONS.TXT"})
        Write(std::string("From=") + name + "\n", name);
    if (GetParam().commandLinkClosed)
        g_commandLink.Close();
    EXPECT_EQ(Load(), (std::vector<Item>{{"From", GetParam().fileRead}}));
    EXPECT_TRUE(harness.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(ActionsFile, ActionsFileModel, testing::ValuesIn(kModelCases),
                         [](const testing::TestParamInfo<ModelCase>& info) { return info.param.name; });

TEST_F(ActionsFileTest, AMissingFileLeavesTheListEmptyWithoutAMessage) {
    // Two near misses: another model's number, and the right name in lower case. The second needs
    // a file system that tells upper from lower case.
    Write("Sit=PLAY:ACTION:SIT\n", "ACTIONS8.TXT");
    Write("Sit=PLAY:ACTION:SIT\n", "actions7.txt");
    EXPECT_TRUE(Load().empty());
    EXPECT_TRUE(harness.boxes.empty());
    EXPECT_EQ(list.GetCurSel(), -1);
}

// A folder with the right name is treated like a missing file: no items and no message.
TEST_F(ActionsFileTest, AFolderInPlaceOfTheFileGivesNoItems) {
    std::filesystem::create_directory(folder.Path() / "ACTIONS7.TXT");
    EXPECT_TRUE(Load().empty());
    EXPECT_TRUE(harness.boxes.empty());
}

TEST_F(ActionsFileTest, ReleasingLeavesNoItemWithAText) {
    Write("a=1\nb=2\n");
    ASSERT_EQ(Load().size(), 2u);
    // The fixture's destructor releases the same list again after the test, so a second release
    // has to do no harm.
    FreeActionTexts(list);
    EXPECT_EQ(ActionTextAt(list, 0), nullptr);
    EXPECT_EQ(ActionTextAt(list, 1), nullptr);
}

namespace {

class ActionsFileLongPiece : public ActionsFileTest, public testing::WithParamInterface<int> {};

} // namespace

// The piece buffer holds 127 characters; a longer piece before a ';' is sent whole, never cut.
TEST_P(ActionsFileLongPiece, IsSentWholeAndThePiecesAfterItFollow) {
    const std::string piece(static_cast<std::size_t>(GetParam()), 'L');
    // A 253-character piece fills the 255-character line, leaving no room for a last piece.
    const std::string last = GetParam() <= 250 ? "END" : "";
    // With "=" and ";" a piece of 250 leaves exactly the 3 characters of END: 1 + 250 + 1 + 3 =
    // 255. At 253 the line is full after the ';', and the empty last piece must still be sent as
    // the second command.
    Write("=" + piece + ";" + last + "\n");
    ASSERT_EQ(Load().size(), 1u);
    EXPECT_EQ(Perform(0, 2), (std::vector<std::string>{piece, last}));
}

// 126, 127 and 128 lie around the size of the piece buffer, 200 is well past it, and 253 is the
// longest piece that still leaves room for '=' and ';' in a line.
INSTANTIATE_TEST_SUITE_P(ActionsFile, ActionsFileLongPiece, testing::Values(126, 127, 128, 200, 253));

TEST_F(ActionsFileTest, EachPieceThatCannotBeSentShowsItsOwnMessage) {
    Write("Three=PLAY:ACTION:SIT;PLAY:ACTION:STAND;\n");
    ASSERT_EQ(Load().size(), 1u);
    // Closed only after loading: with the link already closed the model query would fail and
    // another file would be looked for. The text ends in ';', so it has three pieces, the last one
    // empty, and three messages are due.
    g_commandLink.Close();
    SendCommandSequence(ActionTextAt(list, 0));
    EXPECT_EQ(harness.boxes, std::vector<std::string>(3, kSendFailed));
}

// Any bytes at all: nothing crashes, every stored text is a run of the file, every bad line shown is one,
// and the robot receives exactly the ';'-pieces of the performed texts, nothing else.
TEST_F(ActionsFileTest, BytesOfAnyKindOnlyEverSendTextsFromTheFile) {
    // A fixed seed gives the same file on every run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(20240607);
    std::uniform_int_distribution<int> byte(0, 255);
    // The length is given because the literal holds a NUL. About half the bytes are drawn from
    // these seven, which makes line ends, '=' and ';' common enough to give many items and bad
    // lines.
    const std::string structure("\n\r=;\0 x", 7);
    std::string file;
    for (int i = 0; i < 6000; ++i)
        file += random() % 2 ? static_cast<char>(byte(random)) : structure[random() % structure.size()];
    Write(file);

    const std::vector<Item> items = Load();
    ASSERT_FALSE(items.empty());
    // The first bad lines in pairs of boxes, then at most one box that counts the others.
    std::size_t i = 0;
    // Boxes are read two at a time, the heading and then the line. The loop stops at the first box
    // that isn't a heading, leaving i at the start of what remains.
    for (; i + 1 < harness.boxes.size() && harness.boxes[i] == kBadLine; i += 2) {
        const std::string& line = harness.boxes[i + 1];
        EXPECT_TRUE(!line.empty() && line.size() <= 255 && IsRunOf(file, line))
            << testing::PrintToString(line);
    }
    EXPECT_LE(i / 2, static_cast<std::size_t>(kMostBadActionLinesShown));
    EXPECT_LE(harness.boxes.size() - i, 1u);
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const std::string text = ActionTextAt(list, i);
        // The '=' takes at least one of a line's 255 characters, so 254 is the most a text can
        // have. Searching with '=' in front shows that the text starts right after one in the
        // file.
        ASSERT_TRUE(text.size() <= 254 && IsRunOf(file, "=" + text)) << testing::PrintToString(text);
        std::string joined;
        // A text with n semicolons has n + 1 pieces, empty ones included. That is the number to
        // wait for.
        const std::vector<std::string> sent =
            Perform(i, static_cast<std::size_t>(std::count(text.begin(), text.end(), ';')) + 1);
        for (std::size_t piece = 0; piece < sent.size(); ++piece)
            joined += (piece > 0 ? ";" : "") + sent[piece];
        // Joining the received pieces with ';' must give back the whole text, so a lost, added,
        // cut or reordered piece shows up in one comparison.
        EXPECT_EQ(joined, AsLogged(text)) << "item " << i;
    }
}

// The sample file in the repository: no bad line, and every piece is a command velkaro-sim acts on.
TEST_F(ActionsFileTest, TheSampleFileIsUnderstoodByTheStandInRobot) {
    // The sample is copied because the loader looks in the current folder, which here is the
    // test's own.
    std::filesystem::copy_file(std::filesystem::path(VELKARO_EXAMPLES_DIR) / "ACTIONS7.TXT",
                               folder.Path() / "ACTIONS7.TXT");
    const std::vector<Item> items = Load();
    EXPECT_GE(items.size(), 4u);
    EXPECT_TRUE(harness.boxes.empty());
    for (const Item& item : items) {
        std::string_view rest = item.text;
        // Splits at ';' by hand and leaves the loop only after checking a piece without one behind
        // it. The last piece is therefore checked too, even the empty one after a closing ';'.
        for (;;) {
            const std::size_t end = rest.find(';');
            const std::string_view piece = rest.substr(0, end);
            EXPECT_FALSE(std::holds_alternative<sim::UnknownCommand>(sim::ParseCommand(piece)))
                << item.name << ": " << piece;
            if (end == std::string_view::npos)
                break;
            rest.remove_prefix(end + 1);
        }
    }
}

// --- Where the file is looked for: the named one, the current folder, then the settings folder ------------

namespace {

struct WhereCase {
    const char* name;
    bool inCurrentFolder;
    bool inSettingsFolder;
    bool named;
    std::vector<Item> items;
};

void PrintTo(const WhereCase& param, std::ostream* out) {
    *out << param.name;
}

class ActionsFileWhere : public ActionsFileTest, public testing::WithParamInterface<WhereCase> {
  protected:
    // The application object and its registry key are set before any load, so that the settings
    // folder can be found.
    ActionsFileWhere() { app.SetRegistryKey(kRegistryKey); }
    // This file lies outside the temporary folder and is not removed with it; left behind, it
    // would be found by the next case. Removing a file that was never made does nothing.
    ~ActionsFileWhere() override { std::filesystem::remove(settingsFile); }

    CWinApp app{"velkaro"};
    std::filesystem::path settingsFile =
        std::filesystem::path(TestSettingsFile()).parent_path() / "ACTIONS7.TXT";
};

} // namespace

TEST_P(ActionsFileWhere, IsReadFromTheFirstPlaceThatHasIt) {
    if (GetParam().inCurrentFolder)
        Write("From=current folder\n");
    if (GetParam().inSettingsFolder) {
        std::filesystem::create_directories(settingsFile.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is read.
        std::ofstream(settingsFile) << "From=settings folder\n";
    }
    // Stays empty in the cases that name no file, and the loader then goes on to the current and
    // the settings folder.
    std::string named;
    if (GetParam().named) {
        Write("From=named file\n", "mine.txt");
        named = (folder.Path() / "mine.txt").string();
    }
    LoadActionsFile(list, named);
    std::vector<Item> items;
    for (int i = 0; i < list.GetCount(); ++i)
        items.push_back({list.GetLBText(i), ActionTextAt(list, i)});
    EXPECT_EQ(items, GetParam().items);
    EXPECT_TRUE(harness.boxes.empty());
}

// Each case but the last also has a file in a later place where one exists, so the order of the
// search is tested and not just whether a file is found.
INSTANTIATE_TEST_SUITE_P(
    ActionsFile, ActionsFileWhere,
    testing::Values(WhereCase{"CurrentFolderFirst", true, true, false, {{"From", "current folder"}}},
                    WhereCase{"SettingsFolderNext", false, true, false, {{"From", "settings folder"}}},
                    WhereCase{"NamedFileOverBoth", true, true, true, {{"From", "named file"}}},
                    WhereCase{"NowhereGivesNoItems", false, false, false, {}}),
    [](const testing::TestParamInfo<WhereCase>& info) { return info.param.name; });

// --- Holds: what is not a file, a file too long, a file of garbage -----------------------------------------

TEST_F(ActionsFileTest, ANamedPipeOrADeviceCountsAsMissingAndIsNeverWaitedOn) {
    // Opening a pipe for reading normally waits for a writer, and there is none here; a loader
    // that opened it that way would hang the test. The link to /dev/zero covers the other trap, a
    // source that never ends.
    ASSERT_EQ(::mkfifo((folder.Path() / "ACTIONS7.TXT").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", folder.Path() / "ACTIONS-1.TXT");
    EXPECT_TRUE(Load().empty());
    g_commandLink.Close(); // the model query fails: ACTIONS-1.TXT
    EXPECT_TRUE(Load().empty());
    EXPECT_TRUE(harness.boxes.empty());
}

namespace {

struct LongFileCase {
    const char* name;
    std::size_t bytes; // of whole 251-byte lines "n=RRR...R", the last one cut where the bytes end
    std::size_t items;
    bool cut;
};

void PrintTo(const LongFileCase& c, std::ostream* out) {
    *out << c.name;
}

class ActionsFileLong : public ActionsFileTest, public testing::WithParamInterface<LongFileCase> {};

// One line is "n=", 248 times R and a line end: 2 + 248 + 1 = 251 bytes. It stays below 255, so no
// line is split in parts.
constexpr std::size_t kLongLine = 251;
// The first case is the largest number of whole lines within the limit, so nothing is cut. The
// others go past it and expect the same number of items: the line that the limit cuts through is
// dropped, not loaded short. With a limit of 1,048,576 bytes that would be 4177 lines, 1,048,427
// bytes, and 149 bytes of a cut line.
const LongFileCase kLongFileCases[] = {
    {"JustUnderTheLimit", kMostActionsFileBytes - kMostActionsFileBytes % kLongLine,
     kMostActionsFileBytes / kLongLine, false},
    {"CutInALine", kMostActionsFileBytes + 1000, kMostActionsFileBytes / kLongLine, true},
    {"ManyTimesTheLimit", 8 * kMostActionsFileBytes, kMostActionsFileBytes / kLongLine, true},
};

} // namespace

TEST_P(ActionsFileLong, IsReadToItsFirstMiBAndSaysSo) {
    const std::string line = "n=" + std::string(kLongLine - 3, 'R') + "\n";
    std::string file;
    // Whole lines are added until the size is reached or passed, and the resize then cuts to the
    // exact byte.
    while (file.size() < GetParam().bytes)
        file += line;
    file.resize(GetParam().bytes);
    Write(file);
    const std::vector<Item> items = Load();
    ASSERT_EQ(items.size(), GetParam().items);
    // The count alone would not show a shortened last item, so its full text is compared as well.
    EXPECT_EQ(items.back(), (Item{"n", line.substr(2, kLongLine - 3)}));
    EXPECT_EQ(harness.boxes,
              GetParam().cut ? std::vector<std::string>{kActionsFileCutMessage} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(ActionsFile, ActionsFileLong, testing::ValuesIn(kLongFileCases),
                         [](const testing::TestParamInfo<LongFileCase>& info) { return info.param.name; });

namespace {

struct GarbageCase {
    int badLines;
    const char* countBox; // the box after the first five pairs, if any
};

void PrintTo(const GarbageCase& c, std::ostream* out) {
    *out << c.badLines << " bad lines";
}

class ActionsFileGarbage : public ActionsFileTest, public testing::WithParamInterface<GarbageCase> {};

} // namespace

// Good and bad lines take turns, so the number of items equals the number of bad lines and shows
// that a bad line doesn't stop the reading, even once its box is no longer shown.
TEST_P(ActionsFileGarbage, ShowsTheFirstFiveBadLinesAndCountsTheRest) {
    std::string file;
    for (int i = 0; i < GetParam().badLines; ++i)
        file += "bad" + std::to_string(i) + "\nok" + std::to_string(i) + "=RUN\n";
    Write(file);
    EXPECT_EQ(Load().size(), static_cast<std::size_t>(GetParam().badLines));
    std::vector<std::string> expected;
    for (int i = 0; i < std::min(GetParam().badLines, kMostBadActionLinesShown); ++i) {
        expected.push_back(kBadLine);
        expected.push_back("bad" + std::to_string(i));
    }
    if (GetParam().countBox != nullptr)
        expected.push_back(GetParam().countBox);
    EXPECT_EQ(harness.boxes, expected);
}

// Five is the most that needs no counting box. Six gives the singular wording, and 1000 the plural
// with 1000 - 5 = 995.
INSTANTIATE_TEST_SUITE_P(ActionsFile, ActionsFileGarbage,
                         testing::Values(GarbageCase{5, nullptr},
                                         GarbageCase{6, "1 more bad line in ACTIONS*.TXT file was skipped"},
                                         GarbageCase{1000,
                                                     "995 more bad lines in ACTIONS*.TXT file were skipped"}),
                         [](const testing::TestParamInfo<GarbageCase>& info) {
                             // These cases have no name of their own, so the count makes one, as
                             // in 6BadLines; two cases with the same count would clash.
                             return std::to_string(info.param.badLines) + "BadLines";
                         });
