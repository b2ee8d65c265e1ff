// A windowless two-state button drawn from six frames stacked in a bitmap (0 clear, 1 clear and
// pressed, 2 set, 3 set and pressed), writing into a flag the owner binds. A click sets the flag
// to 0 when it was 1 and to 1 otherwise. Unbound it ignores the mouse and draws frame 0. GUI
// thread only.
#pragma once

#include <QImage>

#include "editor/controls/PnlItem.h"

class CPnlToggle : public CPnlItem {
public:
    int Create(const QRect& rect, int id, CPnlItem* parent, int bitmapId, int* bound);
    int SetCheck(int value, QPainter* painter);
    int GetCheck() const;

    void Draw(QPainter& painter) override;
    int OnLButtonDown(QPainter* painter, unsigned flags, int x, int y) override;

    // The frame drawn for the flag and state.
    int Frame() const;

private:
    QImage m_strip;
    int* m_bound = nullptr;
};
