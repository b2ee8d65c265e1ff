// The edit track: item list queries, flags, removal, length, colours, break points, snapshots.
#include <gtest/gtest.h>

#include "TrackFixture.h"

namespace {

TEST(EditTrack, LanguageComesFromTheSingerInEffect)
{
    TrackBuilder b;
    // Singers at 480 (language 1) and 960 (language 0) leave the clocks before 480 without a
    // singer, so there the language from SetInitialLanguage applies.
    b.Singer(480, 1).Singer(960, 0).Note({0, 240});
    auto seq = b.Build();
    seq->SetInitialLanguage(0);
    TrackUnderTest t(std::move(seq));
    // 479 still gives the initial 0 and 480 gives 1, so a singer takes effect exactly at its own
    // clock.
    const std::pair<uint32_t, int> cases[] = {{100, 0}, {479, 0}, {480, 1}, {700, 1}, {960, 0}, {5000, 0}};
    for (auto [clock, language] : cases) {
        EXPECT_EQ(t.track.GetLanguageAt(clock), language) << clock;
    }
    // Before the first singer there is none to find, so the lookup gives nullptr and not the
    // nearest later singer.
    EXPECT_EQ(t.track.FindSingerAt(100), nullptr);
    EXPECT_EQ(t.track.FindSingerAt(700)->GetClock(), 480u);
}

TEST(EditTrack, FindItemWithFlagsFallsBackToTheLast)
{
    TrackBuilder b;
    b.Singer(0, 0).Note({0, 240}).Dynamics(240, 1, 0).Note({480, 240});
    TrackUnderTest t(b.Build());
    // With no item carrying kFlagMove, the search over mask 7 falls back to the last such item.
    EXPECT_EQ(t.track.FindItemWithFlags(kFlagMove, 7), t.track.GetLastItemPosition(7));
    POSITION note = t.track.GetFirstNotePosition();
    note->ModifyFlags(kFlagMove, 0);
    EXPECT_EQ(t.track.FindItemWithFlags(kFlagMove, 7), note);
    // The dynamics at 240 is the only icon, so with the mask narrowed to icons the last icon is
    // also the first.
    EXPECT_EQ(t.track.FindItemWithFlags(kFlagMove, kItemIcon), t.track.GetFirstIconPosition());

    TrackUnderTest empty(TrackBuilder().Build());
    EXPECT_EQ(empty.track.FindItemWithFlags(kFlagMove, 7), nullptr);
    EXPECT_EQ(empty.track.GetFirstItemPosition(7), nullptr);
}

TEST(EditTrack, ModifyFlagsInRange)
{
    struct Case {
        uint32_t noteLength;
        int whollyInside;
        bool selected;
    };
    // The note at 480 of length 480 ends at 960, the end of the range, so it counts as inside;
    // length 481 ends at 961 and is selected only when overlap is enough, that is whollyInside 0.
    const Case cases[] = {{480, 1, true}, {481, 1, false}, {481, 0, true}};
    for (const Case& c : cases) {
        TrackBuilder b;
        b.Note({480, c.noteLength, 60, {"a", "i"}, 1}).Dynamics(600, 1, 2000).Dynamics(700, 2, 2000).Note({960, 10});
        b.Points(21, {{0, 1, 0}, {959, 2, 0}, {960, 3, 0}});
        TrackUnderTest t(b.Build());
        ASSERT_EQ(t.track.ModifyFlagsInRange(0, 960, kFlagSelected, kFlagSelected, c.whollyInside), 1);
        POSITION pos = t.track.GetFirstItemPosition(7);
        // GetNextItem returns the item at pos and advances pos; there is no singer, so the first
        // item is the note at 480.
        auto* note = static_cast<CEditNoteItem*>(t.track.GetNextItem(pos, 7));
        const uint32_t sel = c.selected ? kFlagSelected : 0;
        EXPECT_EQ(note->GetFlags(kFlagSelected), sel) << c.noteLength;
        // Selecting a note also selects its head icon and the phoneme of its second lyric element,
        // "i" at index 1.
        EXPECT_EQ(note->GetNoteHeadIconFlags(kFlagSelected), sel);
        EXPECT_EQ(note->GetLyric()->GetPhonemeFlags(1, kFlagSelected), sel);
        EXPECT_EQ(t.track.GetNextItem(pos, 7)->GetFlags(kFlagSelected), kFlagSelected) << "a mark counts by its clock";
        // The dynamics at 700 runs 2000 ticks to 2700, past the range, so only overlap selects it.
        EXPECT_EQ(t.track.GetNextItem(pos, 7)->GetFlags(kFlagSelected), c.whollyInside ? 0u : kFlagSelected);
        EXPECT_EQ(t.track.GetNextItem(pos, 7)->GetFlags(), 0u) << "the range ends before 960";
        const CBreakPointList& bend = *t.track.GetPitchBendBreakPointList();
        // Of list 21 the point at 0 lies in the range and the one at 960 does not.
        EXPECT_EQ(bend.front().flags, kFlagSelected);
        EXPECT_EQ(bend.back().flags, 0u);
    }
}

TEST(EditTrack, RemoveFlaggedEventsKeepsListAndStreamTogether)
{
    TrackBuilder b;
    b.Singer(0, 0).Note({0, 480, 60, {"a"}, 1, 3, true}).Midi(240).Note({480, 240}).Dynamics(480, 1, 0).Note({960, 240});
    b.Points(19, {{0, 1, kFlagDelete}, {100, 2, 0}});
    TrackUnderTest t(b.Build());
    const size_t iconsBefore = t.track.GetItemCount();
    t.track.GetFirstNotePosition()->ModifyFlags(kFlagDelete, 0);
    // The first icon is the dynamics at 480, so two items are marked: it and the note at 0.
    t.track.GetFirstIconPosition()->ModifyFlags(kFlagDelete, 0);
    ASSERT_EQ(t.track.RemoveFlaggedEvents(kFlagDelete), 1);
    // Both marked items leave the list, and the stream check confirms their events left with them.
    EXPECT_EQ(t.track.GetItemCount(), iconsBefore - 2);
    EXPECT_EQ(CheckItemsMatchStream(t.track), "");
    EXPECT_EQ(DumpTrack(t.track).find("head{"), std::string::npos) << "the note's icons went with it";
    EXPECT_NE(DumpTrack(t.track).find("midi"), std::string::npos);
    // The point of list 19 carrying kFlagDelete is removed along with the events, leaving the one
    // at 100.
    EXPECT_EQ(t.track.GetDynamicsBreakPointList()->size(), 1u);

    // An item whose event went behind the track's back: the walk gives up.
    CCsqEvent view;
    view.Attach(t.track.GetSequenceObject());
    view.SeekToBegin();
    // The loop relies on a note remaining in the stream; the first has already been removed.
    while (view.GetNext() != kEventNote) {
    }
    view.Remove(1);
    EXPECT_EQ(t.track.RemoveFlaggedEvents(kFlagDelete), 0);
    // RebuildItems regenerates the item list from the stream, after which both agree again.
    EXPECT_EQ(t.track.RebuildItems(), 1);
    EXPECT_EQ(CheckItemsMatchStream(t.track), "");
}

TEST(EditTrack, LengthColoursAndModes)
{
    TrackBuilder b;
    b.Note({0, 480}).Points(19, {{0, 1, 0}, {5000, 2, 0}}).Points(22, {{0, 1, 0}, {1200, 2, 0}});
    TrackUnderTest t(b.Build());
    // The note ends at 480 and list 22 at 1200, so the default mode gives 1200 although list 19
    // runs to 5000.
    EXPECT_EQ(t.track.UpdateLength(), 1200u) << "the dynamics curve counts only in expert mode";
    t.track.SetDynamicsMode(1);
    EXPECT_EQ(t.track.GetDynamicsMode(), 1);
    EXPECT_EQ(t.track.UpdateLength(), 5000u);
    EXPECT_EQ(t.track.GetLength(), 5000u);

    t.track.SetColorIndex(17);
    EXPECT_EQ(t.track.GetColorIndex(), 17);
    // Index 17 yields the same colour as index 1.
    EXPECT_EQ(t.track.GetColor(), TrackColor(1));
    // The colour packs its three components into the low, second and third bytes.
    EXPECT_EQ(TrackColor(1), 179u | 181u << 8 | 123u << 16);
}

TEST(EditTrack, BreakPointBuffers)
{
    TrackBuilder b;
    b.Points(21, {{0, 64, 1}, {480, -10, 0}});
    TrackUnderTest t(b.Build());
    CPexControllerBuffer buffer;
    ASSERT_TRUE(buffer.Create());
    ASSERT_EQ(CEditTrack::WriteBreakPointsToBuffer(&buffer, t.track.GetPitchBendBreakPointList(), 21), 2);
    buffer.SeekToBegin();
    // Each entry holds the clock as a delta from the previous entry, an id of 0x100 plus the list
    // id (0x115 for 21), and the value in the upper 16 bits above the flags, so -10 with flags 0
    // becomes 0xFFF6 << 16.
    const tagPexControllerEntry expected[] = {{0, 0x115, 64u << 16 | 1}, {480, 0x115, 0xFFF6u << 16}};
    for (const auto& e : expected) {
        ASSERT_NE(buffer.SeekNext(), kStatusAfterLast);
        tagPexControllerEntry read{};
        buffer.ReadEvent(&read);
        EXPECT_EQ(read.delta, e.delta);
        EXPECT_EQ(read.id, e.id);
        EXPECT_EQ(read.value, e.value);
    }
    t.track.GetPitchBendBreakPointList()->clear();
    // Reloading refills list 21, turning 0xFFF6 back into -10 and the flags back into 1.
    ASSERT_EQ(t.track.LoadBreakPointsFromBuffer(&buffer, 21), 1);
    ASSERT_EQ(t.track.GetPitchBendBreakPointList()->size(), 2u);
    EXPECT_EQ(t.track.GetPitchBendBreakPointList()->back().value, -10);
    EXPECT_EQ(t.track.GetPitchBendBreakPointList()->front().flags, 1);

    // Loading for id 5 still reports success, although the buffer holds no entries of that list.
    ASSERT_EQ(t.track.LoadBreakPointsFromBuffer(&buffer, 5), 1);
    EXPECT_EQ(t.track.GetBreakPointList(5, 0), nullptr) << "no entries of the list: not made";
    EXPECT_EQ(t.track.GetBreakPointList(23, 1), nullptr);

    // Merging keeps time order, later lists after earlier ones at one clock.
    CBreakPointList other{{0, 5, 0}, {240, 6, 0}, {480, 7, 0}};
    // The three points of list 3 are merged among the two entries of list 21 already there, and
    // the count of points added comes back.
    ASSERT_EQ(CEditTrack::MergeBreakPointsIntoBuffer(&buffer, &other, 3), 3);
    buffer.SeekToBegin();
    std::vector<std::pair<uint32_t, uint32_t>> order;
    uint32_t clock = 0;
    while (buffer.SeekNext() != kStatusAfterLast) {
        tagPexControllerEntry read{};
        buffer.ReadEvent(&read);
        clock += read.delta;
        order.emplace_back(clock, read.id & 0xFF);
    }
    // At clocks 0 and 480 the entry of list 21 already in the buffer stays ahead of the merged
    // entry of list 3.
    EXPECT_EQ(order, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 21}, {0, 3}, {240, 3}, {480, 21}, {480, 3}}));
}

