// A song position entered as measure, beat and tick in three up-down controls of a dialog, over
// the grid manager's time signatures. Measures and beats are shown 1-based (measure 1 is the
// first after the pre-measures); the tick 0-based. A beat or tick typed past its end moves into
// the neighbouring beat or measure within the allowed measures; a measure typed outside the range
// stays in the buddy so that it can be typed digit by digit. Holds no window of its own; lives as
// long as its dialog. GUI thread only.
#pragma once

#include <cstdint>

#include "seqlib/model/EventRecords.h"

class CGridManager;
class CUpDownCtrl;

struct tagShownPosition {
    int32_t measure = 1;  // as shown
    int32_t beat = 1;     // 1-based
    int32_t tick = 0;
};

class CSongPositionSpin {
public:
    // range: {minimum, maximum} clock, or null for 0..0. 0 when the range is refused.
    int Init(CGridManager* grid, CUpDownCtrl* measure, CUpDownCtrl* beat, CUpDownCtrl* tick, int preMeasures,
             const uint32_t* range, uint32_t clock);
    void Enable(bool on);
    // 0 when minimum > maximum.
    int SetRange(uint32_t minClock, uint32_t maxClock);
    uint32_t SetClock(uint32_t clock);
    void OnMeasureChanged();
    void OnBeatChanged();
    void OnTickChanged();
    uint32_t GetClock() const;
    // Control 1, 2 or 3: control characters and digits, and "-" where that control's lower bound
    // is negative.
    bool IsValidChar(int control, char32_t ch) const;

    tagShownPosition Shown() const { return m_shown; }
    tagShownPosition MinPosition() const { return m_minimum; }
    tagShownPosition MaxPosition() const { return m_maximum; }
    tagTimeSignature Signature() const { return m_signature; }

private:
    tagShownPosition ShownOf(uint32_t clock) const;
    uint32_t TicksPerBeat() const;
    tagTimeSignature SignatureAt(int32_t shownMeasure) const;
    void Adapt();
    void Show();
    // Moves to the next (+1) or previous (-1) beat; false when the measures do not allow it.
    bool StepBeat(int direction);

    CGridManager* m_grid = nullptr;
    CUpDownCtrl* m_measure = nullptr;
    CUpDownCtrl* m_beat = nullptr;
    CUpDownCtrl* m_tick = nullptr;
    tagShownPosition m_shown;
    tagShownPosition m_minimum;
    tagShownPosition m_maximum;
    tagTimeSignature m_signature{0, 0};
    uint32_t m_minClock = 0;
    uint32_t m_maxClock = 0;
    int m_preMeasures = 0;
    bool m_updating = false;
};
