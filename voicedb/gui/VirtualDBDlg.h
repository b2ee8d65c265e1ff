// The manager's virtual voice dialog ("VirtualDB"): lists every map cell that holds a virtual
// voice, shows the selected one's 17 timbre parameters, and lets the user write them back
// (Replace), make a new virtual voice from it (New), copy it to another cell (Copy) and delete
// it (Delete). It works on the manager it is attached to, taking the manager's call lock for
// each request; a failed request leaves the current cell and what is shown as they were, with
// no message. Saving keeps every item of the virtual voice file and changes only those the
// dialog edits. GUI thread only; it needs a QApplication.
#pragma once

#include <QDialog>
#include <array>
#include <string>
#include <vector>

#include "voicedb/common/ParameterList.h"
#include "voicedb/common/TimbreParameters.h"
#include "voicedb/widgets/TimbreControls.h"

class CVoiceDBManager;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

class CVirtualDBDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 1007 };
    enum {
        IDC_REPLACE = 1000,
        IDC_NEW = 1001,
        IDC_COPY = 1002,
        IDC_DELETE = 1005,
        IDC_CUSTOM = 1015,
        IDC_VOICEDIR = 1016,
        IDC_VOICE_LIST = 1059,
    };
    static constexpr int kParameterCount = kTimbreParameterCount;

    using Parameter = TimbreControl;

    explicit CVirtualDBDlg(QWidget* parent = nullptr);
    ~CVirtualDBDlg() override;

    // Before the dialog runs: the manager and the position handed back unchanged.
    void AttachManager(CVoiceDBManager* manager, int x, int y);

    void OnInitDialog();
    void FillVoiceList();
    void ShowVoice();
    void OnClickVoiceList(QTreeWidgetItem* row);
    void OnReplace();
    void OnCopy();
    void OnNew();
    void OnDelete();

    int CurrentBank() const { return m_bank; }
    int CurrentProgram() const { return m_program; }
    // The list row of a cell, -1 when the cell has none.
    int RowOfCell(int bank, int program) const;
    const Parameter& ParameterAt(int index) const { return m_parameters[static_cast<size_t>(index)]; }
    QSpinBox* Spin(int index) const { return m_parameters[static_cast<size_t>(index)].spin; }
    QTreeWidget* VoiceList() const { return m_list; }
    QLineEdit* VoiceDirEdit() const { return m_voiceDir; }
    QPushButton* Button(int id) const;
    int X() const { return m_x; }
    int Y() const { return m_y; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EnableButtons(bool enable);

    CVoiceDBManager* m_manager = nullptr;
    int m_bank = -1;
    int m_program = -1;
    int m_x = -1;
    int m_y = -1;
    bool m_initialised = false;
    CParameterList m_items;
    std::vector<int> m_rowOfCell;  // bank * 128 + program -> row, -1 for none
    std::array<Parameter, kParameterCount> m_parameters = TimbreControls();
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_voiceDir = nullptr;
    QPushButton* m_replace = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_custom = nullptr;
    QPushButton* m_close = nullptr;
};

// Runs the dialog for the manager, as the library's QPL_ActivateDialog does: when the process
// already shows it, it is brought to the front and *x, *y are left alone; otherwise the parent
// (the caller's QWidget*, or any other handle for none) and the position are kept, the dialog
// runs modally under the manager's lock, and *x, *y receive the position it hands back. true
// when the dialog ran or was brought to the front; false without a QApplication, or on a first
// call made off the application's thread (widgets live on that thread only).
bool ActivateVirtualDBDialog(CVoiceDBManager& manager, void* parent, int* x, int* y);

// The dialog open in this process, or null.
CVirtualDBDlg* OpenVirtualDBDialog();
