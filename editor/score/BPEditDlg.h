// The curve editor dialog: a toolbar (Arrow, Pencil, Eraser, Cut, Copy, Paste, Undo, Redo), the
// host control with its graph, the position, value and export read-outs, OK and Cancel. The
// caller sets the graph's range, the title and the curve, runs it, and after OK reads the curve
// back when the graph reports a change. The tool, step and pencil shape of the last opening are
// kept for the program's life, saved on OK and on Cancel. GUI thread only.
#pragma once

#include <QDialog>
#include <QString>
#include <map>

#include "editor/score/BPEditCtrl.h"

class QAction;
class QLabel;
class QToolBar;

class CBPEditDlg : public QDialog {
    Q_OBJECT

public:
    explicit CBPEditDlg(QWidget* parent = nullptr);
    ~CBPEditDlg() override;

    // What survives between openings.
    struct Remembered {
        int tool = 0;
        int step = 30;
        int shape = 1;
    };
    static Remembered& Memory();

    CBPEditCtrl& Ctrl() { return *m_ctrl; }
    CBPEditGraphWnd& Graph() { return *m_ctrl->Graph(); }
    QToolBar& ToolBar() { return *m_toolBar; }
    QAction* Action(int command) const;
    int CurrentToolCommand() const { return m_toolCommand; }

    // Loads the curve and the title, then runs the dialog.
    int exec() override;
    // The dialog's start without running it (exec calls it).
    void InitDialog();
    void OnCommand(int command);

    QString m_title;
    CBreakPointList m_curve;

public slots:
    void accept() override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SaveRemembered();
    void UpdateUndoButtons();
    void UpdateEditButtons();
    void SelectTool(int command);

    QToolBar* m_toolBar = nullptr;
    CBPEditCtrl* m_ctrl = nullptr;
    QLabel* m_readX = nullptr;
    QLabel* m_readY = nullptr;
    QLabel* m_readExport = nullptr;
    std::map<int, QAction*> m_actions;
    int m_toolCommand = CBPEditCtrl::kArrowCommand;
};
