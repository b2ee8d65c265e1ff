// Songs made by random edits in the editor (notes and their icons, dynamics icons, singers,
// tempos, time signatures, bars inserted and deleted, tracks added, moved and deleted, undo and
// redo), saved and opened again: the song read back is the song saved, event for event. The
// number of seeds comes from CX_SAVE_REOPEN_SEEDS ("count" or "first:count"), else 2000.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "EditorAppFixture.h"
#include "FileIOFixture.h"
#include "editor/app/MainFrame.h"
#include "editor/app/SequenceFileIO.h"
#include "editor/model/EditTrack.h"
#include "editor/model/TrackFixture.h"
#include "editor/model/UndoManager.h"
#include "editor/score/MasterEventList.h"
#include "editor/score/ScoreWnd.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/IconObject.h"
#include "seqlib/model/CrossReferenceMap.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/Sequence.h"

namespace {

using cxtest::EditorAppTest;
using fileiotest::FirstDifference;

// The seeds to run: CX_SAVE_REOPEN_SEEDS as "count" or "first:count".
std::pair<uint32_t, uint32_t> Seeds()
{
    // For example, "50" runs seeds 1 to 50 and "300:10" runs 300 to 309. A value that is not a
    // number makes std::stoul throw, which ends the test.
    const char* text = std::getenv("CX_SAVE_REOPEN_SEEDS");
    if (!text || !*text) return {1, 2000};
    const std::string s(text);
    const size_t colon = s.find(':');
    if (colon == std::string::npos) return {1, static_cast<uint32_t>(std::stoul(s))};
    return {static_cast<uint32_t>(std::stoul(s.substr(0, colon))), static_cast<uint32_t>(std::stoul(s.substr(colon + 1)))};
}

// The user's view of a song: the master track's values and events, then each track's header,
// mixer slot and everything its edit track shows (selection left out).
std::string Describe(CSequence& song, const std::function<CEditTrack*(int)>& editTrack)
{
    std::ostringstream out;
    CMasterTrack& m = *song.GetMasterTrack();
    out << "pre-measure " << m.GetPreMeasure() << " tempo " << m.GetInitialTempo() << " signature "
        << m.GetInitialTimeSig().numerator << '/' << m.GetInitialTimeSig().denominator << " master "
        << m.GetMasterAmplitude() << ' ' << m.GetMasterPanpot() << ' ' << m.GetMasterMute() << " output "
        << m.GetOutputMode() << '\n';
    // The maps as they sound: an event that repeats the value in force (a key of C at the start,
    // a time signature equal to the one before) changes nothing, and a reader may drop or add it.
    // Events at one clock are taken in kind order: their order in the list changes nothing.
    std::map<int, int64_t> inForce{{248, 0}};
    std::vector<MasterEvent> events = ReadMasterEvents(m);
    // The sort is stable, so events with the same clock and kind keep their list order, and a
    // later one can still override an earlier one.
    std::stable_sort(events.begin(), events.end(), [](const MasterEvent& a, const MasterEvent& b) {
        return a.clock != b.clock ? a.clock < b.clock : a.entry.kind < b.entry.kind;
    });
    for (const MasterEvent& e : events) {
        const auto kind = static_cast<int>(e.entry.kind);
        const auto value = static_cast<int64_t>(e.entry.value);
        if (inForce.count(kind) && inForce[kind] == value) continue;
        inForce[kind] = value;
        out << "master @" << e.clock << " kind " << kind << " value " << value << '\n';
    }
    int i = 0;
    // i counts tracks in sequence order and is also the index for the master track's mixer values
    // and the edit track passed to editTrack.
    for (TrackPosition pos = song.GetHeadObjectPosition(); pos; ++i) {
        CSequenceObject* track = song.GetNextObject(pos);
        out << "track " << i << " '" << track->GetName() << "' play " << track->GetPlayMode() << " dynamics "
            << track->GetDynamicsMode() << " language " << track->GetInitialLanguage() << " mixer " << m.GetAmplitude(i)
            << ' ' << m.GetPanpot(i) << ' ' << m.GetMute(i) << ' ' << m.GetSolo(i) << '\n';
        std::string dump = DumpTrack(*editTrack(i), 0);
        // The modified flag is the document's, not the song's.
        const size_t modified = dump.find(" modified ");
        // Removes everything from " modified " to the end of the dump's first line.
        if (modified != std::string::npos) dump.erase(modified, dump.find('\n') - modified);
        out << dump;
    }
    return out.str();
}

class SaveReopen : public EditorAppTest {
protected:
    void SetUp() override
    {
        EditorAppTest::SetUp();
        WriteSettings("[System]\nPreMeasure=2\n[Audio]\nAudioOut=Fixture Output\n");
        // "Do you want to save" is answered No and "Delete Track" Yes. Every other box except the
        // voice-dialog notice is recorded, and each seed expects none to be recorded. Yes/No boxes
        // get Yes, others OK.
        m_previousBox = cx::SetMessageBoxHandler([this](const std::string& text, const std::string&, uint32_t flags) {
            if (text.rfind("Do you want to save", 0) == 0) return cx::IDNO;
            if (text.rfind("Delete Track", 0) == 0) return cx::IDYES;
            if (text != "Cannot open Voice Edit Dialog !") m_boxes.push_back(text);
            return (flags & 0xF) == cx::MB_YESNO || (flags & 0xF) == cx::MB_YESNOCANCEL ? cx::IDYES : cx::IDOK;
        });
    }
    void TearDown() override
    {
        cx::SetMessageBoxHandler(m_previousBox);
        EditorAppTest::TearDown();
    }

