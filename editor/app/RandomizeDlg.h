// The "Randomize" dialog: the region (start and end measure and beat, one-based, the end
// exclusive) inside the allowed limits, "Note-on Shifting" with its spread and "Pitch
// Fluctuation" with its resolution, pattern and amplitude. Beats carry into the next or
// previous measure; measures are kept inside the limits and the start before the end. The
// static functions keep the score window's settings record. The grid manager is the caller's.
// GUI thread only; refused input shows the system's messages and keeps the dialog open.
#pragma once

#include <QDialog>
#include <QString>

#include "editor/app/RandomizeParam.h"

class CGridManager;
class CUpDownCtrl;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CRandomizeDlg : public QDialog {
    Q_OBJECT

public:
    enum : int {
        kStartMeasureEdit = 1036, kStartMeasureSpin = 1091,
        kStartBeatEdit = 1038, kStartBeatSpin = 1092,
        kEndMeasureEdit = 1037, kEndMeasureSpin = 1095,
        kEndBeatEdit = 1039, kEndBeatSpin = 1097,
        kShiftCheck = 1159, kShiftLevelList = 1160,
        kFluctuationCheck = 1161, kResolutionEdit = 1040, kResolutionSpin = 1098,
        kPatternList = 1162, kValueList = 1163,
    };

    explicit CRandomizeDlg(QWidget* parent = nullptr);

    static void InitParams(tagRandomizeParam& param);
    static void ResetRegion(tagRandomizeParam& param);
    // end: the song position of the sequence's end.
    static void SetRegionLimits(tagRandomizeParam& param, const tagSongPosition& end);
    // Whether the record's region and limits are consistent.
    static bool IsRegionValid(const tagRandomizeParam& param);

    void SetParams(const tagRandomizeParam& param);
    void GetParams(tagRandomizeParam& param) const;
    void SetGridManager(CGridManager* grid, int preMeasures);

    // FALSE when the dialog ended at once (as Cancel).
    bool OnInitDialog();
    // "Go !": FALSE when a field was refused (the dialog stays open).
    bool OnOK();
    void UpdateSpinRanges(int startMeasure, int endMeasure);
    void ClampRegion(int start, int end, bool startChanged);
    // A beat edit's text changed: carries 0 and N + 1 into the neighbouring measure.
    void OnBeatUpdate(bool start);
    // A measure changed through its arrows or its edit lost the focus.
    void OnMeasureChanged(bool start);
    // The numerator of a one-based song measure.
    int Numerator(int measure) const;

    CUpDownCtrl* Spin(int id) const;
    QLineEdit* Edit(int id) const;
    QCheckBox* ShiftCheck() const { return m_shift; }
    QCheckBox* FluctuationCheck() const { return m_fluctuation; }
    QComboBox* ShiftLevelList() const { return m_shiftLevel; }
    QComboBox* PatternList() const { return m_pattern; }
    QComboBox* ValueList() const { return m_value; }
    // The widget that has the dialog's focus as the dialog placed it.
    QWidget* FocusedField() const { return m_focused; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetSpin(CUpDownCtrl* spin, bool& busy, int value);
    void SetFocusField(QWidget* field);
    // The limits as the dialog shows them (one-based measures).
    int FirstLimit() const { return m_param.limitStart.measure + 1; }
    int LastLimit() const { return m_param.limitEnd.measure + 1; }

    tagRandomizeParam m_param;
    CGridManager* m_grid = nullptr;
    int m_preMeasures = 0;
    CUpDownCtrl* m_startMeasure = nullptr;
    CUpDownCtrl* m_startBeat = nullptr;
    CUpDownCtrl* m_endMeasure = nullptr;
    CUpDownCtrl* m_endBeat = nullptr;
    CUpDownCtrl* m_resolution = nullptr;
    QCheckBox* m_shift = nullptr;
    QCheckBox* m_fluctuation = nullptr;
    QComboBox* m_shiftLevel = nullptr;
    QComboBox* m_pattern = nullptr;
    QComboBox* m_value = nullptr;
    QPushButton* m_go = nullptr;
    QWidget* m_focused = nullptr;
    bool m_busyStartMeasure = false;
    bool m_busyStartBeat = false;
    bool m_busyEndMeasure = false;
    bool m_busyEndBeat = false;
    bool m_initialised = false;
};
