// The piano roll's coordinates, rectangles, hit testing, track list and painting.
#include <gtest/gtest.h>

#include <QPainter>

#include "../model/TrackFixture.h"
#include "RollFixture.h"
#include "RulerTest.h"
#include "editor/model/UndoAction.h"
#include "editor/score/PianoRollPictures.h"

using namespace cxtest;

namespace {


// Each test gets a fresh RollRig. It is created after RulerTest::SetUp and destroyed before
// RulerTest::TearDown, so the rig exists only while the base fixture's state does. The rig starts
// with the song top at the roll's left edge and note 77 as the top row.
class PianoRollTest : public RulerTest {
protected:
    void SetUp() override
    {
        RulerTest::SetUp();
        r = std::make_unique<RollRig>();
        r->rig.ruler.m_scrollPos = r->rig.ruler.ClockToScreen(kTop);  // the song top at the roll's left
        r->roll.SetVerticalScroll(500);                                 // note 77 at the top
    }
    void TearDown() override
    {
        r.reset();
        RulerTest::TearDown();
    }
    std::unique_ptr<RollRig> r;
};

// Forces the alpha byte to 0xFF, so pixels from images whose alpha is zero or undefined still
// compare equal to the opaque QRgb constants the tests expect.
QRgb Pixel(const QImage& image, QPoint p)
{
    return image.pixel(p) | 0xFF000000;
}

// Scans the rectangle inclusively, because QRect::right() and bottom() name the last pixel. It
// stops at the first match and returns false for an empty rectangle. The colour gets the same
// alpha forcing, so callers may pass colours such as qRgb values without caring about alpha.
bool Contains(const QImage& image, const QRect& rect, QRgb colour)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (Pixel(image, {x, y}) == (colour | 0xFF000000)) return true;
        }
    }
    return false;
}

}  // namespace

// Checks at several scroll values that rows tile the roll with no gaps or overlaps. Scroll 7 is
// not a multiple of the key height, so rows straddle pixel boundaries. Scroll 999 tests the far
// end of the range.
TEST_F(PianoRollTest, EveryPixelOfEveryRowMapsBackToItsNote)
{
    for (int scroll : {0, 7, 500, 999}) {
        r->roll.SetVerticalScroll(scroll);
        const int kh = r->roll.GetKeyHeight();
        // The key height stays 10 whatever the scroll. With 128 rows the roll's content is 1280
        // pixels tall.
        ASSERT_EQ(kh, 10);
        for (int note = 0; note < 128; ++note) {
            const int top = r->roll.RowTop(note);
            // Every pixel row from RowTop(note) up to RowTop(note) + 9 must map back to the same
            // note. Rows above row 127 map to 128 and rows below row 0 map to -1, so callers must
            // range-check the result.
            for (int y = top; y < top + kh; ++y) ASSERT_EQ(r->roll.NoteAtY(y), note) << "scroll " << scroll << " y " << y;
        }
        // Just above the rows and just below them: no note.
        EXPECT_EQ(r->roll.NoteAtY(r->roll.RowTop(127) - 1), 128);
        EXPECT_EQ(r->roll.NoteAtY(r->roll.RowTop(0) + kh), -1);
    }
}

// Note 60 is named C3, so octaves start at -2. For example, 127 = 10 × 12 + 7 gives G, and octave
// 10 - 2 gives G8. The black keys shown use a sharp for 61 and a flat for 70. Out-of-range values
// give no name.
TEST_F(PianoRollTest, NoteNames)
{
    EXPECT_EQ(CPianoRoll::NoteName(0), "C-2");
    EXPECT_EQ(CPianoRoll::NoteName(60), "C3");
    EXPECT_EQ(CPianoRoll::NoteName(61), "C#3");
    EXPECT_EQ(CPianoRoll::NoteName(70), "Bb3");
    EXPECT_EQ(CPianoRoll::NoteName(127), "G8");
    EXPECT_EQ(CPianoRoll::NoteName(128), "");
    EXPECT_EQ(CPianoRoll::NoteName(-1), "");
}