    // The icon ids of a kind the databases hold.
    std::vector<uint32_t> IconIds(int status, int articulation)
    {
        CCrossReferenceMap map;
        database->GetVariationReferenceMap(map, status, articulation);
        std::vector<uint32_t> ids;
        // Collects each id the variation map holds, in map order.
        for (CCrossReferenceMap::Position p = map.GetHeadPosition(); p;) {
            uint32_t id = 0;
            map.GetNext(p, &id, nullptr);
            ids.push_back(id);
        }
        return ids;
    }
    std::unique_ptr<CIconObject> Icon(const std::vector<uint32_t>& ids)
    {
        // With no ids of the kind there is no icon, and the edit goes ahead with nullptr.
        if (ids.empty()) return nullptr;
        std::unique_ptr<CIconObject> icon(database->CreateIconObject(ids[Pick(ids.size())]));
        if (icon) database->LoadIconParameter(icon.get());
        return icon;
    }
    // n must be at least 1, because for 0 the bound n-1 wraps around. Icon checks for an empty
    // list before calling.
    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }
    int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool Chance(int percent) { return Between(1, 100) <= percent; }

    // Some items of the track, marked with the flag.
    int MarkSome(CEditTrack& track, uint32_t type, uint32_t flag)
    {
        int marked = 0;
        // Clears the flag on every item first, so marks left by earlier edits do not add to this
        // pick.
        track.ModifyItemFlags(0, 0, flag, kItemAll);
        for (POSITION pos = track.GetFirstItemPosition(type); pos;) {
            CEditItem* item = track.GetNextItem(pos, type);
            if (Chance(35)) {
                item->ModifyFlags(flag, 0);
                ++marked;
            }
        }
        return marked;
    }

    // One random edit of the song in the window.
    void Edit(CScoreWnd& score)
    {
        CPianoRoll& roll = score.GetPianoRoll();
        CTimeRuler& ruler = score.GetRuler();
        const int tracks = roll.GetTrackCount();
        const int index = static_cast<int>(Pick(static_cast<size_t>(tracks)));
        CEditTrack& track = *roll.GetTrackAt(index);
        const uint32_t top = ruler.SongPositionToClock(0, 0, 0);
        // Clocks fall on a 120-clock grid, 0 to 96 steps past the position of bar 0.
        const uint32_t clock = top + 120 * static_cast<uint32_t>(Between(0, 96));
        // Sixteen equally likely choices: three insert notes, and one each covers the other edits,
        // with Undo at 14 and Redo for 15.
        switch (Between(0, 15)) {
        case 0:
        case 1:
        case 2: {
            POSITION note = track.InsertNote(clock, 60 * static_cast<uint32_t>(Between(1, 16)), static_cast<uint32_t>(Between(48, 76)),
                                             static_cast<uint32_t>(Between(1, 127)), 1);
            if (note && Chance(50)) {
                auto action = track.BeginEdit(7, 1);
                switch (Between(0, 2)) {
                case 0: track.SetNoteHeadIcon(note, Icon(m_attacks)); break;
                case 1: track.SetNoteTailIcon(note, Icon(m_releases)); break;
                default: track.SetVibratoIcon(note, Icon(m_vibratos), 240, Between(0, 2) * 60); break;
                }
                track.CommitEdit(std::move(action));
            }
            break;
        }
        case 3: track.InsertIcon(clock, 64, Icon(m_dynamics[Pick(3)]), 1); break;
        case 4: track.InsertSinger(Chance(20) ? 0 : clock, Icon(m_singers), 1); break;
        case 5:
            // Delete runs only if something was marked, but the flag is cleared either way so the
            // next edit starts unmarked.
            if (MarkSome(track, kItemAll, kFlagDelete)) {
                track.DeleteMarkedEvents(1);
                track.DeleteMarkedSingers(1);
            }
            track.ModifyItemFlags(0, 0, kFlagDelete, kItemAll);
            break;
        case 6:
            if (MarkSome(track, kItemNote | kItemIcon, kFlagMove)) track.MoveMarkedItems(60 * Between(-8, 8), Between(-2, 2), 1);
            track.ModifyItemFlags(0, 0, kFlagMove, kItemAll);
            break;
        case 7: {
            auto action = ruler.NewUndoAction(CTimeRuler::kUndoTempo);
            // The tempo is committed along with its undo action only when the insert succeeds.
            if (action && ruler.InsertTempo(clock, static_cast<uint32_t>(Between(300000, 900000)), false)) {
                ruler.CommitTempoChanges();
                ruler.CommitUndoAction(std::move(action));
            }
            break;
        }
        case 8: {
            const tagTimeSignature signatures[] = {{3, 2}, {4, 2}, {6, 3}, {2, 2}, {5, 3}};
            // The signature goes 0 to 6 bars past the pre-measures.
            ruler.SetTimeSignature(signatures[Pick(5)], ruler.GetPreMeasures() + Between(0, 6), -1);
            break;
        }
        case 9: score.InsertBars(Between(0, 6), Between(1, 2), true); break;
        case 10: score.DeleteBars(Between(0, 6), Between(1, 2), true); break;
        case 11:
            // Tracks are capped at four. Delete and move need at least two tracks, so one always
            // remains.
            if (tracks < 4) score.AddTrackWithUndo();
            break;
        case 12:
            if (tracks > 1) {
                score.SelectTrack(index);
                score.OnTrackCommand(CScoreWnd::kCmdTrackDelete);
            }
            break;
        case 13:
            // The destination may equal tracks, one past the last index.
            if (tracks > 1) score.MoveTrack(index, Between(0, tracks));
            break;
        case 14: score.Undo(); break;
        default: score.Redo(); break;
        }
    }

