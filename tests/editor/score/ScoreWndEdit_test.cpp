// The score window's editing commands over a song of real tracks: bar edits, the pre-measure,
// the dynamics mode and randomize with their undo steps and the document's modified state,
// the clipboard with and without a time range, Select All, deletion and the undo levels.
#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "../model/TrackFixture.h"
#include "ScoreWndFixture.h"
#include "editor/model/LocalClipboard.h"
#include "editor/model/UndoManager.h"
#include "editor/score/MasterEventList.h"
#include "seqlib/icons/IconCopy.h"
#include "seqlib/model/EventRecords.h"

namespace cxtest {
namespace {


// The rich song of the model's tests moved to the song top: every kind of note icon, tail
// icons included, dynamics, singers, MIDI messages and break points.
std::unique_ptr<CSequenceObject> SongTrack(uint32_t at = kTop, uint16_t pitch = 60)
{
    TrackBuilder b;
    // Notes start at at, at+480, at+720, at+1920 and at+3840, so the last one ends at at+4320.
    // Break-point list 21 reaches further, to at+5000, and both point lists begin with a point at
    // clock 0.
    b.Singer(0, 0, 3)
        .Note({at, 480, pitch, {"ka", "ra", "su"}, 1, 3, true, 120})
        .Note({at + 480, 240, static_cast<uint16_t>(pitch + 2), {"la"}, 2, 0, false, 0})
        .Dynamics(at + 480, 1, 0, 70)
        .Note({at + 720, 480, static_cast<uint16_t>(pitch + 4), {"lo", "ve"}, 0, 3, true, 200})
        .Midi(at + 720)
        .Dynamics(at + 960, 2, 960, 60)
        .Singer(at + 1440, 1, 5)
        .Note({at + 1920, 960, static_cast<uint16_t>(pitch + 5), {"sun", "shine", "day"}, 1, 2, false, 0})
        .Note({at + 3840, 480, static_cast<uint16_t>(pitch + 7), {"o"}, 0, 0, true, 0})
        .Dynamics(at + 4000, 3, 480, 50)
        .Points(19, {{0, 64, 0}, {at + 960, 100, 0}, {at + 1920, 30, 0}})
        .Points(21, {{0, 0, 0}, {at + 480, -300, 0}, {at + 5000, 200, 0}});
    // The caller owns the built track and hands it to CSequence::AddObject.
    return b.Build();
}

// A track's dump without its modified flag (undo leaves the track marked modified).
std::string Events(CEditTrack& track)
{
    // The mask passes every flag bit except kFlagSelected to DumpTrack.
    std::string dump = DumpTrack(track, ~kFlagSelected);
    // Only the first " modified " is erased; a dump without it comes back unchanged.
    const size_t at = dump.find(" modified ");
    if (at != std::string::npos) dump.erase(at, 11);
    return dump;
}

// Records what the window asks of playback instead of playing anything. It counts Stop calls and
// send-flag toggles, keeps the invalidated track indexes, and keeps a list of wave ids that track
// inserts, removals and moves must keep parallel to the tracks. playing is what IsPlaying reports,
// and Stop clears it.
class FakePlayback : public IPlaybackHost {
public:
    bool playing = false;
    int stops = 0;
    std::vector<int> invalidated;
    int toggles = 0;
    // The track waves by a number given when each was made.
    std::vector<int> waves;
    int made = 0;
    bool IsPlaying() const override { return playing; }
    void Stop() override
    {
        ++stops;
        playing = false;
    }
    void InvalidateTrackWaves(int index) override { invalidated.push_back(index); }
    void ToggleTrackSendFlags() override { ++toggles; }
    int InsertTrackWave(int index, int) override
    {
        // An index below zero or past the end appends. Ids count up from 1 through made, so each
        // wave can be told apart in a test.
        waves.insert(index < 0 || index >= static_cast<int>(waves.size()) ? waves.end() : waves.begin() + index, ++made);
        return 1;
    }
    std::unique_ptr<CObject> RemoveTrackWave(int index) override
    {
        // The removed id travels inside a Wave, so RestoreTrackWave can put the same id back where
        // undo asks. at throws on an index outside the list.
        auto kept = std::make_unique<Wave>(waves.at(static_cast<size_t>(index)));
        waves.erase(waves.begin() + index);
        return kept;
    }
    int RestoreTrackWave(int index, std::unique_ptr<CObject> wave, int) override
    {
        // An object that is not a Wave restores as -1.
        auto* w = dynamic_cast<Wave*>(wave.get());
        waves.insert(waves.begin() + index, w ? w->id : -1);
        return 1;
    }
    int MoveTrackWave(int from, int to) override
    {
        const int id = waves.at(static_cast<size_t>(from));
        // The copy goes in first and the original is erased after; the original sits one place
        // further on when the copy went in at or before it. Example: moving {1,2,3} from 2 to 0
        // gives {3,1,2,3}, and erasing index 3 leaves {3,1,2}. Moving 0 to -1 gives {1,2,3,1}, and
        // erasing index 0 leaves {2,3,1}.
        waves.insert(to < 0 ? waves.end() : waves.begin() + to, id);
        waves.erase(waves.begin() + (to >= 0 && to <= from ? from + 1 : from));
        return 1;
    }

private:
    struct Wave : CObject {
        explicit Wave(int i) : id(i) {}
        int id;
    };
};

// Channels are held as text so a removed channel's state can come back intact. RemoveChannel
// returns the text as bytes, and InsertChannel turns non-empty bytes back into that text.
class FakeMixer : public IMixerHost {
public:
    std::vector<std::string> channels;  // each channel's state as text
    int made = 0;
    int InsertChannel(int index, const std::vector<uint8_t>& state) override
    {
        // Empty state means a new channel, named c1, c2 and so on from made.
        const std::string text = state.empty() ? "c" + std::to_string(++made) : std::string(state.begin(), state.end());
        // An index at or past the end appends.
        channels.insert(index >= static_cast<int>(channels.size()) ? channels.end() : channels.begin() + index, text);
        return 1;
    }
    std::vector<uint8_t> RemoveChannel(int index) override
    {
        const std::string text = channels.at(static_cast<size_t>(index));
        channels.erase(channels.begin() + index);
        return {text.begin(), text.end()};
    }
    int MoveChannel(int from, int to) override
    {
        const std::string text = channels.at(static_cast<size_t>(from));
        // Same insert-then-erase order as FakePlayback::MoveTrackWave. For example, {a,b,c} moved
        // from 0 to 2 becomes {a,b,a,c}, then {b,a,c}.
        channels.insert(to < 0 ? channels.end() : channels.begin() + to, text);
        channels.erase(channels.begin() + (to >= 0 && to <= from ? from + 1 : from));
        return 1;
    }
};

// Only the mixer keeps state. Titles and commands go nowhere, and the tool command is a fixed
// value.
class FakeFrame : public IMainFrameHost {
public:
    FakeMixer mixer;
    void UpdateTitle(const std::string&, bool) override {}
    void SendCommand(int) override {}
    void PostCommand(int) override {}
    int GetToolCommand() const override { return 32798; }
    void SetToolCommand(int) override {}
    IMixerHost* Mixer() override { return &mixer; }
};

// Randomize parts that succeed or fail as told, shifting the first note and adding one bend.
class FakeRandomizer : public IScoreRandomizer {
public:
    bool shiftWorks = true;
    bool bendWorks = true;
    void SetSpread(uint32_t, uint32_t, uint32_t) override {}
    // After the track-wide ModifyItemFlags call, kFlagMove is set on the first note and the marked
    // items shift by -30 clocks. The result is MoveMarkedItems' result. A track with no notes gets
    // no flag set.
    int ApplyToEvent(CEditTrack* track, int) override
    {
        if (!shiftWorks) return 0;
        POSITION pos = track->GetFirstNotePosition();
        track->ModifyItemFlags(0, 0, kFlagMove, kItemAll);
        if (CEditItem* note = pos ? track->GetItemAt(pos) : nullptr) note->ModifyFlags(kFlagMove, 0);
        return track->MoveMarkedItems(-30, 0, 0);
    }
    // Adds one point to list 21 at kTop + 9000, past every event of SongTrack, and returns 1. With
    // bendWorks false it returns 0 and changes nothing.
    int ApplyPitchFluctuation(CEditTrack* track, int, int, int) override
    {
        if (!bendWorks) return 0;
        track->GetBreakPointList(21, 1)->push_back({kTop + 9000, 77, 0});
        return 1;
    }
};

// Dialog answers come from the test. Each call is recorded with the fields as the window filled
// them, before any answer edits them.
class EditDialogs : public FakeDialogs {
public:
    std::deque<std::function<int(InsertBarsFields&)>> insertAnswers;
    std::vector<InsertBarsFields> insertAsked;
    int verifyResult = 0;
    int randomizeAsked = 0;
    FakeRandomizer* randomizer = nullptr;
    int InsertBars(QWidget*, InsertBarsFields& fields) override
    {
        insertAsked.push_back(fields);
        // With no queued answer the dialog returns 2 and leaves the fields as they were.
        if (insertAnswers.empty()) return 2;
        auto answer = insertAnswers.front();
        insertAnswers.pop_front();
        return answer(fields);
    }
    int Randomize(QWidget*, RandomizeFields&) override
    {
        ++randomizeAsked;
        return 2;
    }
    std::unique_ptr<IScoreRandomizer> CreateRandomizer() override
    {
        if (!randomizer) return nullptr;
        // The window gets its own copy, carrying shiftWorks and bendWorks, so the test's
        // randomizer can live on the stack. Without a randomizer set, nullptr is returned.
        auto copy = std::make_unique<FakeRandomizer>(*randomizer);
        return copy;
    }
    int VerifyTrack(QWidget*, CEditTrack*, int) override { return verifyResult; }
    std::function<int(TrackManagerFields&)> trackManagerAnswer;
    std::vector<TrackManagerFields> trackManagerAsked;
    int TrackManager(QWidget*, TrackManagerFields& fields) override
    {
        trackManagerAsked.push_back(fields);
        // Without an answer function the dialog returns 2 and leaves the fields untouched.
        return trackManagerAnswer ? trackManagerAnswer(fields) : 2;
    }
};

class ScoreWndEditTest : public ScoreWndTest {
protected:
    // Each call builds a new window and song, replacing the previous ones, with the fake playback,
    // dialogs and frame plugged in.
    CScoreWnd& MakeSong(int tracks = 2, uint32_t songLength = 0)
    {
        ScoreWndServices s = Services();
        s.playback = &fakePlayback;
        s.dialogs = &editDialogs;
        s.mainFrame = &frame;
        window = std::make_unique<CScoreWnd>(s);
        // The master track starts with two tempo points, at clock 0 and at kTop + 1920.
        master = MakeMaster({{0, 500000}, {kTop + 1920, 400000}}, {});
        auto song = std::make_unique<CSequence>();
        song->Create(master.get());
        song->SetSequenceLength(songLength);
        // Tracks get pitches 50, 60, 70 and so on and names T0, T1 and so on, so each track's dump
        // differs from the others.
        for (int i = 0; i < tracks; ++i) {
            std::unique_ptr<CSequenceObject> track = SongTrack(kTop, static_cast<uint16_t>(50 + 10 * i));
            track->SetName("T" + std::to_string(i));
            track->SetPlayMode(0);
            song->AddObject(track.release());
        }
        // The raw pointer is taken before SetSequence moves the song into the window, which owns
        // it from then on.
        sequence = song.get();
        window->resize(1000, 700);
        window->CalcLayout(window->rect());
        window->ApplyLayout();
        window->SetSequence(std::move(song));
        // One wave and one mixer channel per track. These fakes are not cleared here, so a test
        // that calls MakeSong more than once must reset them itself.
        for (int i = 0; i < tracks; ++i) {
            fakePlayback.InsertTrackWave(i, 0);
            frame.mixer.InsertChannel(i, {});
        }
        return *window;
    }

