/*
 * A read-only line edit showing an integer that the user changes by dragging the mouse up or down,
 * by the wheel, or by typing after a click on the field once it has focus. Every change goes
 * through SetValue, which emits command with kValueUpdate before the text changes and kValueChange
 * after, so the parent can replace the value in between. A press runs a modal loop over an input
 * source that tells a click from a drag. Typing mode makes the edit writable and grabs the mouse
 * so that a click outside commits; it ends on Enter, Escape or loss of focus.
 */
#include "editor/controls/DragValueEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <string>

#include "editor/controls/ControlIds.h"
#include "editor/controls/EventLoopInput.h"
#include "editor/controls/InvalidParameter.h"
#include "editor/controls/ResourceTable.h"
#include "platform/MessageBox.h"

CDragValueEdit::CDragValueEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setTextMargins(3, 2, 3, 2);
    setReadOnly(true);
    setText(QStringLiteral("0"));
    UpdateLook();
}

int CDragValueEdit::Clamp(int value) const
{
    // The upper bound is never below the minimum, because std::clamp needs lo <= hi; with a
    // reversed range every value clamps to m_minimum.
    return std::clamp(value, m_minimum, std::max(m_minimum, m_maximum));
}

// The current value is not clamped here; the range applies at the next drag, wheel step or typed
// commit.
void CDragValueEdit::SetRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
}

void CDragValueEdit::NotifyChanging()
{
    emit command(GetDlgCtrlID(this), kValueUpdate);
}

void CDragValueEdit::NotifyChanged()
{
    emit command(GetDlgCtrlID(this), kValueChange);
}

void CDragValueEdit::SetValue(int value, bool notify)
{
    // Stored before the notification. If the handler sets a different value, that nested call has
    // already written its own text, and this call stops.
    m_value = value;
    if (notify) {
        NotifyChanging();
        // The parent took over the value while it was told.
        if (m_value != value) return;
    }
    setText(QString::number(value));
    // Marks the text as edited through QLineEdit's modified flag.
    setModified(true);
    update();
    if (notify) NotifyChanged();
}

void CDragValueEdit::OnLButtonDown(QPoint point)
{
    CInputScope input(m_input, this);
    // Wait to see whether a drag begins.
    input->StartTimer(kWaitTimer, kWaitMs);
    bool drag = false;
    bool decided = false;
    QPoint last = point;
    // The first deciding event settles it: any move or the wait timer means a drag, while a
    // release, the right button, capture loss or Escape mean a click.
    while (!decided) {
        const InputEvent in = input->Next();
        switch (in.kind) {
        case InputKind::MouseMove:
            last = in.pos;
            drag = decided = true;
            break;
        case InputKind::Timer:
            if (in.timerId == kWaitTimer) drag = decided = true;
            break;
        case InputKind::LButtonUp:
        case InputKind::RButtonDown:
        case InputKind::CaptureLost:
            decided = true;
            break;
        case InputKind::KeyDown:
            if (in.key == Qt::Key_Escape) decided = true;
            break;
        default:
            break;
        }
    }
    input->StopTimer(kWaitTimer);
    // A click only focuses an unfocused field; only a click on a field that already has focus
    // starts typing, and only when m_typingAllowed is set.
    if (!drag) {
        if (!hasFocus()) {
            setFocus(Qt::MouseFocusReason);
        } else if (m_typingAllowed) {
            StartTyping();
        }
        return;
    }
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    input->SetCapture();
    // The value follows vertical movement pixel for pixel, and moving up raises it. For example,
    // previousY 50 and a move to 45 add 5, clamped and notified.
    int previousY = point.y();
    auto dragTo = [&](QPoint at) {
        // Moves that do not change y send no notifications.
        if (at.y() == previousY) return;
        SetValue(Clamp(m_value - (at.y() - previousY)), true);
        previousY = at.y();
    };
    // The move that decided the drag is applied at once.
    if (last != point) dragTo(last);
    for (bool dragging = true; dragging;) {
        const InputEvent in = input->Next();
        switch (in.kind) {
        case InputKind::MouseMove:
            dragTo(in.pos);
            break;
        case InputKind::LButtonUp:
        case InputKind::RButtonDown:
        case InputKind::CaptureLost:
            dragging = false;
            break;
        case InputKind::KeyDown:
            if (in.key == Qt::Key_Escape) dragging = false;
            break;
        default:
            break;
        }
    }
    input->ReleaseCapture();
    // After the drag the cursor is put back at the press point.
    input->SetCursorPos(point);
}