// At this zoom 480 clocks span 96 pixels, so one pixel is 5 clocks. The 15-clock note would be 3
// pixels, and the 10-clock crescendo 2 pixels; both are widened to the 10-pixel minimum. Notes are
// 8 pixels high at their row top. Dynamics items are 20 by 14 at the row of their value.
TEST_F(PianoRollTest, ItemRectangles)
{
    TrackBuilder b;
    b.Note({kTop, 480, 60, {"a"}, 1, 0, true, 0})          // 96 pixels
        .Note({kTop + 960, 15, 62, {"b"}, 0, 0, true, 10})  // 3 pixels: drawn 10 wide
        .Dynamics(kTop + 1920, 1, 0, 64)
        .Dynamics(kTop + 2400, 2, 480, 66)
        .Dynamics(kTop + 3000, 3, 10, 66);
    CEditTrack* track = r->AddTrack(b);
    // The mask yields notes and icons together, in the order built, which here is also clock
    // order: two notes, then the three dynamics.
    POSITION pos = track->GetFirstItemPosition(kItemNote | kItemIcon);
    auto next = [&] { return track->GetNextItem(pos, kItemNote | kItemIcon); };
    auto* long_ = static_cast<CEditNoteItem*>(next());
    auto* short_ = static_cast<CEditNoteItem*>(next());
    CEditItem* mark = next();
    CEditItem* cresc = next();
    CEditItem* tiny = next();
    const int x0 = r->roll.ClockToX(kTop);
    EXPECT_EQ(r->roll.ItemRect(long_), QRect(x0, r->roll.RowTop(60), 96, 8));
    EXPECT_EQ(r->roll.ItemRect(short_).width(), 10);
    EXPECT_EQ(r->roll.ItemRect(mark), QRect(r->roll.ClockToX(kTop + 1920), r->roll.RowTop(64), 20, 14));
    EXPECT_EQ(r->roll.ItemRect(cresc).width(), 96);
    EXPECT_EQ(r->roll.ItemRect(tiny).width(), 10);

    // Bands below the note's middle, each when its bit is set.
    const CPianoRoll::NoteLayout l = r->roll.LayoutNote(r->roll.ItemRect(long_));
    const int middle = r->roll.RowTop(60) + 4;
    EXPECT_EQ(l.lyricBand, QRect(x0, r->roll.RowTop(60) - 13, 96, 14));
    EXPECT_EQ(l.phonemeBand.top(), middle);
    EXPECT_EQ(l.iconBand.top(), middle + 16);
    EXPECT_EQ(l.vibratoBand.top(), middle + 30);
    EXPECT_EQ(r->roll.HeadIconRect(l), QRect(x0, middle + 16, 20, 14));
    // The tail icon is right-aligned in the icon band: x0 + 96 - 20 = x0 + 76.
    EXPECT_EQ(r->roll.TailIconRect(l), QRect(x0 + 76, middle + 16, 20, 14));
    // With phonemes and icons masked off, the phoneme band becomes null and the vibrato band moves
    // up to the middle. Each hidden band gives up its height.
    r->roll.SetViewMask(CPianoRoll::kViewLyrics | CPianoRoll::kViewVibratos);
    const CPianoRoll::NoteLayout bare = r->roll.LayoutNote(r->roll.ItemRect(long_));
    EXPECT_TRUE(bare.phonemeBand.isNull());
    EXPECT_EQ(bare.vibratoBand.top(), middle);
    r->roll.SetViewMask(CPianoRoll::kDefaultViewMask);

    // The long note's vibrato covers the note (the builder gives it the note's length); the
    // short note's vibrato cannot be 10 pixels from its delay and ends at the note's end.
    const QRect vib = r->roll.VibratoRect(long_, l);
    EXPECT_EQ(vib.left(), x0);
    // The short note's vibrato rectangle takes the 10-pixel minimum and is aligned to the note's
    // right edge, not its start.
    const CPianoRoll::NoteLayout sl = r->roll.LayoutNote(r->roll.ItemRect(short_));
    const QRect shortVib = r->roll.VibratoRect(short_, sl);
    EXPECT_EQ(shortVib.width(), 10);
    EXPECT_EQ(shortVib.right(), sl.note.right());
}

