// SPDX-License-Identifier: MIT
// One application-wide filter gives each key event to the window it happens in before the focused control
// sees it (a drop-down list with the focus cannot swallow a key its window wants), tells a window when it
// gains or loses the activation, and makes sure a held key's repeats arrive flagged as repeats.
#include "platform/KeyRouting.h"

#include "platform/Wnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace keys {

namespace {

std::map<QWidget*, CWnd*>& Windows() {
    static std::map<QWidget*, CWnd*> windows;
    return windows;
}

CWnd* Registered(QObject* object) {
    const auto found = Windows().find(qobject_cast<QWidget*>(object));
    return found != Windows().end() ? found->second : nullptr;
}

// The registered window a widget lives in. An open drop-down list is a pop-up window of its own that
// belongs to its control's window; any other window (a message box) is not part of its owner.
CWnd* WindowOf(QObject* object) {
    for (auto* widget = qobject_cast<QWidget*>(object); widget != nullptr; widget = widget->parentWidget()) {
        if (!widget->isWindow())
            continue;
        if (CWnd* window = Registered(widget))
            return window;
        if (widget->windowType() != Qt::Popup)
            return nullptr;
    }
    return nullptr;
}

int KeyFlags(const QKeyEvent& event) {
    int flags = event.isAutoRepeat() ? kKeyAutoRepeat : 0;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (modifiers & Qt::ControlModifier)
        flags |= kKeyControl;
    if (modifiers & Qt::ShiftModifier)
        flags |= kKeyShift;
    if (modifiers & Qt::AltModifier)
        flags |= kKeyAlt;
    return flags;
}

// X delivers each repeat of a held key as a release and a press with the same server time, and the toolkit
// flags the pair only when the press has already arrived as the release is handled: on X 11 with the
// default repeat, about two pairs in three came unflagged (measured under Xvfb, Qt 6.4). So a release of a
// key whose press a window took waits this long for a press that would make it a repeat. The pair comes
// from the server at once: the wait ends early whenever another key event comes. The loop dispatches due
// timers before queued input, so when the wait is over, input already queued goes first: a press that came
// while the loop was busy still pairs with its release.
constexpr auto kRepeatPairWait = std::chrono::milliseconds(30);
// The release's and the press's server times, in milliseconds, of one repeat.
constexpr unsigned long kRepeatPairSlack = 2;

class Router final : public QObject {
  public:
    explicit Router(QObject* parent) : QObject(parent) {
        m_releaseTimer.setSingleShot(true);
        m_releaseTimer.setInterval(kRepeatPairWait);
        connect(&m_releaseTimer, &QTimer::timeout, this, [this] { OnReleaseWaitOver(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            return OnKeyPress(watched, *static_cast<QKeyEvent*>(event));
        case QEvent::KeyRelease:
            return OnKeyRelease(watched, *static_cast<QKeyEvent*>(event));
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            DeliverPendingRelease();
            if (CWnd* window = Registered(watched))
                window->WindowProc(
                    {WM_ACTIVATE, 0, event->type() == QEvent::WindowActivate ? WA_ACTIVE : WA_INACTIVE});
            return false;
        default:
            return false;
        }
    }

  private:
    struct PendingRelease {
        QPointer<QWidget> window;
        int key;
        int flags;
        unsigned long time;
    };

    bool OnKeyPress(QObject* watched, QKeyEvent& event) {
        int forcedFlags = 0;
        if (m_pending) {
            const bool repeat = m_pending->key == VirtualKeyOf(event.key()) &&
                                event.timestamp() - m_pending->time <= kRepeatPairSlack;
            if (repeat) {
                m_pending->flags |= kKeyAutoRepeat;
                forcedFlags = kKeyAutoRepeat;
            }
            DeliverPendingRelease();
        }
        const int key = VirtualKeyOf(event.key());
        const bool taken = RouteKey(watched, event, WM_KEYDOWN, forcedFlags);
        if (taken)
            m_takenPresses.insert(key);
        else
            m_takenPresses.erase(key);
        return taken;
    }

    bool OnKeyRelease(QObject* watched, QKeyEvent& event) {
        DeliverPendingRelease();
        const int key = VirtualKeyOf(event.key());
        // Events made by hand (time 0) and releases already flagged need no wait; nor does a key whose
        // press no window took, which goes on to the control at once.
        if (event.isAutoRepeat() || event.timestamp() == 0 || !m_takenPresses.contains(key))
            return RouteKey(watched, event, WM_KEYUP, 0);
        CWnd* window = WindowOf(watched);
        if (window == nullptr)
            return false;
        m_pending = PendingRelease{window->GetSafeHwnd(), key, KeyFlags(event), event.timestamp()};
        ++m_pendingSerial;
        m_releaseTimer.start();
        event.accept();
        return true;
    }

    void OnReleaseWaitOver() {
        const std::uint64_t waited = m_pendingSerial;
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
        // Unless a press paired it meanwhile (and maybe a later release waits now).
        if (m_pending && m_pendingSerial == waited)
            DeliverPendingRelease();
    }

    void DeliverPendingRelease() {
        m_releaseTimer.stop();
        if (!m_pending)
            return;
        const PendingRelease release = *m_pending;
        m_pending.reset();
        if (!(release.flags & kKeyAutoRepeat))
            m_takenPresses.erase(release.key);
        if (CWnd* window = Registered(release.window.data()))
            window->PreTranslateMessage({WM_KEYUP, release.flags, release.key});
    }

    // A key that its window did not take goes on to the control and, unhandled, up to the control's
    // parents, passing here again: asking the window once more is harmless, as it acts only on what it takes.
    static bool RouteKey(QObject* watched, QKeyEvent& event, unsigned message, int extraFlags) {
        const int key = VirtualKeyOf(event.key());
        CWnd* window = key != 0 ? WindowOf(watched) : nullptr;
        if (window == nullptr)
            return false;
        if (!window->PreTranslateMessage({message, KeyFlags(event) | extraFlags, key}))
            return false;
        event.accept();
        return true;
    }

    QTimer m_releaseTimer;
    std::optional<PendingRelease> m_pending;
    std::uint64_t m_pendingSerial = 0; // counts the releases that waited
    std::set<int> m_takenPresses;      // keys held down whose press a window took
};

void InstallRouter() {
    static QPointer<Router> router;
    if (router == nullptr && qApp != nullptr) {
        router = new Router(qApp);
        qApp->installEventFilter(router);
    }
}

struct KeyName {
    int qtKey;
    int virtualKey;
};

constexpr KeyName kOtherKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},       {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},   {Qt::Key_Shift, VK_SHIFT},   {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},       {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},   {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},      {Qt::Key_Left, VK_LEFT},     {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},    {Qt::Key_Down, VK_DOWN},     {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},
};

} // namespace

void Register(QWidget* window, CWnd& owner) {
    InstallRouter();
    Windows()[window] = &owner;
}

void Forget(QWidget* window, const CWnd& owner) {
    const auto found = Windows().find(window);
    if (found != Windows().end() && found->second == &owner)
        Windows().erase(found);
}

int VirtualKeyOf(int qtKey) {
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey; // the toolkit numbers these by their upper-case character too
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return VK_F1 + (qtKey - Qt::Key_F1);
    for (const KeyName& name : kOtherKeys)
        if (name.qtKey == qtKey)
            return name.virtualKey;
    return 0;
}

} // namespace keys
