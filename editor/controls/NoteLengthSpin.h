// A note length entered as measures, beats and ticks in three up-down controls of a dialog, in a
// given time signature. Each control's range reaches one step beyond its ends so that the owner
// sees a wrap; the change handlers carry a wrapped beat or tick into the neighbouring unit and
// keep the length within its limits. Holds no window of its own; lives as long as its dialog.
// GUI thread only.
#pragma once

#include <QString>
#include <cstdint>

#include "seqlib/model/EventRecords.h"

class CUpDownCtrl;

struct tagLengthPosition {
    int32_t measures = 0;
    int32_t beats = 0;
    int32_t ticks = 0;
};

// "[ m : b : ttt ]", as the length dialogs show a limit.
QString PositionText(const tagLengthPosition& p);

class CNoteLengthSpin {
public:
    // 0 (nothing set) when the signature gives no ticks per beat or no beats.
    int Init(CUpDownCtrl* measure, CUpDownCtrl* beat, CUpDownCtrl* tick, tagTimeSignature signature);
    // 0 also when the clock range is empty.
    int InitRange(CUpDownCtrl* measure, CUpDownCtrl* beat, CUpDownCtrl* tick, tagTimeSignature signature,
                  uint32_t minClock, uint32_t maxClock, uint32_t clock);
    void SetRedraw(bool redraw);
    void SetLimits(uint32_t minClock, uint32_t maxClock);
    // Clamps into the limits, shows it and returns it.
    uint32_t SetLength(uint32_t clocks);
    tagLengthPosition GetPosition() const { return m_shown; }
    tagLengthPosition GetMaxPosition() const { return m_maximum; }
    uint32_t GetLength() const { return LengthOf(m_shown); }
    uint32_t GetMinLength() const { return LengthOf(m_minimum); }
    bool IsModified() const;

    // The owner calls these when a buddy's text changes: 1 taken, 0 refused (the length shown
    // again, clamped into its limits where it left them).
    int OnMeasureChanged();
    int OnBeatChanged();
    int OnTickChanged();

    tagLengthPosition PositionOf(uint32_t length) const;
    uint32_t LengthOf(const tagLengthPosition& position) const;
    uint32_t TicksPerBeat() const { return m_ticksPerBeat; }
    uint32_t BeatsPerMeasure() const { return m_beatsPerMeasure; }

private:
    bool SetSignature(tagTimeSignature signature);
    void Attach(CUpDownCtrl* measure, CUpDownCtrl* beat, CUpDownCtrl* tick);
    void Show();
    int Take(const tagLengthPosition& candidate, bool valid);

    CUpDownCtrl* m_measure = nullptr;
    CUpDownCtrl* m_beat = nullptr;
    CUpDownCtrl* m_tick = nullptr;
    uint32_t m_ticksPerBeat = 0;
    uint32_t m_beatsPerMeasure = 0;
    tagLengthPosition m_shown;
    tagLengthPosition m_minimum;
    tagLengthPosition m_maximum{999, 0, 0};
    bool m_updating = false;
};
