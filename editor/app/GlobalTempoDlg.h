// "Global Tempo": a tempo in beats per minute (20..300, two decimals) at a song position given as
// measure, beat and tick. The caller gives the tempo in microseconds per quarter note and gets it
// back cut to whole microseconds. GUI thread only.
#pragma once

#include <cstdint>

#include "editor/app/ModalDialog.h"
#include "editor/controls/SongPositionSpin.h"

class CGridManager;
class CUpDownCtrl;
class QLineEdit;
class QToolButton;

class CGlobalTempoDlg : public CModalDialog {
    Q_OBJECT

public:
    static constexpr int kMinBpm = 20;
    static constexpr int kMaxBpm = 300;
    static constexpr int kSongMeasures = 999;

    explicit CGlobalTempoDlg(QWidget* parent = nullptr);

    const CGridManager* m_gridManager = nullptr;  // borrowed
    uint32_t m_tempo = 500000;                    // microseconds per quarter note
    uint32_t m_clock = 0;
    int m_positionEditable = 1;
    int m_preMeasures = 4;
    double m_bpm = 120.0;
    int m_modified = 0;

    bool OnOK() override;
    // The tempo spin's arrows: one beat per minute up (+1) or down (-1).
    void OnTempoSpin(int delta);
    QLineEdit* TempoEdit() const { return m_tempoEdit; }
    CUpDownCtrl* MeasureSpin() const { return m_measure; }
    CUpDownCtrl* BeatSpin() const { return m_beat; }
    CUpDownCtrl* TickSpin() const { return m_tick; }
    const CSongPositionSpin& Position() const { return m_position; }

protected:
    bool OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowBpm();

    CUpDownCtrl* m_measure;
    CUpDownCtrl* m_beat;
    CUpDownCtrl* m_tick;
    QLineEdit* m_tempoEdit;
    QToolButton* m_up;
    QToolButton* m_down;
    CSongPositionSpin m_position;
    uint32_t m_maxClock = 0;
    bool m_tempoTyped = false;
};
