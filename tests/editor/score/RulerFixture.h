// Shared set-up of the time ruler's tests: a master track made from tempo and time-signature
// lists, a recording score window that undoes and redoes the ruler's actions through the ruler,
// dialogs that answer as scripted, a flat-colour skin, and a ruler over all of them laid out at
// a known place.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QWidget>

#include "editor/controls/ScriptedInput.h"
#include "editor/model/ScoreUndoTarget.h"
#include "editor/model/UndoAction.h"
#include "editor/model/UndoManager.h"
#include "editor/score/ScoreHost.h"
#include "editor/score/TimeRuler.h"
#include "editor/score/TimeRulerOwner.h"
#include "seqlib/model/MasterTrack.h"

namespace cxtest {

struct TempoAt {
    uint32_t clock;
    uint32_t tempo;
};
struct SignatureAt {
    uint16_t measure;  // absolute
    uint8_t numerator;
    uint8_t exponent;
};

// A created master track with a tempo and a 4/4 signature at clock 0 unless the lists start
// with their own at 0; the events in clock order, preceding words numbered.
std::unique_ptr<CMasterTrack> MakeMaster(std::vector<TempoAt> tempos, std::vector<SignatureAt> signatures);

// Every event of a master track as "clock kind value previous flags" (without the flags when
// asked), and the initial signature.
std::vector<std::string> DumpMaster(CMasterTrack& master, bool flags = true);
// The tempo (kind 0xF7) or signature (0xF6) events as (clock, value, selected).
std::vector<std::tuple<uint32_t, uint32_t, bool>> EventsOf(CMasterTrack& master, uint32_t kind);

class FakeScoreWindow : public ITimeRulerOwner, public IScoreUndoTarget {
public:
    CTimeRuler* ruler = nullptr;
    QWidget* window = nullptr;
    IInputSource* input = nullptr;
    int modified = 0;
    int scrollStep = 16;  // pixels per WM_HSCROLL line step
    std::vector<QRect> invalidated;
    std::vector<std::pair<int, int32_t>> positions;
    std::vector<int> scrolls;
    std::vector<bool> redraws;
    int tempoDisplayRefreshes = 0;
    int undoChanges = 0;

    // ITimeRulerOwner
    QWidget* Window() override { return window; }
    IInputSource* DragInput() override { return input; }
    IScoreUndoTarget* UndoTarget() override { return this; }
    void InvalidateRect(const QRect& rect) override
    {
        invalidated.push_back(rect);
        if (window) window->update(rect);
    }
    void ShowPosition(int source, int32_t clock) override { positions.emplace_back(source, clock); }
    void ShowReadout(int, int32_t) override {}
    void ScrollStep(int direction) override
    {
        scrolls.push_back(direction);
        if (ruler) ruler->m_scrollPos = std::max(0, ruler->m_scrollPos + direction * scrollStep);
    }
    void SetRedraw(bool on) override { redraws.push_back(on); }
    void RefreshTempoDisplay() override { ++tempoDisplayRefreshes; }

    // IScoreUndoTarget
    int GetModified(int) override { return modified; }
    void SetModified(int, int value) override { modified = value; }
    int AddTrack() override { return -1; }
    CEditTrack* GetTrackPosition(int) override { return nullptr; }
    int DeleteTrackByAction(CTrackUndoAction*) override { return 0; }
    int RestoreTrack(CTrackUndoAction*) override { return 0; }
    int UndoDeleteTrack(CTrackUndoAction*) override { return 0; }
    int RedoDeleteTrack(CTrackUndoAction*) override { return 0; }
    int SwapTrackName(CTrackUndoAction*) override { return 0; }
    int RedoRenameTrack(CTrackUndoAction*) override { return 0; }
    int UndoMoveTrack(CTrackUndoAction*) override { return 0; }
    int RedoMoveTrack(CTrackUndoAction*) override { return 0; }
    int UndoMasterTrackEdit(CMasterTrackUndoAction* action) override { return ruler->OnUndoRedo(action); }
    int RedoMasterTrackEdit(CMasterTrackUndoAction* action) override { return ruler->OnUndoRedo(action); }
    int UndoAddUserIcon(CIconPaletteUndoAction*) override { return 0; }
    int RedoAddUserIcon(CIconPaletteUndoAction*) override { return 0; }
    int UndoDeleteUserIcon(CIconPaletteUndoAction*) override { return 0; }
    int RedoDeleteUserIcon(CIconPaletteUndoAction*) override { return 0; }
    int UndoReplaceUserIcon(CIconPaletteUndoAction*) override { return 0; }
    int RedoReplaceUserIcon(CIconPaletteUndoAction*) override { return 0; }
    int SwapTrackObjects(CBarEditUndoAction*) override { return 0; }
    int RedoTrackObjects(CBarEditUndoAction*) override { return 0; }
    int SwapSequenceState(CBarEditUndoAction*) override { return 0; }
    int RedoSequenceState(CBarEditUndoAction*) override { return 0; }
    void OnUndoChanged(CUndoManager*) override { ++undoChanges; }
};

// Dialogs that answer from a queue: each answer may change the fields; an empty queue cancels.
class FakeDialogs : public IScoreDialogs {
public:
    std::deque<std::function<int(GlobalTempoFields&)>> tempoAnswers;
    std::deque<std::function<int(BeatChangeFields&)>> beatAnswers;
    std::vector<GlobalTempoFields> tempoAsked;
    std::vector<BeatChangeFields> beatAsked;

    int GlobalTempo(QWidget*, GlobalTempoFields& fields) override;
    int BeatChange(QWidget*, BeatChangeFields& fields) override;
};

class FlatSkin : public ISkinSource {
public:
    RulerResources resources;
    FlatSkin();
    RulerResources GetRulerResources() const override { return resources; }
};

class PlayingFlag : public IPlaybackHost {
public:
    bool playing = false;
    bool IsPlaying() const override { return playing; }
};

// A ruler at (left 0, top 0), 2,000 pixels wide, no x offset, over a master track.
struct RulerRig {
    explicit RulerRig(std::unique_ptr<CMasterTrack> song, uint16_t zoom = 96, uint16_t grid = 60, int preMeasures = 4,
                      int width = 2000);
    std::unique_ptr<CMasterTrack> master;
    FakeScoreWindow owner;
    FakeDialogs dialogs;
    FlatSkin skin;
    PlayingFlag playback;
    CUndoManager undo;
    CTimeRuler ruler;

    // Window x of a clock, and points in the lanes.
    int X(uint32_t clock) const { return ruler.ClockToWindowX(clock); }
    QPoint InTempoLane(uint32_t clock, int dx = 3) const { return {X(clock) + dx, ruler.TempoLaneRect().center().y()}; }
    QPoint InSignatureLane(uint32_t clock, int dx = 3) const
    {
        return {X(clock) + dx, ruler.SignatureLaneRect().center().y()};
    }
    QPoint InMeasureLane(uint32_t clock, int dx = 0) const { return {X(clock) + dx, ruler.MeasureLaneRect().center().y()}; }
};

}  // namespace cxtest
