/*
 * Draws a colour button in three layers: the label, then a style bevel around the swatch, then the
 * colour fill. Both painting and hit testing take their geometry from SwatchRect and LabelRect.
 * hitButton and mousePressEvent keep presses to the swatch. Colours are held as COLORREF and
 * converted to QColor by the two helpers only for drawing.
 */
#include "editor/app/ColorButton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {

COLORREF FromQColor(const QColor& c)
{
    return RGB(c.red(), c.green(), c.blue());
}

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

}  // namespace

// Starts with the application palette's button and button-text colours.
CColorButton::CColorButton(QWidget* parent)
    : QPushButton(parent),
      m_colour(FromQColor(QApplication::palette().color(QPalette::Button))),
      m_textColour(FromQColor(QApplication::palette().color(QPalette::ButtonText)))
{
}

COLORREF CColorButton::SetColor(COLORREF colour, bool redraw)
{
    const COLORREF previous = m_colour;
    m_colour = colour;
    if (redraw) update(SwatchRect());
    return previous;
}

QRect CColorButton::SwatchRect() const
{
    const int h = height();
    // Width is 1.5 times the height: h 22 gives w 33.
    const int w = h + h / 2;
    // With left text the swatch sits at the right edge: width 180, h 22 puts it at x 147.
    return (m_style & BS_LEFTTEXT) ? QRect(width() - w, 0, w, h) : QRect(0, 0, w, h);
}

QRect CColorButton::LabelRect() const
{
    const int h = height();
    const QRect swatch = SwatchRect();
    // The label ends half a height before the swatch (147 - 11 = 136 wide) and shrinks to zero
    // width on a narrow button.
    if (m_style & BS_LEFTTEXT) return QRect(0, 0, std::max(0, swatch.left() - h / 2), h);
    // Otherwise it starts half a height past the swatch: 32 + 1 + 11 = 44.
    const int left = swatch.right() + 1 + h / 2;
    return QRect(left, 0, std::max(0, width() - left), h);
}

int CColorButton::LabelFlags() const
{
    int flags = (m_style & BS_MULTILINE) ? Qt::TextWordWrap : Qt::TextSingleLine;
    // BS_TOP and BS_BOTTOM together match neither and centre vertically.
    const unsigned vertical = m_style & (BS_TOP | BS_BOTTOM);
    flags |= vertical == BS_TOP ? Qt::AlignTop : vertical == BS_BOTTOM ? Qt::AlignBottom : Qt::AlignVCenter;
    // BS_CENTER is BS_LEFT | BS_RIGHT, so 0x300 centres, 0x200 aligns right, and 0x100 or none
    // aligns left.
    const unsigned horizontal = m_style & BS_CENTER;
    flags |= horizontal == BS_CENTER ? Qt::AlignHCenter : horizontal == BS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
    return flags;
}

void CColorButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool enabled = isEnabled();
    // The label.
    if (!text().isEmpty()) {
        const QRect label = LabelRect();
        if (enabled) {
            painter.setPen(ToQColor(m_textColour));
            painter.drawText(label, LabelFlags(), text());
        } else {
            // Disabled text is embossed: a white copy one pixel down-right, with grey drawn over
            // it.
            painter.setPen(Qt::white);
            painter.drawText(label.translated(1, 1), LabelFlags(), text());
            painter.setPen(QColor(128, 128, 128));
            painter.drawText(label, LabelFlags(), text());
        }
    }
    // The swatch's frame: a black rectangle first when focused or default.
    QRect frame = SwatchRect();
    if (enabled && (hasFocus() || isDefault())) {
        painter.setPen(Qt::black);
        // A one-pixel pen reaches one pixel past the rectangle, hence the -1. The frame then
        // shrinks so the bevel sits inside the black line.
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        frame.adjust(1, 1, -1, -1);
    }
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = frame;
    if (isDown()) option.state |= QStyle::State_Sunken;
    if (!(m_style & BS_FLAT)) option.state |= QStyle::State_Raised;
    if (m_style & BS_FLAT) option.features |= QStyleOptionButton::Flat;
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);
    // The colour, pressed in by a pixel while down.
    if (enabled) {
        // A 4-pixel inset leaves the bevel edges visible; a disabled button shows no colour.
        QRect fill = frame.adjusted(4, 4, -4, -4);
        if (isDown()) fill.translate(1, 1);
        painter.fillRect(fill, ToQColor(m_colour));
    }
}

bool CColorButton::hitButton(const QPoint& pos) const
{
    // QPushButton asks this to decide whether a release counts as a click, so clicks register only
    // on the swatch.
    return SwatchRect().contains(pos);
}

void CColorButton::mousePressEvent(QMouseEvent* event)
{
    // A press outside the swatch is accepted and dropped, so it neither presses the button nor
    // reaches the parent.
    if (!SwatchRect().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    QPushButton::mousePressEvent(event);
}
