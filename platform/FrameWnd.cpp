// SPDX-License-Identifier: MIT
#include "platform/FrameWnd.h"

#include "platform/ControlWidgets.h"
#include "platform/ModalLoops.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWidget>

namespace {

// Qt events of a top-level widget become messages for the CFrameWnd that made it, and WindowProc
// reports through a handled flag whether Qt's default behaviour is still wanted. Button clicks
// take the same path as WM_COMMAND. The widget may be deleted by DestroyWindow or by its Qt
// parent; either way its destroyed signal clears the controls and the handle, so code that uses
// the widget checks the handle for null first. CTextPane works on a plain text widget and does
// nothing with another kind.
class FrameWidget final : public QWidget {
  public:
    FrameWidget(CFrameWnd& owner, QWidget* parent) : QWidget(parent, Qt::Window), m_owner(owner) {}

  protected:
    void paintEvent(QPaintEvent* event) override {
        bool handled = false;
        m_owner.WindowProc({WM_PAINT}, &handled);
        if (!handled)
            QWidget::paintEvent(event);
    }
    void resizeEvent(QResizeEvent*) override { m_owner.WindowProc({WM_SIZE}); }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        const QPoint at = event->position().toPoint();
        bool handled = false;
        m_owner.WindowProc({WM_LBUTTONDOWN, 0, 0, MakePointParam(at.x(), at.y())}, &handled);
        if (!handled)
            QWidget::mousePressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        bool handled = false;
        m_owner.WindowProc({WM_CLOSE}, &handled);
        // A handler decides itself whether the window goes; without one it hides.
        if (handled)
            event->ignore();
    }

  private:
    CFrameWnd& m_owner;
};

} // namespace

const MessageMapBase& CFrameWnd::ClassMessageMap() {
    // With no entries of its own, this map handles nothing itself and only leads on to CWnd's
    // table.
    static const MessageMap<CFrameWnd> map({}, &CWnd::ClassMessageMap());
    return map;
}

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
    // Must run while m_controls still exists, as the destroyed handler clears it. Virtual calls
    // made from here reach CFrameWnd's versions, so GetMessageMap no longer gives a derived
    // class's map.
    DestroyWindow();
}

bool CFrameWnd::Create(const char* title, CWnd* owner, int width, int height) {
    if (GetSafeHwnd() != nullptr)
        return false;
    // Owned by the window, not by this object: the owner's window may go first and take it along.
    auto* widget = new FrameWidget(*this, owner != nullptr ? owner->GetSafeHwnd() : nullptr);
    widget->setWindowTitle(QString::fromUtf8(title));
    widget->setFocusPolicy(Qt::StrongFocus);
    widget->resize(width, height);
    // The signal comes from QObject's destructor, when the QWidget part is already gone, so the
    // handler may only let go of pointers and not call the widget.
    QObject::connect(widget, &QObject::destroyed, [this] {
        m_controls.clear();
        Detach();
    });
    AttachWidget(widget);
    return true;
}

bool CFrameWnd::DestroyWindow() {
    QWidget* widget = GetSafeHwnd();
    if (widget == nullptr)
        return false;
    // Sent before the delete, so that a handler can still reach the window and its controls.
    WindowProc({WM_DESTROY});
    delete widget; // its destroyed signal lets go of the controls and the handle
    return true;
}

CWnd* CFrameWnd::CreateControl(ControlKind kind, int id, const char* caption) {
    // A second control with the same id is refused: replacing the first would destroy the CWnd its
    // creator may still hold.
    if (GetSafeHwnd() == nullptr || m_controls.contains(id))
        return nullptr;
    QWidget* widget = controls::Create({id, kind, caption, 0, 0, 0, 0}, GetSafeHwnd());
    // Other kinds of control give a null cast here and send no clicks.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QObject::connect(button, &QAbstractButton::clicked, [this, id] {
            WindowProc({WM_COMMAND, BN_CLICKED, id});
        });
    // Qt leaves a child added to an already visible window hidden until it is shown.
    widget->show();
    auto& control = m_controls[id];
    control = std::make_unique<CWnd>(widget);
    // The map keeps ownership; the pointer is good until the window goes.
    return control.get();
}

CWnd* CFrameWnd::GetDlgItem(int id) const {
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? found->second.get() : nullptr;
}

void CFrameWnd::SetClientSize(int width, int height) {
    if (QWidget* widget = GetSafeHwnd())
        widget->resize(width, height);
}

void CFrameWnd::SetMinClientSize(int width, int height) {
    if (QWidget* widget = GetSafeHwnd())
        widget->setMinimumSize(width, height);
}

void CFrameWnd::SetForegroundWindow() {
    QWidget* widget = GetSafeHwnd();
    if (widget == nullptr)
        return;
    widget->show();
    // Clears only the minimised bit, so a maximised window comes back maximised.
    widget->setWindowState(widget->windowState() & ~Qt::WindowMinimized);
    widget->raise();
    widget->activateWindow();
}

bool CFrameWnd::IsWindowVisible() const {
    return GetSafeHwnd() != nullptr && GetSafeHwnd()->isVisible();
}

bool CFrameWnd::IsZoomed() const {
    return GetSafeHwnd() != nullptr && (GetSafeHwnd()->isMaximized() || GetSafeHwnd()->isFullScreen());
}

CRect CFrameWnd::GetWorkArea() const {
    const QScreen* screen = GetSafeHwnd() != nullptr ? GetSafeHwnd()->screen() : nullptr;
    if (screen == nullptr)
        return {};
    const QRect area = screen->availableGeometry();
    // Right and bottom lie one past the last pixel: an area 1920 wide at left 0 gives 1920, where
    // QRect::right() would give 1919.
    return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

int CFrameWnd::RunModalLoop() {
    if (modal::Refused() || GetSafeHwnd() == nullptr)
        return IDCANCEL;
    m_loopEnded = false;
    // Stands as the result if the loop returns without EndModalLoop, as when Qt itself quits its
    // event loops.
    m_loopResult = IDCANCEL;
    // Lets modal::EndAll end this loop. Its destructor removes the last entry in the list, so
    // loops must finish in the reverse order of their start.
    const modal::Running running([this] { EndModalLoop(IDCANCEL); });
    QEventLoop loop;
    m_loop = &loop;
    if (!m_loopEnded)
        loop.exec();
    // The loop is a local object; a later EndModalLoop must not find a pointer to it.
    m_loop = nullptr;
    return m_loopResult;
}

void CFrameWnd::EndModalLoop(int result) {
    // quit() only asks the loop to return, so a further call before it does replaces the result.
    m_loopResult = result;
    m_loopEnded = true;
    if (m_loop != nullptr)
        m_loop->quit();
}

void CTextPane::SetMaxLines(int lines) {
    if (auto* pane = qobject_cast<QPlainTextEdit*>(m_widget))
        pane->setMaximumBlockCount(lines);
}

void CTextPane::AppendLine(const char* text) {
    if (auto* pane = qobject_cast<QPlainTextEdit*>(m_widget))
        pane->appendPlainText(QString::fromUtf8(text));
}

std::string CTextPane::GetText() const {
    if (auto* pane = qobject_cast<QPlainTextEdit*>(m_widget))
        return pane->toPlainText().toStdString();
    return {};
}
