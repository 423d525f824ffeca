// SPDX-License-Identifier: MIT
// The pick dialog: what it shows, which fields it takes, how it refuses one, and how it ends.
#include "app/PickDlg.h"
#include "platform/TestSeams.h"
#include "res/ResourceIds.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// In address order: the first test reads the fields in this order and expects 192, 168, 0 and 7
// back.
constexpr int kOctets[] = {pick::kOctet1, pick::kOctet2, pick::kOctet3, pick::kOctet4};
// Compared as the whole list of boxes, so a second box fails a test just as a changed wording
// does.
constexpr const char* kRefusal = "Please enter an integer between 0 and 255.";

// Message box texts collect in boxes, so a test can assert that there was none, or exactly one
// refusal. The dialog outlives its modal loop, and its members are read after Run to see what was
// taken.
class PickDialog : public testing::Test {
  protected:
    PickDialog() {
        SetMessageBoxInterceptor([this](const std::string& text) { boxes.push_back(text); });
    }
    ~PickDialog() override {
        // The interceptor holds this fixture's pointer, so it must be gone before the members are.
        SetMessageBoxInterceptor(nullptr);
        SetModalDialogHook(nullptr);
    }

    // Runs the dialog with the given address; the action runs inside its modal loop.
    int Run(RobotAddress address, std::function<void(CDialog&)> action) {
        dialog.m_address = address;
        // Set before DoModal, which returns only once the dialog has ended; the action therefore
        // has to end it on every path.
        SetModalDialogHook(std::move(action));
        return dialog.DoModal();
    }

    static void Type(CDialog& dialog, int id, const char* text) {
        dialog.GetDlgItem(id)->SetWindowText(text);
    }
    static void PressKey(CDialog& dialog, Qt::Key key) {
        // Without a focused widget the key goes to the dialog's window itself.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.GetSafeHwnd();
        QTest::keyClick(target, key);
    }

    CPickDlg dialog;
    std::vector<std::string> boxes;
};

} // namespace

TEST_F(PickDialog, ShowsTheAddressAndStartsUnchecked) {
    std::vector<std::string> shown;
    // Neither checkbox state, so the test fails if the action never ran.
    int checked = -1;
    Run({192, 168, 0, 7}, [&](CDialog& d) {
        for (int id : kOctets)
            shown.push_back(d.GetDlgItemText(id));
        checked = d.IsDlgButtonChecked(pick::kAudioEnabled);
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"192", "168", "0", "7"}));
    EXPECT_EQ(checked, BST_UNCHECKED);
}

TEST_F(PickDialog, EachPanelButtonEndsWithItsIdAndTakesTheFields) {
    for (int button : {pick::kSimple, pick::kSoccer, pick::kComplex}) {
        // Run sets the address only; without this the 1 taken in one round would still stand in
        // the next.
        dialog.m_audioEnabled = 0;
        const int result = Run({10, 0, 1, 100}, [button](CDialog& d) {
            // Blanks around the number and a plus sign are taken: the result is 127 and 9, with
            // the untouched 0 and 1 between them.
            Type(d, pick::kOctet1, " 127 ");
            Type(d, pick::kOctet4, "+9");
            ClickControl(d, pick::kAudioEnabled);
            ClickControl(d, button);
        });
        EXPECT_EQ(result, button);
        EXPECT_EQ(dialog.m_address, (RobotAddress{127, 0, 1, 9}));
        EXPECT_EQ(dialog.m_audioEnabled, 1);
    }
    EXPECT_TRUE(boxes.empty());
}

struct FieldCase {
    const char* text;
    int value; // -1: refused
};

class OctetFields : public PickDialog, public testing::WithParamInterface<FieldCase> {};

TEST_P(OctetFields, TakeWholeNumbersFrom0To255) {
    const int result = Run({10, 0, 1, 100}, [](CDialog& d) {
        Type(d, pick::kOctet2, GetParam().text);
        ClickControl(d, pick::kSimple);
        // A refusal leaves the dialog open, and without this cancel DoModal would not return.
        // After an accepted field the button has already ended it.
        if (d.GetSafeHwnd()->isVisible())
            d.EndDialog(IDCANCEL);
    });
    if (GetParam().value >= 0) {
        EXPECT_EQ(result, pick::kSimple);
        // Index 1 belongs to kOctet2, the field the action filled.
        EXPECT_EQ(dialog.m_address[1], GetParam().value);
        EXPECT_TRUE(boxes.empty());
    } else {
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(boxes, std::vector<std::string>{kRefusal});
    }
}

// 255 and 0 are the last values taken, 256 and -1 the first refused. The twenty-digit number is
// too large for 64 bits, so it covers overflow as well.
INSTANTIATE_TEST_SUITE_P(PickDialog, OctetFields,
                         testing::Values(FieldCase{"7", 7}, FieldCase{" \t7 \t", 7}, FieldCase{"007", 7},
                                         FieldCase{"+7", 7}, FieldCase{"255", 255}, FieldCase{"0", 0},
                                         FieldCase{"256", -1}, FieldCase{"-1", -1}, FieldCase{"1.5", -1},
                                         FieldCase{"0x10", -1}, FieldCase{"", -1}, FieldCase{"+", -1},
                                         FieldCase{"7 7", -1}, FieldCase{"99999999999999999999", -1}),
                         NameFrom<&FieldCase::text>());

TEST_F(PickDialog, ARefusedFieldKeepsTheDialogOpenWithTheFieldSelected) {
    bool stillOpen = false;
    std::string selected;
    bool focused = false;
    const int result = Run({10, 0, 1, 100}, [&](CDialog& d) {
        // A good field on either side of the bad one shows where the taking stops: 12 is kept, 200
        // is not.
        Type(d, pick::kOctet1, "12");
        Type(d, pick::kOctet2, "256");
        Type(d, pick::kOctet3, "200");
        ClickControl(d, pick::kAudioEnabled);
        ClickControl(d, pick::kSimple);
        stillOpen = d.GetSafeHwnd()->isVisible();
        auto* field = static_cast<QLineEdit*>(d.GetDlgItem(pick::kOctet2)->GetSafeHwnd());
        selected = field->selectedText().toStdString();
        // Asks the window for its focus widget, which is known even when the window is not the
        // active one.
        focused = field->window()->focusWidget() == field;
        PressKey(d, Qt::Key_Escape);
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(selected, "256");
    EXPECT_TRUE(focused);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(boxes, std::vector<std::string>{kRefusal});
    // The octet before the refused one was taken; it and everything after it were not.
    EXPECT_EQ(dialog.m_address, (RobotAddress{12, 0, 1, 100}));
    // The box was clicked before the button, yet the refusal came before its state was taken.
    EXPECT_EQ(dialog.m_audioEnabled, 0);
}

TEST_F(PickDialog, EnterInAnOctetFieldChoosesComplex) {
    const int result = Run({10, 0, 1, 100}, [](CDialog& d) {
        // PressKey sends to the focused widget, so the focus has to be in the field first.
        d.GetDlgItem(pick::kOctet3)->SetFocus();
        PressKey(d, Qt::Key_Return);
    });
    EXPECT_EQ(result, pick::kComplex);
}

TEST_F(PickDialog, EscapeAndTheCloseBoxCancel) {
    // Both runs use the same dialog object, so it must also open a second time after a cancel.
    EXPECT_EQ(Run({10, 0, 1, 100}, [](CDialog& d) { PressKey(d, Qt::Key_Escape); }), IDCANCEL);
    EXPECT_EQ(Run({10, 0, 1, 100}, [](CDialog& d) { d.GetSafeHwnd()->close(); }), IDCANCEL);
}
