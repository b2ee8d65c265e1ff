// The synthetic expression database read back through the engine's readers: every item of the
// information file is served for every nucleus at every pitch key, with the contours it claims,
// and every item has its button picture.
#include "tests/tools/mksinger/SingerFixture.h"

#include "engine/db/SmsFrame.h"
#include "engine/db/SmsRegion.h"
#include "engine/db/VoiceDbFile.h"
#include "tools/mksinger/ExpressionPictures.h"
#include "voicedb/ExpInfoDocument.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>

namespace cxtest {
namespace {

using cx::singer::ExpressionItem;
using cx::singer::kExpressionKeys;

// Reads one region of track 0 of the entry. With `frames` set, every frame content is decoded
// (FRM_CONTENT_MASK); without it no content is asked for, which is enough to check that the region
// reads and how long it is.
std::unique_ptr<cx::CSmsRegion> Region(cx::CDbEntryChunk& e, int region, bool frames)
{
    return e.ReadTrackRegion(0, region, frames ? cx::FRM_CONTENT_MASK : 0u);
}

// The excitation gain of the frame's first resonance set, used as the frame's level when the
// attack and release contours are compared.
float Gain(const cx::CSmsFrame& f) { return f.resonanceSets[0].gain; }

TEST_F(SingerTest, ExpressionItemsMatchTheInformationFile)
{
    CExpInfoDocument doc;
    doc.Parse(cx::singer::ExpressionInfoText());
    // Indexed by category, so categories 0 and 1 have empty names and the loop runs from 2 to 5.
    static const char* kSections[] = {"", "", "NOTEATTACK", "NOTETRANSITION", "NOTERELEASE", "VIBRATO"};
    for (int category = 2; category <= 5; ++category) {
        int index = 0;
        for (const ExpressionItem& item : cx::singer::ExpressionItems()) {
            if (item.category != category)
                continue;
            // `index` advances only on items of this category, so the nth such item must match the
            // nth record of its section: order matters, not only membership.
            const ExpInfoRecord* r = doc.GetRecord(kSections[category], index++);
            ASSERT_TRUE(r) << kSections[category];
            EXPECT_EQ(r->fields[1], std::to_string(item.number));
            EXPECT_EQ(r->fields[2], item.name);  // the style name the planner fetches with
            EXPECT_EQ(r->fields[3], cx::singer::PresetName(item));
            EXPECT_EQ(r->fields[4], item.caption);
        }
        // One past the last item no record may exist, so the section holds no records that lack an
        // item.
        EXPECT_FALSE(doc.GetRecord(kSections[category], index));
    }
    // Each item's preset names its button picture, which the builder carries as a PNG file; no
    // picture is left over.
    std::set<std::string> pictures;
    for (const cx::singer::EmbeddedFile& f : cx::singer::ExpressionPictures()) {
        // Each picture must be longer than 8 bytes and begin with the standard 8-byte PNG
        // signature.
        EXPECT_TRUE(f.size > 8 && std::string(reinterpret_cast<const char*>(f.data), 8) == "\x89PNG\r\n\x1a\n") << f.name;
        pictures.insert(f.name);
    }
    for (const ExpressionItem& item : cx::singer::ExpressionItems()) {
        const std::string picture = cx::singer::PictureName(item);
        EXPECT_NE(cx::singer::ItemPresetText(item).find("\r\nButton = " + picture + "\r\n"), std::string::npos);
        // erase returns 1 only while the name is still in the set, so two items naming one picture
        // fail on the second.
        EXPECT_EQ(pictures.erase(picture), 1u) << picture;
    }
    EXPECT_TRUE(pictures.empty()) << *pictures.begin();
}

TEST_F(SingerTest, ExpressionDbServesEveryItemForEveryNucleus)
{
    const cx::singer::Inventory& inv = InventoryOf(kExpression);
    cx::CVoiceDbFile file;
    // Open reports success as 1, at 44100 Hz for bank 0 program 0.
    ASSERT_EQ(file.Open(File(kExpression), 44100.0f, 0, 0), 1);
    const cx::CPhonemeDictionary* dict = file.Dictionary();
    ASSERT_TRUE(dict);
    // The dictionary holds at most 128 entries.
    EXPECT_LE(dict->Count(), 128);
    // The Japanese voice's indices hold in the expression database too; the default vowels of
    // both banks are there.
    const cx::singer::Inventory& jpn = InventoryOf(kJapanese);
    // Index i of the Japanese inventory must resolve to the same index here, so a phoneme index
    // means the same phoneme in both databases.
    for (int i = 0; i < int(jpn.phonemes.size()); ++i)
        EXPECT_EQ(dict->IndexOfName(jpn.phonemes[size_t(i)].name.c_str()), i);
    EXPECT_GE(dict->IndexOfName("a"), 0);
    EXPECT_GE(dict->IndexOfName("u:"), 0);

    int nuclei = 0;
    for (int index = 0; index < int(inv.phonemes.size()); ++index) {
        if (!inv.phonemes[size_t(index)].IsVowelLike())
            continue;
        ++nuclei;
        for (const ExpressionItem& item : cx::singer::ExpressionItems()) {
            const char* style = item.name.c_str();
            for (size_t k = 0; k < kExpressionKeys.size(); ++k) {
                const float key = kExpressionKeys[k];
                // Frames are decoded only at the second key and only for phoneme 0 and "u:"; every
                // other fetch checks just that its region reads.
                const bool frames = k == 1 && (index == 0 || inv.phonemes[size_t(index)].name == "u:");
                cx::DbEntryPick pick;
                // Categories 2 and 4 (attack and release) are fetched at one key each, and the
                // entry's key must be that key.
                if (item.category == 2 || item.category == 4) {
                    const int rc = item.category == 2 ? file.FetchNoteAttack(style, uint32_t(index), key, pick)
                                                      : file.FetchNoteRelease(style, uint32_t(index), key, pick);
                    ASSERT_EQ(rc, 0) << style;
                    ASSERT_TRUE(pick.a);
                    EXPECT_EQ(pick.a->key, key);
                    auto r = Region(*pick.a, -1, frames);
                    ASSERT_TRUE(r);
                    if (frames) {
                        const cx::CSmsFrame& first = *r->FrameAt(0);
                        const cx::CSmsFrame& last = *r->FrameAt(r->FrameCount() - 1);
                        if (item.category == 2) {  // from off the note, swelling
                            // An attack starts more than 30 cents off the key, ends within 5 cents
                            // of it, and rises by more than 10 dB of gain.
                            EXPECT_GT(std::fabs(first.pitch - key), 30.0f) << style;
                            EXPECT_NEAR(last.pitch, key, 5.0);
                            EXPECT_LT(Gain(first), Gain(last) - 10.0f);
                        } else {  // falling away
                            // A release ends below the key and at least 30 dB quieter than it
                            // began.
                            EXPECT_LT(last.pitch, key);
                            EXPECT_LT(Gain(last), Gain(first) - 30.0f);
                        }
                    }
                } else if (item.category == 3) {
                    // A transition is fetched from 100 cents below the key to 100 above; the
                    // entry's key holds the start and its secondKey the end.
                    const float start = key - 100.0f, end = key + 100.0f;
                    ASSERT_EQ(file.FetchNoteToNote(style, uint32_t(index), start, end, pick), 0) << style;
                    ASSERT_TRUE(pick.a);
                    EXPECT_EQ(pick.a->key, start);
                    EXPECT_EQ(static_cast<cx::CNoteToNoteEntry*>(pick.a)->secondKey, end);
                    if (frames) {
                        auto r = Region(*pick.a, -1, true);
                        ASSERT_TRUE(r);
                        // The frames must start and end within a cent of those two pitches.
                        EXPECT_NEAR(r->FrameAt(0)->pitch, start, 1.0);
                        EXPECT_NEAR(r->FrameAt(r->FrameCount() - 1)->pitch, end, 1.0);
                        float top = -1e9f;
                        for (int n = 0; n < r->FrameCount(); ++n)
                            top = std::max(top, r->FrameAt(n)->pitch);
                        // The highest pitch must pass the end pitch by more than 5 cents.
                        EXPECT_GT(top, end + 5.0f);  // a slight overshoot
                    }
                } else {
                    ASSERT_EQ(file.FetchVibrato(style, uint32_t(index), key, 1, pick), 0) << style;
                    ASSERT_TRUE(pick.a);
                    // The vibrato entry's samples are numbered; the pick must choose sample 1.
                    auto* entry = static_cast<cx::CVibratoEntry*>(pick.a);
                    ASSERT_EQ(pick.sampleIndex, 1);  // the sustain sample
                    const cx::CVibratoSample* sample = entry->SampleAt(pick.sampleIndex);
                    ASSERT_TRUE(sample);
                    EXPECT_EQ(sample->value, key);
                    // field1 holds the sustain's length as the raw bits of a double; bit_cast
                    // reads them back, and region 1 must last exactly that long.
                    const double length = std::bit_cast<double>(sample->field1);
                    auto sustain = Region(*pick.a, 1, frames);
                    ASSERT_TRUE(sustain);
                    EXPECT_NEAR(sustain->Length(), length, 1e-9);
                    if (frames) {
                        // The item's rate and depth.
                        float lo = 1e9f, hi = -1e9f;
                        // Counts the frames where the pitch crosses the key. Each cycle crosses
                        // twice, so the rate is crossings / 2 / length: for example, 11 crossings
                        // over 1 s give 5.5 Hz.
                        int crossings = 0;
                        for (int n = 0; n < sustain->FrameCount(); ++n) {
                            const float c = sustain->FrameAt(n)->pitch - key;
                            lo = std::min(lo, c);
                            hi = std::max(hi, c);
                            if (n > 0 && (sustain->FrameAt(n - 1)->pitch - key < 0) != (c < 0))
                                ++crossings;
                        }
                        const double rate = crossings / 2.0 / length;
                        // The depth is checked in cents on both sides of the key, within 5 cents,
                        // and the rate within 0.6 Hz.
                        EXPECT_NEAR(hi, item.vibratoDepth, 5.0) << style;
                        EXPECT_NEAR(lo, -item.vibratoDepth, 5.0) << style;
                        EXPECT_NEAR(rate, item.vibratoRate, 0.6) << style;
                    }
                }
            }
        }
    }
    // The expression inventory must hold at least 30 vowel-like phonemes, each of which was
    // checked above.
    EXPECT_GE(nuclei, 30);
}

}  // namespace
}  // namespace cxtest
