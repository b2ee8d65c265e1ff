// The score window's command table: every command's update rule against the states that decide
// it (no song, a time range, playing, one and sixteen tracks, notes with and without icons, four
// tracks playing with synthesis), the check and radio marks, the Setting menu's setters, the key
// rule under a time range (real keys on a shown window), and the commands the table runs itself.
#include <gtest/gtest.h>

#include <QAction>
#include <QtTest/QTest>
#include <deque>
#include <functional>

#include "../model/TrackFixture.h"
#include "ScoreWndFixture.h"
#include "editor/controls/InPlaceEdit.h"
#include "editor/score/ScoreAppHost.h"
#include "platform/MessageBox.h"

namespace cxtest {
namespace {


// Stands in for the application, with a loaded user dictionary, "Night" as the one installed skin
// beside the active "Default", and a set of score colours. LoadSkin records the name and makes
// that skin active, so tests can tell a load from a skip.
class FakeAppHost : public IScoreAppHost {
public:
    bool dictionary = true;
    int dictionaryCalls = 0;
    std::vector<std::string> skins{"Night"};
    std::string active = "Default";
    std::vector<std::string> loads;
    std::string noteSkin = "Default";
    // The Customize test reads slot 1 back as the dialog's first colour. It expects slots 6 and 7,
    // here 1 and 0, to become 0 and 1 after it sets showVertGrid and clears stripeHorzGrid.
    std::array<uint32_t, 8> colours{0x707070, 1, 2, 3, 4, 5, 1, 0};
    bool IsUserDictionaryLoaded() const override { return dictionary; }
    bool ActivateUserDictionary(QWidget*) override
    {
        ++dictionaryCalls;
        return true;
    }
    std::vector<std::string> GetSkinNames() const override { return skins; }
    std::string GetSkinName() const override { return active; }
    bool LoadSkin(const std::string& name) override
    {
        loads.push_back(name);
        active = name;
        return true;
    }
    std::string GetNoteSkinName() const override { return noteSkin; }
    bool LoadNoteSkin(const std::string& name) override
    {
        noteSkin = name;
        return true;
    }
    std::array<uint32_t, 8> GetScoreColors() const override { return colours; }
    void SetScoreColors(const std::array<uint32_t, 8>& values) override { colours = values; }
};

// The table's dialogs answer from queues (empty: Cancel) and record what they were given.
class CommandDialogs : public FakeDialogs {
public:
    // Each queue is drained front first. An empty queue gives 2 for the three OK/Cancel dialogs
    // and -1 for the singer editor.
    std::deque<int> normalizeAnswers;
    std::deque<std::function<int(EditorAutoVibrato&, int&)>> vibratoAnswers;
    std::deque<std::function<int(CustomizeWindowFields&)>> customizeAnswers;
    std::deque<int> singerAnswers;
    std::vector<int> singerModes;

    int NormalizeNotes(QWidget*) override { return Next(normalizeAnswers, 2); }
    int VibratoSetting(QWidget*, EditorAutoVibrato& values, int& modified) override
    {
        // modified is cleared before any answer, so an empty queue, or an answer that leaves the
        // flag alone, reports no change.
        modified = 0;
        if (vibratoAnswers.empty()) return 2;
        auto answer = vibratoAnswers.front();
        vibratoAnswers.pop_front();
        return answer(values, modified);
    }
    int CustomizeWindow(QWidget*, CustomizeWindowFields& fields) override
    {
        if (customizeAnswers.empty()) return 2;
        auto answer = customizeAnswers.front();
        customizeAnswers.pop_front();
        return answer(fields);
    }
    std::vector<std::pair<int, int>> singersShown;
    // Records the mode and the language and program that the window passes in, before an answer
    // could change them.
    int SingerEditor(QWidget*, int mode, int& language, int& program, uint8_t*) override
    {
        singerModes.push_back(mode);
        singersShown.emplace_back(language, program);
        return Next(singerAnswers, -1);
    }

private:
    // Takes the front answer, or the fallback when the queue is empty.
    static int Next(std::deque<int>& queue, int otherwise)
    {
        if (queue.empty()) return otherwise;
        const int value = queue.front();
        queue.pop_front();
        return value;
    }
};

class RecordingSettings : public FakeSettings {
public:
    // One entry per SetAutoVibrato call, so a dialog that stores nothing can be told apart from
    // one that stores.
    std::vector<EditorAutoVibrato> stored;
    void SetAutoVibrato(const EditorAutoVibrato& values) override { stored.push_back(values); }
};

// One singer event at clock 0 and two 480-clock notes back to back: pitch 60 at kTop and pitch 62
// at kTop + 480. playMode is set on the built track; kFourWithSynthesis passes 1 for its last four
// tracks.
std::unique_ptr<CSequenceObject> PlainTrack(int playMode = 0)
{
    TrackBuilder b;
    b.Singer(0, 0, 0).Note({kTop, 480, 60}).Note({kTop + 480, 480, 62});
    auto track = b.Build();
    track->SetPlayMode(playMode);
    return track;
}

// Notes with head, tail and vibrato icons and a dynamics icon.
std::unique_ptr<CSequenceObject> IconTrack()
{
    // The first note's extra fields and the dynamics event at kTop + 480 supply the icons; the
    // second note is plain.
    TrackBuilder b;
    b.Singer(0, 0, 0)
        .Note({kTop, 960, 60, {"a"}, 1, 1, true, 0})
        .Dynamics(kTop + 480, 1, 0, 70)
        .Note({kTop + 960, 480, 62});
    auto track = b.Build();
    track->SetPlayMode(0);
    return track;
}

std::unique_ptr<CSequenceObject> EmptyTrack()
{
    // Only a singer event, so the "no notes" column gets a track without notes.
    TrackBuilder b;
    b.Singer(0, 0, 0);
    auto track = b.Build();
    track->SetPlayMode(0);
    return track;
}

// The states the rules tell apart, in the order of the table's columns.
enum State { kNoSong, kPlain, kRange, kPlaying, kSixteen, kIcons, kFourWithSynthesis, kEmpty, kStates };
// Indexed by State, both for SCOPED_TRACE and for the per-column characters of the update-rule
// rows.
constexpr const char* kStateNames[kStates] = {"no song", "one track", "a range",  "playing",
                                              "16 tracks", "icons",   "4 with synthesis", "no notes"};

class ScoreWndCommands : public ScoreWndTest {
protected:
    void SetUp() override
    {
        // Windows made afterwards use these fakes. FrameCommandsAreNotTheWindows sets app to null
        // before making a window, to get one without the application host.
        ScoreWndTest::SetUp();
        app = &m_app;
        otherDialogs = &m_dialogs;
    }