    std::mt19937 m_random;
    std::vector<std::string> m_boxes;
    std::vector<uint32_t> m_singers, m_attacks, m_releases, m_vibratos;
    std::vector<uint32_t> m_dynamics[3];

private:
    cx::MessageBoxHandler m_previousBox;
};

TEST_F(SaveReopen, EverySongTheEditorSavesOpensAgainAsItWasSaved)
{
    CEditorApp app(env);
    ASSERT_TRUE(app.InitInstance({}));
    CScoreWnd& score = *app.GetMainFrame()->GetScoreWnd();
    m_singers = IconIds(kIconSinger, 1);
    m_attacks = IconIds(1, 1);
    m_releases = IconIds(3, 1);
    m_vibratos = IconIds(4, 1);
    // Dynamics icons are gathered for articulations 1 to 3, one list each, and an edit picks one
    // list at random.
    for (int a = 0; a < 3; ++a) m_dynamics[a] = IconIds(5, a + 1);
    ASSERT_FALSE(m_singers.empty());

    tagSystemSettings system;
    app.GetSystemSettings(system);
    tagSequenceFileEnvironment environment;
    environment.database = database.get();
    environment.system = &system;
    const std::string path = (Root() / "song.mid").string();
    const auto [first, count] = Seeds();
    int failures = 0, withoutStartSinger = 0;
    // The run stops after three failing seeds, so one fault cannot flood the output.
    for (uint32_t seed = first; seed < first + count && failures < 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Seeding before File New makes each seed's edits repeatable on their own.
        m_random.seed(seed);
        ASSERT_TRUE(app.OnFileNew());
        m_boxes.clear();
        const int edits = Between(1, 14);
        for (int e = 0; e < edits; ++e) Edit(score);
        // This only counts songs in which a track lacks a singer at clock 0; it does not fail the
        // test. The break counts each seed once.
        for (int i = 0; i < score.GetPianoRoll().GetTrackCount(); ++i) {
            const CEditSingerItem* singer = score.GetPianoRoll().GetTrackAt(i)->FindSingerAt(0);
            if (!singer || singer->GetClock() != 0) {
                ++withoutStartSinger;
                break;
            }
        }
        // Described after saving, from the sequence and edit tracks still in the window, so
        // save-time changes count as part of what was saved.
        ASSERT_EQ(score.SaveSequenceFile(path, false), 1);
        CSequence& saved = *score.GetSequence();
        const std::string before =
            Describe(saved, [&](int i) { return score.GetPianoRoll().GetTrackAt(i); });

        // Opened again in the editor, as the user opens it.
        ASSERT_EQ(score.OpenSequenceFile(path), 1);
        const std::string after =
            Describe(*score.GetSequence(), [&](int i) { return score.GetPianoRoll().GetTrackAt(i); });
        const std::string difference = FirstDifference(before, after);
        if (!difference.empty()) {
            ++failures;
            // Setting CX_SAVE_REOPEN_DUMP adds both full descriptions to the failure message.
            ADD_FAILURE() << difference << (std::getenv("CX_SAVE_REOPEN_DUMP") ? "\nsaved:\n" + before + "opened:\n" + after : "");
        }
        // gtest evaluates the message only when the expectation fails, so front() is reached only
        // with at least one box.
        EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    }
    // Reports the seed range and how many songs had a track without a singer at clock 0.
    std::printf("save and reopen: seeds %u..%u, %d without a singer at the start before saving\n", first,
                first + count - 1, withoutStartSinger);
    app.ExitInstance();
}

}  // namespace