// The expected flags combine 0x1000 for the roll area or 0x2000 for the keyboard with 16 (note
// body), 64 (a note sub-part) or 32 (an icon). Low bits mark zones: 1 left edge, 2 right edge, 4
// vibrato zone. Part runs 1 to 7, covering note, lyric, phoneme, head, tail, vibrato and icon.
// Element is the lyric or phoneme index, or the keyboard note.
TEST_F(PianoRollTest, HitTesting)
{
    TrackBuilder b;
    b.Note({kTop, 960, 60, {"ka", "ra"}, 1, 2, true, 0}).Dynamics(kTop + 1920, 1, 0, 64).Dynamics(kTop + 2400, 2, 480, 66);
    CEditTrack* track = r->AddTrack(b);
    // Adds bit 8 to the default mask. The tail-icon case below then removes kViewTailIcons to show
    // that the tail hit depends on the mask.
    r->roll.SetViewMask(CPianoRoll::kDefaultViewMask | 8);
    POSITION notePos = track->GetFirstNotePosition();
    // A note position here is the item pointer itself, so the cast yields the note; ItemRect also
    // accepts the position directly further down.
    auto* note = static_cast<CEditNoteItem*>(notePos);
    const QRect n = r->roll.ItemRect(note);
    const CPianoRoll::NoteLayout l = r->roll.LayoutNote(n);
    const QRect lyric1 = r->roll.LyricLabelRect(note, l, 1);
    const QRect phoneme0 = r->roll.PhonemeLabelRect(note, l, 0);
    const QRect vib = r->roll.VibratoRect(note, l);
    struct Case {
        const char* what;
        QPoint point;
        uint32_t flags;
        uint16_t part;
        int element;
    };
    // The right-edge zone covers right() - 3 to right(), so right() - 4 is already body. A
    // left-edge point 2 pixels in still counts as an edge. The vibrato zone flag appears 10 pixels
    // in, with neither edge flag. The crescendo's right edge is found near 2400 + 480 = 2880
    // clocks. The keyboard case uses the last pixel row of row 61 (RowTop + 9).
    const Case cases[] = {
        {"body", {n.left() + 20, n.top() + 2}, 0x1000 | 16, 1, -1},
        {"left edge", {n.left() + 2, n.top() + 2}, 0x1000 | 16 | 1, 1, -1},
        {"right edge", {n.right() - 3, n.top() + 2}, 0x1000 | 16 | 2, 1, -1},
        {"just inside right", {n.right() - 4, n.top() + 2}, 0x1000 | 16, 1, -1},
        {"lyric 1", {lyric1.left() + 1, lyric1.top() + 2}, 0x1000 | 64, 2, 1},
        {"phoneme 0", {phoneme0.left() + 1, phoneme0.bottom() - 1}, 0x1000 | 64, 3, 0},
        {"head", {l.iconBand.left() + 5, l.iconBand.top() + 5}, 0x1000 | 64, 4, -1},
        {"tail", {l.iconBand.right() - 5, l.iconBand.top() + 5}, 0x1000 | 64, 5, -1},
        {"vibrato left", {vib.left() + 1, vib.top() + 5}, 0x1000 | 64 | 1, 6, -1},
        {"vibrato zone", {vib.left() + 10, vib.top() + 5}, 0x1000 | 64 | 4, 6, -1},
        {"vibrato middle", {vib.center().x(), vib.top() + 5}, 0x1000 | 64, 6, -1},
        {"vibrato right", {vib.right() - 1, vib.top() + 5}, 0x1000 | 64 | 2, 6, -1},
        {"mark", r->At(kTop + 1920, 64, 5, 5), 0x1000 | 32, 7, -1},
        {"crescendo right", {r->roll.ClockToX(kTop + 2880) - 2, r->roll.RowTop(66) + 5}, 0x1000 | 32 | 2, 7, -1},
        {"empty", r->At(kTop + 5000, 40), 0x1000, 0, -1},
        {"keyboard", {50, r->roll.RowTop(61) + 9}, 0x2000, 0, 61},
        {"outside", {1800, 200}, 0, 0, -1},
    };
    for (const Case& c : cases) {
        // A fresh hit record per case keeps part and element from an earlier case out of the
        // comparison.
        PianoRollHit hit;
        EXPECT_EQ(r->roll.HitTest(c.point, hit), c.flags) << c.what;
        EXPECT_EQ(hit.part, c.part) << c.what;
        EXPECT_EQ(hit.element, c.element) << c.what;
    }
    // The tail icon needs bit 8 or 16 of the view mask.
    r->roll.SetViewMask(CPianoRoll::kDefaultViewMask & ~CPianoRoll::kViewTailIcons);
    PianoRollHit hit;
    EXPECT_EQ(r->roll.HitTest({l.iconBand.right() - 5, l.iconBand.top() + 5}, hit), 0x1000u);
    // Without a current track only the roll flag.
    r->roll.SetViewMask(CPianoRoll::kDefaultViewMask);
    // With no current track, the point over the note no longer hits it, so only the current
    // track's items are hit-tested.
    r->roll.SetCurrentTrack(nullptr, false);
    EXPECT_EQ(r->roll.HitTest({n.left() + 20, n.top() + 2}, hit), 0x1000u);
}

