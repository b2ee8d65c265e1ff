// Edit items and their parts: attributes and validity, lyric parts, descriptions.
#include <gtest/gtest.h>

#include <vector>

#include "TrackFixture.h"

namespace {

// GetNextNote advances pos, and a null pos ends the walk, so the notes come back in track order.
std::vector<CEditNoteItem*> Notes(CEditTrack& track)
{
    std::vector<CEditNoteItem*> notes;
    for (POSITION pos = track.GetFirstNotePosition(); pos;) {
        notes.push_back(track.GetNextNote(pos));
    }
    return notes;
}

TEST(EditItems, AttributesMarkJoinsAndOverlaps)
{
    TrackBuilder b;
    // Note 0 ends at 480, where note 1 starts. Note 2 starts at 720, inside note 1, which runs
    // from 480 to 960. Note 3 at 2000 stands alone. With the singer, the item count is 5.
    b.Singer(0, 0)
        .Note({0, 480, 60, {"a"}, 0, 3})
        .Note({480, 480, 62, {"a"}, 1})
        .Note({720, 480, 64, {"a", "i"}, 0, 0, true})
        .Note({2000, 240})
        .Midi(100);
    TrackUnderTest t(b.Build());
    ASSERT_EQ(t.track.GetItemCount(), 5u) << "a MIDI message has no item";
    const auto notes = Notes(t.track);
    struct Expect {
        uint32_t attribute;
        bool partsInvalid;
    };
    const Expect expected[] = {{0x02, false}, {0x83, true}, {0x81, true}, {0x00, false}};
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i]->GetAttribute(), expected[i].attribute) << "note " << i;
        const uint32_t invalid = expected[i].partsInvalid ? kFlagInvalid : 0;
        // The mask kFlagInvalid limits each read to the invalid bit of element 0.
        EXPECT_EQ(notes[i]->GetLyric()->GetLyricFlags(0, kFlagInvalid), invalid) << "note " << i;
        EXPECT_EQ(notes[i]->GetLyric()->GetPhonemeFlags(0, kFlagInvalid), invalid) << "note " << i;
    }
    // The overlap marks note 1's head icon and note 2's vibrato icon invalid, and also note 2's
    // second lyric element.
    EXPECT_EQ(notes[1]->GetNoteHeadIconFlags(kFlagInvalid), kFlagInvalid);
    EXPECT_EQ(notes[2]->GetVibratoIconFlags(kFlagInvalid), kFlagInvalid);
    EXPECT_EQ(notes[2]->GetLyric()->GetLyricFlags(1, kFlagInvalid), kFlagInvalid);
    // The release of a note joined to the next cannot be sung.
    EXPECT_EQ(notes[0]->GetNoteTailIconFlags(kFlagInvalid), kFlagInvalid);

    // Moving the third note clear makes every part valid again.
    notes[2]->SetClock(960);
    // Attributes are recomputed only here, after the clock change, and the checks below read the
    // recomputed values.
    t.track.UpdateItemAttributes(kItemNote);
    EXPECT_EQ(notes[1]->GetAttribute(), 0x03u);  // 0x80 stays from before: only the flags follow
    EXPECT_EQ(notes[2]->GetAttribute(), 0x01u);
    EXPECT_EQ(notes[2]->GetVibratoIconFlags(kFlagInvalid), 0u);
}

TEST(EditItems, ANoteOverlappedFromBeforeLosesItsJoinToANoteThatMovedAway)
{
    TrackBuilder b;
    // Note 0 runs from 0 to 600 and overlaps note 1. Note 1 ends at 960, where note 2 starts, so
    // note 1 is overlapped and also joined on both sides.
    b.Singer(0, 0).Note({0, 600, 60}).Note({480, 480, 62}).Note({960, 240, 64});
    TrackUnderTest t(b.Build());
    const auto notes = Notes(t.track);
    ASSERT_EQ(notes[1]->GetAttribute(), kAttrOverlap | kAttrJoinedPrev | kAttrJoinedNext);
    // The note that followed moves clear: the overlapped note is joined to nothing after it, so
    // a release on it could be sung again.
    notes[2]->SetClock(2000);
    t.track.UpdateItemAttributes(kItemNote);
    // Only the join to the following note clears; the overlap and the join to the previous note
    // stay.
    EXPECT_EQ(notes[1]->GetAttribute(), kAttrOverlap | kAttrJoinedPrev);
    EXPECT_EQ(notes[2]->GetAttribute(), 0u);
}

