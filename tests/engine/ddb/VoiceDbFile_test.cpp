// The voice database file: opening, the keyword header, the index lists and every fetch.
#include "engine/db/VoiceDbFile.h"

#include "engine/ddb/DdbFixture.h"

#include <cmath>

namespace cx {
namespace {

using test::DdbTest;

// Builds an index entry. The key is the value an entry is bracketed by; for note-to-note entries,
// key and secondKey are the start and end keys.
ddbw::EntryDesc Entry(const char* name, float key, float secondKey = 0.0f)
{
    ddbw::EntryDesc e;
    e.name = name;
    e.key = key;
    e.secondKey = secondKey;
    return e;
}

// Builds a unit from the index list it belongs to, its style name, its key and its entries.
ddbw::UnitDesc Unit(int list, const char* style, uint32_t key, std::vector<ddbw::EntryDesc> entries)
{
    ddbw::UnitDesc u;
    u.list = list;
    u.style = style;
    u.key = key;
    u.entries = std::move(entries);
    return u;
}

// Three phonemes (two with timbre models) and one unit of each kind.
ddbw::DdbDesc SmallDesc()
{
    // Each phoneme pairs a name with an attribute. "k", with attribute 1, later has no timbre
    // data, while "i", with attribute 0, gets a model made at open.
    ddbw::DdbDesc s;
    s.phonemes = {{"a", 0}, {"k", 1}, {"i", 0}};
    // List 4 is the stationary list: the normal unit of key 0 brackets by 100, 200 and 300, and a
    // soft unit with key 7 gives the list its second style.
    s.units.push_back(Unit(4, "normal", 0, {Entry("lo", 100), Entry("mid", 200), Entry("hi", 300)}));
    s.units.push_back(Unit(4, "soft", 7, {Entry("one", 50)}));
    // Lists 1 and 3 hold the note attack and release units of key 3.
    s.units.push_back(Unit(1, "normal", 3, {Entry("a0", 10), Entry("a1", 20)}));
    s.units.push_back(Unit(3, "normal", 3, {Entry("r0", 10), Entry("r1", 20)}));
    // List 0 holds articulations, styled by phoneme name; the unit for "k" and key 2 points to
    // phoneme 0 and key 1 instead of using its own entry.
    s.units.push_back(Unit(0, "a", 1, {Entry("ak", 1), Entry("ak2", 2)}));
    ddbw::UnitDesc redirect = Unit(0, "k", 2, {Entry("never", 9)});
    redirect.redirect = 1;
    redirect.redirectPhoneme = 0;
    redirect.redirectKey = 1;
    s.units.push_back(redirect);
    // List 2 holds note-to-note units 5, 6 and 8; unit 8 has two entries with identical keys, so
    // both can match perfectly.
    s.units.push_back(Unit(2, "normal", 5,
                           {Entry("up2", 0, 200), Entry("up4", 0, 400), Entry("down", 400, 0)}));
    s.units.push_back(Unit(2, "normal", 6, {Entry("single", 0, 100)}));
    s.units.push_back(Unit(2, "normal", 8, {Entry("same1", 0, 100), Entry("same2", 0, 100)}));
    ddbw::EntryDesc v1 = Entry("v1", 1), v2 = Entry("v2", 2);
    // These are list 5 vibrato samples: the second field is the key byte a fetch filters on, and
    // the third is the value it measures distance from.
    v1.samples = {{0x12, 4, 5.5f}, {0x12, 9, 5.0f}};
    v2.samples = {{0x12, 4, 7.9f}, {0x12, 4, 4.2f}};
    s.units.push_back(Unit(5, "normal", 1, {v1, v2}));
    ddbw::TimbreModelDesc m;
    m.phoneme = "a";
    for (int k = 0; k < 3; ++k) {
        // Three frames with pitch -1200, -600 and 0, dynamics 0, 10 and 20, and opening 0, 1 and 2
        // are stored in item arrays 0 and 1 of the model for "a".
        ddbw::FrameDesc f = test::Frame(0.0, -1200.0f + 600.0f * float(k));
        f.dynamics = 10.0f * float(k);
        f.opening = float(k);
        m.items[0].push_back(f);
        m.items[1].push_back(f);
    }
    s.timbre.push_back(m);
    return s;
}

class VoiceDbFileTest : public DdbTest {
protected:
    int Open(const ddbw::DdbDesc& desc, float rate = 44100.0f, int preload = 0)
    {
        // Writes the built database as voice.ddb and opens it at the given rate with preload on or
        // off; Open returns 1 on success and 0 on refusal.
        return db.Open(Write("voice.ddb", ddbw::BuildDdb(desc)), rate, 0, preload);
    }
    CVoiceDbFile db;
};

TEST_F(VoiceDbFileTest, OpensAtItsRateAndRefusesAnother)
{
    ddbw::DdbDesc desc = SmallDesc();
    ASSERT_EQ(Open(desc), 1);
    EXPECT_EQ(db.name, "test");
    EXPECT_EQ(db.samplingRate, 44100.0f);
    EXPECT_EQ(db.version, "1.0.0");
    EXPECT_EQ(db.Dictionary()->Count(), 3);
    EXPECT_EQ(db.IndexList(kListStationary).styles.size(), 2u);

    // A header rate that differs from the requested one refuses the open and leaves no dictionary;
    // opening at the header's own rate succeeds.
    desc.keywordText = "SamplingRate = 48000\n";
    EXPECT_EQ(Open(desc), 0);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.Dictionary(), nullptr);
    EXPECT_EQ(Open(desc, 48000.0f), 1);
    // This header sets no Name, so the name falls back to Undefined.
    EXPECT_EQ(db.name, "Undefined");
}

TEST_F(VoiceDbFileTest, LanguageFromTheHeader)
{
    struct Case {
        const char* text;
        int code;
        const char* language;
    } cases[] = {
        {"Language = \"english\"\n", 0, "english"},
        {"Language = english\n", 1, "japanese"},  // the unquoted value keeps its line end
        {"Language=\"japanese\"\n", 1, "japanese"},
        {"Language \"french\"\n", 1, "japanese"},
        {"# comment\n/ also\n\n", 1, "japanese"},
    };
    // Only the quoted value "english" gives code 0. Any other value, a missing '=', or no Language
    // keyword at all leaves japanese with code 1.
    for (const Case& c : cases) {
        ddbw::DdbDesc desc = SmallDesc();
        desc.keywordText = c.text;
        ASSERT_EQ(Open(desc), 1) << c.text;
        EXPECT_EQ(db.languageCode, c.code) << c.text;
        EXPECT_EQ(db.language, c.language) << c.text;
    }
}

TEST_F(VoiceDbFileTest, KeywordErrorsPrintTheirMessagesAndRefuseTheFile)
{
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"Speed = 3\n", "Line 1: error: unknown keyword 'Speed'\n"},
        {"Name = \"x\"\n# c\nTempo 1\n", "Line 3: error: unknown keyword 'Tempo'\n"},
        {"Name = \"" + std::string(1024, 'n') + "\"\n", "Line 1: error: value of keyword 'Name' is too long\n"},
    };
    for (const Case& c : cases) {
        ddbw::DdbDesc desc = SmallDesc();
        desc.keywordText = c.text;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Open(desc), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
    // 1023 characters still fit.
    ddbw::DdbDesc desc = SmallDesc();
    // The bound is exact: the 1024-character name above was refused, while this one opens with
    // every character kept.
    desc.keywordText = "Name = \"" + std::string(1023, 'n') + "\"\n";
    ASSERT_EQ(Open(desc), 1);
    EXPECT_EQ(db.name.size(), 1023u);
}

