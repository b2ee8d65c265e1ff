// The singer editor dialog: lists the virtual voices of all map cells and edits them through the
// manager at once (timbre parameters, program and name in the list, add, copy, inactivate,
// reset), marks the cell the caller's track is to use, and hands back the marked cell, the
// result flags and the block of cells whose parameters changed.
//
// While open it holds the manager's edit lock ("under edit"), renewed every second, and a
// backup of all voices taken with the lock: OK discards the backup, Cancel restores it, so
// Cancel undoes everything done in the dialog. While another process holds the lock the
// dialog is read-only and follows that process's changes through the "update edit" stamp.
// When the backup cannot be taken the dialog says so and stays read-only; when Cancel cannot
// restore, it says so and reports the changes as after OK.
//
// It owns its widgets, the parameter list of the shown voice and the snapshots of changed
// cells; every manager request goes through the module object. GUI thread only; needs a
// QApplication. The logic lives in public members that tests drive without showing it.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "voicedb/common/ParameterList.h"
#include "voicedb/common/TimbreParameters.h"
#include "voicedb/widgets/TimbreControls.h"
#include "voicedb/molka/ListColumnEdit.h"

class CMolkaModule;
class CAddNewVoiceDlg;
class CCopyVoiceDlg;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

// A cell's parameter list as it was before the dialog first changed it.
struct VoiceSnapshot {
    int16_t bank = 0;
    int16_t program = 0;
    std::unique_ptr<CParameterList> parameters;
};

class CSingerEditorDlg : public QDialog {
public:
    enum { IDD = 1007 };
    enum {
        IDC_VOICE_LIST = 1059,
        IDC_ADD_NEW_VOICE = 1001,
        IDC_COPY_VOICE = 1002,
        IDC_RESET = 1003,
        IDC_INACTIVATE_VOICE = 1005,
        IDOK_BUTTON = 1,
        IDCANCEL_BUTTON = 2,
    };
    static constexpr int kParameterCount = kTimbreParameterCount;
    static constexpr int kCellCount = 16384;
    static constexpr int kLockTimerMs = 1000;
    // Message posted on every item change of the list (WM_USER + 1000).
    static constexpr int kSyncSelectionMessage = 2024;

    // Result flag bits.
    static constexpr uint32_t kMarkedCellChanged = 1;
    static constexpr uint32_t kNameChanged = 2;
    static constexpr uint32_t kVoiceMoved = 4;

    // A parameter's value is the stored one; -1 after Reset, so that the next save writes it.
    using ParameterControl = TimbreControl;

    // bank, program: the caller's cell, which starts as current and marked cell (-1, -1: none).
    CSingerEditorDlg(CMolkaModule& module, int bank, int program, QWidget* parent = nullptr);
    ~CSingerEditorDlg() override;

    // Runs modally: QDialog::Accepted after OK.
    int DoModal();

    // --- Logic (each also reachable from the widgets) ---------------------------------
    void OnInitDialog();
    // One lock tick: TakeEditLock, then CheckChangeStamp.
    void OnLockTick(bool reload);
    // 1 when the lock is held (taken now or before) and "under edit" was written.
    int TakeEditLock(bool reload);
    void CheckChangeStamp();
    void FillVoiceList();
    void ShowVoice(bool select);
    // false when there is no marked cell.
    bool MarkRow(int oldRow, int newRow);
    int SaveCurrentVoice();
    void OnClickVoiceList(int row, int column);
    void SyncSelection();
    void StartProgramEdit(int row);
    void StartNameEdit(int row);
    // The in-place editor's messages (1025, 1026, 1028).
    void OnEditorMessage(int message, uint32_t wParam);
    void OnAddNewVoice();
    void OnCopyVoice();
    void OnInactivateVoice();
    void OnReset();

    // Closing: ok is what ended the modal loop. Runs once.
    void OnClose(bool ok);

    // --- Results and state --------------------------------------------------------------
    int CurrentBank() const { return m_currentBank; }
    int CurrentProgram() const { return m_currentProgram; }
    int MarkedBank() const { return m_markedBank; }
    int MarkedProgram() const { return m_markedProgram; }
    uint32_t ResultFlags() const { return m_resultFlags; }
    const std::array<uint8_t, kCellCount>& ChangedCells() const { return m_changedCells; }
    bool IsLockHeld() const { return m_lockHeld; }
    bool IsEditing() const { return m_editing; }
    const std::string& VoiceIDString() const { return m_voiceID; }

    // --- Widgets ----------------------------------------------------------------------
    QTreeWidget* List() const { return m_list; }
    QPushButton* Button(int id) const;
    QSpinBox* ParameterSpin(int index) const { return m_controls[index].spin; }
    const ParameterControl& Parameter(int index) const { return m_controls[index]; }
    CListColumnEdit* Editor() const { return m_editor; }
    // The row of a cell, -1 when it has none; the cell of a row as bank, program.
    int RowOf(int bank, int program) const;
    bool CellOfRow(int row, int* bank, int* program) const;
    // The state image of a row: 1 ordinary, 2 marked, 0 no such row.
    int RowState(int row) const;
    int MarkedRow() const { return m_markedRow; }

    // How the helper dialogs run (tests answer them): QDialog::Accepted or Rejected.
    std::function<int(CAddNewVoiceDlg&)> m_runAddNewVoice;
    std::function<int(CCopyVoiceDlg&)> m_runCopyVoice;

    // The dialog open in this process, or null.
    static CSingerEditorDlg* OpenDialog();

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnLockTimer();
    int CurrentRow() const { return RowOf(m_currentBank, m_currentProgram); }
    bool HasCurrentCell() const { return m_currentBank >= 0 && m_currentProgram >= 0; }
    void EnableEditing(bool enable, bool withAdd);
    void SelectCurrentRow();
    // An in-place editor over a cell of the list: with an up-down part in minimum..maximum, or a name.
    void StartColumnEdit(int row, int column, bool withSpin, int minimum, int maximum);
    void SetRowState(int row, int state);
    // Gives the marked cell's row (after a refill, wherever it is now) the marked state.
    void MarkMarkedCellsRow();
    int WriteLockValue();
    void CheckEditText(int row, int column);
    void ApplyProgramEdit(int row);
    void ApplyNameEdit(int row);
    // Judges every changed byte against its snapshot (after OK).
    void JudgeChangedCells();
    void TakeSnapshot();
    void ReportChanges(bool ok);

    CMolkaModule& m_module;
    int m_currentBank;
    int m_currentProgram;
    int m_markedBank;
    int m_markedProgram;
    const int m_callerBank;
    const int m_callerProgram;
    uint32_t m_resultFlags = 0;
    std::array<uint8_t, kCellCount> m_changedCells{};
    CParameterList m_parameters;
    std::string m_voiceID;
    std::array<ParameterControl, kParameterCount> m_controls = TimbreControls();
    std::array<int, kCellCount> m_cellRow{};
    int m_markedRow = -1;
    std::vector<VoiceSnapshot> m_snapshots;

    QPointer<CListColumnEdit> m_editor;
    int m_editRow = -1;
    int m_editColumn = -1;
    bool m_editing = false;

    bool m_lockHeld = false;
    bool m_backupFailed = false;
    uint32_t m_lastStamp = 0;
    bool m_initDone = false;
    bool m_closed = false;

    QTreeWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_inactivate = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer m_lockTimer;
};
