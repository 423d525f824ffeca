// SPDX-License-Identifier: MIT
// The window layer's own promises: templates checked against message maps, dialogs that end before they
// show, message maps chained to their base, dialog units, drop-down lists, and icons.
#include "platform/Dialog.h"
#include "platform/Resources.h"
#include "platform/TestSeams.h"
#include "res/ResourceIds.h"

#include <QComboBox>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Checks the window layer through small dialogs that record what reaches them. A test installs a
// modal hook, runs DoModal, and the hook plays the user: it clicks controls, ticks a timer and
// ends the dialog with the result the test then expects. Message box texts land in a vector
// instead, so a refusal can be compared word for word. The interceptor and the hook are global,
// and this guard clears both on destruction. Declare it first in a test: it then outlives the
// dialog and leaves no captured reference behind for the next test.
class MessageBoxes {
  public:
    MessageBoxes() {
        SetMessageBoxInterceptor([this](const std::string& text) { texts.push_back(text); });
    }
    ~MessageBoxes() {
        SetMessageBoxInterceptor(nullptr);
        SetModalDialogHook(nullptr);
    }
    std::vector<std::string> texts;
};

// Ends itself while it sets up, as a panel whose set-up failed does.
class EndsEarly : public CDialog {
  public:
    EndsEarly() : CDialog(IDD_SIMPLE) {}
    bool OnInitDialog() override {
        CDialog::OnInitDialog();
        // Called while DoModal is still setting up, so the result has to be remembered until
        // DoModal can return it.
        EndDialog(IDCANCEL);
        return true;
    }
};

// Handles a control that template 102 does not have.
class WantsMissingControl : public CDialog {
  public:
    WantsMissingControl() : CDialog(IDD_SIMPLE) {}
    // Static, so that a deriving class can name this map as its base without an object. The map is
    // built on the first call, and the base's map is built before it, as its address is an
    // argument.
    static const MessageMapBase& ClassMessageMap() {
        static constexpr MessageMapEntry<WantsMissingControl> entries[] = {
            {WM_COMMAND, BN_CLICKED, 1046, &WantsMissingControl::OnMissing},
        };
        static const MessageMap<WantsMissingControl> map(entries, &CDialog::ClassMessageMap());
        return map;
    }
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }
    void OnMissing() {}
};

// Mixes handler shapes in one map: OnFwd takes nothing, while OnButton and OnTimer receive the id.
// The timer row names id 0, yet the tick with id 7 is expected to reach it and to arrive as the
// argument.
class Base : public CDialog {
  public:
    Base() : CDialog(IDD_SIMPLE) {}
    static const MessageMapBase& ClassMessageMap() {
        static constexpr MessageMapEntry<Base> entries[] = {
            {WM_COMMAND, BN_CLICKED, panel::kFwd, &Base::OnFwd},
            {WM_COMMAND, BN_CLICKED, panel::kBwd, &Base::OnButton},
            {WM_TIMER, 0, 0, &Base::OnTimer},
        };
        static const MessageMap<Base> map(entries, &CDialog::ClassMessageMap());
        return map;
    }
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }
    void OnFwd() { calls.push_back("base Fwd"); }
    void OnButton(int id) { calls.push_back("base " + std::to_string(id)); }
    void OnTimer(int id) { calls.push_back("timer " + std::to_string(id)); }
    // Shared with Derived, so one list shows which class answered and in what order.
    std::vector<std::string> calls;
};

// Handles only Fwd again. Bwd and the timer have no row here and must be found through the chained
// Base map.
class Derived : public Base {
  public:
    static const MessageMapBase& ClassMessageMap() {
        static constexpr MessageMapEntry<Derived> entries[] = {
            {WM_COMMAND, BN_CLICKED, panel::kFwd, &Derived::OnDerivedFwd},
        };
        static const MessageMap<Derived> map(entries, &Base::ClassMessageMap());
        return map;
    }
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }
    void OnDerivedFwd() { calls.push_back("derived Fwd"); }
};

} // namespace

TEST(WindowLayer, ADialogEndedDuringItsSetUpNeverShows) {
    MessageBoxes boxes;
    bool shown = false;
    // The hook runs only for a dialog that got through its set-up, so the flag staying false
    // proves that the modal stage was never reached.
    SetModalDialogHook([&](CDialog&) { shown = true; });
    EndsEarly dialog;
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(shown);
}

