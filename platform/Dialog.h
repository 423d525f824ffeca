// SPDX-License-Identifier: MIT
// CDialog: a window built from a dialog template, run modally (DoModal) or modelessly (Create), with
// dialog data exchange. Identifiers 1 and 2 go to OnOK and OnCancel; Escape and the close request give 2.
#pragma once

#include "platform/Wnd.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CDialog;
class QDialog;

class CDataExchange {
  public:
    CDataExchange(CDialog& dialog, bool saveAndValidate)
        : m_dialog(dialog), m_bSaveAndValidate(saveAndValidate) {}

    CDialog& m_dialog;
    const bool m_bSaveAndValidate;
    bool m_failed = false; // once a field is refused, the exchange takes nothing more
};

// An unsigned byte in an edit field: shown in decimal, taken back only as a whole number 0 to 255.
void DDX_Text(CDataExchange* exchange, int id, std::uint8_t& value);
// A check box: 0 unchecked, 1 checked.
void DDX_Check(CDataExchange* exchange, int id, int& value);

// A drop-down list control of a dialog, unsorted, each item carrying one pointer-sized value.
class CComboBox {
  public:
    explicit CComboBox(HWND widget) : m_widget(widget) {}

    int AddString(const char* text);
    // Removes every item.
    void ResetContent();
    int SetItemData(int index, std::uintptr_t data);
    std::uintptr_t GetItemData(int index) const;
    int SetCurSel(int index); // by program: sends no selection notification
    int GetCurSel() const;
    int GetCount() const;
    std::string GetLBText(int index) const;

  private:
    HWND m_widget;
};

class CDialog : public CWnd {
  public:
    explicit CDialog(int templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    static const MessageMapBase& ClassMessageMap();
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }

    int TemplateId() const { return m_templateId; }

    // Builds the window, runs OnInitDialog before it is first shown, and runs its own loop until
    // EndDialog; -1 when the window could not be built.
    virtual int DoModal();
    // Modeless: builds the window from the template; shown when the template says visible.
    bool Create(int templateId, CWnd* parent = nullptr);
    bool DestroyWindow();
    void EndDialog(int result);

    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* exchange);
    bool UpdateData(bool saveAndValidate = true);

    CWnd* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const char* text);
    void SetDlgItemInt(int id, int value, bool isSigned = true);
    std::string GetDlgItemText(int id) const;
    void CheckDlgButton(int id, int check);
    int IsDlgButtonChecked(int id) const;
    CComboBox GetComboBox(int id) const;

  private:
    bool BuildWindow(int templateId);
    void DestroyControls();

    int m_templateId;
    CWnd* m_parent;
    std::unique_ptr<QDialog> m_dialog;
    std::map<int, std::unique_ptr<CWnd>> m_controls;
    bool m_inModalLoop = false;
    bool m_ended = false;
    int m_result = IDCANCEL;
};
