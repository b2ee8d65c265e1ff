// The database's unit and entry chunk classes: entry tracks and their regions, vibrato samples,
// sorting, the voice root and the timbre models.
#include "engine/db/ChunkFactory.h"
#include "engine/db/DbChunks.h"
#include "engine/db/PhonemeDictionary.h"
#include "engine/db/TimbreDb.h"

#include "engine/ddb/DdbFixture.h"

#include <cmath>
#include <cstring>

namespace cx {
namespace {

// Fixture that writes bytes to a file under the test root and reads them back as chunks. stream_
// is a member so that chunks which load their data later, such as lazy tracks and frame caches,
// can still reach their file after ReadChunk returns.
class DbChunksTest : public test::DdbTest {
protected:
    void SetUp() override
    {
        DdbTest::SetUp();
    }
    // Reads the first chunk of bytes with the class the factory has for its tag.
    std::unique_ptr<CChunk> ReadChunk(const std::vector<uint8_t>& bytes)
    {
        // Each call replaces stream_ and destroys the previous stream, so chunks read from an
        // earlier call must not go back to their old file afterwards.
        stream_ = CChunkStream::Open(Write("chunk.bin", bytes), "rb");
        // ReadNext only creates the object for the tag, and its Read must still run. Any result
        // other than kChunkOk discards the chunk, so callers see nullptr and can ASSERT on it.
        std::unique_ptr<CChunk> chunk = ChunkFactory::ReadNext(*stream_);
        if (!chunk || chunk->Read(*stream_) != kChunkOk)
            return nullptr;
        return chunk;
    }
    // An "ARTp" entry whose "EpR" track has three regions of 2, 3 and 4 frames.
    static ddbw::EntryDesc ThreeRegionEntry(uint32_t lazy, int16_t defaultRegion)
    {
        ddbw::EntryDesc e;
        e.lazy = lazy;
        e.defaultRegion = defaultRegion;
        ddbw::TrackDesc t;
        for (int n : {2, 3, 4})
            t.regions.push_back(test::Region(n));
        e.epr = t;
        // A second track with a single 5-frame region. The cases reach it as track index 1, while
        // the "EpR" track is index 0.
        ddbw::TrackDesc res;
        res.regions.push_back(test::Region(5));
        e.res = res;
        return e;
    }
    std::unique_ptr<CChunkStream> stream_;
};

TEST_F(DbChunksTest, ReadTrackRegionPicksARegionWhateverTheLazyFlag)
{
    // region -1 asks for the entry's default region, so {0, -1, 1, 3} resolves to region 1 of
    // track 0, which has 3 frames. An index past the end falls back to the last region, so {1, 7,
    // 0, 5} gives the residual track's only region.
    struct Case {
        int which;
        int region;
        int16_t defaultRegion;
        int frames;  // of the region returned; -1 for none
    } cases[] = {
        {0, 0, 0, 2},  {0, 1, 0, 3},   {0, 2, 0, 4},  {0, 99, 0, 4},  // beyond: the last region
        {0, -1, 1, 3}, {1, -1, 0, 5},  {1, 7, 0, 5},
        {0, -1, -1, -1},  // the default region was never set: no region, no crash
    };
    // lazy 1 leaves the track unread as a placeholder, and lazy 0 reads it in full. Every case
    // must give the same region either way.
    for (uint32_t lazy : {1u, 0u}) {
        for (const Case& c : cases) {
            ddbw::ByteWriter w;
            ddbw::WriteEntry(w, 0, ThreeRegionEntry(lazy, c.defaultRegion));
            std::unique_ptr<CChunk> chunk = ReadChunk(w.bytes);
            auto* entry = dynamic_cast<CDbEntryChunk*>(chunk.get());
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->lazy, lazy);
            const CChunk* epr = entry->FindChildByName("EpR");
            ASSERT_NE(epr, nullptr);
            // The placeholder tag shows that the track body was skipped. The non-zero FileOffset
            // is where the body lies, so that ReadTrackRegion can seek back to it later.
            EXPECT_EQ(epr->Tag() == kTagPlaceholder, lazy == 1);
            EXPECT_GT(epr->FileOffset(), 0);
            // Without dbStream, ReadTrackRegion gives nullptr even when lazy is 0 and the track
            // was read in full.
            EXPECT_EQ(entry->ReadTrackRegion(c.which, c.region, 1), nullptr);  // no stream yet
            entry->dbStream = stream_.get();
            std::unique_ptr<CSmsRegion> region = entry->ReadTrackRegion(c.which, c.region, 1);
            if (c.frames < 0) {
                EXPECT_EQ(region, nullptr);
                continue;
            }
            ASSERT_NE(region, nullptr) << c.which << " " << c.region;
            EXPECT_EQ(region->FrameCount(), c.frames) << c.which << " " << c.region;
            EXPECT_NEAR(region->framePeriod, 256.0 / 44100.0, 1e-12);
            EXPECT_EQ(region->ownerTag, 0u);
            // With mask 0 the frames stay in the file, for the region's frame cache.
            std::unique_ptr<CSmsRegion> lazyRegion = entry->ReadTrackRegion(c.which, c.region, 0);
            ASSERT_NE(lazyRegion, nullptr);
            EXPECT_EQ(lazyRegion->FrameCount(), 0);
            ASSERT_NE(lazyRegion->GetFrame(*stream_, -2, 1), nullptr);
            // Index -2 asks for the last frame. Frame k has pitch k, so a 4-frame region gives
            // pitch 3.
            EXPECT_EQ(lazyRegion->GetFrame(*stream_, -2, 1)->pitch, float(c.frames - 1));
        }
    }
}

TEST_F(DbChunksTest, VibratoSampleStoresOnlyItsMaskedFields)
{
    CVibratoSample sample;
    // The default mask sets all 14 low bits, so every field is present.
    EXPECT_EQ(sample.mask, 0x3FFFu);
    sample.mask = 0x12;
    sample.keyByte = 9;
    sample.value = 6.25f;
    const auto path = Root() / "vis.bin";
    {
        auto out = CChunkStream::Open(path, "wb");
        ASSERT_EQ(sample.Write(*out), kChunkOk);
    }
    // The size is an 8-byte chunk header and the 4-byte mask, then only the two fields that mask
    // 0x12 selects: keyByte as 1 byte and value as 4.
    EXPECT_EQ(std::filesystem::file_size(path), 8u + 4 + 1 + 4);
    auto in = CChunkStream::Open(path, "rb");
    CVibratoSample back;
    ASSERT_EQ(back.Read(*in), kChunkOk);
    EXPECT_EQ(back.mask, 0x12u);
    EXPECT_EQ(back.keyByte, 9);
    EXPECT_EQ(back.value, 6.25f);
    // word1's bit is not in 0x12, so nothing for it is written or read back.
    EXPECT_EQ(back.word1, 0xFFFFFFFFu);  // absent fields keep their defaults

    // A "VIBp" entry with samples of both masks reads them in order.
    ddbw::ByteWriter w;
    ddbw::EntryDesc e;
    e.samples = {{0x12, 4, 5.5f}, {0x3FFF, 2, 7.0f}};
    ddbw::WriteEntry(w, 5, e);
    std::unique_ptr<CChunk> chunk = ReadChunk(w.bytes);
    auto* entry = dynamic_cast<CVibratoEntry*>(chunk.get());
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->SampleCount(), 2);
    EXPECT_EQ(entry->SampleAt(0)->value, 5.5f);
    EXPECT_EQ(entry->SampleAt(1)->keyByte, 2);
    // A sample stored with the full mask reads back with bit 0x2000 cleared, so its mask is
    // 0x1FFF.
    EXPECT_EQ(entry->SampleAt(1)->mask, 0x3FFFu & ~0x2000u);
}