TEST_F(PianoRollTest, CursorsAndReadouts)
{
    TrackBuilder b;
    b.Note({kTop, 960, 60, {"a"}, 0, 0, true, 0});
    CEditTrack* track = r->AddTrack(b);
    const QRect n = r->roll.ItemRect(track->GetFirstNotePosition());
    struct Case {
        int tool;
        QPoint point;
        int cursor;
    };
    // Tool 0 gives different cursors for body, right edge and empty space. Tool 1 shows its own
    // cursor on empty space but the body cursor over a note. Tool 2 has a cursor in the roll but
    // none over the keyboard at x 5.
    const Case cases[] = {
        {0, {n.left() + 20, n.top() + 2}, 1011},
        {0, {n.right() - 2, n.top() + 2}, 1084},
        {0, r->At(kTop + 4000, 70), 0},
        {1, r->At(kTop + 4000, 70), 287},
        {1, {n.left() + 20, n.top() + 2}, 1011},
        {2, r->At(kTop + 4000, 70), 203},
        {2, {5, 300}, 0},
    };
    for (const Case& c : cases) {
        r->roll.SetTool(c.tool);
        r->roll.HitTestAt(c.point);
        EXPECT_EQ(r->roll.GetCursorId(), c.cursor) << c.tool << " " << c.point.x();
    }
    // Left of the song top the pencil is refused.
    r->rig.ruler.m_scrollPos = 0;
    r->roll.SetTool(1);
    r->roll.HitTestAt(r->At(960, 70));
    EXPECT_EQ(r->roll.GetCursorId(), 1086);
    EXPECT_FALSE(r->roll.SetTool(3));

    // Positions are cleared so back() comes from this move. Readouts are not cleared, yet exactly
    // one is expected, so the earlier HitTestAt calls produced none.
    r->owner.positions.clear();
    r->roll.OnMouseMove(0, r->At(1920, 64, 0));
    ASSERT_EQ(r->owner.readouts.size(), 1u);
    EXPECT_EQ(r->owner.readouts.back(), std::make_pair(4, 64));
    EXPECT_EQ(r->owner.positions.back(), std::make_pair(4, 1920));
}

