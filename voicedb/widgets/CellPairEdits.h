// The source and destination cell (bank select and program change) edits of the cell copy
// dialogs: four edits with up-down buttons, their control ids, the values shown in them and
// the check that OK runs. A value of 128 or more ("range over!!") and a destination equal to
// the source ("same value!!") are refused with a message box; negative values pass, the
// caller's checks decide. The edits belong to the dialog they were made for. GUI thread only.
#pragma once

#include <QSpinBox>
#include <string>

// An edit with up-down buttons: the edit takes any signed number, so that a value out of range
// reaches the dialog's own check; the buttons only step within 0..127.
class CCellSpinBox : public QSpinBox {
public:
    static constexpr int kSpinMin = 0;
    static constexpr int kSpinMax = 127;

    explicit CCellSpinBox(QWidget* parent);
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
};

class CCellPairEdits {
public:
    // Control ids of the edits and their up-down buttons.
    enum {
        IDC_SOURCE_BANK = 1008,
        IDC_SOURCE_BANK_SPIN = 1004,
        IDC_SOURCE_PROGRAM = 1011,
        IDC_SOURCE_PROGRAM_SPIN = 1012,
        IDC_DEST_BANK = 1013,
        IDC_DEST_BANK_SPIN = 1015,
        IDC_DEST_PROGRAM = 1017,
        IDC_DEST_PROGRAM_SPIN = 1018,
    };
    static constexpr int kSpinMin = CCellSpinBox::kSpinMin;
    static constexpr int kSpinMax = CCellSpinBox::kSpinMax;
    static constexpr int kEditCount = 4;
    // The edits' ids in order: source bank, source program, destination bank, destination program.
    static constexpr int kEditIds[kEditCount] = {IDC_SOURCE_BANK, IDC_SOURCE_PROGRAM, IDC_DEST_BANK,
                                                 IDC_DEST_PROGRAM};

    // The edit (with its up-down) of a control id above, or null.
    QSpinBox* Control(int id) const;

    // Set by the creator before the dialog runs and read after it ended with OK.
    int m_sourceBank = 0;
    int m_sourceProgram = 0;
    int m_destBank = 0;
    int m_destProgram = 0;

protected:
    // Makes the four edits as children of the dialog, named by their ids; the dialog lays them out.
    void CreateCellEdits(QWidget* dialog);
    // Puts the four values into the edits.
    void ShowCellValues();
    // Reads and checks the four edits; true (the values taken) when they pass, else the message
    // box under the caption and false.
    bool TakeCellValues(const std::string& caption);

    QSpinBox* m_edits[kEditCount] = {};
};