TEST_F(DbChunksTest, OnlyArticulationAndStationaryUnitsSort)
{
    // list picks the kind of unit the writer emits. Entries a, b and c carry keys 3, 1 and 2, so
    // sorting by key gives b, c, a.
    struct Case {
        int list;
        std::vector<std::string> sorted;
    } cases[] = {
        {4, {"b", "c", "a"}},  // keys 1, 2, 3
        {0, {"b", "c", "a"}},
        {1, {"a", "b", "c"}},  // kept in file order
        {2, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        ddbw::UnitDesc u;
        u.list = c.list;
        for (auto [name, key] : {std::pair{"a", 3.0f}, {"b", 1.0f}, {"c", 2.0f}}) {
            ddbw::EntryDesc e;
            e.name = name;
            e.key = key;
            u.entries.push_back(e);
        }
        ddbw::ByteWriter w;
        ddbw::WriteUnit(w, u);
        std::unique_ptr<CChunk> chunk = ReadChunk(w.bytes);
        auto* unit = dynamic_cast<CDbUnitChunk*>(chunk.get());
        ASSERT_NE(unit, nullptr);
        ASSERT_EQ(unit->Count(), 3);
        EXPECT_STREQ(unit->ChildAt(0)->Name(), "a");  // as stored
        float key = 0;
        // GetEntryKey returns 0 and sets the key of entry 1 (b, key 1). Index 3 is past the three
        // entries, so it returns 1.
        EXPECT_EQ(unit->GetEntryKey(1, key), 0);
        EXPECT_EQ(key, 1.0f);
        EXPECT_EQ(unit->GetEntryKey(3, key), 1);
        // SortChildren returns 0 for every list, including the kinds it leaves in file order.
        EXPECT_EQ(unit->SortChildren(), 0);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(unit->ChildAt(i)->Name(), c.sorted[size_t(i)]) << c.list;
            // Reordering keeps each child's parent pointer on the unit.
            EXPECT_EQ(unit->ChildAt(i)->Parent(), unit);
        }
    }
}