// Every edit must keep the roll's track list and the sequence's object list in the same order. The
// names helper prints both, joined by '|'.
TEST_F(PianoRollTest, TrackList)
{
    for (int i = 0; i < 3; ++i) {
        TrackBuilder b;
        b.Note({kTop + 480u * i, 480, static_cast<uint16_t>(60 + i), {"a"}});
        CEditTrack* t = r->AddTrack(b);
        t->SetName("T" + std::to_string(i));
        t->SetPlayMode(1);
    }
    auto names = [&] {
        std::string s;
        for (int i = 0; i < r->roll.GetTrackCount(); ++i) s += r->roll.GetTrackAt(i)->GetName() + ",";
        TrackPosition p = r->sequence.GetHeadObjectPosition();
        s += "|";
        while (CSequenceObject* o = r->sequence.GetNextObject(p)) s += o->GetName() + ",";
        return s;
    };
    EXPECT_EQ(names(), "T0,T1,T2,|T0,T1,T2,");
    // Colour indices follow creation order, so the third track gets 2.
    EXPECT_EQ(r->roll.GetTrackAt(2)->GetColorIndex(), 2);

    CEditTrack* t1 = r->roll.GetTrackAt(1);
    // InsertTrack(ref, true) places the new track after ref; InsertTrack(nullptr, false) places it
    // at the head. The fourth track inherits play mode 1 without a message box. The fifth gets
    // mode 0, and one box is recorded.
    CEditTrack* added = r->roll.InsertTrack(t1, true);
    ASSERT_NE(added, nullptr);
    added->SetName("N");
    EXPECT_EQ(names(), "T0,T1,N,T2,|T0,T1,N,T2,");
    EXPECT_EQ(added->GetPlayMode(), 1);  // the fourth with play mode 1
    EXPECT_TRUE(m_boxes.empty());
    CEditTrack* fifth = r->roll.InsertTrack(nullptr, false);
    ASSERT_NE(fifth, nullptr);
    fifth->SetName("F");
    EXPECT_EQ(fifth->GetPlayMode(), 0);
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(names(), "F,T0,T1,N,T2,|F,T0,T1,N,T2,");

    // Detach and restore: back after its predecessor.
    r->roll.SetCurrentTrack(t1, false);
    // The undo action records the track's place. Detaching the current track clears the current
    // track. Restoring puts it back after its predecessor T0 and leaves listPosition naming t1.
    CTrackUndoAction action(&r->rig.owner, 1);
    ASSERT_TRUE(r->roll.DetachTrack(t1, action));
    EXPECT_EQ(r->roll.GetCurrentTrack(), nullptr);
    EXPECT_EQ(names(), "F,T0,N,T2,|F,T0,N,T2,");
    ASSERT_TRUE(r->roll.RestoreTrack(action));
    EXPECT_EQ(names(), "F,T0,T1,N,T2,|F,T0,T1,N,T2,");
    EXPECT_EQ(action.listPosition, t1);

    // MoveTrack uses the same reference and flag pair as InsertTrack: a null reference with true
    // moves to the end, and (fifth, false) moves to just before fifth.
    ASSERT_TRUE(r->roll.MoveTrack(t1, nullptr, true));
    EXPECT_EQ(names(), "F,T0,N,T2,T1,|F,T0,N,T2,T1,");
    ASSERT_TRUE(r->roll.MoveTrack(t1, fifth, false));
    EXPECT_EQ(names(), "T1,F,T0,N,T2,|T1,F,T0,N,T2,");

    r->roll.SetCurrentTrack(fifth, false);
    // With true the track is destroyed and nullptr comes back. With false ownership of the track
    // is returned, and its sequence object must then be freed by the caller too. Three play-mode-1
    // tracks remain (T0, T1, T2).
    EXPECT_EQ(r->roll.RemoveTrack(fifth, true), nullptr);
    EXPECT_EQ(r->roll.GetCurrentTrack(), nullptr);
    EXPECT_EQ(names(), "T1,T0,N,T2,|T1,T0,N,T2,");
    std::unique_ptr<CEditTrack> kept = r->roll.RemoveTrack(added, false);
    ASSERT_NE(kept, nullptr);
    std::unique_ptr<CSequenceObject> object(kept->GetSequenceObject());  // back to the caller
    EXPECT_EQ(names(), "T1,T0,T2,|T1,T0,T2,");
    EXPECT_EQ(r->roll.CountTracksWithPlayMode(1), 3);
    EXPECT_TRUE(r->roll.CanUseRealtimePlayMode(true));
}

// ---- painting

