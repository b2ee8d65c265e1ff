// The spin-edit window: a plain widget that hosts a spin value part over its whole client area
// and an in-place edit for typing. The edit's end ends typing: a focus loss clamps the typed
// number into the range; any other end commits when the text was modified (Enter) and restores
// otherwise (Escape). Changes reach the parent through command(id, 0x0401 / 0x0301). GUI thread.
#pragma once

#include <QWidget>

#include "editor/controls/InPlaceEdit.h"
#include "editor/controls/SpinValuePart.h"

class CSpinEdit : public QWidget {
    Q_OBJECT

public:
    explicit CSpinEdit(QWidget* parent = nullptr);

    // Places the window in its parent with its id; 0 when there is no parent to place it in.
    int Create(unsigned style, const QRect& rect, QWidget* parent, int id);

    CSpinValuePart& Part() { return m_part; }
    CInPlaceEdit& Edit() { return m_edit; }

signals:
    void command(int id, int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnEditCommand(int id, int code);

    CSpinValuePart m_part;
    CInPlaceEdit m_edit;
};
