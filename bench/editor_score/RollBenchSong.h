// The score benchmarks' shared set-up: one offscreen application for the whole program, and a
// piano roll over a 10,000-note track (notes of 40 clocks on rows 48..79 from clock 7,680, each
// with a lyric) whose owner plays scripted input. Benchmark threads only.
#pragma once

#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "editor/controls/ScriptedInput.h"
#include "editor/score/PianoRoll.h"
#include "editor/score/PianoRollOwner.h"
#include "editor/score/TimeRuler.h"
#include "seqlib/model/Sequence.h"

namespace rollbench {

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "bench_editor_score";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return QApplication::instance() ? nullptr : std::make_unique<QApplication>(argc, argv);
    }();
}

class Owner : public IPianoRollOwner {
public:
    CScriptedInput input;
    QWidget* Window() override { return nullptr; }
    IInputSource* DragInput() override { return &input; }
    IScoreUndoTarget* UndoTarget() override { return nullptr; }
    void InvalidateRect(const QRect&) override {}
    void ShowPosition(int, int32_t) override {}
    void ShowReadout(int, int32_t) override {}
    void ScrollStep(int, int) override {}
};

constexpr uint32_t kNotes = 10000;
constexpr uint32_t kNoteClocks = 40;
constexpr uint32_t kTop = 7680;

struct Song {
    std::unique_ptr<CMasterTrack> master = std::make_unique<CMasterTrack>();
    CSequence sequence;
    CTimeRuler ruler;
    Owner owner;
    CPianoRoll roll;
    CEditTrack* track = nullptr;

    Song()
    {
        EnsureApplication();
        master->Create();
        sequence.Create(master.get());
        sequence.AddObject(CSequence::CreateObject());
        ruler.Create(nullptr);
        ruler.SetSequence(master.get(), nullptr);
        ruler.SetPreMeasures(4);
        roll.Init(&owner, &ruler, nullptr);
        roll.BuildTracks(&sequence);
        track = roll.GetTrackAt(0);
        static const char* const kSyllables[] = {"la", "ka", "sa", "na", "ta", "ma"};
        for (uint32_t i = 0; i < kNotes; ++i) {
            POSITION pos = track->InsertNote(kTop + i * kNoteClocks, kNoteClocks, 48 + (i * 7) % 32, 72, 0);
            static_cast<CEditNoteItem*>(track->GetItemAt(pos))->GetLyric()->ResetLyric(kSyllables[i % 6], 0);
        }
        roll.SetCurrentTrack(track, false);
        roll.SetVerticalScroll((127 - 80) * roll.GetKeyHeight());
    }

    // A roll of the width at the zoom, its left edge at the clock.
    void Layout(uint16_t zoom, int width, uint32_t leftClock)
    {
        const tagGridResolution res{zoom, 120};
        ruler.SetGridResolution(&res);
        ruler.SetLayout(QRect(142, 0, width, CTimeRuler::kHeight));
        ruler.m_scrollPos = ruler.ClockToScreen(leftClock);
        roll.SetRects(QRect(142, 47, width, 360), QRect(0, 47, 142, 360));
    }
};

}  // namespace rollbench
