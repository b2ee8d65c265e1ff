/*
 * Builds the editor dialog around a CBPEditCtrl and routes every command through OnCommand,
 * whether it comes from a toolbar action, a key, or the control's command signal. The control's
 * notify signal refreshes the undo and edit buttons after the graph reports a change. The caller
 * fills m_title and m_curve, and exec runs InitDialog before showing, so those members take
 * effect. accept copies the graph's curve back into m_curve. Both accept and reject store the
 * graph's tool, step and shape in the shared Memory() record for the next dialog.
 */
#include "editor/score/BPEditDlg.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/MessageBox.h"

CBPEditDlg::Remembered& CBPEditDlg::Memory()
{
    // A single function-local record, shared by every dialog and lasting for the program's life.
    static Remembered remembered;
    return remembered;
}

CBPEditDlg::CBPEditDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("BPEdit");
    // The remembered tool index is turned back into a command with the same offset that
    // CBPEditCtrl::SetTool subtracts.
    m_toolCommand = CBPEditCtrl::kArrowCommand + Memory().tool;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 4);
    m_toolBar = new QToolBar(this);
    struct Button {
        int command;
        const char* text;
        bool checkable;
    } buttons[] = {
        {CBPEditCtrl::kArrowCommand, "Arrow", true}, {CBPEditCtrl::kPencilCommand, "Pencil", true},
        {CBPEditCtrl::kEraserCommand, "Eraser", true}, {0, nullptr, false},
        {CBPEditCtrl::kCut, "Cut", false}, {CBPEditCtrl::kCopy, "Copy", false}, {CBPEditCtrl::kPaste, "Paste", false},
        {0, nullptr, false}, {CBPEditCtrl::kUndo, "Undo", false}, {CBPEditCtrl::kRedo, "Redo", false},
    };
    for (const Button& b : buttons) {
        // Entries without text become separators. Each other entry registers its action under its
        // command in m_actions, which is what Action() looks up. A command with no entry there
        // gives a null action.
        if (!b.text) {
            m_toolBar->addSeparator();
            continue;
        }
        QAction* action = m_toolBar->addAction(b.text);
        action->setCheckable(b.checkable);
        const int command = b.command;
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        m_actions[command] = action;
    }
    layout->addWidget(m_toolBar);
    m_ctrl = new CBPEditCtrl(this);
    m_ctrl->setMinimumSize(480, 200);
    // The control starts with the remembered tool, step and shape. SetTool then records the tool
    // command the control uses for its context menu.
    m_ctrl->Create(Memory().tool, Memory().step, Memory().shape);
    m_ctrl->SetTool(m_toolCommand);
    layout->addWidget(m_ctrl, 1);
    auto* readouts = new QGridLayout;
    m_readX = new QLabel("X = 000:1:000", this);
    m_readY = new QLabel("Y = 0", this);
    m_readExport = new QLabel(this);
    readouts->addWidget(m_readX, 0, 0);
    readouts->addWidget(m_readY, 0, 1);
    readouts->addWidget(new QLabel("Export Value = ", this), 0, 2);
    readouts->addWidget(m_readExport, 0, 3);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &CBPEditDlg::accept);
    connect(box, &QDialogButtonBox::rejected, this, &CBPEditDlg::reject);
    readouts->addWidget(box, 0, 4);
    layout->addLayout(readouts);
    // The labels belong to the dialog. The graph only writes into them during mouse moves and
    // drags.
    m_ctrl->SetReadouts(m_readX, m_readY, m_readExport);
    connect(m_ctrl, &CBPEditCtrl::command, this, &CBPEditDlg::OnCommand);
    connect(m_ctrl, &CBPEditCtrl::notify, this, [this](int, int code) {
        // A curve change can alter both undo state and selection. A selection change only affects
        // Cut, Copy and Paste.
        if (code == CBPEditGraphWnd::kCurveChanged) {
            UpdateUndoButtons();
            UpdateEditButtons();
        } else if (code == CBPEditGraphWnd::kSelectionChanged) {
            UpdateEditButtons();
        }
    });
    // The dialog cannot shrink below its first natural size.
    adjustSize();
    setMinimumSize(size());
}

CBPEditDlg::~CBPEditDlg() = default;

