// SPDX-License-Identifier: MIT
// CFrameWnd: a resizable top-level window that belongs to another window (it stays above it, takes input
// while that one runs modally, and goes with it). Its messages go through its message map: paint, size,
// activation, the close request (hides the window unless handled) and its controls' commands; its keys
// come to PreTranslateMessage, as any top-level window's do.
#pragma once

#include "platform/DialogTemplate.h"
#include "platform/Wnd.h"

#include <map>
#include <memory>
#include <string>

class QEventLoop;

class CFrameWnd : public CWnd {
  public:
    CFrameWnd();
    ~CFrameWnd() override;

    static const MessageMapBase& ClassMessageMap();
    const MessageMapBase& GetMessageMap() const override { return ClassMessageMap(); }

    // Builds the window hidden, with a client area of width x height pixels.
    bool Create(const char* title, CWnd* owner, int width, int height);
    bool DestroyWindow();

    // A child control of one of the template kinds, placed later with SetWindowPos in client pixels; the
    // clicks of a button come as WM_COMMAND BN_CLICKED with its id.
    CWnd* CreateControl(ControlKind kind, int id, const char* caption);
    CWnd* GetDlgItem(int id) const;

    // A top-level window's size is its client area's; the window manager adds its frame around it.
    void SetClientSize(int width, int height);
    void SetMinClientSize(int width, int height);
    // Shows the window above the others and gives it the keyboard.
    void SetForegroundWindow();
    bool IsWindowVisible() const;
    // Maximised or full screen.
    bool IsZoomed() const;
    // The part of the window's screen that windows may use.
    CRect GetWorkArea() const;

    // For a window that is the program's main window: runs the event loop until EndModalLoop, or until
    // every modal loop is ended (a stop signal, IDCANCEL); returns the result given.
    int RunModalLoop();
    void EndModalLoop(int result);

  private:
    std::map<int, std::unique_ptr<CWnd>> m_controls;
    QEventLoop* m_loop = nullptr;
    bool m_loopEnded = false;
    int m_loopResult = 0;
};

// A TextPane control: read-only lines, the oldest dropped beyond a limit.
class CTextPane {
  public:
    explicit CTextPane(HWND widget) : m_widget(widget) {}

    void SetMaxLines(int lines);
    void AppendLine(const char* text);
    std::string GetText() const;

  private:
    HWND m_widget;
};