TEST(WindowLayer, ATemplateWithoutAHandledControlIsRefusedWithAClearMessage) {
    MessageBoxes boxes;
    WantsMissingControl dialog;
    // A refused template gives -1, which sets it apart from a dialog the user cancelled.
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(boxes.texts,
              std::vector<std::string>{"Dialog template 102 has no control 1046, which its window handles"});
}

// Three events, three records: Fwd is in both maps and must run the derived handler alone, without
// a further "base Fwd"; Bwd, id 1002, and timer 7 fall through to Base.
TEST(WindowLayer, MessageMapsAskTheDerivedClassFirstThenItsBase) {
    MessageBoxes boxes;
    Derived dialog;
    SetModalDialogHook([](CDialog& d) {
        ClickControl(d, panel::kFwd);
        ClickControl(d, panel::kBwd);
        RunTimerTick(d, 7);
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.calls, (std::vector<std::string>{"derived Fwd", "base 1002", "timer 7"}));
}

// Horizontal units scale by 6/4 and vertical ones by 13/8, with fractions dropped: 58 gives 87, 7
// gives 11 (from 11.375), 23 gives 34 (from 34.5) and 14 gives 22 (from 22.75). Rounding to
// nearest would make the edit 35 x 23 and fail.
TEST(WindowLayer, ControlsArePlacedInDialogUnitsOfTheTemplateFont) {
    MessageBoxes boxes;
    CDialog dialog(IDD_PICK);
    ASSERT_TRUE(dialog.Create(IDD_PICK));
    // Edit 1014 sits at 58, 7 and measures 23 x 14 dialog units: 6 x 13 base units a 4 x 8 unit cell.
    EXPECT_EQ(dialog.GetDlgItem(pick::kOctet1)->GetSafeHwnd()->geometry(), QRect(87, 11, 34, 22));
    EXPECT_EQ(dialog.GetSafeHwnd()->size(), QSize(232, 170));
    dialog.ShowWindow(SW_SHOW);
    EXPECT_TRUE(dialog.GetSafeHwnd()->isVisible());
    EXPECT_TRUE(dialog.DestroyWindow());
    // The dialog object outlives its window, and its handle must read as null from then on.
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
}

TEST(WindowLayer, DropDownListsKeepInsertionOrderAndStartWithoutASelection) {
    MessageBoxes boxes;
    CDialog dialog(IDD_COMPLEX);
    ASSERT_TRUE(dialog.Create(IDD_COMPLEX));
    CComboBox list = dialog.GetComboBox(complex::kPerformList);
    EXPECT_EQ(list.AddString("zebra"), 0);
    // AddString returns the new item's index. A sorted list would have put "apple" at 0, ahead of
    // "zebra".
    EXPECT_EQ(list.AddString("apple"), 1);
    // The 0 here means success; it is not the index, which is 1.
    EXPECT_EQ(list.SetItemData(1, 42), 0);
    EXPECT_EQ(list.GetCurSel(), CB_ERR);
    EXPECT_EQ(list.GetLBText(0), "zebra");
    EXPECT_EQ(list.GetItemData(1), 42u);
    EXPECT_EQ(list.SetCurSel(1), 1);
    EXPECT_EQ(list.GetCurSel(), 1);
    // An index past the end does more than fail: it also clears the selection, so the earlier
    // choice of 1 is gone on the next line.
    EXPECT_EQ(list.SetCurSel(5), CB_ERR);
    EXPECT_EQ(list.GetCurSel(), CB_ERR);
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(WindowLayer, TheApplicationIconHasBothSizes) {
    HICON icon = LoadIcon(IDR_MAINFRAME);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon, LoadIcon(IDR_MAINFRAME)); // loaded once
    // An id without an icon gives null rather than a substitute.
    EXPECT_EQ(LoadIcon(999), nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
}

// ---- Tables of buttons routed whole ----

namespace {

// Handlers receive the id of the clicked row, not the row itself.
struct TestButton {
    int id;
    const char* name;
};

// Two tables, as a panel has them: walk buttons and posture buttons.
constexpr TestButton kWalkButtons[] = {{panel::kFwd, "Fwd"}, {panel::kBwd, "Bwd"}};
constexpr TestButton kPostureButtons[] = {{panel::kSit, "Sit"}, {panel::kLie, "Lie"}};
// The first row exists in template 102, as RoutesTables loads with it, so only the second can
// cause the refusal.
constexpr TestButton kWithMissingButton[] = {{panel::kSit, "Sit"}, {1046, "not in template 102"}};

// Joins a single-control row and two button tables in one map. Each handler writes its own prefix,
// so a record shows both the table that matched and the id passed on.
class RoutesTables : public CDialog {
  public:
    RoutesTables() : CDialog(IDD_SIMPLE) {}
    static const MessageMapBase& ClassMessageMap() {
        static constexpr MessageMapEntry<RoutesTables> entries[] = {
            {WM_COMMAND, BN_CLICKED, panel::kStop, &RoutesTables::OnStop},
        };
        static const MessageMap<RoutesTables> map(entries,
                                                  {ButtonTable(kWalkButtons, &RoutesTables::OnWalk),
                                                   ButtonTable(kPostureButtons, &RoutesTables::OnPosture)},
                                                  &CDialog::ClassMessageMap());
        return map;
    }
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }
    void OnStop() { calls.push_back("stop"); }
    void OnWalk(int id) { calls.push_back("walk " + std::to_string(id)); }
    void OnPosture(int id) { calls.push_back("posture " + std::to_string(id)); }
    std::vector<std::string> calls;
};

class RoutesTableWithMissingControl : public CDialog {
  public:
    RoutesTableWithMissingControl() : CDialog(IDD_SIMPLE) {}
    static const MessageMapBase& ClassMessageMap() {
        // The list of single rows is empty, so the refusal can come only from checking the table's
        // rows.
        static const MessageMap<RoutesTableWithMissingControl> map(
            {}, {ButtonTable(kWithMissingButton, &RoutesTableWithMissingControl::OnButton)},
            &CDialog::ClassMessageMap());
        return map;
    }
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }
    void OnButton(int) {}
};

} // namespace