TEST_F(PianoRollTest, BackgroundPatternsBySongZoneAndRow)
{
    // The song top in the middle of the roll.
    r->rig.ruler.m_scrollPos = r->rig.ruler.ClockToScreen(kTop) - 400;
    r->roll.SetVerticalScroll(330);  // rows 94 down to 55
    const QImage image = r->Paint();
    const int inside = r->roll.ClockToX(kTop) + 200;
    const int outside = r->roll.ClockToX(kTop) - 200;
    // At the fixture scroll the song top is at x 142, the roll's left edge; scrolling back 400
    // screen pixels moves it to 542.
    ASSERT_EQ(r->roll.ClockToX(kTop), 142 + 400);
    auto rowPixel = [&](int x, int note, int dy) { return Pixel(image, {x, r->roll.RowTop(note) + dy}); };
    // Inside the song: rows 36..83 (white keys, off their lines) show the background colour;
    // above 83 the light pattern; outside the song the grey one.
    EXPECT_EQ(rowPixel(inside, 72, 4), kFlatBackground);      // C4, a white key
    EXPECT_EQ(rowPixel(inside, 83, 4), kFlatBackground);      // B4
    EXPECT_EQ(rowPixel(inside, 82, 4), kFlatHorzGrid);        // Bb4: a stripe
    EXPECT_EQ(rowPixel(inside, 84, 4), 0xFFBBBCBBu);          // C5: light
    EXPECT_EQ(rowPixel(inside, 85, 4), 0xFF828482u);          // C#5: light stripe
    EXPECT_EQ(rowPixel(outside, 72, 4), 0xFF999999u);         // grey
    EXPECT_EQ(rowPixel(outside, 73, 4), 0xFF6C6C6Au);         // grey stripe
    // The E/F boundary: a line on F's bottom pixel row.
    EXPECT_EQ(rowPixel(inside, 65, 9), kFlatHorzGrid);
    EXPECT_EQ(rowPixel(inside, 65, 5), kFlatBackground);
    // From the song end on: grey again.
    r->rig.ruler.m_scrollPos = r->rig.ruler.ClockToScreen(r->rig.ruler.GetSongEndClock()) - 400;
    // The background is released before repainting so the next paint does not reuse the pattern
    // built for the previous state.
    r->roll.ReleaseBackground();
    const QImage end = r->Paint();
    EXPECT_EQ(Pixel(end, {142 + 200, r->roll.RowTop(72) + 4}), kFlatBackground);
    EXPECT_EQ(Pixel(end, {142 + 600, r->roll.RowTop(72) + 4}), 0xFF999999u);

    // Without the stripe flag: one line on every row's top pixel row.
    r->skin.score.stripeHorzGrid = false;
    r->roll.ReleaseBackground();
    r->rig.ruler.m_scrollPos = r->rig.ruler.ClockToScreen(kTop);
    const QImage plain = r->Paint();
    EXPECT_EQ(Pixel(plain, {600, r->roll.RowTop(82) + 4}), kFlatBackground);
    EXPECT_EQ(Pixel(plain, {600, r->roll.RowTop(82)}), kFlatHorzGrid);

    // Below note 0.
    r->roll.SetVerticalScroll(1280 - 200);
    const QImage low = r->Paint();
    EXPECT_EQ(Pixel(low, {600, r->roll.RowTop(0) + 15}), 0xFFF0F0F0u);
}

TEST_F(PianoRollTest, NotesByStateAndOtherTracks)
{
    TrackBuilder a;
    a.Note({kTop, 480, 70, {"a"}}).Note({kTop + 960, 480, 72, {"b"}});
    CEditTrack* current = r->AddTrack(a);
    TrackBuilder b;
    b.Note({kTop + 1920, 480, 74, {"c"}});
    r->AddTrack(b);
    TrackBuilder c;
    c.Note({kTop + 2880, 40, 74, {"d"}});
    r->AddTrack(c);
    // Mask 0 hides every band, so only note images and other-track bars are drawn.
    r->roll.SetViewMask(0);
    POSITION pos = current->GetFirstNotePosition();
    CEditNoteItem* first = current->GetNextNote(pos);
    CEditNoteItem* second = current->GetNextNote(pos);
    // Selecting the second note switches it from image 0 to image 1. The first note's head, body
    // and tail pixels all show image 0, and the pixel just past its right edge does not.
    second->ModifyFlags(kFlagSelected, 0);
    const QImage image = r->Paint();
    const QRect n1 = r->roll.ItemRect(first);
    const QRect n2 = r->roll.ItemRect(second);
    EXPECT_EQ(Pixel(image, n1.topLeft() + QPoint(1, 3)), FlatNote(0, 0));            // head
    EXPECT_EQ(Pixel(image, n1.center()), FlatNote(0, 0));                            // body
    EXPECT_EQ(Pixel(image, {n1.right() - 1, n1.top() + 3}), FlatNote(0, 0));         // tail
    EXPECT_EQ(Pixel(image, {n1.right() + 1, n1.top() + 3}) == FlatNote(0, 0), false);
    EXPECT_EQ(Pixel(image, n2.center()), FlatNote(0, 1));  // selected: image 1
    // Other tracks: bars 3 pixels high in their colours from the row middle - 1.
    const int x = r->roll.ClockToX(kTop + 1920) + 30;
    // Other-track bars are centred on row top + 5 and cover middle - 1 to middle + 1. Here that is
    // 3 pixel rows.
    const int middle = r->roll.RowTop(74) + 5;
    EXPECT_EQ(Pixel(image, {x, middle - 1}), FlatTrackColour(1));
    EXPECT_EQ(Pixel(image, {x, middle + 1}), FlatTrackColour(1));
    EXPECT_NE(Pixel(image, {x, middle - 2}), FlatTrackColour(1));
    EXPECT_NE(Pixel(image, {x, middle + 2}), FlatTrackColour(1));
    // A short one is 10 pixels wide.
    const int sx = r->roll.ClockToX(kTop + 2880);
    // The 40-clock note would be 8 pixels but is drawn 10 wide, so sx + 8 still lies on the bar.
    EXPECT_EQ(Pixel(image, {sx + 8, middle}), FlatTrackColour(2));
    // Hidden other tracks.
    r->roll.SetShowOtherTracks(false);
    EXPECT_NE(Pixel(r->Paint(), {x, middle}), FlatTrackColour(1));
}