TEST_F(DbChunksTest, UnitAndEntryFieldsAndDefaults)
{
    // Defaults before any read. Keys and redirects are all-ones, and defaultRegion -1 means no
    // default, which is the case where ReadTrackRegion with region -1 gives nothing.
    CArticulationUnit art;
    EXPECT_EQ(art.key, 0xFFFFFFFFu);
    EXPECT_EQ(art.redirectPhoneme, 0xFFFFFFFFu);
    CStationaryEntry sta;
    EXPECT_EQ(sta.lazy, 1u);
    EXPECT_EQ(sta.defaultRegion, -1);
    CDbKindChunk kind(ChunkTag("STA "));
    EXPECT_EQ(kind.storageMode, 1u);
    CVibratoEntry vib;
    EXPECT_EQ(vib.fieldMask, 15u);

    // A note-to-note entry and a redirecting articulation unit read back their own fields.
    ddbw::UnitDesc u;
    u.list = 0;
    u.key = 42;
    u.redirect = 1;
    u.redirectPhoneme = 3;
    u.redirectKey = 4;
    ddbw::ByteWriter w;
    ddbw::WriteUnit(w, u);
    std::unique_ptr<CChunk> chunk = ReadChunk(w.bytes);
    auto* unit = dynamic_cast<CArticulationUnit*>(chunk.get());
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->key, 42u);
    EXPECT_EQ(unit->redirect, 1u);
    EXPECT_EQ(unit->redirectPhoneme, 3u);
    EXPECT_EQ(unit->redirectKey, 4u);

    ddbw::ByteWriter n;
    ddbw::EntryDesc e;
    e.key = 100;
    e.secondKey = 300;
    e.value = 2.5;
    e.defaultRegion = 2;
    // WriteEntry kind 2 produces a CNoteToNoteEntry, whose keys come back as the floats 100 and
    // 300.
    ddbw::WriteEntry(n, 2, e);
    chunk = ReadChunk(n.bytes);
    auto* ntn = dynamic_cast<CNoteToNoteEntry*>(chunk.get());
    ASSERT_NE(ntn, nullptr);
    EXPECT_EQ(ntn->key, 100.0f);
    EXPECT_EQ(ntn->secondKey, 300.0f);
    EXPECT_EQ(ntn->value, 2.5);
    EXPECT_EQ(ntn->defaultRegion, 2);
}