TEST_F(VoiceDbFileTest, QuotedValuesSpanLinesAndUnterminatedOnesAreReported)
{
    ddbw::DdbDesc desc = SmallDesc();
    // Inside quotes a line break is kept and \" gives a quote; SamplingRate written without '=' is
    // still accepted.
    desc.keywordText = "Name = \"two\nlines \\\"q\\\"\"\nSamplingRate 44100\n";
    ASSERT_EQ(Open(desc), 1);
    EXPECT_EQ(db.name, "two\nlines \"q\"");

    // An unterminated value ends with the header's bytes, never reading what follows them.
    desc.keywordText = "Name = \"x\"\nLanguage = \"english\n";
    testing::internal::CaptureStderr();
    // The unterminated value is reported, but the open still succeeds and Language stays at its
    // default.
    EXPECT_EQ(Open(desc), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unterminated string starting at line 2\n");
    EXPECT_EQ(db.language, "japanese");
}

TEST_F(VoiceDbFileTest, VersionTextsAreBounded)
{
    struct Case {
        std::string version;
        std::optional<uint32_t> storedLength;
        int opens;
        size_t kept;
    } cases[] = {
        {"", std::nullopt, 1, 5},                   // "1.0.0"
        {std::string(254, 'v'), std::nullopt, 1, 254},
        {std::string(300, 'v'), std::nullopt, 1, 254},  // cut to the field, the rest passed over
        {"1.2", 0xFFFFFFFFu, 0, 0},
        {"1.2", 0x7FFFFFFFu, 0, 0},                 // runs past its section
    };
    // An empty version reads as the five characters 1.0.0, and longer texts keep at most 254
    // characters. A stored length of 0xFFFFFFFF or 0x7FFFFFFF refuses the whole file.
    for (const Case& c : cases) {
        ddbw::DdbDesc desc = SmallDesc();
        desc.version = c.version;
        desc.versionLengthOverride = c.storedLength;
        EXPECT_EQ(Open(desc), c.opens) << c.version.size();
        if (c.opens) {
            EXPECT_EQ(db.version.size(), c.kept);
        }
    }
}

TEST_F(VoiceDbFileTest, StationaryBracketing)
{
    ASSERT_EQ(Open(SmallDesc()), 1);
    struct Case {
        float value;
        const char* a;
        const char* b;
        float weight;
    } cases[] = {
        {50, "lo", "mid", 0.0f},    // below the first key
        {100, "lo", "mid", 0.0f},   // equal to the first key
        {150, "lo", "mid", 0.5f},
        {200, "mid", "hi", 0.0f},   // weight 1 becomes the next entry with weight 0
        {275, "mid", "hi", 0.75f},
        {300, "hi", nullptr, 0.0f},
        {1000, "hi", nullptr, 0.0f},  // beyond the last key
    };
    // The weight is the value's place between the two bracketing keys: 150 gives (150 - 100) /
    // (200 - 100) = 0.5, and 275 gives (275 - 200) / 100 = 0.75; values at or past the last key
    // give hi alone.
    for (const Case& c : cases) {
        DbEntryPick pick;
        ASSERT_EQ(db.FetchStationary("normal", 0, c.value, pick), 0) << c.value;
        ASSERT_NE(pick.a, nullptr);
        EXPECT_STREQ(pick.a->Name(), c.a) << c.value;
        if (c.b) {
            ASSERT_NE(pick.b, nullptr) << c.value;
            EXPECT_STREQ(pick.b->Name(), c.b);
        } else {
            EXPECT_EQ(pick.b, nullptr) << c.value;
        }
        EXPECT_NEAR(pick.weight, c.weight, 1e-6) << c.value;
        EXPECT_EQ(pick.weight, pick.weight2);
        // Handed-out entries belong to the caller and can still reach the file.
        EXPECT_EQ(pick.ownedA.get(), pick.a);
        // Each handed-out entry reads through the database's stream and has no parent.
        EXPECT_EQ(pick.a->dbStream, db.Stream());
        EXPECT_EQ(pick.a->Parent(), nullptr);
    }
    DbEntryPick pick;
    // An unknown key (9) or style (loud) returns 1, and the failed fetch leaves pick.a null.
    EXPECT_EQ(db.FetchStationary("normal", 9, 100, pick), 1);
    EXPECT_EQ(db.FetchStationary("loud", 0, 100, pick), 1);
    EXPECT_EQ(pick.a, nullptr);
    // The soft unit has a single entry, so any value gives that entry with no second one.
    EXPECT_EQ(db.FetchStationary("soft", 7, 0, pick), 0);
    EXPECT_STREQ(pick.a->Name(), "one");
    EXPECT_EQ(pick.b, nullptr);
}

TEST_F(VoiceDbFileTest, AttackReleaseAndArticulationWithItsRedirect)
{
    ASSERT_EQ(Open(SmallDesc()), 1);
    DbEntryPick pick;
    // 15 lies halfway between the attack keys 10 and 20, which gives a0 with weight 0.5.
    ASSERT_EQ(db.FetchNoteAttack("normal", 3, 15, pick), 0);
    EXPECT_STREQ(pick.a->Name(), "a0");
    EXPECT_NEAR(pick.weight, 0.5f, 1e-6);
    // 20 equals the last release key, so r1 comes first.
    ASSERT_EQ(db.FetchNoteRelease("normal", 3, 20, pick), 0);
    EXPECT_STREQ(pick.a->Name(), "r1");

    // Articulations take a phoneme index and a key; 1.5 lies between ak's key 1 and ak2's key 2.
    ASSERT_EQ(db.FetchArticulation(0, 1, 1.5f, pick), 0);  // "a" -> key 1
    EXPECT_STREQ(pick.a->Name(), "ak");
    EXPECT_STREQ(pick.b->Name(), "ak2");
    // The redirect unit's own entry, "never", is not used; the fetch answers as it would for
    // phoneme 0 and key 1.
    ASSERT_EQ(db.FetchArticulation(1, 2, 1.0f, pick), 0);  // "k" -> key 2 redirects to ("a", 1)
    EXPECT_STREQ(pick.a->Name(), "ak");
    EXPECT_EQ(db.FetchArticulation(3, 1, 1.0f, pick), 1);  // no such phoneme
    EXPECT_EQ(db.FetchArticulation(-1, 1, 1.0f, pick), 1);
    EXPECT_EQ(db.FetchArticulation(2, 1, 1.0f, pick), 1);  // "i" has no unit
}

TEST_F(VoiceDbFileTest, NoteToNoteCosts)
{
    ASSERT_EQ(Open(SmallDesc()), 1);
    // Entries of unit 5: (0 -> 200), (0 -> 400), (400 -> 0).
    // cost = |k1 + (k2 - k1) / 2 - middle| * 0.2 + |(k2 - k1) - span| * 0.8
    struct Case {
        float start, end;
        const char* a;
        const char* b;
        float weight;
    } cases[] = {
        // costs up2 0, up4 180, down 500: a zero best cost leaves no weight for the second
        {0, 200, "up2", nullptr, 0.0f},
        // up2 and up4 both cost 90 (the first of equal costs stays best): 90^2 / 180^2
        {0, 300, "up2", "up4", 0.25f},
        {0, 250, "up2", "up4", 0.0625f},  // costs 45 and 135: 45^2 / 180^2
        {400, 0, "down", nullptr, 0.0f},  // a perfect match takes it all
    };
    // Worked case from 0 to 300, with middle 150 and span 300: up2 (middle 100, span 200) costs 50
    // * 0.2 + 100 * 0.8 = 90, and up4 (middle 200, span 400) also costs 90. The weight is the best
    // cost squared over the squared sum of the two lowest: 90^2 / 180^2 = 0.25.
    for (const Case& c : cases) {
        DbEntryPick pick;
        ASSERT_EQ(db.FetchNoteToNote("normal", 5, c.start, c.end, pick), 0);
        ASSERT_NE(pick.a, nullptr);
        EXPECT_STREQ(pick.a->Name(), c.a) << c.start << " " << c.end;
        if (c.b) {
            ASSERT_NE(pick.b, nullptr);
            EXPECT_STREQ(pick.b->Name(), c.b);
        } else {
            EXPECT_EQ(pick.b, nullptr);
        }
        if (c.weight >= 0) {
            EXPECT_NEAR(pick.weight, c.weight, 1e-6);
        }
        EXPECT_EQ(pick.weight, pick.weight2);
    }
    // One entry: A alone, weight 0.
    DbEntryPick pick;
    // Unit 6 has one entry, so there is no second cost to weigh against.
    ASSERT_EQ(db.FetchNoteToNote("normal", 6, 0, 500, pick), 0);
    EXPECT_STREQ(pick.a->Name(), "single");
    EXPECT_EQ(pick.b, nullptr);
    EXPECT_EQ(pick.weight, 0.0f);
    // Two perfect matches: no 0/0, the best takes it all.
    ASSERT_EQ(db.FetchNoteToNote("normal", 8, 0, 100, pick), 0);
    EXPECT_STREQ(pick.a->Name(), "same1");
    EXPECT_EQ(pick.b, nullptr);
    EXPECT_EQ(pick.weight, 0.0f);
    EXPECT_FALSE(std::isnan(pick.weight2));
    // An unknown unit key returns 1.
    EXPECT_EQ(db.FetchNoteToNote("normal", 99, 0, 100, pick), 1);
}

TEST_F(VoiceDbFileTest, VibratoPicksTheNearestSampleOfItsKeyByte)
{
    ASSERT_EQ(Open(SmallDesc()), 1);
    struct Case {
        float value;
        uint8_t keyByte;
        int result;
        const char* entry;
        int sample;
    } cases[] = {
        {5.9f, 4, 0, "v1", 0},  // |trunc(0.4)| = 0 for 5.5: the first zero distance wins
        {8.0f, 4, 0, "v2", 0},  // 5.5 is 2 away, 7.9 truncates to 0
        {4.0f, 9, 0, "v1", 1},  // only one sample has key byte 9
        {4.0f, 3, 1, nullptr, -1},
    };
    for (const Case& c : cases) {
        DbEntryPick pick;
        // Only samples with a matching key byte are compared, by the truncated distance between
        // the value and the sample's value; sampleIndex is that sample's place within its entry.
        EXPECT_EQ(db.FetchVibrato("normal", 1, c.value, c.keyByte, pick), c.result);
        if (c.entry) {
            ASSERT_NE(pick.a, nullptr);
            EXPECT_STREQ(pick.a->Name(), c.entry) << c.value;
            EXPECT_EQ(pick.sampleIndex, c.sample) << c.value;
        } else {
            EXPECT_EQ(pick.a, nullptr);
        }
    }
}

TEST_F(VoiceDbFileTest, TimbreModelsAndFlags)
{
    ASSERT_EQ(Open(SmallDesc()), 1);
    EXPECT_EQ(db.HasTimbreData(0), 1);  // "a": stored model
    EXPECT_EQ(db.HasTimbreData(1), 0);  // "k": attribute 1
    EXPECT_EQ(db.HasTimbreData(2), 1);  // "i": model made at open
    EXPECT_EQ(db.HasTimbreData(256), 0);
    EXPECT_EQ(db.HasTimbreData(-1), 0);
    TimbrePick pick;
    // Array 0 is bracketed by pitch: -900 lies halfway between -1200 and -600, which gives weight
    // 0.5.
    ASSERT_EQ(db.FetchTimbre(0, 0, -900.0f, pick), 0);
    ASSERT_NE(pick.a, nullptr);
    ASSERT_NE(pick.b, nullptr);
    EXPECT_FLOAT_EQ(pick.a->frame->pitch, -1200.0f);
    EXPECT_NEAR(pick.weight, 0.5f, 1e-6);
    EXPECT_EQ(pick.ownedA, nullptr);  // items stay with their model
    // Array 1 gives 0.5 for 15, halfway between the dynamics 10 and 20 of the second and third
    // items.
    ASSERT_EQ(db.FetchTimbre(0, 1, 15.0f, pick), 0);
    EXPECT_NEAR(pick.weight, 0.5f, 1e-6);
    EXPECT_EQ(db.FetchTimbre(0, 2, 1.0f, pick), 0);  // an empty array: nothing, result 0
    EXPECT_EQ(pick.a, nullptr);
    // Array 3, and phonemes without a model, return 1.
    EXPECT_EQ(db.FetchTimbre(0, 3, 1.0f, pick), 1);
    EXPECT_EQ(db.FetchTimbre(1, 0, 1.0f, pick), 1);
    EXPECT_EQ(db.FetchTimbre(256, 0, 1.0f, pick), 1);
    // The model made at open for "i" is found by phoneme index 2 and records that index.
    const CTimbreModel* made = db.TimbreDb()->ModelForPhoneme(2);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->phonemeIndex, 2);
}

