// Tracks for the editing model's tests: a builder that writes notes (with lyrics and note
// icons), dynamics icons, singer changes and MIDI messages into a sequence object, a canonical
// dump of a whole track (stream, records, objects, item flags, break points) that does not
// depend on handle numbers, a check that items and stream agree, and a recording score window.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "editor/model/EditTrack.h"
#include "editor/model/ScoreUndoTarget.h"

// The song top after four 4/4 pre-measures.
inline constexpr uint32_t kTop = 4 * 1920;

struct NoteSetup {
    uint32_t clock;
    uint32_t length;
    uint16_t noteNumber = 60;
    std::vector<std::string> lyrics = {"a"};  // one element per syllable, equal shares
    int headStatus = 0;                       // 0: none, else 1..3
    int tailStatus = 0;
    bool vibrato = false;
    int32_t vibratoDelay = 0;
};

class TrackBuilder {
public:
    TrackBuilder();
    TrackBuilder& Note(const NoteSetup& setup);
    TrackBuilder& Dynamics(uint32_t clock, int articulation, uint32_t length, uint16_t position = 64);
    TrackBuilder& Singer(uint32_t clock, int language, int program = 0);
    TrackBuilder& Midi(uint32_t clock);
    TrackBuilder& Points(int id, std::vector<tagBreakPoint> points);
    // Writes the events in clock order (insertion order within a clock).
    std::unique_ptr<CSequenceObject> Build();

private:
    struct Event {
        uint32_t clock;
        tagChartSeqEvent record;
        std::unique_ptr<CLyricObject> lyric;
        std::unique_ptr<CIconObject> icons[3];  // head, tail, vibrato / the icon of an icon or singer
    };
    std::vector<Event> m_events;
    std::map<int, std::vector<tagBreakPoint>> m_points;
};

// An attached edit track over its own sequence object.
struct TrackUnderTest {
    explicit TrackUnderTest(std::unique_ptr<CSequenceObject> seq, IScoreUndoTarget* owner = nullptr, int depth = 1);
    std::unique_ptr<CSequenceObject> sequence;
    CEditTrack track;
};

// Everything a user could see of the track, as text; itemFlags masks the items' and parts'
// flag words (the marks an edit consumes do not travel in descriptions).
std::string DumpTrack(CEditTrack& track, uint32_t itemFlags = ~0u);
// "" when items and stream agree, else what disagrees.
std::string CheckItemsMatchStream(CEditTrack& track);

// The song most edits are tried on: three-element lyrics, every kind of note icon, dynamics
// marks and crescendos, singer changes and break-point lists.
std::unique_ptr<CSequenceObject> RichSong();

// A score window that records every call and fails the calls it is told to.
class FakeScoreWindow : public IScoreUndoTarget {
public:
    std::vector<std::string> calls;
    std::set<std::string> failing;
    int sequenceModified = 0;
    int addTrackResult = 3;
    std::map<int, CEditTrack*> tracks;
    std::vector<CUndoManager*> changed;

    int GetModified(int) override { return sequenceModified; }
    void SetModified(int, int modified) override { sequenceModified = modified; }
    int AddTrack() override { return Call("AddTrack") ? addTrackResult : -1; }
    CEditTrack* GetTrackPosition(int index) override
    {
        auto it = tracks.find(index);
        return it == tracks.end() ? nullptr : it->second;
    }
    int DeleteTrackByAction(CTrackUndoAction*) override { return Call("DeleteTrackByAction"); }
    int RestoreTrack(CTrackUndoAction*) override { return Call("RestoreTrack"); }
    int UndoDeleteTrack(CTrackUndoAction*) override { return Call("UndoDeleteTrack"); }
    int RedoDeleteTrack(CTrackUndoAction*) override { return Call("RedoDeleteTrack"); }
    int SwapTrackName(CTrackUndoAction*) override { return Call("SwapTrackName"); }
    int RedoRenameTrack(CTrackUndoAction*) override { return Call("RedoRenameTrack"); }
    int UndoMoveTrack(CTrackUndoAction*) override { return Call("UndoMoveTrack"); }
    int RedoMoveTrack(CTrackUndoAction*) override { return Call("RedoMoveTrack"); }
    int UndoMasterTrackEdit(CMasterTrackUndoAction*) override { return Call("UndoMasterTrackEdit"); }
    int RedoMasterTrackEdit(CMasterTrackUndoAction*) override { return Call("RedoMasterTrackEdit"); }
    int UndoAddUserIcon(CIconPaletteUndoAction*) override { return Call("UndoAddUserIcon"); }
    int RedoAddUserIcon(CIconPaletteUndoAction*) override { return Call("RedoAddUserIcon"); }
    int UndoDeleteUserIcon(CIconPaletteUndoAction*) override { return Call("UndoDeleteUserIcon"); }
    int RedoDeleteUserIcon(CIconPaletteUndoAction*) override { return Call("RedoDeleteUserIcon"); }
    int UndoReplaceUserIcon(CIconPaletteUndoAction*) override { return Call("UndoReplaceUserIcon"); }
    int RedoReplaceUserIcon(CIconPaletteUndoAction*) override { return Call("RedoReplaceUserIcon"); }
    int SwapTrackObjects(CBarEditUndoAction*) override { return Call("SwapTrackObjects"); }
    int RedoTrackObjects(CBarEditUndoAction*) override { return Call("RedoTrackObjects"); }
    int SwapSequenceState(CBarEditUndoAction*) override { return Call("SwapSequenceState"); }
    int RedoSequenceState(CBarEditUndoAction*) override { return Call("RedoSequenceState"); }
    void OnUndoChanged(CUndoManager* manager) override { changed.push_back(manager); }

private:
    int Call(const std::string& name)
    {
        calls.push_back(name);
        return failing.count(name) ? 0 : 1;
    }
};