TEST(EditItems, IconsOfABuiltTrackAreMarkedAsAnEditMarksThem)
{
    // A track read from a file: overlapping crescendos, then two that join.
    TrackBuilder b;
    // The first two crescendos overlap (0 to 960 and 480 to 1440). The last two join at 2400,
    // where 1920 + 480 ends.
    b.Singer(0, 0).Dynamics(0, 2, 960).Dynamics(480, 3, 960).Dynamics(1920, 2, 480).Dynamics(2400, 3, 480);
    TrackUnderTest t(b.Build());
    std::vector<uint32_t> attributes;
    for (POSITION pos = t.track.GetFirstIconPosition(); pos;) {
        attributes.push_back(t.track.GetNextIcon(pos)->GetAttribute());
    }
    // Building the track must give icons the same attributes that recomputing after an edit would.
    EXPECT_EQ(attributes, (std::vector<uint32_t>{0x82, 0x81, 0x02, 0x01}));
}

TEST(EditItems, SingerLevelIsTheRecordValue)
{
    TrackBuilder b;
    b.Singer(0, 1, 2);
    TrackUnderTest t(b.Build());
    POSITION pos = t.track.GetFirstSingerPosition();
    CEditSingerItem* singer = t.track.GetNextSinger(pos);
    EXPECT_EQ(singer->GetValue(), 100) << "building the item sets the level";
    // SetNoteNumber writes through to the icon record's value.
    EXPECT_EQ(singer->SetNoteNumber(42), 1);
    EXPECT_EQ(singer->GetNoteNumber(), 42u);
    EXPECT_EQ(singer->GetIconRecord()->value, 42);

    // Without a record, a singer item reports −1 and refuses changes, and a note item returns 0
    // from each of the three setters.
    CEditSingerItem bare(0, nullptr, nullptr);
    EXPECT_EQ(bare.GetValue(), -1);
    EXPECT_EQ(bare.SetNoteNumber(3), 0);
    CEditNoteItem note(0, nullptr);
    EXPECT_EQ(note.SetLength(5) + note.SetDynamics(5) + note.SetVibratoDelay(5), 0);
}

class LyricPart : public ::testing::Test {
protected:
    // A single element whose lyric and phoneme are both "a", with a delta rate of 1.0.
    LyricPart()
    {
        CLyricElement* e = lyric.AddNewElement();
        e->SetLyricString("a");
        e->SetPhonemeString("a", 0);
        e->SetDeltaRate(1.0f);
    }
    CLyricObject lyric;
};

TEST_F(LyricPart, SetElementLyricCutsSyllables)
{
    struct Case {
        std::string text;
        bool editMark;
        std::vector<std::string> lyrics;
    };
    // Without the phoneme edit mark, the text is split at blanks into one element per syllable,
    // each with rate 1/n. With the mark, the text stays one element. Outer blanks are dropped, and
    // text of only control characters and blanks leaves "a". Flags come back as 0 even though
    // everything was selected.
    const Case cases[] = {
        {"ka ki ku", false, {"ka", "ki", "ku"}},
        {"ka ki ku", true, {"ka ki ku"}},
        {"\x01\x02  \t", false, {"a"}},
        {"  sa\n", false, {"sa"}},
    };
    for (const Case& c : cases) {
        CLyricObject copy(&lyric);
        copy.SetPhonemeEditMark(c.editMark ? 1 : 0);
        CEditLyric part(&copy, 480);
        part.ModifyLyricFlags(-1, kFlagSelected, 0);
        ASSERT_EQ(part.SetElementLyric(0, c.text, 0), 1) << c.text;
        ASSERT_EQ(part.GetElementCount(), static_cast<int>(c.lyrics.size())) << c.text;
        for (int i = 0; i < part.GetElementCount(); ++i) {
            EXPECT_EQ(part.GetLyricString(i), c.lyrics[i]) << c.text;
            EXPECT_FLOAT_EQ(part.GetDeltaRate(i), 1.0f / static_cast<float>(c.lyrics.size())) << c.text;
            EXPECT_EQ(part.GetLyricFlags(i), 0u) << "records are rebuilt";
        }
    }
    CEditLyric part(&lyric, 480);
    // With one element, indexes 1 and −1 are refused, and so is phoneme index 3. Element 0 stays
    // "a".
    EXPECT_EQ(part.SetElementLyric(1, "ka", 0), 0);
    EXPECT_EQ(part.SetElementLyric(-1, "ka", 0), 0);
    EXPECT_EQ(part.SetElementPhoneme(3, "k a", 0), 0);
    EXPECT_EQ(part.GetLyricString(0), "a");
}

