// "Add New Voice": asks which installed voice gets a new virtual voice, and in which cell. The
// creator hands in the table of installed voices and reads bank, program and the chosen voice
// ID after OK. Bank and program are taken as typed (the manager checks them); without a chosen
// voice OK keeps the dialog open. GUI thread only; needs a QApplication.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QSpinBox;

// One installed voice, copied from the manager's table.
struct SingerVoiceRow {
    std::string voiceID;
    std::string voiceName;
    int voiceNumber = 0;
};

class CAddNewVoiceDlg : public QDialog {
public:
    enum { IDD = 1012 };
    enum { IDC_BANK = 1013, IDC_BANK_SPIN = 1015, IDC_PROGRAM = 1017, IDC_PROGRAM_SPIN = 1018, IDC_VOICE = 2004 };

    explicit CAddNewVoiceDlg(QWidget* parent = nullptr);

    // Fills the list of voices and shows the values (run when the dialog is first shown).
    void OnInitDialog();
    // A voice was chosen: its number goes into Bank Select.
    void OnSelectVoice(int index);
    // Takes the values; false (the dialog stays open) without a chosen voice.
    bool OnOK();
    void accept() override { OnOK(); }

    QSpinBox* BankEdit() const { return m_bankEdit; }
    QSpinBox* ProgramEdit() const { return m_programEdit; }
    QComboBox* VoiceList() const { return m_voiceList; }

    std::vector<SingerVoiceRow> m_voices;
    int m_bank = 0;
    int m_program = 0;
    std::string m_voiceID;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QSpinBox* m_bankEdit;
    QSpinBox* m_programEdit;
    QComboBox* m_voiceList;
    bool m_initDone = false;
};
