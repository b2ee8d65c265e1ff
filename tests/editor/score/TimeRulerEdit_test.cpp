// Editing the master track from the time ruler: every edit undone and redone exactly through a
// real undo manager, the selection rules, drags driven by scripted input, the dialogs, and the
// edge cases of tempo and time-signature editing.
#include <gtest/gtest.h>

#include "RulerTest.h"
#include "editor/model/LocalClipboard.h"
#include "platform/MessageBox.h"

namespace cxtest {
namespace {

using MasterEvents = std::vector<std::tuple<uint32_t, uint32_t, bool>>;

class RulerEdit : public RulerTest {
public:
    // A scripted drag from a press point: moves, then release (Ctrl held at the release when
    // asked), run through OnLButtonDown.
    int Drag(RulerRig& rig, QPoint press, std::vector<QPoint> moves, bool ctrl = false, int flags = 0)
    {
        // The script is filled before the press because OnLButtonDown runs the whole gesture
        // inside the call and reads every later move and the release from rig.owner.input.
        CScriptedInput script;
        for (QPoint m : moves) script.Move(m);
        if (ctrl) script.CtrlDown();
        // With no moves, the release comes at the press point, which makes this a plain click.
        script.Release(moves.empty() ? press : moves.back());
        rig.owner.input = &script;
        const int result = rig.ruler.OnLButtonDown(flags, press.x(), press.y());
        // The owner's input points at this local script only during the call, so it is cleared
        // before the script goes out of scope.
        rig.owner.input = nullptr;
        // The gesture must finish inside the scripted events.
        EXPECT_FALSE(script.RanDry());
        return result;
    }
    // A press and release without a drag.
    int Click(RulerRig& rig, QPoint at, int flags = 0)
    {
        CScriptedInput script;
        script.Release(at);
        rig.owner.input = &script;
        const int result = rig.ruler.OnLButtonDown(flags, at.x(), at.y());
        rig.owner.input = nullptr;
        return result;
    }
    // The ruler's maps agree with the master track.
    static void ExpectMapsFollow(RulerRig& rig)
    {
        std::vector<tagSequenceTimeMap> time;
        rig.master->GetSequenceTimeMap(time);
        // ASSERT returns from the helper on a size mismatch, before the loop indexes past the
        // shorter map.
        ASSERT_EQ(time.size(), rig.ruler.GetTimeMap().size());
        for (size_t i = 0; i < time.size(); ++i) {
            EXPECT_EQ(time[i].startClock, rig.ruler.GetTimeMap()[i].startClock);
            EXPECT_EQ(time[i].tempo, rig.ruler.GetTimeMap()[i].tempo);
        }
        std::vector<tagTimeSignatureMap> sig;
        rig.master->GetTimeSignatureMap(sig);
        // Only start clocks, tempos, measures and numerators are compared, not exponents.
        const auto& ruler = rig.ruler.GetGridManager().GetTimeSignatureMap();
        ASSERT_EQ(sig.size(), ruler.size());
        for (size_t i = 0; i < sig.size(); ++i) {
            EXPECT_EQ(sig[i].measure, ruler[i].measure);
            EXPECT_EQ(sig[i].timeSignature.numerator, ruler[i].timeSignature.numerator);
        }
    }
};

std::unique_ptr<CMasterTrack> Song()
{
    // Tempos sit at 0, 1920 and 5760. The signatures are 4/4 at measure 0, 3/16 at measure 3
    // (clock 5760) and 4/4 again at measure 6 (clock 5760 + 3 × 360 = 6840).
    return MakeMaster({{0, 500000}, {1920, 400000}, {5760, 600000}}, {{0, 4, 2}, {3, 3, 4}, {6, 4, 2}});
}

TEST_F(RulerEdit, EveryEditUndoesAndRedoesExactly)
{
    struct Case {
        const char* what;
        std::function<void(RulerEdit&, RulerRig&)> edit;
    };
    const Case cases[] = {
        {"pencil tempo",
         [](RulerEdit&, RulerRig& rig) {
             rig.ruler.SetTool(CTimeRuler::kPencil);
             // Answers queued in tempoAnswers are used in order by the tempo dialog the ruler
             // opens. This one returns IDOK with a new tempo.
             rig.dialogs.tempoAnswers.push_back([](GlobalTempoFields& f) {
                 f.tempo = 300000;
                 return cx::IDOK;
             });
             const QPoint p = rig.InTempoLane(960, 0);
             EXPECT_EQ(rig.ruler.OnLButtonDown(0, p.x(), p.y()), CTimeRuler::kTemposChanged);
         }},
        {"tempo drag",
         [](RulerEdit& t, RulerRig& rig) {
             const QPoint p = rig.InTempoLane(1920);
             // 96 pixels at zoom 96 is 480 clocks. The first, 20-pixel move starts the drag.
             EXPECT_EQ(t.Drag(rig, p, {p + QPoint(20, 0), p + QPoint(96, 0)}), CTimeRuler::kTemposChanged);
         }},
        {"tempo copy-drag",
         [](RulerEdit& t, RulerRig& rig) {
             const QPoint p = rig.InTempoLane(1920);
             // Ctrl is down at the release, so the tempo is copied 960 clocks later instead of
             // moved.
             EXPECT_EQ(t.Drag(rig, p, {p + QPoint(20, 0), p + QPoint(192, 0)}, true), CTimeRuler::kTemposChanged);
         }},
        {"delete",
         [](RulerEdit&, RulerRig& rig) {
             rig.ruler.SetTempoSelected(1, true);
             rig.ruler.SetSignatureSelected(2, true);
             // One selected item in each lane is deleted, and the count of 2 covers both.
             EXPECT_EQ(rig.ruler.DeleteSelection(), 2);
         }},
        {"eraser",
         [](RulerEdit& t, RulerRig& rig) {
             rig.ruler.SetTool(CTimeRuler::kEraser);
             // The eraser deletes the signature at measure 3 with a single click.
             EXPECT_EQ(t.Click(rig, rig.InSignatureLane(5760)), CTimeRuler::kItemsDeleted);
         }},
        {"signature over a range",
         [](RulerEdit&, RulerRig& rig) { EXPECT_EQ(rig.ruler.SetTimeSignature({5, 3}, 7, 9), 1); }},
        {"signature drag",
         [](RulerEdit& t, RulerRig& rig) {
             const QPoint p = rig.InSignatureLane(5760);
             // 2 × 384 pixels is two 4/4 measures at zoom 96.
             EXPECT_EQ(t.Drag(rig, p, {p + QPoint(30, 0), p + QPoint(2 * 384, 0)}), CTimeRuler::kSignaturesChanged);
         }},
        {"double-click tempo",
         [](RulerEdit&, RulerRig& rig) {
             rig.dialogs.tempoAnswers.push_back([](GlobalTempoFields& f) {
                 f.tempo = 450000;
                 return cx::IDOK;
             });
             const QPoint p = rig.InTempoLane(5760);
             EXPECT_EQ(rig.ruler.OnLButtonDblClk(0, p.x(), p.y()), CTimeRuler::kTemposChanged);
         }},
        {"measures inserted",
         [](RulerEdit&, RulerRig& rig) {
             // The insertion is made between NewUndoAction and CommitUndoAction, so the loop below
             // can undo and redo it as one step.
             auto action = rig.ruler.NewUndoAction(CTimeRuler::kUndoDelete);
             // Measure −3 is a song measure before the song start. With 4 pre-measures it is
             // absolute measure 1.
             EXPECT_EQ(rig.ruler.InsertMeasures(-3, 2), 1);
             rig.ruler.CommitUndoAction(std::move(action));
         }},
        {"measures deleted with keep",
         [](RulerEdit&, RulerRig& rig) {
             auto action = rig.ruler.NewUndoAction(CTimeRuler::kUndoDelete);
             EXPECT_EQ(rig.ruler.DeleteMeasures(-2, 2, true), 1);
             rig.ruler.CommitUndoAction(std::move(action));
         }},
        {"cut",
         [](RulerEdit&, RulerRig& rig) {
             auto clipboard = CLocalClipboard::Make(nullptr, CLocalClipboard::kMasterTrack);
             rig.ruler.SetTempoSelected(2, true);
             rig.ruler.SetSignatureSelected(1, true);
             EXPECT_EQ(rig.ruler.Cut(*clipboard), 1);
         }},
        {"paste",
         [](RulerEdit&, RulerRig& rig) {
             auto clipboard = CLocalClipboard::Make(nullptr, CLocalClipboard::kMasterTrack);
             rig.ruler.SelectTempoRange(1, 2);
             rig.ruler.SetSignatureSelected(1, true);
             EXPECT_EQ(rig.ruler.Copy(*clipboard, true), 1);
             EXPECT_EQ(rig.ruler.Paste(8 * 1920, *clipboard), 1);
         }},
        {"host tempos",
         [](RulerEdit&, RulerRig& rig) {
             // The range 1000–6000 holds the tempos at 1920 and 5760, so 2 are removed. The
             // inserted tempo reaches the master track only with CommitTempoChanges.
             EXPECT_EQ(rig.ruler.RemoveTemposUndoable(1000, 6000), 2);
             rig.ruler.InsertTempo(3000, 333333, false);
             rig.ruler.CommitTempoChanges();
         }},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh rig and undo manager, so one case's history cannot leak into the
        // next.
        RulerRig rig(Song());
        // Dumping with false leaves out the selection state, so a selection made by the gesture
        // does not spoil the comparison after Undo.
        const auto before = DumpMaster(*rig.master, false);
        c.edit(*this, rig);
        const auto after = DumpMaster(*rig.master);
        EXPECT_NE(before, after) << c.what;
        // GetModify must read exactly 1 after every kind of edit.
        EXPECT_EQ(rig.master->GetModify(), 1) << c.what;
        ExpectMapsFollow(rig);
        ASSERT_TRUE(rig.undo.CanUndo()) << c.what;
        ASSERT_TRUE(rig.undo.Undo()) << c.what;
        // The selection a gesture made before its edit stays; everything else comes back.
        EXPECT_EQ(DumpMaster(*rig.master, false), before) << c.what;
        ExpectMapsFollow(rig);
        ASSERT_TRUE(rig.undo.Redo()) << c.what;
        EXPECT_EQ(DumpMaster(*rig.master), after) << c.what;
        ExpectMapsFollow(rig);
    }
}

TEST_F(RulerEdit, TemposDraggedLeftPastClockZeroAreNotLost)
{
    RulerRig rig(MakeMaster({{0, 500000}, {480, 400000}, {960, 450000}, {1440, 550000}}, {}));
    rig.ruler.SelectTempoRange(1, 3);
    const QPoint p = rig.InTempoLane(960);
    // Moving 1,000 clocks left would put tempo 1 at −520. The shift stops at 480, so tempo 1 lands
    // on clock 0 and replaces the song-top tempo, and the others keep their 480-clock spacing.
    EXPECT_EQ(Drag(rig, p, {p - QPoint(50, 0), p - QPoint(200, 0)}), CTimeRuler::kTemposChanged);  // 1,000 clocks
    EXPECT_EQ(EventsOf(*rig.master, kMasterTempo),
              (MasterEvents{{0, 400000, true}, {480, 450000, true}, {960, 550000, true}}));
}

TEST_F(RulerEdit, MovingTheSongTopTempoCopiesIt)
{
    RulerRig rig(Song());
    rig.ruler.SelectTempoRange(0, 1);
    const QPoint p = rig.InTempoLane(1920);
    // The song-top tempo is selected too. It stays at 0 unselected, and a selected copy of it
    // moves to 480.
    EXPECT_EQ(Drag(rig, p, {p + QPoint(20, 0), p + QPoint(96, 0)}), CTimeRuler::kTemposChanged);  // 480 clocks
    EXPECT_EQ(EventsOf(*rig.master, kMasterTempo),
              (MasterEvents{{0, 500000, false}, {480, 500000, true}, {2400, 400000, true}, {5760, 600000, false}}));
}

TEST_F(RulerEdit, CtrlAtTheReleaseCopiesAndARefusedDropBeeps)
{
    RulerRig rig(Song());
    const QPoint p = rig.InTempoLane(1920);
    // With Ctrl at the release, the tempo at 1920 stays and a selected copy lands 480 clocks
    // later.
    Drag(rig, p, {p + QPoint(20, 0), p + QPoint(96, 0)}, true);
    EXPECT_EQ(EventsOf(*rig.master, kMasterTempo),
              (MasterEvents{{0, 500000, false}, {1920, 400000, false}, {2400, 400000, true}, {5760, 600000, false}}));
    // Past the song end: refused with a beep, nothing changes.
    const uint32_t end = rig.ruler.GetSongEndClock();
    rig.ruler.InsertTempo(end - 480, 300000, false);
    rig.ruler.CommitTempoChanges();
    // Scrolling puts the song end 1,000 pixels into the window, so a 200-pixel drag (1,000 clocks)
    // carries the tempo past the end.
    rig.ruler.m_scrollPos = rig.ruler.ClockToScreen(static_cast<int32_t>(end)) - 1000;
    const auto before = DumpMaster(*rig.master, false);
    const QPoint q = rig.InTempoLane(end - 480);
    // The refused drop returns 0, beeps with the asterisk icon and leaves the master track as it
    // was.
    EXPECT_EQ(Drag(rig, q, {q + QPoint(20, 0), q + QPoint(200, 0)}), 0);
    EXPECT_EQ(m_beeps, std::vector<uint32_t>{cx::MB_ICONASTERISK});
    EXPECT_EQ(DumpMaster(*rig.master, false), before);
}

TEST_F(RulerEdit, SelectionByClicksShiftAndCtrl)
{
    RulerRig rig(Song(), 96, 60, 4, 2000);
    struct Step {
        uint32_t clock;
        int flags;
        std::vector<bool> selected;  // tempo items 0..2 after the click
    };
    const Step steps[] = {
        {1920, 0, {false, true, false}},
        {5760, CTimeRuler::kCtrl, {false, true, true}},
        {1920, CTimeRuler::kCtrl, {false, false, true}},  // a selected one with Ctrl: off
        {0, CTimeRuler::kShift, {true, true, true}},      // range from the first selected (2) to 0
        {1920, 0, {false, true, false}},                   // selected, no drag: the others go
    };
    for (const Step& s : steps) {
        // Each click is a full press and release with the step's modifier flags.
        Click(rig, rig.InTempoLane(s.clock), s.flags);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rig.ruler.IsTempoSelected(i), s.selected[i]) << "after " << s.clock << " item " << i;
        }
    }
    // A press in the signature lane clears the tempos; off the texts, the lane's own too.
    Click(rig, rig.InSignatureLane(5760));
    EXPECT_FALSE(rig.ruler.IsTempoSelected(1));
    EXPECT_TRUE(rig.ruler.IsSignatureSelected(1));
    // 150 pixels past the text is an empty spot, which clears that lane's selection as well.
    Click(rig, rig.InSignatureLane(5760, 150));
    EXPECT_FALSE(rig.ruler.HasSelection());
}

