// SPDX-License-Identifier: MIT
#include "platform/Wnd.h"

#include "platform/ControlWidgets.h"
#include "platform/IconHandle.h"
#include "platform/KeyRouting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QTimer>
#include <QWidget>

#include <algorithm>

// Gives a subclassed control's paint to its window object; everything else goes on to the control.
class SubclassFilter final : public QObject {
  public:
    explicit SubclassFilter(CWnd& owner) : m_owner(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sits on the client area, the widget that really draws the control, so other
        // events and other widgets pass through untouched.
        if (event->type() != QEvent::Paint || watched != m_owner.ClientWidget())
            return false;
        bool handled = false;
        // WindowProc reports whether a message map took the paint. True stops the event here;
        // false lets the control draw itself as usual.
        m_owner.WindowProc({WM_PAINT}, &handled);
        return handled;
    }

  private:
    CWnd& m_owner;
};

// The root of the message map chain: it has no entries, and its null base ends the walk in
// WindowProc. Being a function's static, it is built on first use, whatever order other static
// objects are built in.
const MessageMapBase& CWnd::ClassMessageMap() {
    static const MessageMap<CWnd> map({}, nullptr);
    return map;
}

CWnd::CWnd() = default;

// Wraps an existing widget without the key registration of AttachWidget or the paint filter of
// SubclassWindow.
CWnd::CWnd(HWND widget) : m_widget(widget) {}

CWnd::~CWnd() {
    Detach();
}

void CWnd::TimerDeleter::operator()(QTimer* timer) const {
    delete timer;
}

void CWnd::AttachWidget(HWND widget) {
    m_widget = widget;
    // Only a top-level window is registered for keys; a child widget is just remembered.
    if (widget != nullptr && widget->isWindow())
        keys::Register(widget, *this);
}

void CWnd::Detach() {
    // Timers go first, since their callbacks hold this object's address. The widget itself is not
    // deleted by detaching.
    m_timers.clear();
    if (m_widget != nullptr)
        keys::Forget(m_widget, *this);
    // Needs m_widget still set, because ClientWidget finds the filtered widget through it. When
    // the widget was destroyed first, the pointer is already null and there is nothing to remove
    // the filter from.
    if (m_subclassFilter && m_widget)
        ClientWidget()->removeEventFilter(m_subclassFilter.get());
    // The filter is also the context of the destroyed connection made in SubclassWindow, so
    // deleting it disconnects the lambda that would otherwise write to this object after its end.
    m_subclassFilter.reset();
    m_widget = nullptr;
}

QWidget* CWnd::ClientWidget() const {
    return controls::ClientArea(m_widget);
}

bool CWnd::SubclassWindow(HWND widget) {
    // One object holds one widget at a time: a second call fails until Detach, or the widget's
    // destruction, has cleared m_widget.
    if (widget == nullptr || m_widget != nullptr)
        return false;
    m_widget = widget;
    m_subclassFilter = std::make_unique<SubclassFilter>(*this);
    ClientWidget()->installEventFilter(m_subclassFilter.get());
    // The control goes with its dialog's window, before this object goes with its panel.
    QObject::connect(widget, &QObject::destroyed, m_subclassFilter.get(), [this] { m_widget = nullptr; });
    return true;
}

CRect CWnd::GetWindowRect() const {
    if (m_widget == nullptr)
        return {};
    // A top-level window is measured with its frame, already in screen coordinates. A child's
    // geometry is relative to its parent, so only its size is used and its origin is mapped to the
    // screen.
    const QRect outer = m_widget->isWindow() ? m_widget->frameGeometry() : m_widget->geometry();
    const QPoint origin = m_widget->isWindow() ? outer.topLeft() : m_widget->mapToGlobal(QPoint(0, 0));
    // Right and bottom lie one past the last pixel, unlike QRect's own right() and bottom(): an 80
    // by 20 control at (100, 50) gives {100, 50, 180, 70}, so Width() is 80.
    return {origin.x(), origin.y(), origin.x() + outer.width(), origin.y() + outer.height()};
}

CRect CWnd::GetClientRect() const {
    if (m_widget == nullptr)
        return {};
    // Either the widget itself, or an inner widget of a control whose outer widget must then be a
    // QFrame, as the cast below relies on.
    QWidget* client = ClientWidget();
    // A hidden control may not have laid out its client yet: the frame's inside is the truth.
    const QSize size =
        client == m_widget ? m_widget->size() : static_cast<QFrame*>(m_widget)->contentsRect().size();
    return {0, 0, size.width(), size.height()};
}

// Stacking order is never changed: the window argument is ignored and SWP_NOZORDER has no effect.
// A child's x and y are relative to its parent, whereas GetWindowRect returns screen coordinates,
// so its result needs mapping before it is passed here.
bool CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, unsigned flags) {
    if (m_widget == nullptr)
        return false;
    if (!(flags & SWP_NOMOVE))
        m_widget->move(x, y);
    if (!(flags & SWP_NOSIZE)) {
        // Outer size; a top-level window's frame belongs to the window manager.
        m_widget->resize(cx, cy);
        controls::SyncClientArea(m_widget);
    }
    return true;
}

void CWnd::InvalidateRect(const CRect* rect, bool) {
    // update() only schedules a paint for the event loop, and Qt merges several requests into one.
    // Use RedrawNow where the pixels must change before the call returns.
    if (m_widget == nullptr)
        return;
    // Qt never erases before a paint of a widget that paints itself whole, so erase has nothing to do.
    if (rect == nullptr)
        ClientWidget()->update();
    else
        ClientWidget()->update(rect->left, rect->top, rect->Width(), rect->Height());
}