TEST_F(DbChunksTest, VoiceRootFindsItsKinds)
{
    // DBV { stationary, note { attack, release } } written as arrays.
    auto array = [](ddbw::ByteWriter& w, const char* tag, auto children) {
        const size_t at = w.BeginChunk(tag);
        w.U32(1);
        w.U32(0);
        children();
        w.EndChunk(at);
    };
    auto named = [](ddbw::ByteWriter& w, const char* name) {
        w.U32(uint32_t(std::strlen(name)));
        w.Text(name);
    };
    ddbw::ByteWriter w;
    array(w, "DBV ", [&] {
        w.U32(2);
        named(w, "stationary");
        array(w, "STA ", [&] { w.U32(0); });
        named(w, "note");
        array(w, "ARR ", [&] {
            w.U32(2);
            named(w, "attack");
            array(w, "NAT ", [&] { w.U32(0); });
            named(w, "release");
            array(w, "NRL ", [&] { w.U32(0); });
        });
    });
    std::unique_ptr<CChunk> chunk = ReadChunk(w.bytes);
    auto* root = dynamic_cast<CDbVoiceRoot*>(chunk.get());
    ASSERT_NE(root, nullptr);
    // The root fills a pointer for each kind found among its children and nested arrays.
    // Articulation and noteToNote are absent here, so they stay null.
    ASSERT_NE(root->stationary, nullptr);
    EXPECT_EQ(root->stationary->Tag(), ChunkTag("STA "));
    EXPECT_EQ(root->articulation, nullptr);
    ASSERT_NE(root->attack, nullptr);
    EXPECT_EQ(root->attack->Tag(), ChunkTag("NAT "));
    EXPECT_EQ(root->noteToNote, nullptr);
    EXPECT_EQ(root->release->Tag(), ChunkTag("NRL "));
}

TEST_F(DbChunksTest, BuildModelsMakesEmptyModelsAndUnits)
{
    CPhonemeDictionary dict;
    dict.AddPhoneme("a", 0, 0);
    dict.AddPhoneme("k", 0, 1);
    dict.AddPhoneme("i", 0, 0);
    CTimbreDB tdb;
    // With the attach list {0, 1, 0}, phonemes 0 and 2 get models 0 and 1, and phoneme 1 gets -1.
    // Model indices count only the phonemes that have a model.
    tdb.AttachDictionary(&dict, {0, 1, 0});
    EXPECT_EQ(tdb.ModelIndexOf(0), 0);
    EXPECT_EQ(tdb.ModelIndexOf(1), -1);
    EXPECT_EQ(tdb.ModelIndexOf(2), 1);
    // The model indices exist as soon as the dictionary is attached, but the model objects only
    // exist after BuildModels.
    EXPECT_EQ(tdb.ModelForPhoneme(0), nullptr);  // no models yet
    ASSERT_EQ(tdb.BuildModels(), kChunkOk);
    ASSERT_EQ(tdb.ModelCount(), 2);
    CTimbreModel* model = tdb.ModelForPhoneme(2);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->phonemeIndex, 2);
    EXPECT_STREQ(model->Name(), "i");
    // Each built model holds three named arrays, all empty.
    const char* names[] = {"pitch", "dynamics", "opening"};
    for (int a = 0; a < 3; ++a) {
        EXPECT_STREQ(model->Array(a).Name(), names[a]);
        EXPECT_EQ(model->Array(a).Count(), 0);
    }
    EXPECT_EQ(tdb.Count(), 2);  // one "TMP " unit per modelled phoneme
    EXPECT_EQ(tdb.UnitIndexOf(2), 1);
    EXPECT_EQ(tdb.UnitIndexOf(1), -1);
    TimbrePick pick;
    // With nothing to pick from, PickFrames returns 0 and leaves pick.a null.
    EXPECT_EQ(model->PickFrames(0, 0.0f, pick), 0);
    EXPECT_EQ(pick.a, nullptr);
    // Building again changes nothing.
    ASSERT_EQ(tdb.BuildModels(), kChunkOk);
    EXPECT_EQ(tdb.ModelCount(), 2);
    EXPECT_EQ(tdb.Count(), 2);
}