TEST_F(PianoRollTest, LyricsLabelsAndIcons)
{
    TrackBuilder b;
    b.Note({kTop, 960, 70, {"ka", "ra"}, 1, 0, true, 0}).Dynamics(kTop + 1920, 1, 0, 72);
    CEditTrack* track = r->AddTrack(b);
    auto* note = static_cast<CEditNoteItem*>(track->GetFirstNotePosition());
    // Only lyric 1 and the head icon are selected, so label 0 must lack the selection colour while
    // both labels show black text.
    note->GetLyric()->ModifyLyricFlags(1, kFlagSelected, 0);
    note->ModifyNoteHeadIconFlags(kFlagSelected, 0);
    const QImage image = r->Paint();
    const CPianoRoll::NoteLayout l = r->roll.LayoutNote(r->roll.ItemRect(note));
    const QRect label0 = r->roll.LyricLabelRect(note, l, 0);
    const QRect label1 = r->roll.LyricLabelRect(note, l, 1);
    const QRgb selected = qRgb(0x00, 0xFF, 0xD6);  // COLORREF 0xD6FF00
    EXPECT_TRUE(Contains(image, label1, selected));
    EXPECT_TRUE(Contains(image, label1, qRgb(0, 0, 0)));
    EXPECT_FALSE(Contains(image, label0, selected));
    EXPECT_TRUE(Contains(image, label0, qRgb(0, 0, 0)));
    // The label size is kept in the lyric part.
    EXPECT_GT(note->GetLyric()->GetLyricLabelSize(0).cx, 0);
    // Phonetic labels framed in the normal frame colour 0x082734.
    const QRect ph = r->roll.PhonemeLabelRect(note, l, 0);
    EXPECT_EQ(Pixel(image, ph.topLeft()), qRgb(0x34, 0x27, 0x08));
    EXPECT_EQ(Pixel(image, ph.topLeft() + QPoint(1, 1)), qRgb(0xE4, 0xE3, 0xDB));
    // The selected head icon: its box framed in the selection colour, glyph 1 inside.
    const QRect head = r->roll.HeadIconRect(l);
    EXPECT_EQ(Pixel(image, head.topLeft()), selected);
    EXPECT_EQ(Pixel(image, head.topLeft() + QPoint(1, 1)), qRgb(0xBE, 0xFC, 0xED));
    // The dynamics mark shows the image of its level (89, the builder's last value: level 2) in its
    // state.
    POSITION ipos = track->GetFirstIconPosition();
    CEditIconItem* mark = track->GetNextIcon(ipos);
    const QRect box = r->roll.ItemRect(mark);
    ASSERT_EQ(mark->GetFlags(), 0u);
    // The glyph index is state + 3 × level. The mark's flags are 0, so state 0 with level 2 gives
    // 6. The 18 by 12 glyph sits inside the 20 by 14 box, one pixel in from its frame.
    QImage expected(18, 12, QImage::Format_RGB32);
    expected.fill(qRgb(0xE4, 0xE3, 0xDB));
    {
        QPainter p(&expected);
        RollGlyphs(CPianoRoll::kDynamicsGlyphs).Draw(p, 0 + 3 * 2, QPoint(0, 0));
    }
    const QImage got = image.copy(box.left() + 1, box.top() + 1, 18, 12);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 18; ++x) ASSERT_EQ(Pixel(got, {x, y}), Pixel(expected, {x, y})) << x << "," << y;
    }
    QImage other(18, 12, QImage::Format_RGB32);
    other.fill(qRgb(0xE4, 0xE3, 0xDB));
    {
        QPainter p(&other);
        // The level 3 glyph (index 9) must differ, so the comparison really tells levels apart.
        RollGlyphs(CPianoRoll::kDynamicsGlyphs).Draw(p, 0 + 3 * 3, QPoint(0, 0));
    }
    EXPECT_NE(got, other);
}