void CWnd::ShowWindow(int command) {
    if (m_widget != nullptr)
        m_widget->setVisible(command != SW_HIDE);
}

void CWnd::UpdateWindow() {
    if (m_widget == nullptr)
        return;
    // The window system maps a new window asynchronously; let it, then paint now.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_widget->repaint();
    // User input stays queued through both passes, but timers and other events can run, so
    // handlers of this or another window may be entered before this call returns.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CWnd::EnableWindow(bool enable) {
    if (m_widget != nullptr)
        m_widget->setEnabled(enable);
}

void CWnd::SetCheck(int check) {
    // The cast gives null for no widget and for a widget that is not a button, so the call then
    // does nothing. Any value but BST_CHECKED unchecks.
    if (auto* button = qobject_cast<QAbstractButton*>(m_widget))
        button->setChecked(check == BST_CHECKED);
}

int CWnd::GetCheck() const {
    const auto* button = qobject_cast<const QAbstractButton*>(m_widget);
    return button != nullptr && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

bool CWnd::IsWindowEnabled() const {
    return m_widget != nullptr && m_widget->isEnabled();
}

bool CWnd::IsIconic() const {
    return m_widget != nullptr && m_widget->isMinimized();
}

// Paints before returning and, unlike UpdateWindow, runs no other pending events.
void CWnd::RedrawNow() {
    if (m_widget != nullptr && m_widget->isVisible())
        m_widget->repaint();
}

void CWnd::SetWindowText(const char* text) {
    if (m_widget == nullptr)
        return;
    const QString value = QString::fromUtf8(text);
    QWidget* client = ClientWidget();
    // Finds where the text lives by property name, so labels, buttons and edit fields need no
    // cases of their own. The check matters: setProperty on an undeclared name would only add a
    // dynamic property and show nothing.
    if (client->metaObject()->indexOfProperty("text") >= 0)
        client->setProperty("text", value);
    else if (client->metaObject()->indexOfProperty("plainText") >= 0)
        client->setProperty("plainText", value);
    else
        m_widget->setWindowTitle(value);
}

std::string CWnd::GetWindowText() const {
    if (m_widget == nullptr)
        return {};
    QWidget* client = ClientWidget();
    // Looks in the same order as SetWindowText, so text is read from the place it was written to.
    if (client->metaObject()->indexOfProperty("text") >= 0)
        return client->property("text").toString().toStdString();
    if (client->metaObject()->indexOfProperty("plainText") >= 0)
        return client->property("plainText").toString().toStdString();
    return m_widget->windowTitle().toStdString();
}

void CWnd::SetToolTip(const char* text) {
    if (m_widget != nullptr)
        m_widget->setToolTip(QString::fromUtf8(text));
}

// Measures in the widget's current font and returns the widest line: "ab\nabcd" gives the width of
// "abcd". The length is passed on because a string_view need not end in a null.
int CWnd::TextWidth(std::string_view text) const {
    if (m_widget == nullptr)
        return 0;
    const QFontMetrics metrics(m_widget->font());
    int widest = 0;
    for (const QString& line :
         QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

void CWnd::SetFocus() {
    if (m_widget != nullptr)
        m_widget->setFocus(Qt::OtherFocusReason);
}

bool CWnd::HasFocus() const {
    return m_widget != nullptr && m_widget->hasFocus();
}

bool CWnd::SetTimer(int id, int milliseconds) {
    if (m_widget == nullptr)
        return false;
    // A new id gets an empty slot, filled below. A known id keeps its QTimer and its one
    // connection, so setting it again restarts it with the new interval instead of ticking twice.
    auto& timer = m_timers[id];
    if (!timer) {
        timer.reset(new QTimer);
        // A tick that overruns makes the next one wait; QTimer never queues a backlog.
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] { WindowProc({WM_TIMER, 0, id}); });
    }
    timer->start(milliseconds);
    return true;
}

void CWnd::KillTimer(int id) {
    // Erasing the entry deletes its QTimer; an id that was never set is ignored.
    m_timers.erase(id);
}

LRESULT CWnd::SendMessage(unsigned message, int code, std::intptr_t param) {
    // Runs the handler directly and returns its result, with no queue in between; the message's id
    // is 0.
    return WindowProc({message, code, 0, param});
}

LRESULT CWnd::WindowProc(const Message& message, bool* handled) {
    LRESULT result = 0;
    // Starts at the object's own map and climbs through its bases. The first map that dispatches
    // the message ends the search, so a derived class's entry hides its base's.
    for (const MessageMapBase* map = &GetMessageMap(); map != nullptr; map = map->Base()) {
        if (map->Dispatch(*this, message, result)) {
            if (handled != nullptr)
                *handled = true;
            return result;
        }
    }
    bool byDefault = false;
    // Reached only when no map took the message; the default then decides whether it counts as
    // handled.
    result = DefWindowProc(message, byDefault);
    if (handled != nullptr)
        *handled = byDefault;
    return result;
}

LRESULT CWnd::DefWindowProc(const Message& message, bool& handled) {
    handled = false;
    if (message.message == WM_SETICON && m_widget != nullptr) {
        // The icon's address travels in param. A null one leaves the present icon in place, yet
        // the message still counts as handled.
        if (auto icon = reinterpret_cast<HICON>(message.param))
            m_widget->setWindowIcon(icon->icon);
        handled = true;
    }
    return 0;
}

HWND GetActiveWindow() {
    // Null while none of this application's windows is active.
    return QApplication::activeWindow();
}