    CScoreWnd& MakeState(State state)
    {
        // Reset first, because the kPlaying case sets it and one fixture builds several windows.
        playback.playing = false;
        std::vector<std::unique_ptr<CSequenceObject>> tracks;
        switch (state) {
        case kSixteen:
            for (int i = 0; i < 16; ++i) tracks.push_back(PlainTrack());
            break;
        case kIcons: tracks.push_back(IconTrack()); break;
        // Five tracks: one with play mode 0 and four with play mode 1.
        case kFourWithSynthesis:
            tracks.push_back(PlainTrack(0));
            for (int i = 0; i < 4; ++i) tracks.push_back(PlainTrack(1));
            break;
        case kEmpty: tracks.push_back(EmptyTrack()); break;
        default: tracks.push_back(PlainTrack()); break;
        }
        CScoreWnd& w = Make(1000, 700, 0, std::move(tracks));
        // The no-song window is built with a track and loses its sequence afterwards; playing is
        // likewise set only after the window is made.
        if (state == kNoSong) w.SetSequence(nullptr);
        // A range of 1920 clocks starting at kTop.
        if (state == kRange) w.GetRuler().SetTimeRange(kTop, kTop + 1920);
        if (state == kPlaying) playback.playing = true;
        return w;
    }

    FakeAppHost m_app;
    CommandDialogs m_dialogs;
};

// ---- the update rules

TEST_F(ScoreWndCommands, EnabledByTheStatesThatDecideIt)
{
    // Columns: no song, one track, a range, playing, 16 tracks, icons, 4 with synthesis, no notes.
    struct Row {
        int id;
        const char* enabled;
    };
    // Each string has one character per state, in State order; 'E' means enabled and any other
    // character disabled. Example: 32969 "-E-E-EEE" is off with no song, with a range and with 16
    // tracks. Every id must also report handled.
    const std::vector<Row> rows = {
        {57603, "EEEEEEEE"}, {57604, "EEEEEEEE"},  // save, save as
        {32810, "-E--EEEE"},                       // wave file
        {32857, "EE-EEEEE"},                       // grid lines
        {32791, "-E-EEEE-"}, {32792, "-E-EEEE-"},  // lyrics, phonemes: notes
        {32793, "-----E--"},                       // vibrato icons
        {32794, "-----E--"},                       // dynamics icons
        {32795, "-----E--"},                       // head icons
        {32796, "--------"},                       // never
        {32797, "-----E--"},                       // tail icons
        {32829, "-E-EEEE-"},                       // phoneme transformation
        {32942, "--------"},                       // phoneme edit: no note selected
        {32993, "EE-EEEEE"},                       // user dictionary (loaded)
        {1078, "EEEEEEEE"}, {1080, "EEEEEEEE"}, {1081, "EEEEEEEE"}, {1082, "EEEEEEEE"},
        {57643, "--------"}, {57644, "--------"},  // nothing to undo or redo
        {57635, "--------"}, {57634, "--------"},  // nothing selected
        {57637, "--------"},                       // an empty clipboard
        {57642, "EEEEEEEE"}, {32998, "EEEEEEEE"}, {32877, "EEEEEEEE"},
        {32962, "--------"}, {32905, "--------"}, {32906, "--------"}, {32914, "--------"},
        {32999, "-E--EEEE"},                       // track manager
        {32776, "-E-EEEEE"},                       // rename
        {32969, "-E-E-EEE"}, {32775, "-E-E-EEE"},  // copy, add: fewer than 16, no range
        {32774, "-EEE-EEE"},                       // append: fewer than 16
        {32771, "----E-E-"}, {32777, "----E-E-"},  // delete, overlay: more than one
        {33000, "-EE-EE-E"},                       // with synthesis: not a fifth
        {33001, "-EE-EEEE"}, {33002, "-EE-EEEE"},
        {32860, "-E--EEEE"}, {32887, "-E--EEEE"}, {32963, "-E--EEEE"}, {32991, "-E--EEEE"},
        {33005, "-E--EEEE"}, {32911, "-E--EEEE"},
        {33007, "-E--EEE-"}, {33008, "-E--EEE-"}, {33012, "-E--EEE-"},  // a song to the first measure
        {33010, "--------"},                       // wave output, not ReWire
        {33004, "EEEEEEEE"}, {32992, "EEEEEEEE"}, {32995, "EEEEEEEE"},
        {32970, "EEEEEEEE"}, {32971, "EEEEEEEE"}, {32972, "--------"},  // one installed skin
        {32861, "EEEEEEEE"}, {32866, "EEEEEEEE"}, {32870, "EEEEEEEE"}, {33013, "EEEEEEEE"}, {33030, "EEEEEEEE"},
        {32933, "EEEEEEEE"}, {32934, "EEEEEEEE"}, {32936, "EEEEEEEE"}, {32937, "EEEEEEEE"},
        {32996, "EEEEEEEE"}, {32997, "EEEEEEEE"},
        {32943, "EEEEEEEE"}, {32944, "EEEEEEEE"}, {32945, "EEEEEEEE"}, {32946, "EEEEEEEE"},
        {32947, "EEEEEEEE"}, {32948, "EEEEEEEE"}, {32949, "EEEEEEEE"},
    };
    for (int s = 0; s < kStates; ++s) {
        SCOPED_TRACE(kStateNames[s]);
        // A new window for each state; only the command UI is read.
        CScoreWnd& w = MakeState(static_cast<State>(s));
        for (const Row& row : rows) {
            const CScoreWnd::CommandUI ui = w.UpdateCommandUI(row.id);
            EXPECT_TRUE(ui.handled) << row.id;
            EXPECT_EQ(ui.enabled, row.enabled[s] == 'E') << row.id;
        }
    }
}

TEST_F(ScoreWndCommands, ChecksAndRadioMarks)
{
    struct Row {
        const char* name;
        State state;
        std::function<void(CScoreWnd&)> before;
        int id;
        bool checked;
        bool radio;
    };
    // run(id) builds a before-step that runs the command once on the new window.
    auto run = [](int id) { return [id](CScoreWnd& w) { w.OnCommand(id); }; };
    const auto nothing = [](CScoreWnd&) {};
    // In kFourWithSynthesis, track 0 has play mode 0 and tracks 1 to 4 have play mode 1. Without
    // ShowTrack, 33000 reads unchecked and 33001 checked; after ShowTrack(1), 33000 is checked.
    const std::vector<Row> rows = {
        {"grid lines start off", kPlain, nothing, 32857, false, false},
        {"grid lines toggled on", kPlain, run(32857), 32857, true, false},
        {"lyrics shown by default", kIcons, nothing, 32791, true, false},
        {"lyrics hidden", kIcons, run(32791), 32791, false, false},
        {"attack hidden", kIcons, run(32795), 32795, false, false},
        {"vibrato still shown", kIcons, run(32795), 32793, true, false},
        {"overlay on by default", kSixteen, nothing, 32777, true, false},
        {"overlay off", kSixteen, run(32777), 32777, false, false},
        {"play after synthesis", kFourWithSynthesis, nothing, 33001, true, true},
        {"not with synthesis", kFourWithSynthesis, nothing, 33000, false, true},
        {"with synthesis", kFourWithSynthesis, [](CScoreWnd& w) { w.ShowTrack(1); }, 33000, true, true},
        {"off", kPlain, run(33002), 33002, true, true},
        {"pencil-arrow with the arrow", kPlain, nothing, 32996, false, true},
        {"pencil-arrow with the pencil", kPlain, run(32996), 32996, true, true},
        {"eraser-arrow with the pencil", kPlain, run(32996), 32997, false, true},
        {"the default skin", kPlain, nothing, 32970, true, true},
        {"an installed skin", kPlain, run(32971), 32971, true, true},
        {"default after another skin", kPlain, run(32971), 32970, false, true},
        {"start marker off", kPlain, nothing, 32936, false, false},
        {"start marker on", kPlain, run(32936), 32936, true, false},
        {"start region on", kPlain, run(32936), 32933, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The fake's LoadSkin makes the loaded skin active, so the active name is reset before
        // each row's window is made.
        m_app.active = "Default";
        CScoreWnd& w = MakeState(row.state);
        row.before(w);
        const CScoreWnd::CommandUI ui = w.UpdateCommandUI(row.id);
        EXPECT_EQ(ui.checked, row.checked);
        EXPECT_EQ(ui.radio, row.radio);
    }
}

TEST_F(ScoreWndCommands, SelectionRules)
{
    CScoreWnd& w = MakeState(kIcons);
    CPianoRoll& roll = w.GetPianoRoll();
    // With nothing selected, the phoneme edit command is off. After selecting all, it and the
    // other selection commands turn on, except 32906 (no break point) and 32914 (more than one
    // item).
    EXPECT_FALSE(w.UpdateCommandUI(32942).enabled);
    roll.SelectAll(true);
    EXPECT_TRUE(w.UpdateCommandUI(32942).enabled) << "notes selected";
    EXPECT_TRUE(w.UpdateCommandUI(32962).enabled);
    EXPECT_TRUE(w.UpdateCommandUI(32905).enabled);
    EXPECT_FALSE(w.UpdateCommandUI(32906).enabled) << "no break point selected";
    EXPECT_FALSE(w.UpdateCommandUI(32914).enabled) << "more than one item";
    EXPECT_TRUE(w.UpdateCommandUI(57634).enabled);
    EXPECT_TRUE(w.UpdateCommandUI(57635).enabled);

    // Exactly one icon: the palette may take it; one note is not an icon.
    roll.SelectAll(false);
    // With nothing selected, FindSelected reports kPartNone.
    const CPianoRoll::Target none = roll.FindSelected();
    EXPECT_EQ(none.part, CPianoRoll::kPartNone);
    CEditTrack* track = roll.GetCurrentTrack();
    POSITION pos = track->GetFirstNotePosition();
    POSITION first = pos;
    // GetNextNote returns the note at pos and moves pos on, so first keeps the first note's
    // position; the returned note is not needed.
    track->GetNextNote(pos);
    // Selecting only the first note's head icon enables 32914; selecting the whole note instead
    // does not.
    roll.Select(CPianoRoll::kPartHead, 0, first, true);
    EXPECT_TRUE(w.UpdateCommandUI(32914).enabled);
    roll.SelectAll(false);
    roll.Select(CPianoRoll::kPartNote, 0, first, true);
    EXPECT_FALSE(w.UpdateCommandUI(32914).enabled);

    // A range with the selection in it copies and cuts; paste and undo wait for it to go.
    roll.SelectAll(true);
    // With a range set over the selected notes, copy and cut stay on, while paste and phoneme edit
    // turn off.
    w.GetRuler().SetTimeRange(kTop, kTop + 1920);
    EXPECT_TRUE(w.UpdateCommandUI(57634).enabled);
    EXPECT_TRUE(w.UpdateCommandUI(57635).enabled);
    EXPECT_FALSE(w.UpdateCommandUI(57637).enabled);
    EXPECT_FALSE(w.UpdateCommandUI(32942).enabled);
}

TEST_F(ScoreWndCommands, FrameCommandsAreNotTheWindows)
{
    CScoreWnd& w = MakeState(kPlain);
    // The window reports each of these ids as not handled, leaving them to the frame.
    for (int id : {57600, 57601, 32786, 32798, 32800, 32816, 32779, 32785, 32850, 32845, 32938, 57665}) {
        EXPECT_FALSE(w.UpdateCommandUI(id).handled) << id;
    }
    // Without the application's skin list the frame keeps its own skin menu.
    app = nullptr;
    CScoreWnd& bare = MakeState(kPlain);
    EXPECT_FALSE(bare.UpdateCommandUI(32970).handled);
    EXPECT_FALSE(bare.OnCommand(32970));
}

TEST_F(ScoreWndCommands, ReWireHostTempoNeedsReWireOutput)
{
    CScoreWnd& w = MakeState(kPlain);
    // 33010 needs both output mode 1 on the master track and no playback; without either, it is
    // off.
    EXPECT_FALSE(w.UpdateCommandUI(33010).enabled);
    w.GetSequence()->GetMasterTrack()->SetOutputMode(1);
    EXPECT_TRUE(w.UpdateCommandUI(33010).enabled);
    playback.playing = true;
    EXPECT_FALSE(w.UpdateCommandUI(33010).enabled);
}

TEST_F(ScoreWndCommands, RegionMarkersByTheClickedPosition)
{
    CScoreWnd& w = MakeState(kPlain);
    CTimeRuler& ruler = w.GetRuler();
    // Converts a clock to the ruler's window x at the ruler's vertical centre and sends a
    // right-button release there. This gives the marker commands their clicked position.
    auto clickAt = [&](uint32_t clock) {
        const QPoint point(ruler.ClockToWindowX(clock), ruler.GetRect().center().y());
        w.OnRButtonUp(0, point);
    };
    clickAt(kTop + 1920);
    // Puts the end marker at the clicked clock kTop + 1920 and checks region button 1.
    w.OnCommand(32934);  // the end marker there
    EXPECT_TRUE(ruler.IsEndMarkerShown());
    EXPECT_EQ(ruler.GetEndMarker(), kTop + 1920);
    EXPECT_TRUE(CScoreButtonPanel::IsButtonChecked(CScoreButtonPanel::kRegionGroup, 1));

    clickAt(kTop + 3840);  // after the end: no start there
    // A start placed after the end is refused: the command is off, and running it anyway sets
    // nothing and beeps once.
    EXPECT_FALSE(w.UpdateCommandUI(32933).enabled);
    w.OnCommand(32933);
    EXPECT_FALSE(ruler.IsStartMarkerShown());
    EXPECT_EQ(m_beeps.size(), 1u);
    clickAt(kTop);
    EXPECT_TRUE(w.UpdateCommandUI(32933).enabled);
    w.OnCommand(32933);
    EXPECT_TRUE(ruler.IsStartMarkerShown());
    EXPECT_EQ(ruler.GetStartMarker(), kTop);

    // Set markers are removed from anywhere, and the panel's toggles keep their clock.
    clickAt(kTop + 3840);
    // With the start set, 32933 is on wherever the click is, and it removes the start. 32936 then
    // shows the start again at its old clock kTop rather than at the last click, and 32937 removes
    // the end and unchecks its button.
    EXPECT_TRUE(w.UpdateCommandUI(32933).enabled);
    w.OnCommand(32933);
    EXPECT_FALSE(ruler.IsStartMarkerShown());
    w.OnCommand(32936);
    EXPECT_TRUE(ruler.IsStartMarkerShown());
    EXPECT_EQ(ruler.GetStartMarker(), kTop);
    w.OnCommand(32937);
    EXPECT_FALSE(ruler.IsEndMarkerShown());
    EXPECT_FALSE(CScoreButtonPanel::IsButtonChecked(CScoreButtonPanel::kRegionGroup, 1));
}

// ---- the setters

TEST_F(ScoreWndCommands, PencilLengthWithDotAndTriplet)
{
    // Item 0 of the modifier group is triplet, 1 is dot.
    constexpr int kTripletItem = 0;
    constexpr int kDotItem = 1;
    struct Row {
        int command;
        bool dotted;
        bool triplet;
        uint32_t length;
        int checkedLength;
        int tripletState;  // of the modifier group's items
        int dotState;
    };
    constexpr int up = PanelButtonGroup::kUp, on = PanelButtonGroup::kLatched, off = PanelButtonGroup::kDisabled;
    // Command 32816 + i checks length button i, with 1920 >> i clocks. 32819 gives 240, dotted 360
    // (×3/2) and triplet 160 (×2/3); 32822 triplet gives 30 × 2/3 = 20. Command 0 and 32823,
    // outside 32816 to 32822, give length 0, no checked button and both modifiers disabled.
    const std::vector<Row> rows = {
        {32816, false, false, 1920, 0, up, up},  {32819, false, false, 240, 3, up, up},
        {32819, true, false, 360, 3, up, on},    {32819, false, true, 160, 3, on, up},
        {32822, false, true, 20, 6, on, up},     {32818, true, false, 720, 2, up, on},
        {0, true, false, 0, -1, off, off},       {32823, false, false, 0, -1, off, off},
    };
    CScoreWnd& w = MakeState(kPlain);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        // The length must reach both the piano roll and the control pane's context.
        w.SetPencilLength(row.command, row.dotted, row.triplet);
        EXPECT_EQ(w.GetPianoRoll().GetPencilLength(), row.length);
        EXPECT_EQ(w.GetCtrlPane().Context().pencilLength, row.length);
        EXPECT_EQ(CScoreButtonPanel::GetCheckedIndex(CScoreButtonPanel::kNoteLengthGroup), row.checkedLength);
        EXPECT_EQ(CScoreButtonPanel::GetButtonState(CScoreButtonPanel::kLengthModifierGroup, kTripletItem), row.tripletState);
        EXPECT_EQ(CScoreButtonPanel::GetButtonState(CScoreButtonPanel::kLengthModifierGroup, kDotItem), row.dotState);
    }
}

TEST_F(ScoreWndCommands, GridAndLengthUnit)
{
    using Choice = CScoreWnd::GridChoice;
    // GridChoice is filled in the order {id, triplet, off}.
    struct Row {
        const char* name;
        Choice before;
        Choice choice;
        uint16_t step;
        int index;  // the read-out's, -1: not changed from before
    };
    // Ids 32779 to 32783 pick read-out index 0 to 4, with 480 >> index clocks, or two thirds of
    // that with triplet (1/64 is 30, triplet 20). Off gives a step of 1 whatever the triplet flag.
    // Other ids keep the index the before choice set, so 32784 after 32780 stays at 240, and 32785
    // triplet after 32781 gives 80.
    const std::vector<Row> gridRows = {
        {"1/4", {32782}, {32779}, 480, 0},
        {"1/16", {32782}, {32781}, 120, 2},
        {"1/16 triplet", {32782}, {32781, true}, 80, 2},
        {"1/64 triplet", {32782}, {32783, true}, 20, 4},
        {"off", {32780}, {32780, false, true}, 1, -1},
        {"off with triplet", {32780}, {32780, true, true}, 1, -1},
        {"another id keeps the divisor", {32780}, {32784}, 240, 1},
        {"the triplet id keeps it too", {32781}, {32785, true}, 80, 2},
    };
    for (const Row& row : gridRows) {
        SCOPED_TRACE(row.name);
        CScoreWnd& w = MakeState(kPlain);
        // Two calls per row; the first sets the divisor that a row with another id keeps.
        w.SetGrid(row.before);
        w.SetGrid(row.choice);
        tagGridResolution grid{};
        w.GetRuler().GetGridManager().GetGridResolution(&grid);
        EXPECT_EQ(grid.gridResolution, row.step);
        // The screen resolution follows the current zoom scale, not the grid choice.
        EXPECT_EQ(grid.screenResolution, CScoreWnd::kZoomScales[static_cast<size_t>(w.GetZoomIndex())]);
        constexpr int g = CScoreButtonPanel::kGridGroup;
        EXPECT_EQ(CScoreButtonPanel::IsButtonChecked(g, CScoreButtonPanel::kOff), row.choice.off);
        EXPECT_EQ(CScoreButtonPanel::IsButtonEnabled(g, CScoreButtonPanel::kDropDown), !row.choice.off);
        EXPECT_EQ(CScoreButtonPanel::IsButtonEnabled(g, CScoreButtonPanel::kTriplet), !row.choice.off);
        // Off disables triplet and the drop-down, so the triplet mark and the read-out index are
        // checked only when the grid is on.
        if (!row.choice.off) {
            EXPECT_EQ(CScoreButtonPanel::IsButtonChecked(g, CScoreButtonPanel::kTriplet), row.choice.triplet);
            EXPECT_EQ(w.GetButtonPanel().GetGridIndex(), row.index);
        }
    }

    // The same pattern for quantize: 32850 is 1/4 at 480, and 32853 triplet gives 60 × 2/3 = 40 at
    // index 3. 32855 is a one-clock divisor without an index, and 32856 triplet after 32851 keeps
    // 240 and gives 160.
    const std::vector<Row> lengthRows = {
        {"1/4", {32853}, {32850}, 480, 0},
        {"1/32 triplet", {32850}, {32853, true}, 40, 3},
        {"the off row's divisor is one clock", {32850}, {32855}, 1, -1},
        {"off", {32851}, {32851, false, true}, 1, -1},
        {"another id keeps the divisor", {32851}, {32856, true}, 160, 1},
    };
    for (const Row& row : lengthRows) {
        SCOPED_TRACE(row.name);
        CScoreWnd& w = MakeState(kPlain);
        w.SetLengthUnit(row.before);
        w.SetLengthUnit(row.choice);
        // The quantize step must reach both the grid manager and the window's length unit.
        EXPECT_EQ(w.GetRuler().GetGridManager().GetQuantizeResolution(), row.step);
        EXPECT_EQ(w.GetLengthUnit(), row.step);
        constexpr int g = CScoreButtonPanel::kQuantizeGroup;
        EXPECT_EQ(CScoreButtonPanel::IsButtonChecked(g, CScoreButtonPanel::kOff), row.choice.off);
        EXPECT_EQ(CScoreButtonPanel::IsButtonEnabled(g, CScoreButtonPanel::kTriplet), !row.choice.off);
        // Rows with index -1 leave the read-out unchecked.
        if (row.index >= 0) {
            EXPECT_EQ(w.GetButtonPanel().GetQuantizeIndex(), row.index);
        }
    }
}

TEST_F(ScoreWndCommands, ToolsReachEveryPaneAndClearTheRange)
{
    CScoreWnd& w = MakeState(kRange);
    // 32800 becomes tool 1 in the ruler, the piano roll, the control pane and the tool group, and
    // choosing a tool clears the range.
    w.SetTool(32800);
    EXPECT_FALSE(w.HasTimeRange());
    EXPECT_EQ(w.GetRuler().GetTool(), 1);
    EXPECT_EQ(w.GetPianoRoll().GetTool(), 1);
    EXPECT_EQ(w.GetCtrlPane().GetEditMode(), 1);
    EXPECT_EQ(CScoreButtonPanel::GetCheckedIndex(CScoreButtonPanel::kToolGroup), 1);
    w.SetTool(12345);  // anything else is the arrow
    EXPECT_EQ(w.GetPianoRoll().GetTool(), 0);
    EXPECT_EQ(CScoreButtonPanel::GetCheckedIndex(CScoreButtonPanel::kToolGroup), 0);

    // The popup's switches go between a tool and the arrow and tell the frame.
    w.OnCommand(32997);
    EXPECT_EQ(w.GetPianoRoll().GetTool(), 2);
    EXPECT_EQ(mainFrame.tool, 32801);
    w.OnCommand(32996);
    EXPECT_EQ(w.GetPianoRoll().GetTool(), 1);
    w.OnCommand(32996);
    EXPECT_EQ(w.GetPianoRoll().GetTool(), 0);
    EXPECT_EQ(mainFrame.tool, 32798);
}

// ---- keys under a time range

TEST_F(ScoreWndCommands, CtrlKeysUnderARange)
{
    struct Row {
        bool range;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool swallowed;
    };
    // Under a range, Ctrl with Z, Y, V or Delete, and Ctrl+Shift+Z, are swallowed. Other Ctrl keys
    // and a plain Z pass, and the last row, with the range set to 0 to 0, expects nothing
    // swallowed.
    const std::vector<Row> rows = {
        {true, Qt::Key_Z, Qt::ControlModifier, true},  {true, Qt::Key_Y, Qt::ControlModifier, true},
        {true, Qt::Key_V, Qt::ControlModifier, true},  {true, Qt::Key_Delete, Qt::ControlModifier, true},
        {true, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, true},
        {true, Qt::Key_A, Qt::ControlModifier, false}, {true, Qt::Key_C, Qt::ControlModifier, false},
        {true, Qt::Key_N, Qt::ControlModifier, false}, {true, Qt::Key_O, Qt::ControlModifier, false},
        {true, Qt::Key_S, Qt::ControlModifier, false}, {true, Qt::Key_X, Qt::ControlModifier, false},
        {true, Qt::Key_Z, Qt::NoModifier, false},      {false, Qt::Key_Z, Qt::ControlModifier, false},
    };
    CScoreWnd& w = MakeState(kPlain);
    for (const Row& row : rows) {
        SCOPED_TRACE(QKeySequence(row.key | row.modifiers.toInt()).toString().toStdString());
        w.GetRuler().SetTimeRange(row.range ? kTop : 0, row.range ? kTop + 1920 : 0);
        // swallowed is what PreTranslateKey returns for the key.
        EXPECT_EQ(w.PreTranslateKey(row.key, row.modifiers), row.swallowed);
    }
}

TEST_F(ScoreWndCommands, ShortcutsOnAShownWindow)
{
    CScoreWnd& w = MakeState(kRange);
    int undos = 0;
    int copies = 0;
    // Parented to the window and added to it, these shortcuts fire only while the window is shown
    // and active, which the next lines wait for.
    auto* undo = new QAction(&w);
    undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QObject::connect(undo, &QAction::triggered, [&] { ++undos; });
    auto* copy = new QAction(&w);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    QObject::connect(copy, &QAction::triggered, [&] { ++copies; });
    w.addAction(undo);
    w.addAction(copy);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.setFocus();

    // Ctrl+Z is swallowed before its shortcut fires, Ctrl+C reaches its action, and the range
    // survives both.
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(undos, 0) << "Ctrl+Z under a range is swallowed";
    EXPECT_EQ(copies, 1);
    EXPECT_TRUE(w.HasTimeRange());

    w.ClearTimeSelection();
    // Once the range is cleared, Ctrl+Z reaches its action.
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undos, 1);
}

// ---- the table's own commands

TEST_F(ScoreWndCommands, GridLinesReachEveryPane)
{
    CScoreWnd& w = MakeState(kPlain);
    EXPECT_FALSE(w.GetGridLines());
    // One command flips the grid lines in the window, the ruler's ticks and the piano roll's
    // vertical grid together.
    EXPECT_TRUE(w.OnCommand(32857));
    EXPECT_TRUE(w.GetGridLines());
    EXPECT_TRUE(w.GetRuler().GridTicksShown());
    EXPECT_TRUE(w.GetPianoRoll().GetShowVerticalGrid());
    w.OnCommand(32857);
    EXPECT_FALSE(w.GetRuler().GridTicksShown());
    EXPECT_FALSE(w.GetPianoRoll().GetShowVerticalGrid());
}

TEST_F(ScoreWndCommands, ViewTogglesFlipTheirBitAndButton)
{
    struct Row {
        int id;
        uint32_t bit;
        int button;
    };
    // Maps each command to its view-mask bit and view-group button: lyrics 0, phonemes 1, head
    // icons 2, vibratos 3, dynamics 4.
    const std::vector<Row> rows = {
        {32791, CPianoRoll::kViewLyrics, 0},  {32792, CPianoRoll::kViewPhonemes, 1},
        {32795, CPianoRoll::kViewHeadIcons, 2}, {32793, CPianoRoll::kViewVibratos, 3},
        {32794, CPianoRoll::kViewDynamics, 4},
    };
    CScoreWnd& w = MakeState(kIcons);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const uint32_t before = w.GetPianoRoll().GetViewMask();
        w.OnCommand(row.id);
        // The bit flips, and the button is checked exactly when the bit is now on; the second run
        // restores the mask.
        EXPECT_EQ(w.GetPianoRoll().GetViewMask(), before ^ row.bit);
        EXPECT_EQ(CScoreButtonPanel::IsButtonChecked(CScoreButtonPanel::kViewGroup, row.button), !(before & row.bit));
        w.OnCommand(row.id);
        EXPECT_EQ(w.GetPianoRoll().GetViewMask(), before);
    }
    // The tail command has no bit of its own: it lets the lyrics button go.
    const uint32_t mask = w.GetPianoRoll().GetViewMask();
    // Button 0 is checked by hand so that the tail command's effect, leaving it up, can be seen.
    w.GetButtonPanel().CheckButton(CScoreButtonPanel::kViewGroup, 0, true);
    w.OnCommand(32797);
    EXPECT_EQ(w.GetPianoRoll().GetViewMask(), mask);
    EXPECT_EQ(CScoreButtonPanel::GetButtonState(CScoreButtonPanel::kViewGroup, 0), PanelButtonGroup::kUp);
}

