/*
 * Implements the windowless spin value. Geometry comes from m_rect: a value field on the left and
 * two arrows stacked at the right edge. Arrow states are packed four bits each into m_arrows and
 * are redrawn only when they change. A held arrow runs a loop over the input source that moves
 * only m_shown until release. Typed text goes through the attached edit and is checked against the
 * range on commit, or clamped on focus loss. ChangeValue sets both values and, when asked, emits
 * the update code and then the change code.
 */
#include "editor/controls/SpinValuePart.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "editor/controls/ControlIds.h"
#include "editor/controls/EventLoopInput.h"
#include "editor/controls/InPlaceEdit.h"
#include "editor/controls/InvalidParameter.h"
#include "editor/controls/PointFont.h"
#include "editor/controls/ResourceTable.h"

namespace {

// Entries are {seconds, step}: step 1 for 4 s, then 5 for 3 s, then 10, 50 and 100 for 2 s each.
// Repeat never moves past the last entry, so its step goes on once its time is over.
const std::vector<tagSpinStep> kDefaultSteps = {{4, 1}, {3, 5}, {2, 10}, {2, 50}, {2, 100}};
const QColor kBackground(0, 0, 0);
const QColor kValueColour(0, 255, 214);

}  // namespace

CSpinValuePart::CSpinValuePart()
    : m_steps(kDefaultSteps), m_arrowImages(QSize(kArrowWidth, kArrowHeight)), m_font(PointFont(70, QStringLiteral("Arial")))
{
    // Runs before Attach, so Redraw has no owner yet and only the state bits are set.
    m_arrowImages.Add(LoadBitmapResource(IDB_SPIN_ARROWS));
    UpdateArrows();
}

CSpinValuePart::~CSpinValuePart() = default;

void CSpinValuePart::Attach(QWidget* owner, CInPlaceEdit* edit)
{
    m_owner = owner;
    m_edit = edit;
    // BeginEdit checks this flag as well as the pointer.
    m_typingAllowed = edit != nullptr;
    if (m_edit != nullptr) {
        SetDlgCtrlID(m_edit, kEditId);
        m_edit->hide();
    }
}

void CSpinValuePart::SetStepTable(const std::vector<tagSpinStep>& steps)
{
    // An empty table is refused, so Repeat can always read m_steps[0].
    if (!steps.empty()) m_steps = steps;
}

void CSpinValuePart::SetRange(int minimum, int maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    UpdateArrows();
}

void CSpinValuePart::SetPos(int value)
{
    m_value = value;
    m_shown = value;
    UpdateArrows();
    Redraw(m_rect);
}

int CSpinValuePart::Clamp(int value) const
{
    // When the maximum is below the minimum, the range collapses onto the minimum, so std::clamp
    // never gets an inverted range. For example, with minimum 10 and maximum 5, the value 7 clamps
    // to 10.
    return std::clamp(value, m_minimum, std::max(m_minimum, m_maximum));
}

QRect CSpinValuePart::ValueRect() const
{
    // For a rect 100 wide at x 0, the field runs from 5 to 99-15-5 = 79. A rect too narrow for a
    // valid field gives the whole rect instead.
    const QRect field(QPoint(m_rect.left() + m_leftMargin, m_rect.top()),
                      QPoint(m_rect.right() - kArrowWidth - m_rightMargin, m_rect.bottom()));
    return field.isValid() && !field.isEmpty() ? field : m_rect;
}

QRect CSpinValuePart::UpArrowRect() const
{
    // If the arrows do not fit, the result is a null rect, which contains no point and which
    // OnPaint skips.
    if (m_rect.width() < kArrowWidth + m_rightMargin || m_rect.height() < kArrowHeight) return QRect();
    // Same width-100 rect: right()+1 is 100, so the arrow spans columns 80..94, just past the
    // field's 79. The up arrow is top-aligned and the down arrow bottom-aligned.
    return QRect(m_rect.right() + 1 - m_rightMargin - kArrowWidth, m_rect.top(), kArrowWidth, kArrowHeight);
}

QRect CSpinValuePart::DownArrowRect() const
{
    if (m_rect.width() < kArrowWidth + m_rightMargin || m_rect.height() < kArrowHeight) return QRect();
    return QRect(m_rect.right() + 1 - m_rightMargin - kArrowWidth, m_rect.bottom() + 1 - kArrowHeight, kArrowWidth,
                 kArrowHeight);
}

