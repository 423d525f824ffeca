// SPDX-License-Identifier: MIT
#include "platform/ControlWidgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWheelEvent>

#include <algorithm>

namespace controls {

namespace {

// Builds Qt widgets from control templates and finds the way back from a widget to its id and
// client area. Create picks a widget for the kind, then sets its id, focus policy and enabled
// state, and places it in pixels. Two dynamic properties on the widget hold what later lookups
// need: the control's id and, for a sunken label, its inner widget. Controls must be created in
// template order, because a radio looks for its group among those the parent already has.
constexpr const char* kIdProperty = "velkaroControlId";
constexpr const char* kClientProperty = "velkaroClientArea";

QString Caption(const ControlTemplate& control) {
    return QString::fromUtf8(control.caption.data(), control.caption.size());
}

// Each value is scaled on its own and truncated: 50 x 14 units at (7, 7) become 75 x 22 pixels at
// (10, 11).
QRect PixelRect(const ControlTemplate& control) {
    return {DialogUnitsToPixelsX(control.x), DialogUnitsToPixelsY(control.y),
            DialogUnitsToPixelsX(control.cx), DialogUnitsToPixelsY(control.cy)};
}

// A drop-down list takes the mouse wheel only while it has the keyboard focus: a wheel turned over it on
// the way elsewhere would otherwise change its choice, and a choice can set the robot walking.
class DropDownList final : public QComboBox {
  public:
    using QComboBox::QComboBox;

