// Views on a track's events: walking by kind, inserting at a clock, removing with the objects
// a record refers to, writing copies back, the builder's running length and the measured
// length of a track.
#include <gtest/gtest.h>

#include <vector>

#include "seqlib/icons/IconObject.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/SequenceObject.h"

namespace {

// A test icon whose length and continuance the test chooses; the status is passed as both of the
// first two constructor arguments. The continuance decides whether the icon's length lengthens the
// track, as BuilderRunningLength shows.
struct SpanIcon : CIconObject {
    SpanIcon(int status, uint32_t length, int continuous) : CIconObject(status, status, 1), m_continuous(continuous)
    {
        SetLength(length);
    }
    int IsContinuance() const override { return m_continuous; }
    int m_continuous;
};

class ViewTest : public ::testing::Test {
protected:
    // Each test starts from a freshly created, empty track.
    void SetUp() override { ASSERT_EQ(track.Create(), 1); }
    // Inserts a note at clock through a note view.
    void Note(uint32_t clock, uint32_t length, uint32_t number, int after = 1)
    {
        CCsqEventAnote v;
        ASSERT_EQ(v.Attach(&track), 1);
        v.MoveTo(clock);
        ASSERT_EQ(v.Insert(length, number, 64, after), 1);
    }
    // A note view skips other kinds, so this loop ends only when GetNext reports kStatusAfterLast.
    std::vector<uint32_t> NoteNumbers()
    {
        std::vector<uint32_t> out;
        CCsqEventAnote v;
        v.Attach(&track);
        while (v.GetNext() == kEventNote) {
            out.push_back(v.GetNoteNumber());
        }
        return out;
    }
    CSequenceObject track;
};

TEST_F(ViewTest, EmptyTrack)
{
    CCsqEvent v;
    // Attach refuses null; the view then stays unattached and can still take the track.
    EXPECT_EQ(v.Attach(nullptr), 0);
    ASSERT_EQ(v.Attach(&track), 1);
    EXPECT_EQ(v.Attach(&track), 0);  // never re-attached
    EXPECT_EQ(v.GetStatus(), kStatusBeforeFirst);
    EXPECT_EQ(v.GetNext(), kStatusAfterLast);
    EXPECT_EQ(v.GetPrev(), kStatusBeforeFirst);
    // On an empty track the measured length is 0 and Remove finds nothing. Since nothing changed,
    // the modify flag stays 0.
    EXPECT_EQ(v.MeasureSequenceLength(), 0u);
    EXPECT_EQ(v.Remove(1), 0);
    EXPECT_EQ(track.GetModify(), 0);
}

TEST_F(ViewTest, TwoNotesAtOneClock)
{
    Note(480, 240, 60);
    Note(480, 240, 62);  // after the first
    CCsqEventAnote v;
    v.Attach(&track);
    // MoveTo returns the clock reached and stops on the first event at that clock.
    EXPECT_EQ(v.MoveTo(480), 480u);
    EXPECT_EQ(v.GetStatus(), kEventNote);
    EXPECT_EQ(v.GetNoteNumber(), 60u);
    // MoveToRear and MoveToFront move only among the events sharing the current clock.
    EXPECT_EQ(v.MoveToRear(), 1);
    EXPECT_EQ(v.GetNoteNumber(), 62u);
    EXPECT_EQ(v.MoveToFront(), 1);
    EXPECT_EQ(v.GetNoteNumber(), 60u);
    ASSERT_EQ(v.Insert(100, 55, 64, 0), 1);  // before the first, same clock
    EXPECT_EQ(v.GetNoteNumber(), 55u);
    // A note inserted through the view gets channel 0.
    EXPECT_EQ(v.GetChannel(), 0u);
    EXPECT_EQ(NoteNumbers(), (std::vector<uint32_t>{55, 60, 62}));
    // Inserting through a view sets the track's modify flag.
    EXPECT_EQ(track.GetModify(), 1);
    v.MoveTo(100);
    EXPECT_EQ(v.GetStatus(), 0u);  // between events
    // With no event under the cursor there is nothing to move to the front of.
    EXPECT_EQ(v.MoveToFront(), 0);
}

TEST_F(ViewTest, TypedViewsSkipOtherKinds)
{
    // note 0, icon 100, singer 200, MIDI 300, note 400
    auto icon = track.AttachIconObject(new SpanIcon(5, 50, 1));
    // Both icons are attached before the builder runs, so the records below can carry their
    // handles.
    auto singer = track.AttachIconObject(new SpanIcon(7, 0, 0));
    CCsqBuilder b;
    ASSERT_EQ(b.OpenBuffer(&track), 1);
    tagChartSeqEvent n = CCsqBuilder::CreateNoteEvent();
    n.note.noteNumber = 1;
    n.note.length = 10;
    // SetEvent takes a delta from the previous entry, not an absolute clock, which gives the
    // clocks 0, 100, 200, 300 and 400.
    b.SetEvent(0, &n);
    tagChartSeqEvent i = CCsqBuilder::CreateIconEvent();
    i.icon.iconHandle = icon;
    b.SetEvent(100, &i);
    tagChartSeqEvent s = CCsqBuilder::CreateSingerEvent();
    s.singer.iconHandle = singer;
    b.SetEvent(100, &s);
    b.SetEvent(100, nullptr);  // a bare step to 300
    n.note.noteNumber = 2;
    b.SetEvent(100, &n);
    b.CloseBuffer();
    CCsqEventMidi midi;
    midi.Attach(&track);
    midi.MoveTo(300);
    tagChartSeqEvent m{};
    m.header = {kEventMidi, 0xB0, 4};
    m.midi.data1 = 7;
    m.midi.data2 = 100;
    // The base Insert takes the raw MIDI record, and after = 1 places it behind the bare step
    // already at clock 300.
    ASSERT_EQ(midi.CCsqEvent::Insert(&m, 1), 1);

    struct Case {
        CCsqEvent* view;
        uint32_t kind;
        std::vector<uint32_t> clocks;
    };
    CCsqEvent all;
    CCsqEventAnote notes;
    CCsqEventAicon icons;
    CCsqEventSinger singers;
    CCsqEventMidi midis;
    const std::vector<Case> cases = {
        {&notes, kEventNote, {0, 400}},
        {&icons, kEventIcon, {100}},
        {&singers, kEventSinger, {200}},
        {&midis, kEventMidi, {300}},
    };
    // Every typed view must list its kind in clock order both forward from the start and backward
    // from SeekToEnd, and must end after its last match with kStatusAfterLast.
    for (const Case& c : cases) {
        c.view->Attach(&track);
        std::vector<uint32_t> forward;
        while (c.view->GetNext() == c.kind) {
            forward.push_back(c.view->GetPosition());
        }
        EXPECT_EQ(c.view->GetStatus(), kStatusAfterLast);
        EXPECT_EQ(forward, c.clocks) << c.kind;
        std::vector<uint32_t> backward;
        c.view->SeekToEnd();
        while (c.view->GetPrev() == c.kind) {
            backward.insert(backward.begin(), c.view->GetPosition());
        }
        EXPECT_EQ(backward, c.clocks) << c.kind;
    }
    // The plain view sees every entry, the bare step as status 0.
    all.Attach(&track);
    std::vector<uint32_t> kinds;
    for (uint32_t k = all.GetNext(); k != kStatusAfterLast; k = all.GetNext()) {
        kinds.push_back(k);
    }
    EXPECT_EQ(kinds, (std::vector<uint32_t>{kEventNote, kEventIcon, kEventSinger, 0, kEventMidi, kEventNote}));

    tagMidiChannelMessage msg{};
    // MoveTo lands on the first entry at clock 300, the bare step, and MoveToRear reaches the MIDI
    // record behind it.
    ASSERT_EQ(midis.MoveTo(300), 300u);
    EXPECT_EQ(midis.GetStatus(), 0u);  // the bare step: an entry without a record
    ASSERT_EQ(midis.MoveToRear(), 1);
    ASSERT_EQ(midis.GetStatus(), kEventMidi);
    ASSERT_EQ(midis.GetMidiMessage(&msg), 1);
    EXPECT_EQ(msg.status, 0xB0);
    EXPECT_EQ(msg.data2, 100);
    tagMidiChannelMessage other{0x90, 1, 2};
    // A message with a different nonzero status is refused. A status of 0 keeps the record's 0xB0
    // and changes only the data bytes, which Write then commits.
    EXPECT_EQ(midis.SetMidiMessage(&other), 0);
    tagMidiChannelMessage keepStatus{0, 7, 90};
    EXPECT_EQ(midis.SetMidiMessage(&keepStatus), 1);
    EXPECT_EQ(midis.Write(), 1);
    midis.MoveTo(300);
    midis.MoveToRear();
    ASSERT_EQ(midis.GetMidiMessage(&msg), 1);
    EXPECT_EQ(msg.status, 0xB0);
    EXPECT_EQ(msg.data2, 90);
    EXPECT_EQ(midis.Remove(1), 0);  // MIDI records go only through Remove()
    EXPECT_EQ(midis.Remove(), 1);
    // With its only record gone, the MIDI view finds nothing more.
    EXPECT_EQ(midis.GetNext(), kStatusAfterLast);
}

TEST_F(ViewTest, RemoveWithDetachFreesHandles)
{
    Note(0, 480, 60);
    CCsqEventAnote v;
    v.Attach(&track);
    v.MoveTo(0);
    uint32_t lyric = track.AttachLyricObject(new CLyricObject);
    uint32_t vibrato = track.AttachIconObject(new SpanIcon(4, 200, 1));
    uint32_t head = track.AttachIconObject(new SpanIcon(1, 60, 0));
    // Handles are set with detach 0, so no earlier object is deleted. Write then commits the
    // handles to the record, which is what Remove(1) reads.
    v.SetLyricHandle(lyric, 0);
    v.SetVibratoIconHandle(vibrato, 0);
    v.SetNoteHeadIconHandle(head, 0);
    ASSERT_EQ(v.Write(), 1);
    EXPECT_EQ(v.GetNoteHeadIconLength(), 60u);
    uint32_t id = v.GetEventID();
    ASSERT_NE(track.QueryEventID(id), nullptr);

    // Remove(1) deletes the record together with the lyric and icon objects its handles name, and
    // their handles become free.
    ASSERT_EQ(v.Remove(1), 1);
    EXPECT_EQ(track.QueryEventID(id), nullptr);
    EXPECT_EQ(track.LookupLyricObject(lyric), nullptr);
    EXPECT_EQ(track.LookupIconObject(vibrato), nullptr);
    EXPECT_EQ(track.LookupIconObject(head), nullptr);
    // The freed handles come back.
    EXPECT_EQ(track.AttachIconObject(new SpanIcon(4, 1, 1)), vibrato);
    EXPECT_EQ(track.AttachLyricObject(new CLyricObject), lyric);
}

TEST_F(ViewTest, SetHandleWithDetachDeletesTheOldObject)
{
    Note(0, 480, 60);
    uint32_t first = track.AttachIconObject(new SpanIcon(3, 10, 0));
    uint32_t second = track.AttachIconObject(new SpanIcon(3, 20, 0));
    CCsqEventAnote v;
    v.Attach(&track);
    v.MoveTo(0);
    v.SetNoteTailIconHandle(first, 0);
    // Setting the second handle with detach 1 deletes the object the first handle named. The tail
    // length is then read through the new handle: 20.
    v.SetNoteTailIconHandle(second, 1);
    EXPECT_EQ(track.LookupIconObject(first), nullptr);
    EXPECT_EQ(v.GetNoteTailIconLength(), 20u);
    // The length is written into the icon object itself, so it shows through LookupIconObject.
    EXPECT_EQ(v.SetNoteTailIconLength(30), 1);
    EXPECT_EQ(track.LookupIconObject(second)->GetLength(), 30u);
    v.SetNoteTailIconHandle(0, 0);
    // With a zero handle there is no icon whose length could be set.
    EXPECT_EQ(v.SetNoteTailIconLength(30), 0);
}

TEST_F(ViewTest, WritesReachTheRecordOnlyThroughWrite)
{
    Note(0, 480, 60);
    CCsqEventAnote v;
    v.Attach(&track);
    v.MoveTo(0);
    // The setters change only the view's copy; the record keeps note 60 until Write.
    v.SetNoteNumber(72);
    v.SetNoteLength(960);
    EXPECT_EQ(track.QueryEventID(v.GetEventID())->note.noteNumber, 60);
    ASSERT_EQ(v.Write(), 1);
    EXPECT_EQ(track.QueryEventID(v.GetEventID())->note.noteNumber, 72);
    // The measured length follows the written record: one note at 0 lasting 960.
    EXPECT_EQ(v.MeasureSequenceLength(), 960u);
    // A copy whose sub-kind no longer matches the record is not written.
    v.GetAnoteEventParam()->header.subKind = 0x91;
    EXPECT_EQ(v.Write(), 0);
    v.MoveTo(5);
    EXPECT_EQ(v.Write(), 0);  // no current event
}

TEST_F(ViewTest, MalformedRecordsAreRefused)
{
    CCsqEvent v;
    v.Attach(&track);
    // Each header is kind, sub-kind and size. Insert refuses a size that does not fit the kind, a
    // master-track kind and kind 0.
    tagChartSeqEvent r{};
    const std::vector<tagEventHeader> bad = {
        {kEventNote, 0, 8},    // a note with an icon's size
        {kEventIcon, 0, 32},
        {kMasterTempo, 0, 12},
        {0, 0, 0},
    };
    for (const auto& h : bad) {
        r.header = h;
        EXPECT_EQ(v.Insert(&r, 0), 0) << h.kind;
    }
    EXPECT_EQ(v.Insert(nullptr, 0), 0);
    CCsqEventAnote notes;
    notes.Attach(&track);
    r = CCsqBuilder::CreateSingerEvent();
    // A typed view refuses records of another kind.
    EXPECT_EQ(notes.Insert(&r, 0), 0);  // a singer record through the note view
    // None of the attempts above added an entry.
    EXPECT_EQ(track.GetEventBuffer()->GetEntryCount(), 0u);
    CCsqBuilder b;
    b.OpenBuffer(&track);
    r.header = {kEventMidi, 0x90, 4};
    // The builder refuses MIDI records; they go in through a view's Insert, as in
    // TypedViewsSkipOtherKinds.
    EXPECT_EQ(b.SetEvent(0, &r), 0);
}

TEST_F(ViewTest, BuilderRunningLength)
{
    // CloseBuffer sets the track length from the steps. A note 1920 long at 0 followed by a singer
    // at 480 gives 480. A second note at 480 lasting 100 leaves 1920, since 580 < 1920. A
    // continuous icon at 100 lasting 500 gives 600, a point icon gives 0, and a bare step at 300
    // after a 100-tick note gives 300.
    struct Step {
        uint32_t delta;
        int kind;  // 0 bare, 1 note(len), 2 continuous icon(len), 3 point icon(len), 4 singer
        uint32_t length;
    };
    struct Case {
        std::vector<Step> steps;
        uint32_t expected;
    };
    const std::vector<Case> cases = {
        {{{0, 1, 1920}, {480, 4, 0}}, 480},  // a singer change sets the length to its clock
        {{{0, 1, 1920}, {480, 1, 100}}, 1920},
        {{{100, 2, 500}}, 600},
        {{{100, 3, 500}}, 0},  // a point icon does not lengthen the track
        {{{0, 1, 100}, {300, 0, 0}}, 300},
    };
    for (const Case& c : cases) {
        CSequenceObject t;
        ASSERT_EQ(t.Create(), 1);
        CCsqBuilder b;
        ASSERT_EQ(b.OpenBuffer(&t), 1);
        for (const Step& s : c.steps) {
            tagChartSeqEvent r{};
            switch (s.kind) {
            // A bare step has no record, so continue skips the SetEvent call below.
            case 0: ASSERT_EQ(b.SetEvent(s.delta, nullptr), 1); continue;
            case 1:
                r = CCsqBuilder::CreateNoteEvent();
                r.note.length = s.length;
                break;
            case 2:
            case 3:
                r = CCsqBuilder::CreateIconEvent();
                // The builder registers the icon with the track it was opened on and returns its
                // handle.
                r.icon.iconHandle = b.RegisterIconObject(new SpanIcon(5, s.length, s.kind == 2));
                break;
            default: r = CCsqBuilder::CreateSingerEvent(); break;
            }
            ASSERT_EQ(b.SetEvent(s.delta, &r), 1);
        }
        ASSERT_EQ(b.CloseBuffer(), 1);
        EXPECT_EQ(t.GetLength(), c.expected);
        EXPECT_EQ(b.SetEvent(0, nullptr), 0);  // closed
    }
}

// A note covers 0 to 1000, a continuous icon 200 to 3200 and a singer 5000 to 5100, so the latest
// end is 5100. Once the singer is removed, the icon's 3200 is the latest.
TEST_F(ViewTest, MeasureSequenceLengthTakesTheLatestEnd)
{
    uint32_t dyn = track.AttachIconObject(new SpanIcon(5, 3000, 1));
    uint32_t singer = track.AttachIconObject(new SpanIcon(7, 100, 0));
    Note(0, 1000, 60);
    CCsqEventAicon icons;
    icons.Attach(&track);
    icons.MoveTo(200);
    ASSERT_EQ(icons.Insert(dyn, 3000, 0), 1);
    CCsqEventSinger singers;
    singers.Attach(&track);
    singers.MoveTo(5000);
    ASSERT_EQ(singers.Insert(singer, 100, 0), 1);
    CCsqEvent v;
    v.Attach(&track);
    v.MoveTo(200);
    EXPECT_EQ(v.MeasureSequenceLength(), 5100u);
    EXPECT_EQ(v.GetPosition(), 200u);  // the cursor is kept
    ASSERT_EQ(singers.MoveTo(5000), 5000u);
    ASSERT_EQ(singers.Remove(1), 1);
    EXPECT_EQ(v.MeasureSequenceLength(), 3200u);
    EXPECT_EQ(track.LookupIconObject(singer), nullptr);
}

TEST_F(ViewTest, TimeEditsMoveLaterEvents)
{
    Note(0, 100, 1);
    Note(480, 100, 2);
    Note(960, 100, 3);
    // Clearing the flag first shows that InsertTime itself sets it.
    track.SetModify(0);
    CCsqEventAnote v;
    v.Attach(&track);
    // Events at or after 480 move later by 240, so 480 and 960 become 720 and 1200 while the note
    // at 0 stays.
    EXPECT_EQ(v.InsertTime(480, 240), 1);
    EXPECT_EQ(track.GetModify(), 1);
    EXPECT_EQ(v.GetStatus(), 0u);  // the cursor stays at 480, now between events
    std::vector<uint32_t> clocks;
    v.SeekToBegin();
    while (v.GetNext() == kEventNote) {
        clocks.push_back(v.GetPosition());
    }
    EXPECT_EQ(clocks, (std::vector<uint32_t>{0, 720, 1200}));
    // Removing from 100 to the end pulls the later notes back to 100 instead of deleting them,
    // giving 0, 100, 100.
    EXPECT_EQ(v.RemoveTime(100, 10000), 1);  // only up to the end
    clocks.clear();
    v.SeekToBegin();
    while (v.GetNext() == kEventNote) {
        clocks.push_back(v.GetPosition());
    }
    EXPECT_EQ(clocks, (std::vector<uint32_t>{0, 100, 100}));
    EXPECT_EQ(v.InsertTime(5000, 1), 0);  // past the end
    EXPECT_EQ(v.RemoveTime(100, 1), 0);   // at the end
}

}  // namespace