    CPianoRoll& Roll() { return window->GetPianoRoll(); }
    CEditTrack& Track(int i) { return *Roll().GetTrackAt(i); }

    // Every track's dump and the master track's events.
    std::vector<std::string> State()
    {
        std::vector<std::string> state;
        // Track dumps come first, then the master track's lines. Two states are equal only when
        // every track and the master track match.
        for (int i = 0; i < Roll().GetTrackCount(); ++i) state.push_back(Events(Track(i)));
        for (const std::string& line : DumpMaster(*sequence->GetMasterTrack(), false)) state.push_back(line);
        return state;
    }

    // The five lists name the same tracks in the same order.
    void ExpectListsAgree()
    {
        // ASSERT_* in a helper returns from the helper only; the calling test goes on with the
        // failure recorded.
        const int count = Roll().GetTrackCount();
        ASSERT_EQ(sequence->GetObjectCount(), count);
        ASSERT_EQ(window->GetTabBar().GetCount(), count);
        // Waves and mixer channels are checked by count only. Order is checked against the song's
        // objects and the tab names below.
        ASSERT_EQ(static_cast<int>(fakePlayback.waves.size()), count);
        ASSERT_EQ(static_cast<int>(frame.mixer.channels.size()), count);
        TrackPosition object = sequence->GetHeadObjectPosition();
        for (int i = 0; i < count; ++i) {
            // GetNextObject advances object, walking the song's list once alongside the tracks.
            CSequenceObject* seq = sequence->GetNextObject(object);
            EXPECT_EQ(seq, Track(i).GetSequenceObject()) << i;
            EXPECT_EQ(window->GetTabBar().GetTabName(i).toStdString(), Track(i).GetName()) << i;
            // Color indexes cycle through 16 values by track position.
            EXPECT_EQ(Track(i).GetColorIndex(), i % 16);
        }
    }