TEST(EditTrack, SnapshotRestoresEverythingTailIconsIncluded)
{
    TrackUnderTest t(RichSong());
    t.track.GetFirstNotePosition()->ModifyFlags(kFlagSelected, 0);
    // The dump includes the selection just set, so the restore must bring back item flags too.
    const std::string original = DumpTrack(t.track);
    std::unique_ptr<tagTrackSnapshot> snapshot = t.track.CreateTrackSnapshot();
    ASSERT_NE(snapshot, nullptr);

    t.track.GetFirstNotePosition()->ModifyFlags(kFlagDelete, 0);
    t.track.RemoveFlaggedEvents(kFlagDelete);
    t.track.GetBreakPointList(5, 0)->clear();
    t.track.GetBreakPointList(7, 1)->push_back({10, 1, 0});
    t.track.SetName("changed");
    t.track.SetModified(1);
    // Restoring must undo every change above, including the modified flag, which the dump's first
    // line shows.
    ASSERT_EQ(t.track.RestoreTrackSnapshot(snapshot.get()), 1);
    EXPECT_EQ(DumpTrack(t.track), original);
    EXPECT_EQ(t.track.GetName(), "");
    EXPECT_EQ(CheckItemsMatchStream(t.track), "");
    // The snapshot is handed over by move to be freed.
    CEditTrack::FreeTrackSnapshot(std::move(snapshot));
}

}  // namespace