TEST_F(ScoreWndCommands, ViewButtonsFollowTheirRulesAtEachPaint)
{
    struct Row {
        State state;
        std::array<bool, 5> enabled;  // lyrics, phoneme, attack, vibrato, dynamics
    };
    // Without icons, only lyrics and phonemes are on; without notes, or under a range, all five
    // are off.
    const std::vector<Row> rows = {
        {kPlain, {true, true, false, false, false}},
        {kIcons, {true, true, true, true, true}},
        {kEmpty, {false, false, false, false, false}},
        {kRange, {false, false, false, false, false}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(kStateNames[row.state]);
        CScoreWnd& w = MakeState(row.state);
        // grab() paints the window, and the view buttons' enabled states are set during that
        // paint.
        w.grab();
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(CScoreButtonPanel::IsButtonEnabled(CScoreButtonPanel::kViewGroup, i), row.enabled[i]) << i;
        }
    }
}

TEST_F(ScoreWndCommands, LaneCommandsShowTheirLaneAndClearTheRange)
{
    struct Row {
        int id;
        int lane;
    };
    // Each id with the lane it leaves showing; 32867 runs after 33030, so lane 24 is the lane
    // already there.
    const std::vector<Row> rows = {{32861, 1}, {32863, 3}, {32866, 6}, {33013, 7}, {33030, 24}, {32867, 24}};
    CScoreWnd& w = MakeState(kPlain);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // A range is set before each command, to check that every lane command clears it.
        w.GetRuler().SetTimeRange(kTop, kTop + 1920);
        EXPECT_TRUE(w.OnCommand(row.id));
        EXPECT_FALSE(w.HasTimeRange());
        EXPECT_EQ(w.GetCtrlPane().GetLaneType(), row.lane) << "32867 shows no lane of its own";
    }
}