TEST_F(RulerEdit, RubberBandSelectsTheItemsItSpans)
{
    RulerRig rig(Song(), 96, 60, 4, 2000);
    const int y = rig.InTempoLane(0).y();
    // The band runs from clock 1000 to 6000, so it covers the tempos at 1920 and 5760 but not the
    // one at 0.
    Drag(rig, {rig.X(1000), y}, {{rig.X(1100), y}, {rig.X(6000), y}});
    EXPECT_EQ(EventsOf(*rig.master, kMasterTempo),
              (MasterEvents{{0, 500000, false}, {1920, 400000, true}, {5760, 600000, true}}));
    EXPECT_EQ(rig.owner.redraws, (std::vector<bool>{false, true}));
    // Leaving the ruler scrolls the view by one step per move.
    rig.ruler.DeselectAll();
    Drag(rig, {rig.X(1000), y}, {{rig.X(1100), y}, {2100, y}, {2200, y}});
    // Each move at x 2100 and 2200 asks the owner to scroll by 1.
    EXPECT_EQ(rig.owner.scrolls, (std::vector<int>{1, 1}));
}

TEST_F(RulerEdit, DeletingTheSongTopSymbols)
{
    RulerRig rig(Song());
    rig.ruler.SetTempoSelected(0, true);
    // The refusal shows the message box, returns 0 and records no undo step.
    EXPECT_EQ(rig.ruler.DeleteSelection(), 0);
    EXPECT_EQ(m_boxes, std::vector<std::string>{"Cannot delete song top symbol !"});
    EXPECT_FALSE(rig.undo.CanUndo());
    m_boxes.clear();
    rig.ruler.SetTempoSelected(2, true);
    // Tempo 0 is still selected from the refused attempt. This delete still removes only tempo 2,
    // shows no box, and leaves the top selected, as the events below show.
    EXPECT_EQ(rig.ruler.DeleteSelection(), 1);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(EventsOf(*rig.master, kMasterTempo), (MasterEvents{{0, 500000, true}, {1920, 400000, false}}));
    rig.ruler.DeselectAll();
    rig.ruler.SetSignatureSelected(0, true);
    EXPECT_EQ(rig.ruler.DeleteSelection(), 0);
    EXPECT_EQ(m_boxes, std::vector<std::string>{"Cannot delete song top symbol !"});
    // Without anything selected nothing happens at all.
    rig.ruler.DeselectAll();
    m_boxes.clear();
    EXPECT_EQ(rig.ruler.DeleteSelection(), 0);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(RulerEdit, DeletedTemposRenumberTheirPrecedingValues)
{
    RulerRig rig(MakeMaster({{0, 500000}, {480, 400000}, {960, 450000}, {1440, 550000}}, {}));
    rig.ruler.SetTempoSelected(2, true);
    // Removing tempo 2 (clock 960) leaves the tempo at 1440 following the one at 480.
    EXPECT_EQ(rig.ruler.DeleteSelectedTempos(), 1);
    const auto dump = DumpMaster(*rig.master);
    // The fourth field of a tempo line holds the tempo in force before it. Here it becomes 400000,
    // the value of the tempo at 480.
    EXPECT_NE(std::find(dump.begin(), dump.end(), "1440 F7 550000 400000 0"), dump.end());
    // The song-top tempo has nothing before it, so its previous value is 0.
    EXPECT_NE(std::find(dump.begin(), dump.end(), "0 F7 500000 0 0"), dump.end());
}

TEST_F(RulerEdit, InsertTempoReplacesAndChains)
{
    RulerRig rig(MakeMaster({{0, 500000}, {1920, 400000}}, {}));
    // The third argument marks the inserted tempo as selected, which shows as the trailing 1 in
    // its dump line.
    rig.ruler.InsertTempo(960, 300000, true);
    rig.ruler.InsertTempo(1920, 350000, false);  // replaces the one there
    rig.ruler.CommitTempoChanges();
    const auto dump = DumpMaster(*rig.master);
    // The last dump line is dropped, so only event lines are compared.
    const std::vector<std::string> tempos(dump.begin(), dump.end() - 1);
    // The inserted tempo at 960 becomes the previous value of the one at 1920, and the 1920 entry
    // is replaced, not duplicated.
    EXPECT_EQ(tempos, (std::vector<std::string>{"0 F7 500000 0 0", "0 F6 516 0 0", "960 F7 300000 500000 1",
                                                "1920 F7 350000 300000 0"}));
    EXPECT_EQ(rig.ruler.GetTimeMap().size(), 3u);
    EXPECT_EQ(rig.ruler.SetTempoValue(960, 250000), 1);
    // Changing the tempo at 960 also rewrites the previous value stored on the next tempo.
    EXPECT_EQ(DumpMaster(*rig.master)[3], "1920 F7 350000 250000 0");
    // No tempo sits exactly at clock 961, so nothing changes and 0 is returned.
    EXPECT_EQ(rig.ruler.SetTempoValue(961, 1), 0);
}

TEST_F(RulerEdit, TimeSignatureMapsAndRanges)
{
    struct Case {
        const char* what;
        std::vector<SignatureAt> song;
        tagTimeSignature set;
        int first;
        int last;
        // The third value is read from the denominator field, which holds the exponent.
        std::vector<std::tuple<int, int, int>> expect;  // measure, numerator, exponent
    };
    const Case cases[] = {
        {"3/4 over 5..8 in 4/4", {}, {3, 2}, 5, 8, {{0, 4, 2}, {5, 3, 2}, {9, 4, 2}}},
        {"from a measure on", {}, {6, 3}, 5, -1, {{0, 4, 2}, {5, 6, 3}}},
        {"replacing an entry", {{0, 4, 2}, {5, 2, 2}}, {3, 2}, 5, -1, {{0, 4, 2}, {5, 3, 2}}},
        {"a range swallowing a change puts the last one back",
         {{0, 4, 2}, {6, 2, 2}},
         {3, 2},
         5,
         8,
         {{0, 4, 2}, {5, 3, 2}, {9, 2, 2}}},
        {"an entry after the range stays", {{0, 4, 2}, {9, 2, 2}}, {3, 2}, 5, 8, {{0, 4, 2}, {5, 3, 2}, {9, 2, 2}}},
        {"at the song end nothing is appended", {}, {3, 2}, 1003, -1, {{0, 4, 2}}},
    };
    for (const Case& c : cases) {
        RulerRig rig(MakeMaster({}, c.song));
        EXPECT_EQ(rig.ruler.SetTimeSignature(c.set, c.first, c.last), 1) << c.what;
        std::vector<std::tuple<int, int, int>> got;
        for (const auto& e : rig.ruler.GetGridManager().GetTimeSignatureMap()) {
            got.emplace_back(e.measure, e.timeSignature.numerator, e.timeSignature.denominator);
        }
        // SetTimeSignature returns 1 even in the song-end case, where nothing is appended.
        EXPECT_EQ(got, c.expect) << c.what;
        ExpectMapsFollow(rig);
    }
    // The song range follows the signatures.
    RulerRig rig(MakeMaster({}, {}));
    const uint32_t end = rig.ruler.GetSongEndClock();
    rig.ruler.SetTimeSignature({3, 2}, 0, -1);
    // The song end stays at the same number of measures. Switching every measure from 4/4 to 3/4
    // therefore scales the end clock by three quarters.
    EXPECT_EQ(rig.ruler.GetSongEndClock(), end / 4 * 3);
    // A change from measure 0 also updates the master track's initial signature.
    EXPECT_EQ(rig.master->GetInitialTimeSig().numerator, 3);
}

TEST_F(RulerEdit, MeasuresInsertedAndDeleted)
{
    {
        RulerRig rig(MakeMaster({{7680 + 1920, 400000}}, {{0, 4, 2}, {5, 3, 2}}));
        // Song measure 1 is absolute 5 (clock 9600); two measures of the 4/4 before it go in there.
        rig.ruler.InsertMeasures(1, 2);
        // Two inserted 4/4 measures add 3,840 clocks, so the tempo at 9600 moves to 13440.
        EXPECT_EQ(EventsOf(*rig.master, kMasterTempo), (MasterEvents{{0, 500000, false}, {9600 + 3840, 400000, false}}));
        EXPECT_EQ(std::get<0>(EventsOf(*rig.master, kMasterTimeSignature)[1]), 9600u + 3840);
        ExpectMapsFollow(rig);
    }
    struct Case {
        const char* what;
        bool keep;
        std::vector<std::tuple<uint32_t, uint32_t, bool>> signatures;
    };
    // 4/4 until absolute measure 5, 3/4 from there; delete song measures 0 and 1 (absolute 4, 5).
    const Case cases[] = {
        {"with keep the deleted change stays in force", true,
         {{0, 516, false}, {7680, 515, false}}},
        {"without keep it goes", false, {{0, 516, false}}},
    };
    for (const Case& c : cases) {
        RulerRig rig(MakeMaster({}, {{0, 4, 2}, {5, 3, 2}}));
        EXPECT_EQ(rig.ruler.DeleteMeasures(0, 2, c.keep), 1);
        EXPECT_EQ(EventsOf(*rig.master, kMasterTimeSignature), c.signatures) << c.what;
        ExpectMapsFollow(rig);
    }
}

TEST_F(RulerEdit, SignatureDragStopsAtMeasureZeroAndCopiesWithCtrl)
{
    RulerRig rig(MakeMaster({}, {{0, 4, 2}, {2, 3, 2}, {4, 2, 2}}), 96, 60, 4, 2000);
    rig.ruler.SelectSignatureRange(1, 2);
    const QPoint p = rig.InSignatureLane(3840);
    // Five measures left: the earliest selected (measure 2) stops at 0, which it replaces.
    EXPECT_EQ(Drag(rig, p, {p - QPoint(30, 0), QPoint(p.x() - 5 * 384, p.y())}), CTimeRuler::kSignaturesChanged);
    std::vector<std::tuple<int, int>> got;
    for (const auto& e : rig.ruler.GetGridManager().GetTimeSignatureMap()) got.emplace_back(e.measure, e.timeSignature.numerator);
    EXPECT_EQ(got, (std::vector<std::tuple<int, int>>{{0, 3}, {2, 2}}));
    EXPECT_TRUE(rig.ruler.IsSignatureSelected(0));
    EXPECT_TRUE(rig.ruler.IsSignatureSelected(1));

    RulerRig copy(MakeMaster({}, {{0, 4, 2}, {2, 3, 2}}), 96, 60, 4, 2000);
    const QPoint q = copy.InSignatureLane(3840);
    // 384 + 288 pixels is one 4/4 measure plus one 3/4 measure (1,440 clocks). With Ctrl, a copy
    // lands in measure 4 while the original at measure 2 stays.
    EXPECT_EQ(Drag(copy, q, {q + QPoint(30, 0), q + QPoint(384 + 288, 0)}, true), CTimeRuler::kSignaturesChanged);
    got.clear();
    for (const auto& e : copy.ruler.GetGridManager().GetTimeSignatureMap()) got.emplace_back(e.measure, e.timeSignature.numerator);
    EXPECT_EQ(got, (std::vector<std::tuple<int, int>>{{0, 4}, {2, 3}, {4, 3}}));
}

TEST_F(RulerEdit, PencilAndDoubleClickGoThroughTheDialogs)
{
    RulerRig rig(Song(), 96, 60, 4, 2000);
    rig.ruler.SetTool(CTimeRuler::kPencil);
    // Cancelled: nothing changes.
    const auto before = DumpMaster(*rig.master);
    const QPoint t = rig.InTempoLane(2880, 0);
    // No answer is queued, so the dialog returns without IDOK. OnLButtonDown then returns 0 after
    // asking once.
    EXPECT_EQ(rig.ruler.OnLButtonDown(0, t.x(), t.y()), 0);
    ASSERT_EQ(rig.dialogs.tempoAsked.size(), 1u);
    EXPECT_EQ(rig.dialogs.tempoAsked[0].clock, 2880u);
    // The dialog is offered the tempo in force at 2880, which is the one set at 1920.
    EXPECT_EQ(rig.dialogs.tempoAsked[0].tempo, 400000u);
    EXPECT_EQ(rig.dialogs.tempoAsked[0].preMeasures, 4);
    EXPECT_EQ(rig.dialogs.tempoAsked[0].gridManager, &rig.ruler.GetGridManager());
    EXPECT_EQ(DumpMaster(*rig.master), before);
    // The Beat Change dialog opens on the measure under the point with the signature there.
    rig.dialogs.beatAnswers.push_back([](BeatChangeFields& f) {
        f.numerator = 6;
        f.exponent = 3;
        f.endMeasure = f.startMeasure + 1;
        f.toFlag = 1;
        return cx::IDOK;
    });
    // 3/16 from measure 3 (clock 5760) and 4/4 again from 6 (clock 6840): absolute measure 7.
    const QPoint s = rig.InSignatureLane(6840 + 1920 + 10, 0);
    EXPECT_EQ(rig.ruler.OnLButtonDown(0, s.x(), s.y()), CTimeRuler::kSignaturesChanged);
    ASSERT_EQ(rig.dialogs.beatAsked.size(), 1u);
    // Clock 8770 is 1,930 clocks past 6840, inside the second 4/4 measure after measure 6, which
    // is absolute measure 7.
    EXPECT_EQ(rig.dialogs.beatAsked[0].startMeasure, 7);
    EXPECT_EQ(rig.dialogs.beatAsked[0].numerator, 4);
    EXPECT_EQ(rig.dialogs.beatAsked[0].toFlag, 0);
    std::vector<std::tuple<int, int>> map;
    for (const auto& e : rig.ruler.GetGridManager().GetTimeSignatureMap()) map.emplace_back(e.measure, e.timeSignature.numerator);
    // The range 7–8 gets 6/8, and 4/4 comes back at measure 9.
    EXPECT_EQ(map, (std::vector<std::tuple<int, int>>{{0, 4}, {3, 3}, {6, 4}, {7, 6}, {9, 4}}));
    // Double-click on the song-top tempo: its position is not editable.
    rig.ruler.SetTool(CTimeRuler::kArrow);
    const QPoint top = rig.InTempoLane(0);
    rig.ruler.OnLButtonDblClk(0, top.x(), top.y());
    // The song-top tempo is opened with its position locked.
    EXPECT_EQ(rig.dialogs.tempoAsked.back().positionEditable, 0);
    const QPoint second = rig.InTempoLane(1920);
    rig.ruler.OnLButtonDblClk(0, second.x(), second.y());
    EXPECT_EQ(rig.dialogs.tempoAsked.back().positionEditable, 1);
    // Moving a tempo through its dialog deletes it from the old place.
    rig.ruler.SetTempoSelected(1, true);
    rig.dialogs.tempoAnswers.push_back([](GlobalTempoFields& f) {
        // Moving tempo 1 to 2400 through the dialog removes it from 1920 rather than leaving a
        // copy behind.
        f.clock = 2400;
        return cx::IDOK;
    });
    EXPECT_EQ(rig.ruler.OnLButtonDblClk(0, second.x(), second.y()), CTimeRuler::kTemposChanged);
    EXPECT_EQ(EventsOf(*rig.master, kMasterTempo),
              (MasterEvents{{0, 500000, false}, {2400, 400000, true}, {5760, 600000, false}}));
    // Changing a tempo through the dialog asks the owner once to refresh its tempo display.
    EXPECT_EQ(rig.owner.tempoDisplayRefreshes, 1);
}

TEST_F(RulerEdit, PencilPastTheSongEndBeeps)
{
    RulerRig rig(Song());
    rig.ruler.SetTool(CTimeRuler::kPencil);
    // The window starts at the song end, so x 100 in either lane is past it.
    rig.ruler.m_scrollPos = rig.ruler.ClockToScreen(static_cast<int32_t>(rig.ruler.GetSongEndClock()));
    EXPECT_EQ(rig.ruler.OnLButtonDown(0, 100, rig.InTempoLane(0).y()), 0);
    EXPECT_EQ(rig.ruler.OnLButtonDown(0, 100, rig.InSignatureLane(0).y()), 0);
    EXPECT_EQ(m_beeps, (std::vector<uint32_t>{cx::MB_ICONASTERISK, cx::MB_ICONASTERISK}));
    // Each refused pencil press beeps without opening a dialog.
    EXPECT_TRUE(rig.dialogs.tempoAsked.empty());
}

TEST_F(RulerEdit, RegionDragAndMarkerDrag)
{
    RulerRig rig(Song());
    const QPoint a = rig.InMeasureLane(1920);
    // A drag of 384 pixels from clock 1920 in the measure lane sets a region over one 4/4 measure,
    // 1920 to 3840, and shows both markers.
    EXPECT_EQ(Drag(rig, a, {a + QPoint(30, 0), a + QPoint(96 * 4, 0)}), CTimeRuler::kRegionChanged);
    EXPECT_EQ(rig.ruler.GetStartMarker(), 1920u);
    EXPECT_EQ(rig.ruler.GetEndMarker(), 3840u);
    EXPECT_TRUE(rig.ruler.IsStartMarkerShown());
    EXPECT_TRUE(rig.ruler.IsEndMarkerShown());
    // Dragging the end marker before the start swaps them.
    const QPoint end = rig.InMeasureLane(3840);
    // The end marker is dropped at 960, before the start at 1920, so the two swap.
    EXPECT_EQ(Drag(rig, end, {end - QPoint(30, 0), rig.InMeasureLane(960)}), CTimeRuler::kRegionChanged);
    EXPECT_EQ(rig.ruler.GetStartMarker(), 960u);
    EXPECT_EQ(rig.ruler.GetEndMarker(), 1920u);
    // A short press moves the cursor instead.
    EXPECT_EQ(Click(rig, rig.InMeasureLane(480, 12)), CTimeRuler::kCursorMoved);
    // At zoom 96 one pixel is 5 clocks, so 12 pixels past clock 480 give 480 + 60 = 540.
    EXPECT_EQ(rig.ruler.m_cursorClock, 540u);
}

TEST_F(RulerEdit, CopyCutAndPasteThroughTheLocalClipboard)
{
    RulerRig rig(Song());
    auto clipboard = CLocalClipboard::Make(nullptr, CLocalClipboard::kMasterTrack);
    EXPECT_FALSE(rig.ruler.CanPaste(*clipboard));  // nothing copied yet
    rig.ruler.SelectTempoRange(1, 2);
    rig.ruler.SetSignatureSelected(1, true);
    // After copying, the selection is cleared.
    EXPECT_EQ(rig.ruler.Copy(*clipboard, true), 1);
    EXPECT_TRUE(clipboard->HasMasterEvents());
    EXPECT_FALSE(rig.ruler.HasSelection());
    // The copies keep their distances: the first at its own clock, each later one by its delta.
    EXPECT_EQ(DumpMaster(*clipboard->GetMasterTrack()),
              (std::vector<std::string>{"1920 F7 400000 500000 1", "5760 F7 600000 400000 1", "5760 F6 1027 516 1",
                                        "initial 4/2"}));
    // Pasted at clock 15360, inside measure 10: the tempos keep their clock distance from there
    // (15360 and 19200), the signature its measure distance (measure 3 + 7 = 10).
    rig.ruler.m_cursorClock = 15360;
    EXPECT_TRUE(rig.ruler.CanPaste(*clipboard));
    EXPECT_EQ(rig.ruler.Paste(15360, *clipboard), 1);
    EXPECT_EQ(EventsOf(*rig.master, kMasterTempo),
              (MasterEvents{{0, 500000, false}, {1920, 400000, false}, {5760, 600000, false}, {15360, 400000, true},
                      {19200, 600000, true}}));
    std::vector<std::tuple<int, int>> map;
    for (const auto& e : rig.ruler.GetGridManager().GetTimeSignatureMap()) map.emplace_back(e.measure, e.timeSignature.numerator);
    // Clock 15360 lies 8,520 clocks past measure 6 (clock 6840), inside measure 10. The signature
    // from measure 3 therefore goes to measure 10, and it is selected as map entry 3.
    EXPECT_EQ(map, (std::vector<std::tuple<int, int>>{{0, 4}, {3, 3}, {6, 4}, {10, 3}}));
    EXPECT_TRUE(rig.ruler.IsSignatureSelected(3));
    // Cut takes the selection away and keeps it on the clipboard.
    auto second = CLocalClipboard::Make(nullptr, CLocalClipboard::kMasterTrack);
    // Cut removes what is selected, which here is the items just pasted, and leaves the earlier
    // items as they were.
    EXPECT_EQ(rig.ruler.Cut(*second), 1);
    EXPECT_EQ(EventsOf(*rig.master, kMasterTempo), (MasterEvents{{0, 500000, false}, {1920, 400000, false}, {5760, 600000, false}}));
    EXPECT_EQ(rig.ruler.GetGridManager().GetTimeSignatureMap().size(), 3u);
    EXPECT_EQ(DumpMaster(*second->GetMasterTrack()).size(), 4u);
    // A clipboard without its master track copies nothing.
    auto empty = CLocalClipboard::Make(nullptr, CLocalClipboard::kEventBuffer);
    // A clipboard made with kEventBuffer holds no master track, so Copy returns 0.
    EXPECT_EQ(rig.ruler.Copy(*empty, false), 0);
    EXPECT_FALSE(rig.ruler.CanPaste(*empty));
}

TEST_F(RulerEdit, PastingPastTheSongEndIsRefused)
{
    RulerRig rig(MakeMaster({{0, 500000}, {1920, 400000}, {3840, 450000}}, {}));
    auto clipboard = CLocalClipboard::Make(nullptr, CLocalClipboard::kMasterTrack);
    rig.ruler.SelectTempoRange(1, 2);  // 1,920 clocks apart
    rig.ruler.Copy(*clipboard, true);
    const uint32_t end = rig.ruler.GetSongEndClock();
    struct Case {
        uint32_t cursor;
        bool allowed;
    };
    for (const Case& c : {Case{end - 1920, false}, Case{end - 1921, true}, Case{0, true}}) {
        rig.ruler.m_cursorClock = c.cursor;
        // The last copied tempo would land 1,920 clocks after the cursor. From end − 1920 it would
        // reach the song end exactly and is refused, while one clock earlier is allowed.
        EXPECT_EQ(rig.ruler.CanPaste(*clipboard), c.allowed) << c.cursor;
    }
    clipboard->SetHasMasterEvents(0);
    // Once the clipboard no longer reports master events, pasting is refused at any cursor.
    EXPECT_FALSE(rig.ruler.CanPaste(*clipboard));
    // Signatures: the last may not reach absolute measure pre-measures + 999.
    RulerRig sig(MakeMaster({}, {{0, 4, 2}, {2, 3, 2}, {4, 4, 2}}));
    auto signatures = CLocalClipboard::Make(nullptr, CLocalClipboard::kMasterTrack);
    sig.ruler.SelectSignatureRange(1, 2);  // two measures apart
    sig.ruler.Copy(*signatures, true);
    // With 4 pre-measures, song measure 997 is absolute 1001. The second signature, two measures
    // later, would reach 1003, which equals 4 + 999, so pasting is refused.
    sig.ruler.m_cursorClock = sig.ruler.SongPositionToClock(997, 0, 0);  // absolute 1001
    EXPECT_FALSE(sig.ruler.CanPaste(*signatures));
    // One measure earlier, the last signature lands on 1002, and the paste is allowed.
    sig.ruler.m_cursorClock = sig.ruler.SongPositionToClock(996, 0, 0);
    EXPECT_TRUE(sig.ruler.CanPaste(*signatures));
}

}  // namespace
}  // namespace cxtest