TEST(WindowLayerButtonTables, EveryRowOfATableReachesItsHandlerWithItsId) {
    MessageBoxes boxes;
    RoutesTables dialog;
    SetModalDialogHook([](CDialog& d) {
        // Six clicks but five records: kExit has no row in this map, so its click must leave no
        // trace in the list and must not change the IDOK result.
        for (int id : {panel::kFwd, panel::kBwd, panel::kSit, panel::kLie, panel::kStop, panel::kExit})
            ClickControl(d, id);
        d.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.calls,
              (std::vector<std::string>{"walk 1000", "walk 1002", "posture 1006", "posture 1007", "stop"}));
}

// A table row must meet the same check as a single entry, with the same message text, before the
// dialog runs.
TEST(WindowLayerButtonTables, ATableRowWithoutItsControlIsRefusedWhenTheTemplateLoads) {
    MessageBoxes boxes;
    RoutesTableWithMissingControl dialog;
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(boxes.texts,
              std::vector<std::string>{"Dialog template 102 has no control 1046, which its window handles"});
}

// --- Holds: the search window's thin border ---------------------------------------------------------------

TEST(WindowLayer, APopUpWithAThinBorderDrawsItsBorder) {
    MessageBoxes boxes;
    CDialog search(IDD_SEARCH);
    ASSERT_TRUE(search.Create(IDD_SEARCH));
    QWidget* window = search.GetSafeHwnd();
    // Renders the widget into an image, so the border is judged by the pixels drawn and not by a
    // style flag.
    const QImage picture = window->grab().toImage();
    const QColor border = window->palette().color(QPalette::WindowText);
    const QColor inside = window->palette().color(QPalette::Window);
    // With equal colours the pixel checks below would pass or fail without saying anything about a
    // border.
    ASSERT_NE(border, inside);
    const int right = picture.width() - 1;
    const int bottom = picture.height() - 1;
    // Four corners and the middle of each side. The coordinates are the last valid pixels, width -
    // 1 and height - 1, so a border clipped on the right or bottom shows up.
    for (const QPoint edge :
         {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom), QPoint(right / 2, 0),
          QPoint(0, bottom / 2), QPoint(right, bottom / 2), QPoint(right / 2, bottom)})
        EXPECT_EQ(picture.pixelColor(edge), border) << edge.x() << ", " << edge.y();
    // One pixel in from two opposite corners the background must already show, which fixes the
    // border's thickness at one pixel.
    EXPECT_EQ(picture.pixelColor(1, 1), inside);
    EXPECT_EQ(picture.pixelColor(right - 1, bottom - 1), inside);
}