int CSpinValuePart::HitTest(int x, int y) const
{
    // Arrows are tested before the field. kInside covers the margins and the gap between the
    // arrows.
    if (!m_rect.contains(x, y)) return kOutside;
    if (UpArrowRect().contains(x, y)) return kUpArrow;
    if (DownArrowRect().contains(x, y)) return kDownArrow;
    if (ValueRect().contains(x, y)) return kValueField;
    return kInside;
}

void CSpinValuePart::Enable(bool on)
{
    m_enabled = on;
    UpdateArrows();
    Redraw(m_rect);
}

void CSpinValuePart::SetArrow(bool up, int state)
{
    // The up arrow's state sits in bits 4..7 and the down arrow's in bits 0..3; OnPaint draws the
    // up arrow's image at index 4 + state.
    const int shift = up ? 4 : 0;
    const int previous = (m_arrows >> shift) & 0xF;
    if (previous == state) return;
    m_arrows = (m_arrows & ~(0xF << shift)) | (state << shift);
    Redraw(up ? UpArrowRect() : DownArrowRect());
}

void CSpinValuePart::UpdateArrows()
{
    // Each arrow follows the committed m_value, not m_shown, and is disabled at its end of the
    // range or when the part is disabled.
    SetArrow(true, m_enabled && m_value < m_maximum ? kNormal : kDisabled);
    SetArrow(false, m_enabled && m_value > m_minimum ? kNormal : kDisabled);
}

void CSpinValuePart::Redraw(const QRect& area) const
{
    if (m_owner != nullptr && !area.isEmpty()) m_owner->update(area);
}

void CSpinValuePart::NotifyUpdate()
{
    emit command(GetDlgCtrlID(m_owner), kValueUpdate);
}

void CSpinValuePart::NotifyChange()
{
    emit command(GetDlgCtrlID(m_owner), kValueChange);
}

void CSpinValuePart::ChangeValue(int value, bool notify)
{
    m_value = value;
    m_shown = value;
    UpdateArrows();
    // Only the field is redrawn here; UpdateArrows redraws any arrow whose state changed.
    Redraw(ValueRect());
    if (notify) {
        NotifyUpdate();
        NotifyChange();
    }
}

void CSpinValuePart::Repeat(bool up)
{
    // A typed value is settled, clamped, before stepping starts from m_value.
    if (m_typing) EndEditClamped();
    CInputScope input(m_input, m_owner);
    SetArrow(up, kPressed);
    input->SetCapture();
    size_t stage = 0;
    int step = up ? m_steps[0].step : -m_steps[0].step;
    // The first step shows at once on the press, before any timer tick.
    m_shown = Clamp(m_value + step);
    Redraw(ValueRect());
    // Milliseconds left in the current stage; each tick takes off one repeat delay. With a delay
    // of 200 and 4 s, 20 ticks of +1 follow the press, so 0 is at 21 when the countdown reaches 0.
    long long countdown = static_cast<long long>(m_steps[0].seconds) * 1000;
    input->StartTimer(kRepeatTimer, m_repeatDelay);
    for (bool held = true; held;) {
        const InputEvent in = input->Next();
        if (in.kind == InputKind::CaptureLost || in.kind == InputKind::LButtonUp) {
            held = false;
            continue;
        }
        if (in.kind != InputKind::Timer || in.timerId != kRepeatTimer) continue;
        // At the end of the range, ticks change nothing and the countdown stands still.
        if (up ? m_shown >= m_maximum : m_shown <= m_minimum) continue;
        if (countdown >= 1) {
            countdown -= m_repeatDelay;
            m_shown += step;
        } else {
            // Continuing from 21: the next tick enters the step-5 stage with 3000 ms and shows
            // (21+5)/5*5 = 25; the following tick shows 30. Past the last stage, every tick takes
            // this branch and still adds one step.
            if (stage + 1 < m_steps.size()) {
                ++stage;
                step = up ? m_steps[stage].step : -m_steps[stage].step;
                countdown += static_cast<long long>(m_steps[stage].seconds) * 1000;
            }
            // Each stage starts on a multiple of its step (rounded toward zero).
            m_shown = step != 0 ? (m_shown + step) / step * step : m_shown;
        }
        // Rounding can overshoot, for example 25 against a maximum of 23, so the value is clamped
        // again.
        m_shown = Clamp(m_shown);
        Redraw(ValueRect());
    }
    // The value is committed and notified once, after the arrow is back to normal and capture is
    // released. ChangeValue's UpdateArrows then disables the arrow if the end was reached.
    input->StopTimer(kRepeatTimer);
    SetArrow(up, kNormal);
    input->ReleaseCapture();
    ChangeValue(m_shown, true);
}

