/*
 * Wires a spin value part and an in-place edit into one widget. The constructor attaches both to
 * the part and forwards the part's command signal as the widget's own. Qt paint, mouse, resize and
 * enable events are passed straight to the part, whose rectangle follows the client rectangle.
 * When the edit reports that it has ended, a focus loss clamps the typed number, and any other end
 * commits only a modified text.
 */
#include "editor/controls/SpinEdit.h"

#include <QMouseEvent>
#include <QPainter>

#include "editor/controls/ControlIds.h"

CSpinEdit::CSpinEdit(QWidget* parent) : QWidget(parent), m_edit(this)
{
    setObjectName(QStringLiteral("SpinEdit"));
    // The part's OnEraseBkgnd fills the whole rectangle on every paint, so Qt need not clear it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_part.Attach(this, &m_edit);
    // Create and resizeEvent set the rectangle again once the widget has its real size.
    m_part.SetRect(rect());
    connect(&m_part, &CSpinValuePart::command, this, &CSpinEdit::command);
    connect(&m_edit, &CInPlaceEdit::command, this, &CSpinEdit::OnEditCommand);
}

int CSpinEdit::Create(unsigned, const QRect& rect, QWidget* parent, int id)
{
    if (parent == nullptr) return 0;
    setParent(parent);
    setGeometry(rect);
    SetDlgCtrlID(this, id);
    // The part works in widget coordinates, so it takes rect() rather than the geometry given in
    // the parent.
    m_part.SetRect(this->rect());
    show();
    return 1;
}

void CSpinEdit::OnEditCommand(int, int code)
{
    if (code != kInPlaceEditEnded) return;
    if (m_edit.EndReasonCode() == CInPlaceEdit::kFocusLost) {
        m_part.EndEditClamped();
    } else {
        m_part.EndEdit(m_edit.isModified());
    }
}

void CSpinEdit::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_part.OnEraseBkgnd(painter);
    m_part.OnPaint(painter);
}

void CSpinEdit::mousePressEvent(QMouseEvent* event)
{
    // Only the left button reaches the part; other buttons are ignored.
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    m_part.OnLButtonDown(0, at.x(), at.y());
}

void CSpinEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    m_part.OnLButtonDblClk(0, at.x(), at.y());
}

void CSpinEdit::resizeEvent(QResizeEvent* event)
{
    m_part.SetRect(rect());
    QWidget::resizeEvent(event);
}

void CSpinEdit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) m_part.Enable(isEnabled());
    QWidget::changeEvent(event);
}