    FakePlayback fakePlayback;
    EditDialogs editDialogs;
    FakeFrame frame;
};

// ---- bar edits

TEST_F(ScoreWndEditTest, BarEditsUndoAndRedoGiveBackEveryTrackAndTheMasterTrack)
{
    struct Case {
        const char* name;
        std::function<int(CScoreWnd&)> edit;
    };
    const std::vector<Case> cases = {
        {"insert 2 at measure 1", [](CScoreWnd& w) { return w.InsertBars(1, 2, true); }},
        {"insert 1 at measure 0", [](CScoreWnd& w) { return w.InsertBars(0, 1, true); }},
        {"delete 1 at measure 0", [](CScoreWnd& w) { return w.DeleteBars(0, 1, true); }},
        {"delete 2 at measure 1", [](CScoreWnd& w) { return w.DeleteBars(1, 2, true); }},
    };
    // Each case starts from a fresh two-track song, and SCOPED_TRACE names the case in any
    // failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSong(2);
        const std::vector<std::string> before = State();
        // 1 means the edit was applied; the next check shows it really changed the state.
        ASSERT_EQ(c.edit(*window), 1);
        const std::vector<std::string> after = State();
        EXPECT_NE(after, before);
        // An empty report from CheckItemsMatchStream is the pass value for both tracks.
        for (int i = 0; i < 2; ++i) EXPECT_EQ(CheckItemsMatchStream(Track(i)), "");
        EXPECT_EQ(window->Undo(), 1);
        EXPECT_EQ(State(), before);
        EXPECT_EQ(window->Redo(), 1);
        EXPECT_EQ(State(), after);
        // A second undo after the redo shows the step can be replayed, not only undone once.
        EXPECT_EQ(window->Undo(), 1);
        EXPECT_EQ(State(), before);
        // No message box text may have been collected during any of this.
        EXPECT_TRUE(m_boxes.empty());
    }
}

TEST_F(ScoreWndEditTest, InsertedBarsMoveLaterEventsByTheBarsOfThePreviousMeasure)
{
    MakeSong(1);
    // The first note sits at song measure 0; one bar at measure 0 moves it by 1920.
    const uint32_t first = Track(0).GetItemAt(Track(0).GetFirstNotePosition())->GetClock();
    ASSERT_EQ(window->InsertBars(0, 1, true), 1);
    EXPECT_EQ(Track(0).GetItemAt(Track(0).GetFirstNotePosition())->GetClock(), first + 1920);
    // The singer at clock 0 stays.
    EXPECT_EQ(Track(0).GetItemAt(Track(0).GetFirstSingerPosition())->GetClock(), 0u);
    // Moving events makes the window invalidate at least one track's wave.
    EXPECT_FALSE(fakePlayback.invalidated.empty());
}

TEST_F(ScoreWndEditTest, DeletedBarsTakeTheirItemsAndTurnOffRegionMarkersInside)
{
    MakeSong(1);
    // The start marker lies 100 clocks into the measure that is deleted.
    window->GetRuler().SetStartMarker(kTop + 100);
    window->GetRuler().ShowStartMarker(true);
    window->GetRuler().SetEndMarker(kTop + 9 * 1920);
    window->GetRuler().ShowEndMarker(true);
    const size_t items = Track(0).GetItemCount();
    // Deleting song measure 0 removes the span from kTop to kTop + 1920; later events close up by
    // one bar.
    ASSERT_EQ(window->DeleteBars(0, 1, true), 1);
    // Three notes, two dynamics icons and a singer started in the first measure.
    EXPECT_EQ(Track(0).GetItemCount(), items - 6);
    EXPECT_FALSE(window->GetRuler().IsStartMarkerShown());
    EXPECT_FALSE(window->GetRuler().IsEndMarkerShown());
    // The note of song measure 1 is now at the song top.
    EXPECT_EQ(Track(0).GetItemAt(Track(0).GetFirstNotePosition())->GetClock(), kTop);
}

TEST_F(ScoreWndEditTest, ModifiedStateSurvivesBarsUndoneRedoneAndUndoneAgain)
{
    // After an unsaved edit the song stays modified through every step; after a save only the
    // bars make it modified.
    struct Case {
        int modifiedBefore;
        std::vector<int> expected;  // after the edit, undo, redo, undo
    };
    // Case{1}: an unsaved edit before the bars keeps the song modified through every step.
    // Case{0}: after a save, the bar edit sets the mark and each undo back to the saved state
    // clears it.
    for (const Case& c : {Case{1, {1, 1, 1, 1}}, Case{0, {1, 0, 1, 0}}}) {
        SCOPED_TRACE(c.modifiedBefore);
        MakeSong(1);
        window->SetModified(-1, c.modifiedBefore);
        std::vector<int> seen;
        window->InsertBars(1, 1, true);
        seen.push_back(window->GetModified(-1));
        window->Undo();
        seen.push_back(window->GetModified(-1));
        window->Redo();
        seen.push_back(window->GetModified(-1));
        window->Undo();
        seen.push_back(window->GetModified(-1));
        EXPECT_EQ(seen, c.expected);
    }
}

TEST_F(ScoreWndEditTest, UndoOfATempoEditGivesBackTheSavedState)
{
    MakeSong(1);
    // Cleared before the tempo step and set after it, as if the song was saved and then edited.
    window->SetModified(-1, 0);
    CTimeRuler& ruler = window->GetRuler();
    // The tempo is inserted between NewUndoAction and CommitUndoAction, so the ruler's step holds
    // the state from before the insert.
    auto action = ruler.NewUndoAction(CTimeRuler::kUndoTempo);
    ASSERT_TRUE(action);
    ruler.InsertTempo(kTop + 3840, 300000, false);
    ruler.CommitUndoAction(std::move(action));
    window->SetModified(-1, 1);
    // With playback running, undo stops it, so at least one Stop is counted.
    fakePlayback.playing = true;
    EXPECT_EQ(window->Undo(), 1);
    EXPECT_EQ(window->GetModified(-1), 0);
    EXPECT_GE(fakePlayback.stops, 1);
    EXPECT_FALSE(fakePlayback.invalidated.empty());
    EXPECT_EQ(window->Redo(), 1);
    EXPECT_EQ(window->GetModified(-1), 1);
    // A bar edit after it: the tempo edit's mark survives undo, redo and undo of the bars.
    ASSERT_EQ(window->InsertBars(2, 1, true), 1);
    window->Undo();
    window->Redo();
    window->Undo();
    // The tempo step is still applied after the bars are undone, so the song stays modified.
    EXPECT_EQ(window->GetModified(-1), 1);
}

TEST_F(ScoreWndEditTest, InsertBarsRefusesASongThatReachesTheLastMeasure)
{
    MakeSong(1);
    // A track whose last note ends in song measure 999.
    CEditTrack& track = Track(0);
    // This note pushes the song's end so far that the command refuses before asking anything. No
    // InsertBars dialog is recorded, and exactly one message box shows the text.
    ASSERT_TRUE(track.InsertNote(kTop + 998 * 1920 + 480, 480, 60, 64, 0));
    window->OnEditCommand(CScoreWnd::kCmdInsertBars);
    EXPECT_TRUE(editDialogs.insertAsked.empty());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Too long sequence. Reduce some measures.");
}

TEST_F(ScoreWndEditTest, InsertBarsDialogGetsTheRangeAndTheCursorsMeasure)
{
    MakeSong(1);
    // The cursor is 10 clocks into song measure 3 at 1920 clocks per bar, so the dialog's position
    // is 3.
    window->GetRuler().m_cursorClock = kTop + 3 * 1920 + 10;
    // The answer asks for 2 bars and returns 1 to accept.
    editDialogs.insertAnswers.push_back([](InsertBarsFields& f) {
        f.count = 2;
        return 1;
    });
    const uint32_t first = Track(0).GetItemAt(Track(0).GetLastNotePosition())->GetClock();
    window->OnEditCommand(CScoreWnd::kCmdInsertBars);
    ASSERT_EQ(editDialogs.insertAsked.size(), 1u);
    // The song ends inside song measure 2 (not on a bar line): highest 3.
    EXPECT_EQ(editDialogs.insertAsked[0].highest, 3);
    EXPECT_EQ(editDialogs.insertAsked[0].position, 3);
    // count reads 1 because insertAsked copied the fields before the answer changed them to 2.
    EXPECT_EQ(editDialogs.insertAsked[0].count, 1);
    // Measure 3 is after every note: nothing moved but the song is longer in the master track.
    EXPECT_EQ(Track(0).GetItemAt(Track(0).GetLastNotePosition())->GetClock(), first);
    // The insert still marks the document modified, though no note moved.
    EXPECT_EQ(window->GetModified(-1), 1);
}

// ---- undo levels

TEST_F(ScoreWndEditTest, ATrackEditEmptiesTheGlobalStepAndAGlobalStepEmptiesTheTracks)
{
    MakeSong(2);
    // A bar edit is a window-wide step kept in the undo manager.
    ASSERT_EQ(window->InsertBars(1, 1, true), 1);
    EXPECT_TRUE(window->GetUndoManager()->CanUndo());
    // A track edit after the bar edit: only the track's step is left.
    Track(0).SelectAll(0);
    // SelectAll(0) above cleared the selection, so only this first note is deleted.
    Track(0).GetItemAt(Track(0).GetFirstNotePosition())->ModifyFlags(kFlagSelected, 0);
    ASSERT_EQ(window->DeleteSelection(), 1);
    // The track's own step drops the window-wide bar step.
    EXPECT_FALSE(window->GetUndoManager()->CanUndo());
    EXPECT_TRUE(Track(0).CanUndo());
    // And a global step again empties every track's.
    ASSERT_EQ(window->InsertBars(1, 1, true), 1);
    // The second bar edit drops the track's step in turn.
    EXPECT_FALSE(Track(0).CanUndo());
    EXPECT_TRUE(window->GetUndoManager()->CanUndo());
}

TEST_F(ScoreWndEditTest, UndoWithNothingToUndoBeepsAndAGlobalUndoFlipsTheSendStates)
{
    MakeSong(1);
    // Undo and Redo with nothing to do each return -1 and beep, two beeps in all.
    EXPECT_EQ(window->Undo(), -1);
    EXPECT_EQ(window->Redo(), -1);
    EXPECT_EQ(m_beeps.size(), 2u);
    window->InsertBars(1, 1, true);
    EXPECT_EQ(window->Undo(), 1);
    // One global undo toggles the send flags exactly once.
    EXPECT_EQ(fakePlayback.toggles, 1);
    EXPECT_FALSE(window->IsUndoRunning());
    EXPECT_TRUE(m_boxes.empty());
}

// ---- pre-measure

TEST_F(ScoreWndEditTest, PreMeasureChangeMovesEverythingAfterClockZeroAndKeepsTheSongTopValues)
{
    MakeSong(1);
    CEditTrack& track = Track(0);
    // A singer inside the old pre-measure and a tempo inside it: the singer goes to the old top
    // before everything moves; the tempo is dropped, its value carried to the top.
    POSITION first = track.GetFirstSingerPosition();
    // A clone of the first singer's icon goes to clock 1920, inside the old pre-measure.
    ASSERT_TRUE(track.InsertSinger(1920, CloneIconObject(*track.GetNextSinger(first)->GetIconObject()), 0));
    const uint32_t note = track.GetItemAt(track.GetFirstNotePosition())->GetClock();
    window->ChangePreMeasure(2, 4);
    // The song top moves two bars earlier, so every moved clock drops by 2 * 1920 = 3840.
    const int64_t delta = -2 * 1920;
    EXPECT_EQ(track.GetItemAt(track.GetFirstNotePosition())->GetClock(), note + delta);
    // Singers: the one at 0 stays; the moved one stands at the new top; the one of the song moved.
    std::vector<uint32_t> singers;
    // GetNextSinger returns the singer at pos and advances pos; the loop ends at a null pos.
    POSITION pos = track.GetFirstSingerPosition();
    while (CEditSingerItem* s = pos ? track.GetNextSinger(pos) : nullptr) singers.push_back(s->GetClock());
    // The singer at 0 stays, the pre-measure singer lands on the new top at 2 * 1920, and the
    // song's singer at kTop + 1440 moves with everything else.
    EXPECT_EQ(singers, (std::vector<uint32_t>{0, 2 * 1920, kTop + 1440 + static_cast<uint32_t>(delta)}));
    // The tempo change at the old song top + 1 bar is now at the new top + 1 bar.
    const auto tempos = EventsOf(*sequence->GetMasterTrack(), kMasterTempo);
    ASSERT_FALSE(tempos.empty());
    // The master tempo at the old kTop + 1920 is now one bar after the new top: 3840 + 1920 =
    // 5760.
    EXPECT_EQ(std::get<0>(tempos.back()), 2 * 1920 + 1920u);
    EXPECT_EQ(CheckItemsMatchStream(track), "");
}

// ---- dynamics mode

TEST_F(ScoreWndEditTest, DynamicsModeChangeIsOneUndoStepOverEveryTrack)
{
    MakeSong(2);
    const std::vector<std::string> before = State();
    // Both tracks switch to mode 1 in one call. A single undo below must give both back, along
    // with everything else State covers.
    ASSERT_EQ(window->SetDynamicsMode(1, true), 1);
    EXPECT_EQ(Track(0).GetDynamicsMode(), 1);
    EXPECT_EQ(Track(1).GetDynamicsMode(), 1);
    const std::vector<std::string> after = State();
    EXPECT_NE(after, before);
    EXPECT_EQ(window->Undo(), 1);
    EXPECT_EQ(State(), before);
    // Track 1 back at mode 0 shows the step covered more than the current track.
    EXPECT_EQ(Track(1).GetDynamicsMode(), 0);
    EXPECT_EQ(window->Redo(), 1);
    EXPECT_EQ(State(), after);
}

// ---- randomize

TEST_F(ScoreWndEditTest, RandomizeKeepsAnUndoStepWhenEitherPartChangedTheTrack)
{
    struct Case {
        bool shift;
        bool bend;
        int result;
    };
    // The result is 1 when either part reports a change, and 0 only when both fail.
    for (const Case& c : {Case{true, true, 1}, Case{true, false, 1}, Case{false, true, 1}, Case{false, false, 0}}) {
        SCOPED_TRACE(std::to_string(c.shift) + std::to_string(c.bend));
        MakeSong(1);
        FakeRandomizer randomizer;
        randomizer.shiftWorks = c.shift;
        randomizer.bendWorks = c.bend;
        // The dialogs hand the window a copy, so this randomizer may live on the stack of one loop
        // pass.
        editDialogs.randomizer = &randomizer;
        const std::string before = Events(Track(0));
        ScoreRandomizeSettings settings;
        EXPECT_EQ(window->RandomizeRegion(kTop, 8 * 1920, settings, true), c.result);
        // The undo step goes to the track. CanUndo is nonzero exactly when the region call
        // returned 1.
        EXPECT_EQ(Track(0).CanUndo() != 0, c.result == 1);
        if (c.result) {
            EXPECT_NE(Events(Track(0)), before);
            EXPECT_EQ(window->Undo(), 1);
            EXPECT_EQ(Events(Track(0)), before);
        }
        // Cleared so no later case reaches a randomizer whose loop pass has ended.
        editDialogs.randomizer = nullptr;
    }
}

TEST_F(ScoreWndEditTest, RandomizeOnOverlappingNotesShowsTheHintInsteadOfTheDialog)
{
    MakeSong(1);
    // With 8 from VerifyTrack the command shows the hint and never opens the Randomize dialog;
    // with 0 it opens it once.
    editDialogs.verifyResult = 8;
    window->OnEditCommand(CScoreWnd::kCmdRandomize);
    EXPECT_EQ(editDialogs.randomizeAsked, 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Some notes and/or events are overlapped. Normalize this track first.");
    editDialogs.verifyResult = 0;
    window->OnEditCommand(CScoreWnd::kCmdRandomize);
    EXPECT_EQ(editDialogs.randomizeAsked, 1);
}

// ---- clipboard, delete and select

TEST_F(ScoreWndEditTest, CutIsOneUndoStepAndPasteLandsAtTheCursor)
{
    MakeSong(1);
    CEditTrack& track = Track(0);
    const std::string before = Events(track);
    track.SelectAll(0);
    // Only the first note is selected before the cut.
    track.GetItemAt(track.GetFirstNotePosition())->ModifyFlags(kFlagSelected, 0);
    ASSERT_TRUE(window->CanCut());
    ASSERT_EQ(window->CutToLocalClipboard(), 1);
    EXPECT_NE(Events(track), before);
    EXPECT_TRUE(window->GetLocalClipboard()->HasSelectionEvents());
    // Undo puts the track back but leaves the clipboard filled, which the paste below uses.
    EXPECT_EQ(window->Undo(), 1);
    EXPECT_EQ(Events(track), before);

    // Six bars after the top is past the song's last note at kTop + 3840, so the pasted note
    // becomes the last note and starts exactly at the cursor.
    window->GetRuler().m_cursorClock = kTop + 6 * 1920;
    ASSERT_TRUE(window->CanPaste());
    const size_t notes = track.GetItemCount();
    ASSERT_EQ(window->PasteFromLocalClipboard(), 1);
    EXPECT_GT(track.GetItemCount(), notes);
    EXPECT_EQ(track.GetItemAt(track.GetLastNotePosition())->GetClock(), kTop + 6 * 1920);
    // While playback runs, pasting is not offered.
    fakePlayback.playing = true;
    EXPECT_FALSE(window->CanPaste());
}

TEST_F(ScoreWndEditTest, DeletingNothingLeavesNoUndoStepAndTheModifiedStateAlone)
{
    MakeSong(1);
    // Nothing is selected, so DeleteSelection returns 0.
    Track(0).SelectAll(0);
    window->SetModified(-1, 0);
    EXPECT_EQ(window->DeleteSelection(), 0);
    // An empty delete leaves no undo step and no modified mark.
    EXPECT_FALSE(Track(0).CanUndo());
    EXPECT_EQ(window->GetModified(-1), 0);
}

TEST_F(ScoreWndEditTest, SelectAllMakesTheTracksSpanOnTheGridTheRange)
{
    MakeSong(1);
    ASSERT_GT(window->SelectAllAsRange(), 0);
    EXPECT_TRUE(window->HasTimeRange());
    // From the first note at the top to the last point (top + 5000), raised to the grid step.
    EXPECT_EQ(window->GetRuler().GetRangeStart(), kTop);
    const uint32_t end = window->GetRuler().GetRangeEnd();
    EXPECT_GE(end, kTop + 5000);
    // The grid step is read from the measure that holds the range end.
    const tagMeasureGeometry* g = window->GetRuler().GetMeasureGeometry(window->GetRuler().MeasureOfClock(end));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(end % g->gridClocks, 0u);
    // Raised to the next grid line: the end is less than one grid step above kTop + 5000.
    EXPECT_LT(end - (kTop + 5000), g->gridClocks);
}

TEST_F(ScoreWndEditTest, SelectAllOnAnEmptyTrackSelectsNothingAndMakesNoRange)
{
    MakeSong(0);
    // MakeSong(0) makes a song with no tracks; the one added track has no events.
    window->AddTrack();
    EXPECT_EQ(window->SelectAllAsRange(), 0);
    EXPECT_FALSE(window->HasTimeRange());
}

TEST_F(ScoreWndEditTest, RangeCutUndoAndPasteBringBackTheTrackAndTheRange)
{
    MakeSong(1);
    CEditTrack& track = Track(0);
    // The range spans every event, so the cut takes the track's events and its points.
    ASSERT_GT(window->SelectAllAsRange(), 0);
    // Undo gives back the points as they were cut: selected.
    const std::string before = Events(track);
    const uint32_t start = window->GetRuler().GetRangeStart();
    const uint32_t end = window->GetRuler().GetRangeEnd();
    // With a range set, the Cut command cuts the range and clears it, and no message box appears.
    window->OnEditCommand(CScoreWnd::kCmdCut);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(window->HasTimeRange());
    EXPECT_NE(Events(track), before);
    EXPECT_TRUE(window->GetLocalClipboard()->HasRangeEvents());
    EXPECT_TRUE(window->GetLocalClipboard()->HasRangeControllers());
    // Undo brings back the events, the points and the range.
    EXPECT_EQ(window->Undo(), 1);
    EXPECT_EQ(Events(track), before);
    // Undo restores the range bounds along with the events.
    EXPECT_EQ(window->GetRuler().GetRangeStart(), start);
    EXPECT_EQ(window->GetRuler().GetRangeEnd(), end);
    // A range paste at a later cursor: the pasted span becomes the range.
    window->GetRuler().SetTimeRange(0, 0);
    // The range was cleared first, so the range after the paste comes from the pasted span alone.
    // The cursor ten bars after the top is past the cut span.
    window->GetRuler().m_cursorClock = kTop + 10 * 1920;
    ASSERT_TRUE(window->CanPasteRange());
    ASSERT_EQ(window->PasteRange(), 1);
    EXPECT_EQ(window->GetRuler().GetRangeStart(), kTop + 10 * 1920);
    EXPECT_EQ(window->GetRuler().GetRangeEnd(), kTop + 10 * 1920 + (end - start));
    // The last note sat 3840 clocks after the range start, kTop, and keeps that offset from the
    // cursor.
    EXPECT_EQ(track.GetItemAt(track.GetLastNotePosition())->GetClock(), kTop + 10 * 1920 + 3840);
}

TEST_F(ScoreWndEditTest, CopyWithARangeButNothingSelectedBeepsAndKeepsTheClipboard)
{
    MakeSong(1);
    CEditTrack& track = Track(0);
    track.SelectAll(0);
    track.GetItemAt(track.GetFirstNotePosition())->ModifyFlags(kFlagSelected, 0);
    // The first note alone goes to the clipboard as a selection copy.
    ASSERT_EQ(window->CopyToLocalClipboard(), 1);
    track.SelectAll(0);
    // The range of bars 20 to 21 lies after every event of the song, and nothing is selected, so
    // the copy has nothing to take.
    window->GetRuler().SetTimeRange(kTop + 20 * 1920, kTop + 21 * 1920);
    m_beeps.clear();
    window->OnEditCommand(CScoreWnd::kCmdCopy);
    // The empty copy beeps once and keeps the earlier note copy, with no range in the clipboard.
    EXPECT_EQ(m_beeps.size(), 1u);
    EXPECT_TRUE(window->GetLocalClipboard()->HasSelectionEvents());
    EXPECT_FALSE(window->GetLocalClipboard()->HasRange());
}

// ---- track operations

TEST_F(ScoreWndEditTest, TrackOperationsKeepTheFiveListsInOneOrderThroughUndoAndRedo)
{
    struct Case {
        const char* name;
        std::function<bool(CScoreWnd&)> op;
        int tracksAfter;
    };
    // Each op's bool checks the index the track ends at or the command's own result. Add gives 3
    // with three tracks; track 0 moved to the end gives 2; track 0 moved before 2 gives 1, since
    // removing it shifts the target down.
    const std::vector<Case> cases = {
        {"add", [](CScoreWnd& w) { return w.AddTrackWithUndo() == 3; }, 4},
        {"copy before 1", [](CScoreWnd& w) { w.SelectTrack(2); return w.CopyTrack(nullptr, 1) == 1; }, 4},
        {"copy command", [](CScoreWnd& w) { return w.OnTrackCommand(CScoreWnd::kCmdTrackCopy); }, 4},
        {"delete 1",
         [](CScoreWnd& w) { return w.OnTrackCommand(CScoreWnd::kCmdTrackDelete); }, 2},
        {"move 0 to end", [](CScoreWnd& w) { return w.MoveTrack(0, -1) == 2; }, 3},
        {"move 2 before 0", [](CScoreWnd& w) { return w.MoveTrack(2, 0) == 0; }, 3},
        {"move 0 before 2", [](CScoreWnd& w) { return w.MoveTrack(0, 2) == 1; }, 3},
        {"rename 1", [](CScoreWnd& w) { return w.RenameTrack(1, "Lead"); }, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // MakeSong appends a wave and a channel per track to these fakes, so they are reset first;
        // counts left from the previous case would break ExpectListsAgree.
        fakePlayback = FakePlayback{};
        frame.mixer = FakeMixer{};
        MakeSong(3);
        // Track 1 is the one the copy and delete commands act on.
        window->SelectTrack(1);
        ExpectListsAgree();
        const std::vector<std::string> before = State();
        std::vector<std::string> names;
        for (int i = 0; i < 3; ++i) names.push_back(Track(i).GetName());
        // The copy without an action records nothing; record it here through the command.
        ASSERT_TRUE(c.op(*window));
        ASSERT_EQ(Roll().GetTrackCount(), c.tracksAfter);
        ExpectListsAgree();
        const std::vector<std::string> after = State();
        // Every op marks the document modified, whether or not it left an undo step.
        EXPECT_EQ(window->GetModified(-1), 1);
        // Ops without an undo step, such as CopyTrack with a null action, end here.
        if (!window->GetUndoManager()->CanUndo()) continue;
        window->SetModified(-1, 0);
        EXPECT_EQ(window->Undo(), 1);
        ExpectListsAgree();
        EXPECT_EQ(State(), before);
        // Undo must also give each position its old name, which the rename and move cases change.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Track(i).GetName(), names[static_cast<size_t>(i)]);
        EXPECT_EQ(window->Redo(), 1);
        ExpectListsAgree();
        EXPECT_EQ(State(), after);
    }
}

TEST_F(ScoreWndEditTest, NewTracksAreNamedByTheCounterAndCopiesByTheirSource)
{
    MakeSong(1);
    // New tracks take the next index, 1 and then 2, and their names come from a counter.
    EXPECT_EQ(window->AddTrackWithUndo(), 1);
    EXPECT_EQ(window->AddTrackWithUndo(), 2);
    EXPECT_EQ(Track(1).GetName(), "Voice1");
    EXPECT_EQ(Track(2).GetName(), "Voice2");
    window->SelectTrack(0);
    // -1 appends the copy at the end. Copies are named after the source with a count in brackets.
    EXPECT_EQ(window->CopyTrack(nullptr, -1), 3);
    window->SelectTrack(0);
    EXPECT_EQ(window->CopyTrack(nullptr, -1), 4);
    EXPECT_EQ(Track(3).GetName(), "T0 (1)");
    EXPECT_EQ(Track(4).GetName(), "T0 (2)");
    // The copy has the source's events, unselected.
    EXPECT_EQ(Events(Track(4)), Events(Track(0)));
    // The newest copy becomes the current track.
    EXPECT_EQ(window->GetCurrentTrackIndex(), 4);
}

TEST_F(ScoreWndEditTest, AFailingAddRecordsNothingAndLeavesTheFirstTrackAlone)
{
    MakeSong(16);
    const std::vector<std::string> before = State();
    // With sixteen tracks the add is refused with -1, leaving no undo step and the state
    // unchanged.
    EXPECT_EQ(window->AddTrackWithUndo(), -1);
    EXPECT_FALSE(window->GetUndoManager()->CanUndo());
    EXPECT_EQ(Roll().GetTrackCount(), 16);
    EXPECT_EQ(State(), before);
}

TEST_F(ScoreWndEditTest, PlayModeGoesToTheTrackItsTabAndThePlayerAndStopsAtFourWithSynthesis)
{
    MakeSong(5);
    // Four tracks take mode 1; below, the fifth request is refused and the track keeps 0, while -1
    // is accepted.
    for (int i = 0; i < 4; ++i) window->SetTrackPlayMode(i, 1);
    EXPECT_EQ(Roll().CountTracksWithPlayMode(1), 4);
    // The tab's mark follows the track's play mode.
    EXPECT_EQ(window->GetTabBar().GetTab(3)->mark, 1);
    window->SetTrackPlayMode(4, 1);
    EXPECT_EQ(Track(4).GetPlayMode(), 0);
    window->SetTrackPlayMode(4, -1);
    EXPECT_EQ(Track(4).GetPlayMode(), -1);
    EXPECT_EQ(window->GetTabBar().GetTab(4)->mark, -1);
}

TEST_F(ScoreWndEditTest, TrackManagerAppliesOnlyTheRecordsMarkedChanged)
{
    MakeSong(3);
    window->SetModified(-1, 0);
    // The document and track marks are cleared, so the checks below show only what the manager
    // applied.
    for (int i = 0; i < 3; ++i) Track(i).SetModified(0);
    // A 40-character name reaches the dialog cut to 31 characters.
    Track(2).SetName(std::string(40, 'x'));
    editDialogs.trackManagerAnswer = [](TrackManagerFields& f) {
        // snprintf, bounded by the field's size, writes the names into the dialog's fixed fields.
        std::snprintf(f.tracks[0].name, sizeof f.tracks[0].name, "%s", "Alto");
        f.tracks[0].playMode = -1;  // not marked: ignored
        std::snprintf(f.tracks[1].name, sizeof f.tracks[1].name, "%s", "Bass");
        f.tracks[1].playMode = 1;
        f.tracks[1].changed = 1;
        return 1;
    };
    window->OnTrackCommand(CScoreWnd::kCmdTrackManager);
    ASSERT_EQ(editDialogs.trackManagerAsked.size(), 1u);
    const TrackManagerFields& asked = editDialogs.trackManagerAsked[0];
    ASSERT_EQ(asked.tracks.size(), 3u);
    // The dialog gets a real-time limit of 4, matching the four tracks SetTrackPlayMode allowed in
    // mode 1 above.
    EXPECT_EQ(asked.maxRealtimeTracks, 4);
    EXPECT_STREQ(asked.tracks[0].name, "T0");
    EXPECT_EQ(std::string(asked.tracks[2].name), std::string(31, 'x'));
    // Record 0 changed its name and mode without the changed mark, so track 0 keeps both.
    EXPECT_EQ(Track(0).GetName(), "T0");
    EXPECT_EQ(Track(0).GetPlayMode(), 0);
    EXPECT_EQ(Track(1).GetName(), "Bass");
    EXPECT_EQ(Track(1).GetPlayMode(), 1);
    EXPECT_EQ(window->GetTabBar().GetTabName(1).toStdString(), "Bass");
    EXPECT_EQ(window->GetTabBar().GetTab(1)->mark, 1);
    EXPECT_EQ(Track(0).GetModified(), 0);
    // Only track 1 is marked modified, and the document with it.
    EXPECT_EQ(Track(1).GetModified(), 1);
    EXPECT_EQ(window->GetModified(-1), 1);
    // Names and play modes are not waves: nothing is rendered again.
    EXPECT_TRUE(fakePlayback.invalidated.empty());
}

}  // namespace
}  // namespace cxtest