void CSpinValuePart::OnLButtonDown(unsigned, int x, int y)
{
    const int hit = HitTest(x, y);
    // A disabled arrow ignores presses.
    if (hit == kUpArrow && UpArrowState() != kDisabled) {
        Repeat(true);
    } else if (hit == kDownArrow && DownArrowState() != kDisabled) {
        Repeat(false);
    }
}

void CSpinValuePart::OnLButtonDblClk(unsigned flags, int x, int y)
{
    const int hit = HitTest(x, y);
    if (hit == kValueField) {
        if (m_typingAllowed && m_enabled) BeginEdit();
        return;
    }
    // Outside the field, a double click acts as a press, so a quick second click on an arrow still
    // steps.
    OnLButtonDown(flags, x, y);
}

int CSpinValuePart::BeginEdit()
{
    if (!m_typingAllowed || m_edit == nullptr) return 0;
    // The edit covers exactly the value field in the same font, so typing starts over the shown
    // number.
    m_edit->setGeometry(ValueRect());
    m_edit->setFont(m_font);
    m_edit->show();
    // The edit starts from the committed m_value.
    const QString text = QString::number(m_value);
    m_edit->Begin(&text, 0);
    m_typing = true;
    return 1;
}

bool CSpinValuePart::ReadTyped(int& number) const
{
    if (m_edit == nullptr) return false;
    bool ok = false;
    // Surrounding spaces are ignored; empty or non-numeric text fails.
    number = m_edit->text().trimmed().toInt(&ok);
    return ok;
}

void CSpinValuePart::CloseEdit()
{
    if (m_edit != nullptr) {
        m_edit->Cancel();
        m_edit->hide();
    }
    if (m_owner != nullptr) {
        m_owner->update();
        // Focus returns to the owner, and the whole owner is repainted to clear where the edit
        // was.
        m_owner->setFocus(Qt::OtherFocusReason);
    }
    m_typing = false;
}

int CSpinValuePart::EndEdit(bool commit)
{
    // Not typing counts as success, so callers may end an edit without checking.
    if (!m_typing) return 1;
    if (commit) {
        int number = 0;
        const bool read = ReadTyped(number);
        // Unreadable or out-of-range text returns 0 after the message naming the range, leaving
        // the edit open.
        if (!read || number < m_minimum || number > m_maximum) {
            // The edit stays open with the typed text; no focus loss may end it meanwhile.
            if (m_edit != nullptr) m_edit->Cancel();
            ShowInvalidParameter(m_minimum, m_maximum);
            if (m_edit != nullptr) m_edit->Resume();
            return 0;
        }
        ChangeValue(number, true);
    } else {
        // On cancel, m_shown still holds the old value, so redrawing the field restores it.
        Redraw(ValueRect());
    }
    CloseEdit();
    return 1;
}

void CSpinValuePart::EndEditClamped()
{
    if (!m_typing) return;
    int number = 0;
    // Unreadable text is dropped without a message. A readable number is clamped: with range
    // 0..127, 300 becomes 127.
    if (ReadTyped(number)) ChangeValue(Clamp(number), true);
    CloseEdit();
}

void CSpinValuePart::OnEraseBkgnd(QPainter& painter) const
{
    painter.fillRect(m_rect, kBackground);
}

void CSpinValuePart::OnPaint(QPainter& painter) const
{
    const QRect up = UpArrowRect();
    const QRect down = DownArrowRect();
    if (!up.isEmpty()) m_arrowImages.Draw(painter, 4 + UpArrowState(), up.topLeft());
    if (!down.isEmpty()) m_arrowImages.Draw(painter, DownArrowState(), down.topLeft());
    const QRect field = ValueRect();
    painter.fillRect(field, kBackground);
    // A disabled part shows an empty field, not a greyed number.
    if (!m_enabled) return;
    painter.save();
    painter.setFont(m_font);
    painter.setPen(kValueColour);
    // The field draws m_shown, so the value being stepped shows before it is committed.
    painter.drawText(field, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::number(m_shown));
    painter.restore();
}
