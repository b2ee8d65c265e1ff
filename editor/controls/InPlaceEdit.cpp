#include "editor/controls/InPlaceEdit.h"

#include <QKeyEvent>
#include <QPalette>
#include <QWheelEvent>

#include "editor/controls/ControlIds.h"

CInPlaceEdit::CInPlaceEdit(QWidget* parent) : QLineEdit(parent)
{
    // Starts from the palette's Base colour, so BkColor reports the real background before any
    // SetBkColor.
    m_background = palette().color(QPalette::Base);
}

QColor CInPlaceEdit::SetBkColor(const QColor& colour)
{
    const QColor previous = m_background;
    m_background = colour;
    QPalette colours = palette();
    colours.setColor(QPalette::Base, colour);
    setPalette(colours);
    return previous;
}

void CInPlaceEdit::SetText(const QString& text)
{
    // Only text set here is recorded; typing and Begin leave LastText unchanged.
    m_lastText = text;
    setText(text);
}

void CInPlaceEdit::Begin(const QString* text, int limit)
{
    if (limit > 0) setMaxLength(limit);
    if (text != nullptr) setText(*text);
    selectAll();
    setFocus(Qt::OtherFocusReason);
    m_endReason = kEditing;
    m_editing = true;
}

void CInPlaceEdit::Resume()
{
    selectAll();
    setFocus(Qt::OtherFocusReason);
    m_endReason = kEditing;
    m_editing = true;
}

int CInPlaceEdit::Cancel()
{
    if (!m_editing) return 0;
    m_editing = false;
    m_endReason = kCancelled;
    return 1;
}

int CInPlaceEdit::End(int reason, bool keepModified)
{
    if (!m_editing) return 0;
    // Escape passes false, so the parent reads isModified() as false even after typing.
    if (!keepModified) setModified(false);
    m_editing = false;
    m_endReason = reason;
    // m_editing is already false, so a handler that moves the focus cannot start a second End
    // through focusOutEvent.
    if (parentWidget() != nullptr) emit command(GetDlgCtrlID(this), kInPlaceEditEnded);
    return 1;
}

bool CInPlaceEdit::event(QEvent* event)
{
    // Tab would move the focus before keyPressEvent sees it.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Otherwise Tab reaches QLineEdit and moves the focus, and editing then ends through
        // focusOutEvent with reason 1.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && m_tabEnds && m_editing) {
            End(kTab, true);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* event)
{
    if (m_editing) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            End(kEnter, true);
            return;
        case Qt::Key_Escape:
            End(kEscape, false);
            return;
        default:
            break;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event)
{
    // Editing may already be over when the focus goes (for example after Enter); End then returns
    // 0 without emitting.
    QLineEdit::focusOutEvent(event);
    if (m_editing) End(kFocusLost, true);
}

void CInPlaceEdit::wheelEvent(QWheelEvent* event)
{
    // m_ignoreWheel starts true, so the wheel ends editing only after SetIgnoreWheel(false).
    if (!m_ignoreWheel && m_editing) {
        End(kWheel, true);
        return;
    }
    QLineEdit::wheelEvent(event);
}