TEST_F(ScoreWndCommands, SkinsLoadOnlyWhenTheyChange)
{
    CScoreWnd& w = MakeState(kPlain);
    // Default is already active, so nothing loads. 32971 loads the first installed skin, and 32972
    // is handled but loads nothing. 32970 then loads Default back, since Night is active.
    EXPECT_TRUE(w.OnCommand(32970));
    EXPECT_TRUE(m_app.loads.empty()) << "the active skin is not loaded again";
    EXPECT_TRUE(w.OnCommand(32971));
    EXPECT_EQ(m_app.loads, std::vector<std::string>{"Night"});
    EXPECT_TRUE(w.OnCommand(32972));  // no such skin
    EXPECT_TRUE(w.OnCommand(32970));
    EXPECT_EQ(m_app.loads, (std::vector<std::string>{"Night", "Default"}));
}

TEST_F(ScoreWndCommands, DialogCommands)
{
    // Normalize: Cancel leaves the overlap, OK shortens the first note.
    TrackBuilder b;
    // The first note, 960 long, overlaps the second at kTop + 480 by 480 clocks. The first singer
    // has language 1 and program 5, and a second singer follows at kTop + 960.
    b.Singer(0, 1, 5).Note({kTop, 960, 60}).Note({kTop + 480, 480, 62}).Singer(kTop + 960, 0, 2);
    std::vector<std::unique_ptr<CSequenceObject>> tracks;
    tracks.push_back(b.Build());
    CScoreWnd& overlapped = Make(1000, 700, 0, std::move(tracks));
    CEditTrack* track = overlapped.GetPianoRoll().GetCurrentTrack();
    auto firstLength = [&] {
        POSITION pos = track->GetFirstNotePosition();
        return track->GetNextNote(pos)->GetLength();
    };
    // The empty queue answers Cancel, so the overlap stays. OK shortens the first note to end
    // where the second starts and leaves an undo step.
    overlapped.OnCommand(32860);
    EXPECT_EQ(firstLength(), 960u);
    m_dialogs.normalizeAnswers.push_back(cx::IDOK);
    overlapped.OnCommand(32860);
    EXPECT_EQ(firstLength(), 480u);
    EXPECT_TRUE(track->CanUndo());

    // The singer list opens the editor in its list mode.
    overlapped.OnCommand(32911);
    // The editor opens in mode 0 and is given the first singer's (1, 5).
    EXPECT_EQ(m_dialogs.singerModes, std::vector<int>{0});
    EXPECT_EQ(m_dialogs.singersShown, (std::vector<std::pair<int, int>>{{1, 5}})) << "the track's first singer";

    // Customize: the colours and flags go to the skin's score values, the grid flag to the panes.
    m_dialogs.customizeAnswers.push_back([](CustomizeWindowFields& f) {
        EXPECT_EQ(f.colours[0], 1u);
        EXPECT_EQ(f.skinName, "Default");
        f.colours[0] = 0x123456;
        f.showVertGrid = true;
        f.stripeHorzGrid = false;
        f.noteSkinName = "Night";
        return int{cx::IDOK};
    });
    overlapped.OnCommand(32992);
    EXPECT_EQ(m_app.colours[1], 0x123456u);
    EXPECT_EQ(m_app.colours[6], 0u);
    EXPECT_EQ(m_app.colours[7], 1u);
    EXPECT_EQ(m_app.noteSkin, "Night");
    EXPECT_TRUE(overlapped.GetGridLines());

    // The user dictionary's dialog.
    overlapped.OnCommand(32993);
    // With the dictionary loaded, the command calls ActivateUserDictionary once.
    EXPECT_EQ(m_app.dictionaryCalls, 1);
}

