// A push button that shows its label beside a colour swatch, for picking colours. The swatch is
// 1.5 times the button's height wide, half a height away from the label; with the left-text
// style it stands at the right edge. Only a press on the swatch presses the button; a press on
// the label does nothing. The owner opens the colour dialog on clicked(). GUI thread only.
#pragma once

#include <QPushButton>
#include <QRect>

#include "editor/app/Colorref.h"

class CColorButton : public QPushButton {
    Q_OBJECT

public:
    // Button styles the drawing honours.
    enum Style : unsigned {
        BS_LEFTTEXT = 0x20,
        BS_LEFT = 0x100,
        BS_RIGHT = 0x200,
        BS_CENTER = 0x300,
        BS_TOP = 0x400,
        BS_BOTTOM = 0x800,
        BS_MULTILINE = 0x2000,
        BS_FLAT = 0x8000,
    };

    explicit CColorButton(QWidget* parent = nullptr);

    // Stores the colour and returns the previous one; with redraw the swatch is repainted.
    COLORREF SetColor(COLORREF colour, bool redraw);
    COLORREF GetColor() const { return m_colour; }
    void SetStyle(unsigned style) { m_style = style; update(); }
    unsigned GetStyle() const { return m_style; }

    QRect SwatchRect() const;
    QRect LabelRect() const;
    // The alignment flags of the label from the style.
    int LabelFlags() const;

    COLORREF m_colour;
    COLORREF m_textColour;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    unsigned m_style = 0;
};