TEST_F(DbChunksTest, PickFramesDetachesUnlessKept)
{
    ddbw::ByteWriter w;
    ddbw::TimbreModelDesc m;
    m.phoneme = "a";
    for (float p : {-1200.0f, 0.0f, 1200.0f})
        m.items[0].push_back(test::Frame(0.0, p));
    ddbw::WriteTimbreDb(w, {m}, {{"a", 0}});
    stream_ = CChunkStream::Open(Write("tdb.bin", w.bytes), "rb");
    // ReadModels starts at the stream's current position, so the stream is placed there first.
    ASSERT_TRUE(stream_->Seek(16));
    CTimbreDB tdb;
    ASSERT_EQ(tdb.ReadModels(*stream_), kChunkOk);
    ASSERT_EQ(tdb.ModelCount(), 1);
    CTimbreModel* model = tdb.ModelAt(0);
    // v is the value looked up. Strictly between two frames gives both, with weight as the
    // fraction of the way: -600 is halfway from -1200 to 0, so the weight is 0.5. A value exactly
    // on a frame, or outside the range, gives only a, with weight 0.
    struct Case {
        float v;
        float a;
        float b;  // NaN: none
        float weight;
    } cases[] = {
        {-5000, -1200, NAN, 0}, {-600, -1200, 0, 0.5f}, {0, 0, NAN, 0},
        {600, 0, 1200, 0.5f},   {5000, 1200, NAN, 0},
    };
    // With keep set, picking leaves the frames in the array, as the count after the loop checks.
    model->keep = 1;
    for (const Case& c : cases) {
        TimbrePick pick;
        model->PickFrames(0, c.v, pick);
        ASSERT_NE(pick.a, nullptr);
        EXPECT_EQ(pick.a->frame->pitch, c.a) << c.v;
        if (std::isnan(c.b)) {
            EXPECT_EQ(pick.b, nullptr) << c.v;
        } else {
            ASSERT_NE(pick.b, nullptr);
            EXPECT_EQ(pick.b->frame->pitch, c.b);
        }
        EXPECT_NEAR(pick.weight, c.weight, 1e-6);
    }
    EXPECT_EQ(model->Array(0).Count(), 3);
    // With keep cleared, the pick takes ownership through ownedA and ownedB, and the array keeps
    // an empty slot where frame 0 was.
    model->keep = 0;
    TimbrePick taken;
    model->PickFrames(0, -600, taken);
    ASSERT_NE(taken.ownedA, nullptr);
    ASSERT_NE(taken.ownedB, nullptr);
    EXPECT_EQ(model->Array(0).ChildAt(0), nullptr);  // detached: the slot is empty
}

}  // namespace
}  // namespace cx

namespace cx {
namespace {

using TimbreDbTest = test::DdbTest;

TEST_F(TimbreDbTest, WriteRenumbersReferencesPastRemovedEntries)
{
    CPhonemeDictionary dict;
    dict.AddPhoneme("a", 0, 0);
    CTimbreDB tdb;
    tdb.AttachDictionary(&dict, {0});
    ASSERT_EQ(tdb.BuildModels(), kChunkOk);
    auto* unit = dynamic_cast<CChunkArray*>(tdb.ChildAt(tdb.UnitIndexOf(0)));
    ASSERT_NE(unit, nullptr);
    // Three entries, with the middle one marked removed, give the renumbering something to skip.
    for (int e = 0; e < 3; ++e)
        unit->AddChild(std::make_unique<CTimbrePhonemeEntry>());
    unit->ChildAt(1)->SetRemovedMark(1);
    CTimbreModel* model = tdb.ModelForPhoneme(0);
    for (uint32_t ref : {0u, 1u, 2u, 7u}) {
        auto item = std::make_unique<CTimbreModelFrame>();
        item->ref = std::make_unique<CTimbreRefChunk>();
        item->ref->entryIndex = ref;
        model->Array(1).AddChild(std::move(item));
    }
    {
        auto out = CChunkStream::Open(Root() / "tdb.bin", "wb");
        // WriteBody also renumbers the references held in memory, and those are what the check
        // reads afterwards.
        ASSERT_EQ(tdb.WriteBody(*out), kChunkOk);
    }
    std::vector<uint32_t> refs;
    for (int k = 0; k < model->Array(1).Count(); ++k)
        refs.push_back(dynamic_cast<CTimbreModelFrame*>(model->Array(1).ChildAt(k))->ref->entryIndex);
    // Ref 0 stays 0. Ref 1 points at the removed entry and becomes 0xFFFFFFFF. Ref 2 shifts down
    // to 1, and ref 7, which names no entry, is left as 7.
    EXPECT_EQ(refs, (std::vector<uint32_t>{0, 0xFFFFFFFF, 1, 7}));
}

}  // namespace
}  // namespace cx
