// Shared set-up of the piano roll's tests: a time ruler rig, a sequence of tracks built by the
// editing model's track builder, a recording score window, a flat-colour skin whose note
// images, keyboard and score colours are single colours that paint tests can look for, and a
// roll laid out right of a 142-pixel keyboard strip.
#pragma once

#include <QMimeData>
#include <functional>
#include <memory>
#include <vector>

#include "RulerFixture.h"
#include "editor/controls/ScriptedInput.h"
#include "editor/score/PianoRoll.h"
#include "editor/score/PianoRollOwner.h"
#include "seqlib/model/Sequence.h"

class TrackBuilder;

namespace cxtest {

// Colours of the flat skin.
inline constexpr QRgb kFlatBackground = 0xFFF0EBD6;  // score colour 1
inline constexpr QRgb kFlatHorzGrid = 0xFFD2CDAC;    // 2
inline constexpr QRgb kFlatBar = 0xFF102030;         // 3
inline constexpr QRgb kFlatBeat = 0xFF304050;        // 4
inline constexpr QRgb kFlatGrid = 0xFF506070;        // 5
inline constexpr QRgb kFlatBorder = 0xFF707070;      // 0
inline constexpr QRgb kFlatKeyboard = 0xFFFAFAF8;
// Note image of a track colour and state.
inline QRgb FlatNote(int colour, int state)
{
    return qRgb(8 * colour + 1, 60 + 60 * state, 200);
}
inline QRgb FlatTrackColour(int colour)
{
    return qRgb(200, 8 * colour + 3, 40);
}

class FlatRollSkin : public FlatSkin {
public:
    FlatRollSkin();
    PianoRollResources GetPianoRollResources() const override { return roll; }
    NoteImageResources GetNoteImageResources() const override { return notes; }
    ScoreColourSet GetScoreColourSet() const override { return score; }
    PianoRollResources roll;
    NoteImageResources notes;
    ScoreColourSet score;
};

class FakeRollOwner : public IPianoRollOwner {
public:
    QWidget* window = nullptr;
    IInputSource* input = nullptr;
    IScoreUndoTarget* undoTarget = nullptr;
    CTimeRuler* ruler = nullptr;
    CPianoRoll* roll = nullptr;
    std::vector<QRect> invalidated;
    std::vector<std::pair<int, int32_t>> positions;
    std::vector<std::pair<int, int32_t>> readouts;
    std::vector<QPoint> scrolls;
    int timeSelectionClears = 0;
    std::vector<std::pair<uint32_t, uint32_t>> timeSelections;
    int deleteRanges = 0;
    bool showVertGrid = false;
    AutoVibratoSettings vibrato;
    IScoreDialogs* dialogs = nullptr;
    // Plays the drop side of a drag out of the roll; answers the effect.
    std::function<int(const QMimeData*, int)> dragDrop;

    QWidget* Window() override { return window; }
    IInputSource* DragInput() override { return input; }
    IScoreUndoTarget* UndoTarget() override { return undoTarget; }
    void InvalidateRect(const QRect& rect) override { invalidated.push_back(rect); }
    void ShowPosition(int source, int32_t clock) override { positions.emplace_back(source, clock); }
    void ShowReadout(int source, int32_t value) override { readouts.emplace_back(source, value); }
    void ScrollStep(int dx, int dy) override;
    void ClearTimeSelection() override
    {
        ++timeSelectionClears;
        if (ruler) ruler->SetTimeRange(0, 0);
    }
    bool MakeTimeSelection(uint32_t start, uint32_t end) override
    {
        timeSelections.emplace_back(start, end);
        if (ruler) ruler->SetTimeRange(start, end);
        return true;
    }
    int DeleteTimeRange() override
    {
        ++deleteRanges;
        return 1;
    }
    bool ShowVerticalGridSetting() const override { return showVertGrid; }
    AutoVibratoSettings AutomaticVibrato() const override { return vibrato; }
    IScoreDialogs* Dialogs() override { return dialogs; }
    int DoDragDrop(QMimeData* data, int allowed) override
    {
        std::unique_ptr<QMimeData> owned(data);
        return dragDrop ? dragDrop(owned.get(), allowed) : 0;
    }
};

// A roll at x 142 (the keyboard strip 0..141), top 100, 1,600 x 400, over a ruler at zoom 96 with
// a grid of 60 clocks and 4 pre-measures (the song top at clock 7680).
struct RollRig {
    RollRig();
    // Adds a track made by the builder and makes the first track current.
    CEditTrack* AddTrack(TrackBuilder& builder);
    RulerRig rig;
    FlatRollSkin skin;
    FakeRollOwner owner;
    CSequence sequence;
    CPianoRoll roll;
    QRect rollRect{142, 100, 1600, 400};
    QRect keyboardRect{0, 100, 142, 400};

    // Paints the roll (background, then Draw) into a new image of the client size.
    QImage Paint();
    QImage PaintComposite();
    QPoint At(uint32_t clock, int note, int dx = 2, int dy = 3) const
    {
        return {roll.ClockToX(clock) + dx, roll.RowTop(note) + dy};
    }
};

}  // namespace cxtest