TEST_F(ScoreWndCommands, VibratoSettingsAreKeptAndStored)
{
    RecordingSettings recording;
    // The window is built from the fixture's services with the settings replaced by the recorder,
    // and made directly without MakeState.
    ScoreWndServices services = Services();
    services.settings = &recording;
    CScoreWnd w(services);
    EditorAutoVibrato changed;
    changed.on = 0;
    changed.length = 0x10001;
    m_dialogs.vibratoAnswers.push_back([](EditorAutoVibrato&, int& modified) {
        modified = 0;
        return int{cx::IDOK};
    });
    m_dialogs.vibratoAnswers.push_back([&](EditorAutoVibrato& v, int& modified) {
        v = changed;
        modified = 1;
        return int{cx::IDOK};
    });
    // The first answer is OK with modified 0 and stores nothing. The second replaces the values
    // and marks them modified, so they are stored once, length as given, and the window takes on =
    // 0.
    w.OnCommand(33005);
    EXPECT_TRUE(recording.stored.empty()) << "OK without a change stores nothing";
    w.OnCommand(33005);
    ASSERT_EQ(recording.stored.size(), 1u);
    EXPECT_EQ(recording.stored[0].length, 0x10001);
    EXPECT_EQ(w.GetAutoVibrato().on, 0);
}