  protected:
    // An ignored wheel event goes on to the parent widget.
    void wheelEvent(QWheelEvent* event) override {
        if (hasFocus())
            QComboBox::wheelEvent(event);
        else
            event->ignore();
    }
};

// A static text whose sunken edge sits outside its client area, as a window's border does.
QWidget* CreateSunkenLabel(const ControlTemplate& control, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setLineWidth(1);
    auto* client = new QLabel(Caption(control), frame);
    client->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    client->setTextFormat(Qt::PlainText);
    // Stored as QObject*, the type ClientArea reads back. No layout sizes the inner label, so
    // SyncClientArea has to follow each resize of the frame.
    frame->setProperty(kClientProperty, QVariant::fromValue<QObject*>(client));
    return frame;
}

QWidget* CreateButton(const ControlTemplate& control, QWidget* parent) {
    auto* button = new QPushButton(Caption(control), parent);
    // Inside a dialog a focused auto-default button takes the Enter key; a radio leaves Enter to
    // the default button.
    button->setAutoDefault(control.kind != ControlKind::PushLikeRadio);
    button->setDefault(control.kind == ControlKind::DefPushButton);
    if (control.kind == ControlKind::PushLikeRadio) {
        button->setCheckable(true);
        // Each group of radios is exclusive among itself; a group starts at a radio marked so.
        QButtonGroup* group = nullptr;
        // An unmarked radio joins the group made last on this parent. Radios marked, unmarked,
        // marked, unmarked thus form two groups of two.
        if (!(control.style & kStartsGroup)) {
            const auto groups = parent->findChildren<QButtonGroup*>(QString(), Qt::FindDirectChildrenOnly);
            if (!groups.isEmpty())
                group = groups.last();
        }
        // Reached by a marked radio, and by an unmarked one when the parent has no group yet.
        if (group == nullptr)
            group = new QButtonGroup(parent);
        group->addButton(button);
    }
    return button;
}

// Create uses the result without a null check, so a new ControlKind needs its own case here.
QWidget* CreateWidget(const ControlTemplate& control, QWidget* parent) {
    switch (control.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::PushLikeRadio:
        return CreateButton(control, parent);
    case ControlKind::CheckBox:
        return new QCheckBox(Caption(control), parent);
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(control.style & kBorder);
        return edit;
    }
    case ControlKind::Label: {
        auto* label = new QLabel(Caption(control), parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Keeps Qt from reading text that looks like markup as rich text.
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case ControlKind::SunkenLabel:
        return CreateSunkenLabel(control, parent);
    case ControlKind::GroupBox: {
        auto* box = new QGroupBox(Caption(control), parent);
        // The box surrounds sibling controls rather than owning them, so the mouse must reach what
        // lies under it.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        return box;
    }
    case ControlKind::EtchedFrame: {
        auto* frame = new QFrame(parent);
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        return frame;
    }
    case ControlKind::DropDownList: {
        auto* list = new DropDownList(parent);
        list->setEditable(false);
        list->setInsertPolicy(QComboBox::InsertAtBottom);
        return list;
    }
    case ControlKind::TextPane: {
        auto* pane = new QPlainTextEdit(parent);
        pane->setReadOnly(true);
        pane->setLineWrapMode(QPlainTextEdit::NoWrap);
        pane->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        return pane;
    }
    case ControlKind::WrappedText: {
        auto* text = new QPlainTextEdit(parent);
        text->setReadOnly(true);
        text->setFrameShape(QFrame::NoFrame);
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        return text;
    }
    }
    return nullptr;
}

} // namespace

void SyncClientArea(QWidget* widget);

namespace {

void Place(QWidget* widget, const ControlTemplate& control) {
    QRect rect = PixelRect(control);
    if (control.kind == ControlKind::DropDownList) {
        // The template's height includes the opened list; the closed box keeps its natural height.
        const int closed = widget->sizeHint().height();
        auto* list = static_cast<QComboBox*>(widget);
        // The height left below the closed box, divided by an estimated row height, gives the rows
        // shown: closed 24 and template height 100 give (100 - 24) / 20 = 3. The inner max keeps
        // the divisor above zero, the outer one keeps at least one row.
        list->setMaxVisibleItems(std::max(1, (rect.height() - closed) / std::max(1, closed - 4)));
        rect.setHeight(closed);
    }
    widget->setGeometry(rect);
    SyncClientArea(widget);
}

} // namespace

QWidget* Create(const ControlTemplate& control, QWidget* parent) {
    QWidget* widget = CreateWidget(control, parent);
    widget->setProperty(kIdProperty, control.id);
    // Kinds that only show text or edges never take the focus, even with kTabStop set. The others
    // without kTabStop still take it by click, and the dialog leaves them out of its tab chain.
    const bool takesFocus = control.kind != ControlKind::Label && control.kind != ControlKind::SunkenLabel &&
                            control.kind != ControlKind::GroupBox && control.kind != ControlKind::EtchedFrame;
    if (takesFocus)
        widget->setFocusPolicy((control.style & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus);
    else
        widget->setFocusPolicy(Qt::NoFocus);
    widget->setEnabled(!(control.style & kDisabled));
    Place(widget, control);
    // Siblings created earlier would otherwise lie beneath the box; lowering it puts it behind
    // them.
    if (control.kind == ControlKind::GroupBox)
        widget->lower();
    return widget;
}

// ClientArea returns a different widget only where CreateSunkenLabel set the property, and there
// the outer widget is a QFrame, so the cast holds.
void SyncClientArea(QWidget* widget) {
    QWidget* client = ClientArea(widget);
    if (client != widget)
        client->setGeometry(static_cast<QFrame*>(widget)->contentsRect());
}

// A widget not made by Create lacks the property and reports kNoControlId.
int IdOf(const QWidget* widget) {
    const QVariant id = widget->property(kIdProperty);
    return id.isValid() ? id.toInt() : kNoControlId;
}

QWidget* ClientArea(QWidget* widget) {
    if (widget == nullptr)
        return nullptr;
    const QVariant client = widget->property(kClientProperty);
    if (client.isValid())
        if (auto* inner = qobject_cast<QWidget*>(client.value<QObject*>()))
            return inner;
    return widget;
}

void ApplyTemplateFont(QWidget* dialog, int pointSize) {
    // The templates were laid out for a narrow 8-point bitmap font, about 5 pixels a character; the
    // desktop's sans-serif is wider, so it is drawn condensed to keep every caption inside its control.
    QFont font = dialog->font();
    font.setPointSize(pointSize);
    // Stretch is a percentage of the normal character width, so 80 draws the text a fifth
    // narrower.
    font.setStretch(80);
    dialog->setFont(font);
}

} // namespace controls
