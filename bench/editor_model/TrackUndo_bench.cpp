// A one-note edit of a 10,000-note track through the edit protocol, its undo and its redo.
// The track: a lyric on every note, head icons on half, vibratos on a quarter, and 22 lists
// of 2,000 break points.
#include <benchmark/benchmark.h>

#include <memory>

#include "editor/model/EditTrack.h"
#include "seqlib/icons/IconExpression.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/icons/IconVibrato.h"
#include "seqlib/model/CsqEvent.h"

namespace {

constexpr int kNotes = 10000;
constexpr int kPoints = 2000;

std::unique_ptr<CSequenceObject> BigTrack()
{
    auto seq = std::make_unique<CSequenceObject>();
    seq->Create();
    CCsqBuilder builder;
    builder.OpenBuffer(seq.get());
    tagChartSeqEvent singer = CCsqBuilder::CreateSingerEvent();
    singer.singer.iconHandle = seq->AttachIconObject(new CIconSinger(7, 1, 3));
    builder.SetEvent(0, &singer);
    for (int i = 0; i < kNotes; ++i) {
        tagChartSeqEvent note = CCsqBuilder::CreateNoteEvent();
        note.note.length = 240;
        note.note.noteNumber = static_cast<uint16_t>(48 + i % 24);
        note.note.dynamics = 64;
        auto lyric = std::make_unique<CLyricObject>();
        CLyricElement* e = lyric->AddNewElement();
        e->SetLyricString("ka");
        e->SetPhonemeString("k a", 0);
        e->SetDeltaRate(1.0f);
        note.note.lyricHandle = seq->AttachLyricObject(lyric.release());
        if (i % 2 == 0) {
            auto head = std::make_unique<CIconNoteAttack>(1, 1, 1);
            head->SetIDString("attack");
            head->SetCaption("Attack");
            note.note.noteHeadHandle = seq->AttachIconObject(head.release());
        }
        if (i % 4 == 0) {
            auto vibrato = std::make_unique<CIconVibrato>(4, 4, 1);
            vibrato->SetLength(120);
            note.note.vibratoHandle = seq->AttachIconObject(vibrato.release());
            note.note.vibratoDelay = 120;
        }
        builder.SetEvent(i == 0 ? 0 : 240, &note);
    }
    builder.CloseBuffer();
    for (int id = 1; id <= 22; ++id) {
        CBreakPointList* list = id <= 18 ? seq->CreateVoiceControlBreakPointList(id - 1) : seq->GetBreakPointList(id);
        for (int p = 0; p < kPoints; ++p) {
            list->push_back({static_cast<uint32_t>(p * 1200), static_cast<int16_t>(p % 128), 0});
        }
    }
    return seq;
}

struct Song {
    Song() : sequence(BigTrack())
    {
        auto undo = std::make_unique<CUndoManager>();
        undo->Init(nullptr, 1);
        track.Attach(sequence.get(), std::move(undo));
        Locate();
    }
    // The note in the middle; undo and redo rebuild the items, so it is looked up again.
    void Locate()
    {
        middle = track.GetFirstNotePosition();
        for (int i = 0; i < kNotes / 2; ++i) {
            track.GetNextNote(middle);
        }
    }
    // The edit the piano roll makes when one note is dragged up a semitone.
    void EditOneNote()
    {
        auto action = track.BeginEdit(4, 1);
        CEditItem* note = track.GetItemAt(middle);
        note->SetNoteNumber(note->GetNoteNumber() + 1);
        track.CommitEdit(std::move(action));
    }
    std::unique_ptr<CSequenceObject> sequence;
    CEditTrack track;
    POSITION middle = nullptr;
};

Song& TheSong()
{
    static Song song;
    return song;
}

void BM_OneNoteEdit(benchmark::State& state)
{
    Song& song = TheSong();
    for (auto _ : state) {
        song.EditOneNote();
    }
}
BENCHMARK(BM_OneNoteEdit)->Unit(benchmark::kMillisecond);

void BM_UndoOneNoteEdit(benchmark::State& state)
{
    Song& song = TheSong();
    for (auto _ : state) {
        state.PauseTiming();
        song.Locate();
        song.EditOneNote();
        state.ResumeTiming();
        song.track.Undo();
    }
    song.Locate();
}
BENCHMARK(BM_UndoOneNoteEdit)->Unit(benchmark::kMillisecond);

void BM_RedoOneNoteEdit(benchmark::State& state)
{
    Song& song = TheSong();
    for (auto _ : state) {
        state.PauseTiming();
        song.Locate();
        song.EditOneNote();
        song.track.Undo();
        state.ResumeTiming();
        song.track.Redo();
    }
    song.Locate();
}
BENCHMARK(BM_RedoOneNoteEdit)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The two halves of an undo: describing the track, and rebuilding it from a description.
void BM_WriteAllItems(benchmark::State& state)
{
    Song& song = TheSong();
    CPexEventBuffer buffer;
    buffer.Create();
    for (auto _ : state) {
        song.track.WriteAllItems(&buffer);
    }
}
BENCHMARK(BM_WriteAllItems)->Unit(benchmark::kMillisecond);

void BM_LoadEventsFromBuffer(benchmark::State& state)
{
    Song& song = TheSong();
    CPexEventBuffer buffer;
    buffer.Create();
    song.track.WriteAllItems(&buffer);
    for (auto _ : state) {
        song.track.LoadEventsFromBuffer(&buffer);
    }
    song.Locate();
}
BENCHMARK(BM_LoadEventsFromBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
