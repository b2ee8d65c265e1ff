/*
 * Implements the in-place cell editor: a line edit, optionally beside two auto-repeating arrow
 * buttons, that is visible and focused as soon as it is built. The box and the buttons route
 * Enter, Escape and focus loss to CListColumnEdit. CListColumnEdit holds the number state and ends
 * the edit at most once. After ending, the widget schedules its own deletion, so the owner should
 * drop its pointer at message 1028.
 */
#include "voicedb/molka/ListColumnEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kEditBoxId = 6000;
constexpr int kSpinButtonId = 6001;
constexpr int kTextLimit = 255;
constexpr int kNumberLimit = 3;
}  // namespace

CColumnEditBox::CColumnEditBox(CListColumnEdit* editor) : QLineEdit(editor), m_editor(editor)
{
    setObjectName(QString::number(kEditBoxId));
}

void CColumnEditBox::keyPressEvent(QKeyEvent* event)
{
    // Both keys are taken here so that they never reach the dialog's OK or Cancel.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        m_editor->EndEdit();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        // Clearing the flag makes EndEdit skip the check and apply messages, leaving the cell as
        // it was.
        m_modified = false;
        m_editor->EndEdit();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CColumnEditBox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    m_editor->PostFocusCheck();
}

CNotifySpinButton::CNotifySpinButton(CListColumnEdit* editor) : QWidget(editor), m_editor(editor)
{
    setObjectName(QString::number(kSpinButtonId));
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* button : {m_up, m_down}) {
        // A click moves focus onto an arrow, and the focus check counts the arrows as inside the
        // editor, so the edit continues.
        button->setFocusPolicy(Qt::ClickFocus);
        button->setAutoRepeat(true);
        button->installEventFilter(this);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    QObject::connect(m_up, &QToolButton::clicked, editor, [editor] { editor->OnSpin(1); });
    QObject::connect(m_down, &QToolButton::clicked, editor, [editor] { editor->OnSpin(-1); });
}

bool CNotifySpinButton::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) m_editor->PostFocusCheck();
    return QWidget::eventFilter(watched, event);
}

CListColumnEdit::CListColumnEdit(QWidget* parent, const QRect& rect, const QString& text, bool withSpin,
                                 int minimum, int maximum, int row, int column, Owner owner)
    : QWidget(parent),
      m_owner(std::move(owner)),
      m_rowColumn((static_cast<uint32_t>(row) & 0xFFFFu) | (static_cast<uint32_t>(column) << 16)),
      m_initialText(text),
      m_minimum(minimum),
      m_maximum(maximum)
{
    setObjectName(QStringLiteral("Edit Colum"));
    setWindowTitle(QStringLiteral("Edit Colum"));
    QRect area = rect;
    // With arrows the widget grows right: a 60-pixel cell gives 78 pixels, the box at 0..60 and
    // the arrows at 60..78.
    if (withSpin) area.setWidth(area.width() + kSpinWidth);
    setGeometry(area);

    m_edit = new CColumnEditBox(this);
    m_edit->setFrame(true);
    m_edit->setText(text);
    m_edit->setMaxLength(withSpin ? kNumberLimit : kTextLimit);
    m_edit->setCursorPosition(static_cast<int>(text.size()));
    if (withSpin) {
        m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_edit->setGeometry(0, 0, area.width() - kSpinWidth, area.height());
        m_spin = new CNotifySpinButton(this);
        m_spin->setGeometry(area.width() - kSpinWidth, 0, kSpinWidth, area.height());
        // Text that is not a number converts to 0 and is then clamped, so "abc" with range 1..16
        // starts at 1.
        m_value = Clamp(text.toInt());
        m_spin->SetPosition(m_value);
    } else {
        m_edit->setGeometry(0, 0, area.width(), area.height());
    }
    // Connected after the first text, so that only the user's changes count.
    QObject::connect(m_edit, &QLineEdit::textChanged, this, [this] { m_edit->SetModified(true); });
    show();
    m_edit->setFocus(Qt::OtherFocusReason);
}

CListColumnEdit::~CListColumnEdit() = default;

void CListColumnEdit::OnSpin(int step)
{
    if (m_spin == nullptr || m_ended) return;
    bool ok = false;
    const int typed = m_edit->text().toInt(&ok);
    // A typed number that differs from the last value wins over the step: at 5 with 9 typed, Up
    // gives 9 and the next Up gives 10. Empty or non-numeric text steps from the button position.
    if (ok && typed != m_value) {
        m_value = Clamp(typed);
    } else {
        m_value = Clamp(m_spin->Position() + step);
    }
    m_spin->SetPosition(m_value);
    // setText fires textChanged, so a step alone marks the box modified.
    m_edit->setText(QString::number(m_value));
}

void CListColumnEdit::PostFocusCheck()
{
    if (m_ended) return;
    // Queued, so the check runs after the current focus event has finished; the m_ended test there
    // covers a check that arrives after the edit already ended.
    QMetaObject::invokeMethod(this, [this] { OnFocusCheck(); }, Qt::QueuedConnection);
}

void CListColumnEdit::OnFocusCheck()
{
    if (m_ended) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus == m_edit) return;
    if (m_spin != nullptr && focus != nullptr && (focus == m_spin || m_spin->isAncestorOf(focus))) return;
    EndEdit();
}

void CListColumnEdit::EndEdit()
{
    if (m_ended) return;
    m_ended = true;
    if (m_edit->Modified()) {
        // An emptied box stays empty (and so changes nothing) rather than becoming 0.
        if (m_spin != nullptr && !m_edit->text().isEmpty()) {
            // With range 0..127, "300" is written back as "127" before the owner's check sees the
            // text.
            const int number = Clamp(m_edit->text().toInt());
            m_edit->setText(QString::number(number));
            m_edit->SetModified(true);
        }
        if (m_owner) {
            m_owner(kEditCheck, m_rowColumn);
            m_owner(kEditApply, m_rowColumn);
        }
    }
    if (m_owner) m_owner(kEditEnded, m_rowColumn);
    hide();
    // deleteLater rather than delete, since EndEdit can run from inside the box's own key handler.
    deleteLater();
}