TEST_F(PianoRollTest, LongNoteStartingFarLeftIsDrawn)
{
    // A note of 40 bars starting 30 bars left of the view, with short notes between it and the
    // view (so the scan cannot start at the first item either way by chance).
    TrackBuilder b;
    b.Note({kTop, 1920 * 40, 60, {"a"}});
    for (uint32_t i = 1; i < 30; ++i) b.Note({kTop + 1920 * i, 240, 50, {"b"}});
    CEditTrack* track = r->AddTrack(b);
    (void)track;
    // The view starts 30 bars into the 40-bar note. Drawing it requires the scan to include notes
    // that start before the view but end inside it.
    r->rig.ruler.m_scrollPos = r->rig.ruler.ClockToScreen(kTop + 1920 * 30);
    r->roll.SetVerticalScroll(600);
    const QImage image = r->PaintComposite();
    EXPECT_EQ(Pixel(image, {600, r->roll.RowTop(60) + 4}), FlatNote(0, 2));  // overlapped by the short ones
    // The composite paint also draws the border line above the roll.
    EXPECT_EQ(Pixel(image, {600, r->rollRect.top() - 1}), kFlatBorder);
}

TEST_F(PianoRollTest, VerticalGridLines)
{
    r->roll.SetVerticalScroll(330);
    r->roll.SetViewMask(0);
    r->roll.SetShowVerticalGrid(true, false);
    const QImage image = r->Paint();
    const int bar = r->roll.ClockToX(kTop + 1920);
    const int beat = r->roll.ClockToX(kTop + 1920 + 480);
    const int y = r->roll.RowTop(72) + 4;
    EXPECT_EQ(Pixel(image, {bar, y}), kFlatBar);
    EXPECT_EQ(Pixel(image, {beat, y}) == kFlatBeat || Pixel(image, {beat, y}) == kFlatGrid, true);
    // 120 clocks are 24 pixels. Grid lines are dotted, so the test searches an 8-pixel column
    // rather than one pixel.
    const int grid = r->roll.ClockToX(kTop + 1920 + 120);  // 24 pixels: dotted grid lines
    EXPECT_TRUE(Contains(image, QRect(grid, y - 4, 1, 8), kFlatGrid));
    // At a zoom where a beat is narrower than 4 pixels, neither beat nor grid lines.
    const tagGridResolution narrow{3, 60};
    r->rig.ruler.SetGridResolution(&narrow);
    r->rig.ruler.m_scrollPos = r->rig.ruler.ClockToScreen(kTop);
    const QImage far = r->Paint();
    const int b1 = r->roll.ClockToX(kTop + 480);
    EXPECT_NE(Pixel(far, {b1, y}), kFlatBeat);
    // Under the narrow resolution, bar lines are still drawn even though beat lines are not.
    EXPECT_EQ(Pixel(far, {r->roll.ClockToX(kTop + 1920), y}), kFlatBar);
}

TEST_F(PianoRollTest, InvalidationOfItemsAndAll)
{
    TrackBuilder b;
    b.Note({kTop, 480, 70, {"a"}}).Note({kTop + 1920 * 20, 480, 70, {"far"}});
    r->AddTrack(b);
    r->owner.invalidated.clear();
    r->roll.InvalidateItems();
    // Only visible items are invalidated: the note 20 bars away lies outside the roll, leaving one
    // rectangle.
    ASSERT_EQ(r->owner.invalidated.size(), 1u);  // the far note is not visible
    EXPECT_TRUE(r->owner.invalidated[0].contains(r->roll.ItemRect(r->roll.GetCurrentTrack()->GetFirstNotePosition())));
    r->roll.HitTestAt({300, 300});
    // Invalidating everything with true also resets the stored hit. Its x becomes the maximum int,
    // so no stale hit remains. The invalidated rectangle is the roll widened one pixel upward to
    // cover the border row.
    r->roll.InvalidateAll(true);
    EXPECT_EQ(r->roll.GetHit().x, 0x7FFFFFFF);
    EXPECT_EQ(r->owner.invalidated.back(), r->rollRect.adjusted(0, -1, 0, 0));
}
