// A windowless fader: a knob (the first or second of four frames stacked in a bitmap) moved
// along a vertical or horizontal host rectangle, writing straight into an integer the owner
// binds. The minimum is at the top (left); an owner that wants it at the bottom gives the range
// reversed. An unbound fader ignores the mouse. A knob as long as the host leaves one position,
// the minimum. GUI thread only.
#pragma once

#include <QImage>
#include <QPoint>

#include "editor/controls/PnlItem.h"

class CPnlFader : public CPnlItem {
public:
    ~CPnlFader() override = default;

    int Create(const QRect& rect, int id, CPnlItem* parent, bool vertical, int knobBitmapId, int maskBitmapId,
               int* bound);
    void SetRange(int minimum, int maximum);
    void SetValue(int value);
    int GetValue() const;

    void Draw(QPainter& painter) override;
    int OnLButtonDown(QPainter* painter, unsigned flags, int x, int y) override;
    void OnLButtonUp(QPainter* painter, unsigned flags, int x, int y) override;
    void OnMouseMove(QPainter* painter, unsigned flags, int x, int y) override;

    // Geometry, in host client coordinates.
    QRect KnobRect() const;
    // The value of a knob whose leading edge (top or left) lies at p.
    int ValueAtKnobPosition(int p) const;
    int KnobWidth() const { return m_knobWidth; }
    int KnobHeight() const { return m_knobHeight; }
    bool IsDragging() const { return m_dragging; }

private:
    int HostStart() const;
    int HostLength() const;
    int KnobLength() const { return m_vertical ? m_knobHeight : m_knobWidth; }
    int Along(int x, int y) const { return m_vertical ? y : x; }
    void DrawKnob(QPainter& painter, const QRect& knob) const;

    bool m_vertical = true;
    int m_knobBitmapId = 0;
    int m_maskBitmapId = 0;
    QImage m_knob;
    QImage m_mask;
    int* m_bound = nullptr;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_knobWidth = 0;
    int m_knobHeight = 0;
    bool m_pressedNotMoved = false;
    bool m_dragging = false;
    QPoint m_pressPoint;
    QRect m_knobAtPress;
};
