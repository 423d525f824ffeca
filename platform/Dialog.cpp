// SPDX-License-Identifier: MIT
#include "platform/Dialog.h"

#include "platform/ControlWidgets.h"
#include "platform/MessageBox.h"
#include "platform/ModalLoops.h"
#include "platform/Resources.h"
#include "platform/SeamState.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <string>

namespace {

// The Qt window of a CDialog: hands Escape, close requests and painting to the dialog's messages.
class DialogWidget final : public QDialog {
  public:
    // The owner holds this widget in m_dialog and destroys it in DestroyWindow, so the reference
    // stays valid for the widget's life.
    DialogWidget(CDialog& owner, QWidget* parent, Qt::WindowFlags flags, bool thinBorder)
        : QDialog(parent, flags), m_owner(owner), m_thinBorder(thinBorder) {}

    // Nothing closes here: the command reaches OnOK, which may keep the dialog open when a field
    // is refused. The window ends through done() in EndDialog, which does not come back through
    // accept or reject.
    void accept() override { m_owner.WindowProc({WM_COMMAND, BN_CLICKED, IDOK}); }
    void reject() override { m_owner.WindowProc({WM_COMMAND, BN_CLICKED, IDCANCEL}); }

  protected:
    void paintEvent(QPaintEvent* event) override {
        bool handled = false;
        m_owner.WindowProc({WM_PAINT}, &handled);
        if (!handled)
            QDialog::paintEvent(event);
        // A window without a caption gets no frame from the window manager: its thin border is ours to draw.
        if (m_thinBorder) {
            QPainter painter(this);
            painter.setPen(palette().color(QPalette::WindowText));
            // A one-pixel outline reaches one pixel past the rectangle's width and height, so it
            // is shrunk by one to keep the right and bottom edges inside the window.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

  private:
    CDialog& m_owner;
    bool m_thinBorder;
};

// A static with kNotify tells its dialog of a double-click on it.
class DoubleClickNotifier final : public QObject {
  public:
    DoubleClickNotifier(CDialog& owner, int id, QObject* parent)
        : QObject(parent), m_owner(owner), m_id(id) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_owner.WindowProc({WM_COMMAND, STN_DBLCLK, m_id});
        // False lets the event go on to the widget itself.
        return false;
    }

  private:
    CDialog& m_owner;
    int m_id;
};

Qt::WindowFlags FlagsFor(const DialogTemplate& dialog) {
    // CustomizeWindowHint drops Qt's default title bar hints, so the caption and close box appear
    // only if the template's style asks for them.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (dialog.style & kCaption)
        flags |= Qt::WindowTitleHint;
    if (dialog.style & kSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (!(dialog.style & kCaption))
        flags |= Qt::FramelessWindowHint;
    return flags;
}

void CentreOnScreen(QWidget* window) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
}

std::string MissingControlMessage(int templateId, int controlId) {
    return "Dialog template " + std::to_string(templateId) + " has no control " + std::to_string(controlId) +
           ", which its window handles";
}

} // namespace

const MessageMapBase& CDialog::ClassMessageMap() {
    static constexpr MessageMapEntry<CDialog> entries[] = {
        {WM_COMMAND, BN_CLICKED, IDOK, &CDialog::OnOK},
        {WM_COMMAND, BN_CLICKED, IDCANCEL, &CDialog::OnCancel},
    };
    static const MessageMap<CDialog> map(entries, &CWnd::ClassMessageMap());
    return map;
}

CDialog::CDialog(int templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

// Derived parts are already gone here, so GetMessageMap gives CDialog's own map. A derived class
// that must handle WM_DESTROY needs its window destroyed earlier, as DoModal does before it
// returns.
CDialog::~CDialog() {
    DestroyWindow();
}

// The template and its ids are checked before any widget is made, so a false return leaves no
// half-built window.
bool CDialog::BuildWindow(int templateId) {
    const DialogTemplate* dialog = FindDialogTemplate(templateId);
    if (dialog == nullptr)
        return false;
    std::vector<int> handled;
    // Collects the ids handled by the most derived class and each of its bases, so a handler for a
    // control the template lacks shows up on opening the dialog.
    for (const MessageMapBase* map = &GetMessageMap(); map != nullptr; map = map->Base())
        map->AppendControlIds(handled);
    for (int id : handled) {
        const bool present = std::any_of(dialog->controls.begin(), dialog->controls.end(),
                                         [id](const ControlTemplate& control) { return control.id == id; });
        if (!present) {
            AfxMessageBox(MissingControlMessage(templateId, id).c_str());
            return false;
        }
    }

    QWidget* parent = m_parent != nullptr ? m_parent->GetSafeHwnd() : nullptr;
    const bool thinBorder = (dialog->style & kThinBorder) && !(dialog->style & kCaption);
    m_dialog = std::make_unique<DialogWidget>(*this, parent, FlagsFor(*dialog), thinBorder);
    m_dialog->setWindowTitle(QString::fromUtf8(dialog->caption.data(), dialog->caption.size()));
    controls::ApplyTemplateFont(m_dialog.get(), dialog->pointSize);
    m_dialog->setFixedSize(DialogUnitsToPixelsX(dialog->cx), DialogUnitsToPixelsY(dialog->cy));

    QWidget* previous = nullptr;
    for (const ControlTemplate& control : dialog->controls) {
        QWidget* widget = controls::Create(control, m_dialog.get());
        // Controls without an id get no entry, so GetDlgItem cannot reach them. With a repeated id
        // the later control replaces the earlier one.
        if (control.id != kNoControlId)
            m_controls[control.id] = std::make_unique<CWnd>(widget);
        // Qt sends clicked for a user's click but not for setChecked, so a change of state by
        // program does not come back as a command.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QObject::connect(button, &QAbstractButton::clicked, [this, id = control.id] {
                WindowProc({WM_COMMAND, BN_CLICKED, id});
            });
        // The activated signal comes from the user's choice only, and also when the same item is
        // chosen again.
        if (auto* list = qobject_cast<QComboBox*>(widget))
            QObject::connect(list, &QComboBox::activated, [this, id = control.id] {
                WindowProc({WM_COMMAND, CBN_SELCHANGE, id});
            });
        if (control.style & kNotify)
            widget->installEventFilter(new DoubleClickNotifier(*this, control.id, widget));
        // Links each tab stop to the one before it, so the Tab key follows template order.
        if (widget->focusPolicy() & Qt::TabFocus) {
            if (previous != nullptr)
                QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
    }
    AttachWidget(m_dialog.get());
    return true;
}

// Builds the window, lets OnInitDialog fill it, runs the loop until EndDialog and destroys the
// window. The result starts as IDCANCEL and changes only through EndDialog. The window exists only
// during the call, so callers read results from members, not controls.
int CDialog::DoModal() {
    if (modal::Refused())
        return IDCANCEL;
    if (!BuildWindow(m_templateId))
        return -1;
    m_ended = false;
    m_result = IDCANCEL;
    const modal::Running running([this] { EndDialog(IDCANCEL); });
    OnInitDialog();
    // OnInitDialog may already have called EndDialog. No loop was running for it to stop, so the
    // loop must not be started now.
    if (!m_ended) {
        CentreOnScreen(m_dialog.get());
        m_inModalLoop = true;
        // The zero timer fires once exec runs its event loop, so the hook meets a dialog that is
        // already running.
        if (seams::g_modalDialogHook)
            QTimer::singleShot(0, m_dialog.get(), [this] { seams::g_modalDialogHook(*this); });
        m_dialog->exec();
        m_inModalLoop = false;
    }
    // Copied first because DestroyWindow sends WM_DESTROY, and a handler calling EndDialog would
    // change m_result.
    const int result = m_result;
    DestroyWindow();
    return result;
}

bool CDialog::Create(int templateId, CWnd*) {
    m_templateId = templateId;
    if (!BuildWindow(templateId))
        return false;
    OnInitDialog();
    CentreOnScreen(m_dialog.get());
    // The lookup needs no null check: BuildWindow has just found the same template.
    if (FindDialogTemplate(templateId)->style & kVisible)
        m_dialog->show();
    return true;
}

bool CDialog::DestroyWindow() {
    if (!m_dialog)
        return false;
    // Sent while the controls still exist, so a handler can read them. The CWnd wrappers then go
    // before the widgets they refer to.
    WindowProc({WM_DESTROY});
    Detach();
    m_controls.clear();
    m_dialog.reset();
    return true;
}

void CDialog::EndDialog(int result) {
    m_result = result;
    m_ended = true;
    // For a modeless dialog, or before the loop starts, only the result is recorded and the window
    // stays.
    if (m_inModalLoop && m_dialog)
        m_dialog->done(result);
}

// An override that wants its members shown in the fields calls this or UpdateData(false) itself.
bool CDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void CDialog::OnOK() {
    if (UpdateData(true))
        EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::DoDataExchange(CDataExchange*) {}

// One exchange object lives for one pass, so a refusal does not carry over to the next. Without an
// override of DoDataExchange the result is true.
bool CDialog::UpdateData(bool saveAndValidate) {
    CDataExchange exchange(*this, saveAndValidate);
    DoDataExchange(&exchange);
    return !exchange.m_failed;
}

// Null for an unknown id; the helpers below then do nothing, or return empty text or
// BST_UNCHECKED.
CWnd* CDialog::GetDlgItem(int id) const {
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? found->second.get() : nullptr;
}

void CDialog::SetDlgItemText(int id, const char* text) {
    if (CWnd* control = GetDlgItem(id))
        control->SetWindowText(text);
}

void CDialog::SetDlgItemInt(int id, int value, bool isSigned) {
    // With isSigned false a negative value wraps: -1 shows as 4294967295 where unsigned has 32
    // bits.
    const std::string text = isSigned ? std::to_string(value) : std::to_string(static_cast<unsigned>(value));
    SetDlgItemText(id, text.c_str());
}

std::string CDialog::GetDlgItemText(int id) const {
    const CWnd* control = GetDlgItem(id);
    return control != nullptr ? control->GetWindowText() : std::string();
}

void CDialog::CheckDlgButton(int id, int check) {
    if (CWnd* control = GetDlgItem(id))
        control->SetCheck(check);
}

int CDialog::IsDlgButtonChecked(int id) const {
    const CWnd* control = GetDlgItem(id);
    return control != nullptr ? control->GetCheck() : BST_UNCHECKED;
}

// The returned object only holds the widget's handle and must not be used after the window is
// destroyed.
CComboBox CDialog::GetComboBox(int id) const {
    const CWnd* control = GetDlgItem(id);
    return CComboBox(control != nullptr ? control->GetSafeHwnd() : nullptr);
}