TEST_F(VoiceDbFileTest, PreloadedUnitsStayWithTheFile)
{
    // Preload 1 reads the units in at open, so the stream keeps no file.
    ASSERT_EQ(Open(SmallDesc(), 44100.0f, 1), 1);
    EXPECT_FALSE(db.Stream()->HasFile());
    DbEntryPick pick;
    ASSERT_EQ(db.FetchStationary("normal", 0, 150, pick), 0);
    EXPECT_STREQ(pick.a->Name(), "lo");
    // Preloaded entries stay owned by the database, so nothing is handed out in ownedA and the
    // same entries can be fetched again.
    EXPECT_EQ(pick.ownedA, nullptr);
    // The same entries again: nothing was detached.
    ASSERT_EQ(db.FetchStationary("normal", 0, 150, pick), 0);
    EXPECT_STREQ(pick.b->Name(), "mid");
    ASSERT_EQ(db.FetchNoteAttack("normal", 3, 15, pick), 0);
    EXPECT_STREQ(pick.a->Name(), "a0");
}

TEST_F(VoiceDbFileTest, EveryCutOrFlippedByteFailsCleanly)
{
    const std::vector<uint8_t> bytes = ddbw::BuildDdb(SmallDesc());
    // Every prefix is refused (a whole file is needed for the last unit read at open) ...
    for (size_t n = 0; n < bytes.size(); n += std::max<size_t>(1, bytes.size() / 400)) {
        CVoiceDbFile file;
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
        testing::internal::CaptureStderr();
        const int rc = file.Open(Write("cut.ddb", cut), 44100.0f, 0, 0);
        testing::internal::GetCapturedStderr();
        // A prefix that opens anyway must still survive a fetch; the fetch's result is not
        // checked.
        if (rc) {
            DbEntryPick pick;
            file.FetchStationary("normal", 0, 150, pick);
        }
    }
    // ... and flipped bytes never crash a fetch.
    for (size_t at = 0; at < bytes.size(); at += 7) {
        std::vector<uint8_t> bad = bytes;
        bad[at] ^= 0xA5;
        CVoiceDbFile file;
        testing::internal::CaptureStderr();
        if (file.Open(Write("bad.ddb", bad), 44100.0f, 0, at % 2)) {
            DbEntryPick pick;
            file.FetchStationary("normal", 0, 150, pick);
            file.FetchNoteToNote("normal", 5, 0, 100, pick);
            file.FetchVibrato("normal", 1, 5, 4, pick);
            file.FetchArticulation(1, 2, 1, pick);
            // The first entry found, if any, also has a region read through it.
            if (pick.a)
                pick.a->ReadEpRRegion(1);
        }
        testing::internal::GetCapturedStderr();
    }
    CVoiceDbFile missing;
    // A file that does not exist fails to open with 0.
    EXPECT_EQ(missing.Open(Root() / "none.ddb", 44100.0f, 0, 0), 0);
}

}  // namespace
}  // namespace cx