TEST_F(LyricPart, OffsetsFollowDeltaRates)
{
    lyric.GetElementAt(0)->SetDeltaRate(0.5f);
    for (float rate : {0.25f, 0.25f}) {
        CLyricElement* e = lyric.AddNewElement();
        e->SetLyricString("i");
        e->SetDeltaRate(rate);
    }
    CEditLyric part(&lyric, 480);
    // Rates 0.5, 0.25 and 0.25 of 480 give offsets 0, 240 and 360. At a length of 100, element 2
    // begins at (0.5 + 0.25) × 100 = 75.
    EXPECT_EQ(part.GetElementOffset(0), 0u);
    EXPECT_EQ(part.GetElementOffset(1), 240u);
    EXPECT_EQ(part.GetElementOffset(2), 360u);
    part.SetNoteLength(100);
    EXPECT_EQ(part.GetElementOffset(2), 75u);

    // Index −1 applies the flag to every element.
    part.ModifyLyricFlags(-1, kFlagSelected, 0);
    part.ModifyPhonemeFlags(1, kFlagDelete, 0);
    EXPECT_EQ(part.GetLyricFlags(2), kFlagSelected);
    EXPECT_EQ(part.GetPhonemeFlags(0), 0u);
    EXPECT_EQ(part.GetPhonemeFlags(1), kFlagDelete);
    // Removing element 1 shifts the later flag records up with their elements.
    EXPECT_EQ(part.RemoveElement(1, 0, 1), 1);
    EXPECT_EQ(part.GetElementCount(), 2);
    EXPECT_EQ(part.GetPhonemeFlags(1), 0u) << "element 2's own record moved up";
}

TEST_F(LyricPart, PhonemesAndTheLastElement)
{
    CEditLyric part(&lyric, 480);
    part.SetPhonemeLabelSize(0, 30, 12);
    // The phoneme text is trimmed, the lyric's edit mark is set, and the label width is cleared.
    ASSERT_EQ(part.SetElementPhoneme(0, " k a ", 0), 1);
    EXPECT_EQ(part.GetPhonemeString(0), "k a");
    EXPECT_EQ(lyric.GetPhonemeEditMark(), 1);
    EXPECT_EQ(part.GetPhonemeLabelSize(0).cx, 0);
    // Removing the only element leaves one default element and clears the edit mark.
    ASSERT_EQ(part.RemoveElement(0, 1, 1), 1);
    EXPECT_EQ(part.GetElementCount(), 1);
    EXPECT_EQ(part.GetLyricString(0), CLyricObject::GetDefaultLyric(1));
    EXPECT_EQ(part.GetPhonemeString(0), CLyricObject::GetDefaultPhoneme(1));
    EXPECT_EQ(lyric.GetPhonemeEditMark(), 0);
}

TEST(EditItems, DescriptionsKeepFlagsAndLeaveTheTailToFullCopies)
{
    TrackBuilder b;
    b.Singer(0, 0).Note({0, 480, 60, {"ka", "ra", "su"}, 1, 3, true, 100});
    TrackUnderTest t(b.Build());
    CEditNoteItem* note = Notes(t.track)[0];
    for (int i = 0; i < 3; ++i) {
        note->ModifyLyricFlags(i, static_cast<uint32_t>(i + 1) << 4, 0);
    }
    note->ModifyVibratoIconFlags(kFlagSelected, 0);

    tagPexNoteEvent selected;
    // The selection form keeps the selected vibrato icon with its delay, leaves the unselected
    // head out, and never includes the tail.
    ASSERT_EQ(note->DescribeParameter(&selected, 1), 1);
    EXPECT_EQ(selected.headIcon, nullptr);
    ASSERT_NE(selected.vibratoIcon, nullptr);
    EXPECT_EQ(selected.vibratoDelay, 100);
    EXPECT_EQ(selected.tailIcon, nullptr) << "copies of a selection leave the tail out";

    tagPexNoteEvent full;
    // The full form includes the tail. ConstructParameter rebuilds the item from it,
    // TakeNewObjects hands over the icon objects it made, and the per-element lyric flags carry
    // over.
    ASSERT_EQ(note->DescribeParameter(&full, 0, 1), 1);
    ASSERT_NE(full.tailIcon, nullptr);
    tagChartSeqEvent record = CCsqBuilder::CreateNoteEvent();
    CEditNoteItem copy(0, &record);
    ASSERT_EQ(copy.ConstructParameter(&full), 1);
    CEditNoteItem::NewObjects made = copy.TakeNewObjects();
    ASSERT_NE(made.tail, nullptr);
    EXPECT_EQ(made.tail->GetStatus(), 3);
    EXPECT_EQ(made.head->GetIDString(), "head");
    EXPECT_EQ(record.note.vibratoDelay, 100);
    EXPECT_EQ(copy.GetLength(), 480u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.GetLyric()->GetLyricFlags(i), static_cast<uint32_t>(i + 1) << 4);
    }
    // The parts exist once the track stores the handles.
    EXPECT_EQ(copy.GetNoteTailIcon(), nullptr);
    record.note.noteTailHandle = 7;
    EXPECT_EQ(copy.GetNoteTailIcon()->GetIconObject(), made.tail.get());
}

}  // namespace
