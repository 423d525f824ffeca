// SPDX-License-Identifier: MIT
// CWnd: a window of the class-library kind over one Qt widget. It routes messages through the class's
// message map, owns its timers, and can take over (subclass) an existing control's painting.
#pragma once

#include "platform/MessageMap.h"
#include "platform/WinTypes.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

class QObject;
class QTimer;

class CWnd {
  public:
    CWnd();
    explicit CWnd(HWND widget);
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    static const MessageMapBase& ClassMessageMap();
    virtual const MessageMapBase& GetMessageMap() const { return ClassMessageMap(); }

    HWND GetSafeHwnd() const { return m_widget; }

    // Takes over the control's messages: from now on this object's map sees them first (paint included);
    // the rest go on to the control.
    bool SubclassWindow(HWND widget);

    CRect GetWindowRect() const;
    CRect GetClientRect() const;
    bool SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, unsigned flags);
    void InvalidateRect(const CRect* rect, bool erase);
    void ShowWindow(int command);
    void UpdateWindow();
    // Paints the window at once and handles no other message: safe while the program waits for the robot.
    void RedrawNow();
    void EnableWindow(bool enable);
    bool IsWindowEnabled() const;
    // A button's check state, BST_CHECKED or BST_UNCHECKED; other windows have none.
    void SetCheck(int check);
    int GetCheck() const;
    bool IsIconic() const;
    void SetWindowText(const char* text);
    std::string GetWindowText() const;
    void SetFocus();
    bool HasFocus() const;

    bool SetTimer(int id, int milliseconds);
    void KillTimer(int id);

    LRESULT SendMessage(unsigned message, int code = 0, std::intptr_t param = 0);

    // Routes one message: the message maps from this class up, then the default handling.
    LRESULT WindowProc(const Message& message, bool* handled = nullptr);

    // A top-level window sees its key messages here before the focused control does; true takes the key.
    virtual bool PreTranslateMessage(const Message&) { return false; }

    void SetToolTip(const char* text);
    // How wide the text's widest line is, in pixels, in this window's font.
    int TextWidth(std::string_view text) const;

  protected:
    void AttachWidget(HWND widget);
    void Detach();
    // What a message no map handled does; the base gives icons to WM_SETICON.
    virtual LRESULT DefWindowProc(const Message& message, bool& handled);
    // The widget that shows the client area: a framed static draws its sunken edge outside it.
    QWidget* ClientWidget() const;

  private:
    friend class SubclassFilter;
    HWND m_widget = nullptr;
    std::unique_ptr<QObject> m_subclassFilter;
    struct TimerDeleter {
        void operator()(QTimer* timer) const;
    };
    std::map<int, std::unique_ptr<QTimer, TimerDeleter>> m_timers;
};

// The window that has the activation now (during WM_ACTIVATE with WA_INACTIVE: the one taking it); null
// when no window of the program has it.
HWND GetActiveWindow();
