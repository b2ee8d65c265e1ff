// The "Phoneme Parameter Setup" dialog of one note: the delta-rate control with its "Position"
// and "Delta" spins, where the syllables' shares of the note are moved, and "Setup..." for the
// consonant adjustments of the selected syllable. The caller fills the public fields and runs
// it; after OK with `m_changed` the dialog's lyric copy holds the new rates (and perhaps new
// adjustments with the phoneme edit mark). The dialog owns its copy of the lyric. GUI thread
// only; typed values outside a spin's range are not applied.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "editor/app/Colorref.h"
#include "editor/app/PhonemeListCtrl.h"
#include "seqlib/model/GridManager.h"

class CDeltaRateCtrl;
class CLyricElement;
class CLyricObject;
class CPhonemePropertyDlg;
class CUpDownCtrl;
class QPushButton;

// The phoneme table of a syllable as the Phoneme Property dialog edits it, and its way back.
std::vector<tagPhonemeRecord> MakePhonemeTable(const CLyricElement& element);
void WritePhonemeTable(CLyricElement& element, const std::vector<tagPhonemeRecord>& table);

class CPhonemeParamDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kDeltaRateId = 1026;
    static constexpr int kPositionSpinId = 1107;
    static constexpr int kPositionEditId = 1029;
    static constexpr int kDeltaSpinId = 1108;
    static constexpr int kDeltaEditId = 1030;
    static constexpr int kSetupId = 1024;

    explicit CPhonemeParamDlg(QWidget* parent = nullptr);
    ~CPhonemeParamDlg() override;

    // Loads the control from the fields; FALSE without a lyric.
    bool OnInitDialog();
    // The "Position" and "Delta" edits' text changed.
    void OnPositionChanged();
    void OnDeltaChanged();
    // "Setup...": the Phoneme Property dialog of the selected element.
    void OnSetup();
    // OK: writes the rates back when anything changed and closes.
    void OnOK();

    CDeltaRateCtrl* GetDeltaRate() const { return m_deltaRate; }
    CUpDownCtrl* GetPositionSpin() const { return m_positionSpin; }
    CUpDownCtrl* GetDeltaSpin() const { return m_deltaSpin; }

    bool m_changed = false;
    int m_selectElement = 0;
    uint32_t m_noteLength = 0;
    std::unique_ptr<CLyricObject> m_lyric;
    COLORREF m_barColour = RGB(192, 192, 192);
    int m_language = 0;
    tagSongPosition m_position{};
    int m_noteNumber = 0;
    std::vector<int> m_languages;  // one per element

protected:
    // Runs the Phoneme Property dialog; tests answer in its place.
    virtual bool RunPropertyDialog(CPhonemePropertyDlg& dialog);
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CDeltaRateCtrl* m_deltaRate = nullptr;
    CUpDownCtrl* m_positionSpin = nullptr;
    CUpDownCtrl* m_deltaSpin = nullptr;
    QPushButton* m_setup = nullptr;
    bool m_initialised = false;
};