QAction* CBPEditDlg::Action(int command) const
{
    const auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

void CBPEditDlg::InitDialog()
{
    for (int command : {CBPEditCtrl::kArrowCommand, CBPEditCtrl::kPencilCommand, CBPEditCtrl::kEraserCommand}) {
        // Only the action matching m_toolCommand is checked.
        Action(command)->setChecked(command == m_toolCommand);
    }
    if (!m_title.isEmpty()) setWindowTitle(m_title);
    // Loading the curve clears the graph's single undo and redo step, so the undo buttons are
    // refreshed after it.
    Graph().SetCurve(m_curve);
    UpdateUndoButtons();
    UpdateEditButtons();
}

int CBPEditDlg::exec()
{
    InitDialog();
    return QDialog::exec();
}

void CBPEditDlg::SaveRemembered()
{
    // Reads back from the graph, not from the control, so a tool changed through the graph is also
    // kept.
    Memory().tool = Graph().GetTool();
    Memory().step = Graph().GetStep();
    Memory().shape = Graph().GetShape();
}

void CBPEditDlg::accept()
{
    SaveRemembered();
    // The curve is copied out only on OK. After Cancel, m_curve still holds what the caller
    // loaded.
    Graph().GetCurve(m_curve);
    QDialog::accept();
}

void CBPEditDlg::reject()
{
    SaveRemembered();
    QDialog::reject();
}

void CBPEditDlg::UpdateUndoButtons()
{
    Action(CBPEditCtrl::kUndo)->setEnabled(Graph().CanUndo());
    Action(CBPEditCtrl::kRedo)->setEnabled(Graph().CanRedo());
}

void CBPEditDlg::UpdateEditButtons()
{
    Action(CBPEditCtrl::kCopy)->setEnabled(Graph().CanCopy());
    Action(CBPEditCtrl::kCut)->setEnabled(Graph().CanCut());
    Action(CBPEditCtrl::kPaste)->setEnabled(Graph().CanPaste());
}

void CBPEditDlg::SelectTool(int command)
{
    // Triggering a checkable action that is already checked unchecks it, so for the current tool
    // the check is simply put back.
    if (command == m_toolCommand) {
        Action(command)->setChecked(true);
        return;
    }
    // If the control refuses the tool, the checks and m_toolCommand stay as they were.
    if (!m_ctrl->SetTool(command)) return;
    Action(m_toolCommand)->setChecked(false);
    Action(command)->setChecked(true);
    m_toolCommand = command;
}

void CBPEditDlg::OnCommand(int command)
{
    CBPEditGraphWnd& graph = Graph();
    switch (command) {
    case CBPEditCtrl::kArrowCommand:
    case CBPEditCtrl::kPencilCommand:
    case CBPEditCtrl::kEraserCommand: SelectTool(command); break;
    case CBPEditCtrl::kTogglePencil:
        // Pencil is selected unless it is already current, in which case the arrow returns. The
        // eraser case below works the same way.
        SelectTool(m_toolCommand != CBPEditCtrl::kPencilCommand ? CBPEditCtrl::kPencilCommand : CBPEditCtrl::kArrowCommand);
        break;
    case CBPEditCtrl::kToggleEraser:
        SelectTool(m_toolCommand != CBPEditCtrl::kEraserCommand ? CBPEditCtrl::kEraserCommand : CBPEditCtrl::kArrowCommand);
        break;
    case CBPEditCtrl::kUndo:
        // A failed undo or redo only beeps. The buttons are refreshed in both cases.
        if (!graph.Undo()) cx::MessageBeep(cx::MB_OK);
        UpdateUndoButtons();
        break;
    case CBPEditCtrl::kRedo:
        if (!graph.Redo()) cx::MessageBeep(cx::MB_OK);
        UpdateUndoButtons();
        break;
    case CBPEditCtrl::kCopy:
        // Nothing to copy gives a beep, while a copy that fails with a selection present gives a
        // message. Cut and Paste below follow the same pattern.
        if (!graph.CanCopy()) {
            cx::MessageBeep(cx::MB_OK);
        } else if (!graph.Copy()) {
            cx::MessageBox("Failed to copy events !", "BPEdit", cx::MB_ICONEXCLAMATION);
        }
        UpdateEditButtons();
        break;
    case CBPEditCtrl::kCut:
        if (!graph.CanCut()) {
            cx::MessageBeep(cx::MB_OK);
        } else if (!graph.Cut()) {
            cx::MessageBox("Failed to cut events !", "BPEdit", cx::MB_ICONEXCLAMATION);
        }
        UpdateEditButtons();
        break;
    case CBPEditCtrl::kPaste:
        if (!graph.CanPaste()) {
            cx::MessageBeep(cx::MB_OK);
        } else if (!graph.Paste()) {
            cx::MessageBox("Failed to paste events !", "BPEdit", cx::MB_ICONEXCLAMATION);
        }
        UpdateEditButtons();
        break;
    // Select All and Delete refresh no buttons here. The graph's own notifications reach the
    // notify handler set up in the constructor.
    case CBPEditCtrl::kSelectAll: graph.SelectAll(true); break;
    case CBPEditCtrl::kDelete: graph.DeleteSelected(); break;
    default: break;
    }
}

void CBPEditDlg::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Escape and Ctrl+Return skip the shortcuts and go to QDialog, which handles Escape and
    // Return itself. Ctrl+Z, Ctrl+Y and Ctrl+A come from the control instead.
    if ((event->modifiers() & Qt::ControlModifier) && event->key() != Qt::Key_Escape && event->key() != Qt::Key_Return) {
        switch (event->key()) {
        case Qt::Key_C: OnCommand(CBPEditCtrl::kCopy); return;
        case Qt::Key_X: OnCommand(CBPEditCtrl::kCut); return;
        case Qt::Key_V: OnCommand(CBPEditCtrl::kPaste); return;
        case Qt::Key_W: OnCommand(CBPEditCtrl::kTogglePencil); return;
        case Qt::Key_E: OnCommand(CBPEditCtrl::kToggleEraser); return;
        default: break;
        }
    }
    QDialog::keyPressEvent(event);
}
