/*
 * Shows one of four borrowed pictures, chosen by the button's state, and paints it unscaled at the
 * top-left.
 */
#include "editor/controls/SkinButton.h"

#include <QImage>
#include <QPainter>

CSkinButton::CSkinButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

CSkinButton::~CSkinButton() = default;  // the pictures stay the skin manager's

void CSkinButton::SetBitmaps(const QImage* normal, const QImage* pressed, const QImage* focused,
                             const QImage* disabled)
{
    m_bitmaps = {normal, pressed, focused, disabled};
    update();
}

const QImage* CSkinButton::CurrentBitmap() const
{
    // Precedence is disabled, then pressed, then focused, else normal.
    int state = kNormal;
    if (!isEnabled()) {
        state = kDisabled;
    } else if (isDown()) {
        state = kPressed;
    } else if (hasFocus()) {
        state = kFocused;
    }
    const QImage* chosen = m_bitmaps[static_cast<size_t>(state)];
    // A missing state picture falls back to normal; with no normal picture, nothing is painted.
    if (!chosen || chosen->isNull()) chosen = m_bitmaps[kNormal];
    return chosen && !chosen->isNull() ? chosen : nullptr;
}

QSize CSkinButton::sizeHint() const
{
    const QImage* normal = m_bitmaps[kNormal];
    // The size is 17 x 17 when there is no normal picture.
    return normal && !normal->isNull() ? normal->size() : QSize(17, 17);
}

void CSkinButton::paintEvent(QPaintEvent*)
{
    const QImage* picture = CurrentBitmap();
    if (!picture) return;
    QPainter painter(this);
    painter.drawImage(0, 0, *picture);
}