void CDragValueEdit::OnMouseWheel(int delta, Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    if (m_typing) return;
    // One wheel notch is 120; smaller deltas truncate to 0 and are ignored. Shift, Ctrl or a held
    // middle button multiply by 10, so -240 with Shift gives -20.
    int steps = delta / 120;
    if ((modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) || (buttons & Qt::MiddleButton)) steps *= 10;
    if (steps == 0) return;
    SetValue(Clamp(m_value + steps), true);
}

void CDragValueEdit::StartTyping()
{
    m_typing = true;
    setReadOnly(false);
    setCursor(Qt::IBeamCursor);
    // The mouse is grabbed only when the edit is visible, and Ungrab releases only a grab that
    // this edit holds.
    Grab();
    UpdateLook();
}

bool CDragValueEdit::EndTyping(bool commit)
{
    if (!m_typing) return true;
    if (commit) {
        bool ok = false;
        const int number = text().trimmed().toInt(&ok);
        // On non-numeric or out-of-range text it beeps, shows the allowed range and returns false;
        // typing goes on with the text unchanged so it can be corrected. The grab is released
        // while the message box shows, and taken again only if typing is still on.
        if (!ok || number < m_minimum || number > m_maximum) {
            cx::MessageBeep(cx::MB_ICONEXCLAMATION);
            Ungrab();
            ShowInvalidParameter(m_minimum, m_maximum);
            if (m_typing) Grab();
            return false;
        }
        m_typing = false;
        SetValue(number, true);
    } else {
        m_typing = false;
        // Escape puts back the text of the last value.
        setText(QString::number(m_value));
    }
    Ungrab();
    setReadOnly(true);
    setCursor(LoadCursorResource(IDC_DRAG_VALUE));
    deselect();
    UpdateLook();
    return true;
}

void CDragValueEdit::Grab()
{
    if (isVisible()) {
        grabMouse();
        m_grabbed = true;
    }
}

void CDragValueEdit::Ungrab()
{
    if (m_grabbed && QWidget::mouseGrabber() == this) releaseMouse();
    m_grabbed = false;
}

void CDragValueEdit::mousePressEvent(QMouseEvent* event)
{
    if (m_typing) {
        // While typing, the grab routes presses outside the edit here; such a press commits.
        if (!rect().contains(event->position().toPoint())) {
            EndTyping(true);
            return;
        }
        QLineEdit::mousePressEvent(event);
        return;
    }
    // The middle button only takes focus; holding it makes wheel steps count ten.
    if (event->button() == Qt::MiddleButton) {
        setFocus(Qt::MouseFocusReason);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    // OnLButtonDown blocks until the click or drag is over.
    const bool wasTyping = m_typing;
    OnLButtonDown(event->position().toPoint());
    // When this click has just started typing, the press and a made-up release are replayed so the
    // caret lands under the mouse.
    if (!wasTyping && m_typing) {
        // The press and its release reach the edit, which places its caret.
        QLineEdit::mousePressEvent(event);
        QMouseEvent release(QEvent::MouseButtonRelease, event->position(), event->globalPosition(), Qt::LeftButton,
                            Qt::NoButton, event->modifiers());
        QLineEdit::mouseReleaseEvent(&release);
    }
}

void CDragValueEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_typing) QLineEdit::mouseReleaseEvent(event);
}

void CDragValueEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Swallowed while typing; otherwise a press like any other.
    if (!m_typing) mousePressEvent(event);
}

void CDragValueEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (m_typing) QLineEdit::mouseMoveEvent(event);
}

void CDragValueEdit::wheelEvent(QWheelEvent* event)
{
    OnMouseWheel(event->angleDelta().y(), event->modifiers(), event->buttons());
    // The wheel event is accepted even while typing, when OnMouseWheel ignores it, so it never
    // reaches the parent.
    event->accept();
}

void CDragValueEdit::keyPressEvent(QKeyEvent* event)
{
    if (m_typing) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            EndTyping(true);
            return;
        case Qt::Key_Escape:
            EndTyping(false);
            return;
        default:
            QLineEdit::keyPressEvent(event);
            return;
        }
    }
    // Outside typing, printable keys beep and are consumed; other keys such as Tab are ignored and
    // go to the parent.
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        cx::MessageBeep(cx::MB_OK);
        return;
    }
    event->ignore();
}

void CDragValueEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    UpdateLook();
}

void CDragValueEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A message box of our own takes the focus while typing goes on.
    if (m_typing && event->reason() != Qt::PopupFocusReason && QApplication::activeModalWidget() == nullptr) {
        EndTyping(false);
    }
    UpdateLook();
}

void CDragValueEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) UpdateLook();
}

// Disabled: the system's disabled text colour; typing: white on black; focused: highlight colours;
// otherwise window text on base. The same colours go to all three colour groups, so the look does
// not change when the window is inactive.
void CDragValueEdit::UpdateLook()
{
    QPalette colours = palette();
    const QPalette system = QApplication::palette();
    QColor text = system.color(QPalette::WindowText);
    QColor back = system.color(QPalette::Base);
    if (!isEnabled()) {
        text = system.color(QPalette::Disabled, QPalette::Text);
    } else if (m_typing) {
        text = Qt::white;
        back = Qt::black;
    } else if (hasFocus()) {
        text = system.color(QPalette::HighlightedText);
        back = system.color(QPalette::Highlight);
    }
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Text, text);
        colours.setColor(group, QPalette::Base, back);
    }
    setPalette(colours);
    // The drag cursor is restored whenever typing is off; while typing, the I-beam stays.
    if (!m_typing) setCursor(LoadCursorResource(IDC_DRAG_VALUE));
}

void CDragValueEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    const QPalette system = QApplication::palette();
    // Shrunk by one because QRect's right and bottom are inclusive, which puts the lines on the
    // last pixel row and column.
    const QRect outer = rect().adjusted(0, 0, -1, -1);
    if (hasFocus()) {
        // A client edge: dark shadow and light outside, shadow and highlight inside.
        painter.setPen(system.color(QPalette::Shadow));
        painter.drawLine(outer.topLeft(), outer.topRight());
        painter.drawLine(outer.topLeft(), outer.bottomLeft());
        painter.setPen(system.color(QPalette::Light));
        painter.drawLine(outer.bottomLeft(), outer.bottomRight());
        painter.drawLine(outer.topRight(), outer.bottomRight());
        const QRect inner = outer.adjusted(1, 1, -1, -1);
        painter.setPen(system.color(QPalette::Dark));
        painter.drawLine(inner.topLeft(), inner.topRight());
        painter.drawLine(inner.topLeft(), inner.bottomLeft());
        painter.setPen(system.color(QPalette::Midlight));
        painter.drawLine(inner.bottomLeft(), inner.bottomRight());
        painter.drawLine(inner.topRight(), inner.bottomRight());
    } else {
        // Without focus a single sunken line is drawn: dark at the top and left, light at the
        // bottom and right.
        painter.setPen(system.color(QPalette::Dark));
        painter.drawLine(outer.topLeft(), outer.topRight());
        painter.drawLine(outer.topLeft(), outer.bottomLeft());
        painter.setPen(system.color(QPalette::Light));
        painter.drawLine(outer.bottomLeft(), outer.bottomRight());
        painter.drawLine(outer.topRight(), outer.bottomRight());
    }
}