TEST_F(ScoreWndCommands, RenameBoxRenamesTheTrackAsOneStep)
{
    CScoreWnd& w = MakeState(kSixteen);
    // Sixteen tracks, with track 2 chosen and the window shown before the rename box is opened.
    w.ShowTrack(2);
    w.show();
    const QString before = w.GetTabBar().GetTabName(2);
    ASSERT_TRUE(w.OnCommand(32776));
    CInPlaceEdit* box = w.RenameBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), before);
    EXPECT_EQ(box->maxLength(), CScoreWnd::kMaxRenameLength);
    box->setText("Lead");
    box->setModified(true);
    // Enter with the modified flag commits: the box closes, and the tab and the track both take
    // the new name.
    box->End(CInPlaceEdit::kEnter, true);
    EXPECT_EQ(w.RenameBox(), nullptr);
    EXPECT_EQ(w.GetTabBar().GetTabName(2), "Lead");
    EXPECT_EQ(w.GetPianoRoll().GetTrackAt(2)->GetName(), "Lead");
    // One undo restores the tab name, so the rename was a single undo step.
    w.OnCommand(CScoreWnd::kCmdUndo);
    EXPECT_EQ(w.GetTabBar().GetTabName(2), before);

    // Escape keeps the name.
    ASSERT_TRUE(w.OnCommand(32776));
    w.RenameBox()->setText("Other");
    // Escape without the modified flag closes the box and keeps the old name.
    w.RenameBox()->End(CInPlaceEdit::kEscape, false);
    EXPECT_EQ(w.GetTabBar().GetTabName(2), before);
}

}  // namespace
}  // namespace cxtest
