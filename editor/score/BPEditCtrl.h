// The curve editor's host control: a left panel with the value spin (the selected point's
// value), the step spin (clocks between generated points) and the three pencil-shape buttons
// (single point, freehand, line), and the graph window to the right of it. It forwards the
// graph's notifications as notify(1048, code), takes the edit keys (Ctrl+A, Ctrl+Z, Ctrl+Y,
// Delete) and offers the context menu whose commands go to the dialog through command(id).
// GUI thread only.
#pragma once

#include <QWidget>
#include <array>

#include "editor/controls/ImageList.h"
#include "editor/score/BPEditGraphWnd.h"

class CSpinEdit;
class QLabel;
class QMenu;

class CBPEditCtrl : public QWidget {
    Q_OBJECT

public:
    static constexpr int kId = 1048;
    static constexpr int kValueSpinId = 1006;
    static constexpr int kStepSpinId = 1008;
    static constexpr int kPanelWidth = 97;
    // Commands of the tools and the context menu.
    enum Command {
        kArrowCommand = 32798,
        kToolCommand1 = 32799,
        kPencilCommand = 32800,
        kEraserCommand = 32801,
        kTogglePencil = 32996,
        kToggleEraser = 32997,
        kDelete = 32906,
        kCopy = 57634,
        kCut = 57635,
        kPaste = 57637,
        kSelectAll = 57642,
        kUndo = 57643,
        kRedo = 57644,
    };

    explicit CBPEditCtrl(QWidget* parent = nullptr);
    ~CBPEditCtrl() override;

    // 0 when a spin or the graph cannot be made.
    int Create(int tool, int step, int shape);
    void SetGraphParams(const tagBPEditGraphParams& params);
    QColor SetCurveColor(const QColor& colour);
    QColor SetBackColor(const QColor& colour);
    void SetReadouts(QLabel* x, QLabel* y, QLabel* exportValue);
    int SetTool(int command);
    CBPEditGraphWnd* Graph() const { return m_graph; }
    CSpinEdit* ValueSpin() const { return m_valueSpin; }
    CSpinEdit* StepSpin() const { return m_stepSpin; }
    int GetStep() const { return m_step; }
    int GetShape() const { return m_shape; }
    // Button states of the shapes (single point, freehand, line): 0 up, 1 pressed, 2 checked.
    int ShapeButtonState(int index) const { return m_shapeStates[static_cast<size_t>(index)]; }
    QRect ShapeButtonRect(int index) const;
    // The context menu for the dialog's current tool command.
    void FillContextMenu(QMenu& menu, int toolCommand) const;

signals:
    void notify(int id, int code);
    void command(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    static int ShapeOfButton(int index);
    int ShapeButtonAt(QPoint p) const;
    void SetShapeChecked(int shape);

    CBPEditGraphWnd* m_graph = nullptr;
    CSpinEdit* m_valueSpin = nullptr;
    CSpinEdit* m_stepSpin = nullptr;
    CImageList m_shapeImages;
    std::array<int, 3> m_shapeStates{0, 0, 0};
    int m_pressedButton = -1;
    int m_step = 30;
    int m_shape = 1;
    int m_currentToolCommand = kArrowCommand;
};
