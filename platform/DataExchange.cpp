// SPDX-License-Identifier: MIT
// Dialog data exchange: fields to members and back, refusing a field the user must correct.
#include "platform/Dialog.h"

#include "platform/MessageBox.h"

#include <QComboBox>
#include <QLineEdit>

#include <optional>
#include <string_view>

namespace {

// Carries values between a dialog's fields and its members, and wraps drop-down lists by index.
// The direction comes from the exchange's m_bSaveAndValidate: members to fields when false, fields
// to members when true. The first refused field sets m_failed, which turns the remaining DDX calls
// of that exchange into no-ops and makes CDialog::UpdateData return false. Members stored before
// the refusal keep their new values.
constexpr const char* kByteRefusal = "Please enter an integer between 0 and 255.";
// Only the start of a field's text is looked at, as a 32-byte text buffer would hold it.
constexpr std::size_t kFieldTextLimit = 31;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A whole decimal number, optional plus sign, blanks or tabs around it, at most 255.
std::optional<std::uint8_t> ParseByte(std::string_view text) {
    // Text past the limit is dropped unseen: a 7, thirty blanks and an x parse as 7.
    text = text.substr(0, kFieldTextLimit);
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    const std::size_t digitsStart = i;
    unsigned value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        // Checking after each digit keeps value from overflowing, however many digits follow:
        // "256" goes 2, 25, 256 and is refused. Leading zeros pass, so "007" is 7.
        if (value > 255)
            return std::nullopt;
    }
    // Refuses an empty field, blanks alone, a lone "+" and any minus sign.
    if (i == digitsStart)
        return std::nullopt;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    // Anything left over refuses the whole text, as in "12a" or "1 2".
    if (i != text.size())
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// The focus moves after the message, and the text is selected so that typing replaces it.
void RefuseField(CDataExchange* exchange, int id) {
    exchange->m_failed = true;
    AfxMessageBox(kByteRefusal);
    if (CWnd* field = exchange->m_dialog.GetDlgItem(id)) {
        field->SetFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(field->GetSafeHwnd()))
            edit->selectAll();
    }
}

} // namespace

void DDX_Text(CDataExchange* exchange, int id, std::uint8_t& value) {
    if (exchange->m_failed)
        return;
    if (!exchange->m_bSaveAndValidate) {
        exchange->m_dialog.SetDlgItemInt(id, value, false);
        return;
    }
    // A refused field leaves value as it was. A missing control reads as empty text and is refused
    // too.
    if (const auto parsed = ParseByte(exchange->m_dialog.GetDlgItemText(id)))
        value = *parsed;
    else
        RefuseField(exchange, id);
}

void DDX_Check(CDataExchange* exchange, int id, int& value) {
    if (exchange->m_failed)
        return;
    if (exchange->m_bSaveAndValidate)
        value = exchange->m_dialog.IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0;
    else
        exchange->m_dialog.CheckDlgButton(id, value != 0 ? BST_CHECKED : BST_UNCHECKED);
}

namespace {

// Null for a null handle or a widget of another kind; the CComboBox methods test for it before
// touching the list.
QComboBox* AsList(HWND widget) {
    return qobject_cast<QComboBox*>(widget);
}

} // namespace

int CComboBox::AddString(const char* text) {
    QComboBox* list = AsList(m_widget);
    if (list == nullptr)
        return CB_ERR;
    list->addItem(QString::fromUtf8(text));
    // Appending by program leaves the selection as it was: none unless one was set.
    if (list->count() == 1)
        list->setCurrentIndex(-1);
    return list->count() - 1;
}

void CComboBox::ResetContent() {
    if (QComboBox* list = AsList(m_widget))
        list->clear();
}

int CComboBox::SetItemData(int index, std::uintptr_t data) {
    QComboBox* list = AsList(m_widget);
    if (list == nullptr || index < 0 || index >= list->count())
        return CB_ERR;
    list->setItemData(index, QVariant::fromValue<quintptr>(data));
    return 0;
}

// An item that was never given data yields 0.
std::uintptr_t CComboBox::GetItemData(int index) const {
    QComboBox* list = AsList(m_widget);
    if (list == nullptr || index < 0 || index >= list->count())
        return static_cast<std::uintptr_t>(CB_ERR);
    return list->itemData(index).value<quintptr>();
}

// Qt's activated signal, which the dialog turns into CBN_SELCHANGE, is not sent by
// setCurrentIndex. An index out of range clears the selection and returns CB_ERR, so clearing on
// purpose returns CB_ERR too.
int CComboBox::SetCurSel(int index) {
    QComboBox* list = AsList(m_widget);
    if (list == nullptr)
        return CB_ERR;
    if (index < 0 || index >= list->count()) {
        list->setCurrentIndex(-1);
        return CB_ERR;
    }
    list->setCurrentIndex(index);
    return index;
}

int CComboBox::GetCurSel() const {
    QComboBox* list = AsList(m_widget);
    return list != nullptr ? list->currentIndex() : CB_ERR;
}

int CComboBox::GetCount() const {
    QComboBox* list = AsList(m_widget);
    return list != nullptr ? list->count() : CB_ERR;
}

std::string CComboBox::GetLBText(int index) const {
    QComboBox* list = AsList(m_widget);
    if (list == nullptr || index < 0 || index >= list->count())
        return {};
    return list->itemText(index).toStdString();
}
