// The parameters of a vibrato: where it starts in its note (the delay) and how long it lasts, each
// as measure:beat:tick, the duration never past the note's end; its depth and rate curves through
// the curve editor (for durations of three ticks or more). The caller sets the new delay on the
// note. GUI thread only.
#pragma once

#include <QColor>
#include <cstdint>

#include "editor/app/IconParamDlg.h"
#include "editor/controls/NoteLengthSpin.h"

class CUpDownCtrl;

class CVibratoParamDlg : public CIconParamDlg {
    Q_OBJECT

public:
    explicit CVibratoParamDlg(QWidget* parent = nullptr, CArdelDBManager* manager = nullptr);

    tagTimeSignature m_signature{4, 2};
    uint32_t m_noteLength = 480;
    uint32_t m_delay = 0;
    QColor m_curveColour = QColor(0, 0, 255);

    void OnPositionChanged(int part, bool typed);
    void OnDurationChanged(int part, bool typed);
    // depth: the depth curve, else the rate curve.
    void OnSetup(bool depth);
    bool ApplyToIcon(CIconObject* target) const;

    const CNoteLengthSpin& Position() const { return m_position; }
    const CNoteLengthSpin& Duration() const { return m_duration; }
    CUpDownCtrl* PositionSpin(int part) const { return m_positionSpins[part]; }
    CUpDownCtrl* DurationSpin(int part) const { return m_durationSpins[part]; }
    bool SetupEnabled() const;

protected:
    bool OnInitDialog() override;
    void RefreshFields() override;

private:
    void UpdateDurationLimits();

    CNoteLengthSpin m_position;
    CNoteLengthSpin m_duration;
    CUpDownCtrl* m_positionSpins[3];
    CUpDownCtrl* m_durationSpins[3];
    QLabel* m_positionMaximum;
    QLabel* m_durationMaximum;
    QPushButton* m_depthSetup;
    QPushButton* m_rateSetup;
};
