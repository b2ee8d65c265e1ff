// The synthetic voice databases read back through the engine's own readers: every phoneme and
// pair the planner can ask for is served at every pitch key, with valid frames, and the vowels'
// spectra have the formants the model aims at.
#include "tests/tools/mksinger/SingerFixture.h"

#include "engine/db/SmsFrame.h"
#include "engine/db/SmsRegion.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/plan/PhonemeTiming.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <set>

namespace cxtest {
namespace {

using cx::singer::Inventory;
using cx::singer::Manner;

// The phonetic symbols of each language, as the phoneme dialogs list them.
const std::vector<std::string> kJapaneseSymbols = {
    "a", "i", "M", "e", "o", "n", "J", "m", "N", "m'", "N'", "N\\", "g", "g'", "d", "d'", "b", "b'", "z", "Z", "h\\",
    "dz", "dZ", "4", "4'", "j", "w", "k", "k'", "t", "t'", "p", "p'", "s", "S", "h", "C", "p\\", "p\\'", "ts", "tS"};
const std::vector<std::string> kEnglishSymbols = {
    "@", "V", "e", "I", "i:", "{", "O:", "Q", "U", "u:", "@r", "eI", "aI", "OI", "@U", "aU", "I@", "e@",
    "U@", "O@", "Q@", "p", "t", "k", "tS", "f", "T", "s", "S", "h", "ph", "th", "kh", "w", "j", "b",
    "d", "dZ", "v", "D", "z", "Z", "m", "n", "N", "r", "l", "g", "bh", "dh", "gh", "l0", "hv"};
// Nuclei the parsers accept besides vowels.
const std::set<std::string> kJapaneseVowelLike = {"a", "e", "i", "o", "M", "n", "J", "m", "N", "m'", "N'", "N\\"};
const std::set<std::string> kEnglishVowelLike = {
    "@",   "V",   "e",   "I",   "i:",  "{",   "O:",  "Q",   "U",   "u:",  "@r",  "@r1", "@r2", "eI",  "eI1", "eI2",
    "aI",  "aI1", "aI2", "OI",  "OI1", "OI2", "@U",  "@U1", "@U2", "aU",  "aU1", "aU2", "I@",  "I@1", "I@2", "e@",
    "e@1", "e@2", "U@",  "U@1", "U@2", "O@",  "O@1", "O@2", "Q@",  "Q@1", "Q@2", "m",   "n",   "N",   "l0"};
// Stressed forms the parser takes as vowels, beside the dialogs' symbols.
const std::vector<std::string> kEnglishStressed = {"@r1", "@r2", "eI1", "eI2", "aI1", "aI2", "OI1", "OI2",
                                                   "@U1", "@U2", "aU1", "aU2", "I@1", "I@2", "e@1", "e@2",
                                                   "U@1", "U@2", "O@1", "O@2", "Q@1", "Q@2"};

struct Language {
    friend void PrintTo(const Language& l, std::ostream* os) { *os << (l.languageCode ? "japanese" : "english"); }
    SingerTest::Db db;
    const std::vector<std::string>* symbols;
    const std::set<std::string>* vowelLike;
    int languageCode;
    const char* silence;
    const char* breath;
};
const Language kLanguages[] = {
    {SingerTest::kJapanese, &kJapaneseSymbols, &kJapaneseVowelLike, 1, "SILENCE", "*in"},
    {SingerTest::kEnglish, &kEnglishSymbols, &kEnglishVowelLike, 0, "Sil", "Asp"},
};

void ExpectValidEpR(const cx::CSmsFrame& f)
{
    EXPECT_TRUE(f.Has(cx::FRM_PITCH | cx::FRM_PITCH_IN_CENTS));
    EXPECT_TRUE(f.Has(cx::FRM_EXCITATION_0 | cx::FRM_RESONANCES_0));
    const auto& set = f.resonanceSets[0];
    ASSERT_GE(set.resonanceCount, 1);
    ASSERT_LE(set.resonanceCount, cx::kMaxResonances);
    for (int i = 1; i < set.resonanceCount; ++i)
        EXPECT_LT(set.resonances[size_t(i - 1)]->Frequency(), set.resonances[size_t(i)]->Frequency());
    if (f.contentFlags & cx::FRM_SINUSOID_GROUP) {
        EXPECT_GT(f.sinusoidCount, 0);
        EXPECT_EQ(f.frequencies.size(), size_t(f.sinusoidCount));
        EXPECT_EQ(f.amplitudes.size(), size_t(f.sinusoidCount));
        EXPECT_TRUE(f.Has(cx::FRM_AMPLITUDE_LEVEL));
    }
}

void ExpectValidRes(const cx::CSmsFrame& f)
{
    EXPECT_TRUE(f.Has(cx::FRM_PITCH | cx::FRM_RESIDUAL_ENVELOPE | cx::FRM_RESIDUAL_LEVEL));
    ASSERT_TRUE(f.residualEnvelope);
    EXPECT_EQ(f.residualEnvelope->sampleCount(), cx::singer::kResidualBins);
}

// Reads region r of track `which` (whole frames when `frames`) and checks its length.
void ExpectRegion(cx::CDbEntryChunk& entry, int which, int region, double length, bool frames)
{
    auto r = entry.ReadTrackRegion(which, region, frames ? cx::FRM_CONTENT_MASK : 0u);
    ASSERT_TRUE(r) << "track " << which << " region " << region;
    EXPECT_NEAR(r->Length(), length, 1e-9);
    if (!frames)
        return;
    ASSERT_GE(r->FrameCount(), 2);
    for (int i = 0; i < r->FrameCount(); ++i) {
        const cx::CSmsFrame* f = r->FrameAt(i);
        ASSERT_TRUE(f);
        if (which == 0)
            ExpectValidEpR(*f);
        else
            ExpectValidRes(*f);
    }
}

class SingerVoiceTest : public SingerTest, public ::testing::WithParamInterface<Language> {};

TEST_P(SingerVoiceTest, DictionaryHoldsEverySymbolSyllableAndGroup)
{
    const Language& lang = GetParam();
    cx::CVoiceDbFile file;
    ASSERT_EQ(file.Open(File(lang.db), 44100.0f, 0, 0), 1);
    EXPECT_EQ(file.languageCode, lang.languageCode);
    auto* dict = const_cast<cx::CPhonemeDictionary*>(file.Dictionary());
    ASSERT_TRUE(dict);
    EXPECT_LE(dict->Count(), 128);  // indices are signed bytes
    for (const std::string& s : *lang.symbols)
        EXPECT_GE(dict->IndexOfName(s.c_str()), 0) << s;
    for (const std::string& s : *lang.vowelLike)
        EXPECT_GE(dict->IndexOfName(s.c_str()), 0) << s;
    EXPECT_GE(dict->IndexOfName(lang.silence), 0);
    EXPECT_GE(dict->IndexOfName(lang.breath), 0);
    const cx::CPhonemeGroup* groups = dict->Groups();
    ASSERT_TRUE(groups);
    for (const char* g : {"Vowels", "Syllables", "Diphthongs", "Semivowels", "Nasals"}) {
        bool found = false;
        for (const auto& group : groups->Groups())
            found = found || group.name == g;
        EXPECT_TRUE(found) << g;
    }
    // Every nucleus the parser accepts has timbre data, so no nucleus is ever substituted.
    for (const std::string& v : *lang.vowelLike)
        EXPECT_EQ(file.HasTimbreData(dict->IndexOfName(v.c_str())), 1) << v;
    if (lang.db == kJapanese) {
        // The timing tables' syllables, and the dictionary's own syllable split.
        for (const char* s : {"ma", "ga", "da", "ba", "4a", "ja"}) {
            const int i = dict->IndexOfName(s);
            ASSERT_GE(i, 0) << s;
            EXPECT_LT(i, 128);
            EXPECT_EQ(groups->ContainsName(s, "Syllables"), 1) << s;
        }
        EXPECT_EQ(dict->GetSyllablePartByName("4'i", 0), dict->IndexOfName("4"));
        EXPECT_EQ(dict->GetSyllablePartByName("4'i", 1), dict->IndexOfName("i"));
        EXPECT_EQ(dict->GetSyllablePartByName("m'i", 0), dict->IndexOfName("m'"));
    } else {
        EXPECT_EQ(groups->ContainsName("aI", "Diphthongs"), 1);
    }
}

TEST_P(SingerVoiceTest, ServesStationaryAndTimbreForEveryPhonemeAtEveryKey)
{
    const Language& lang = GetParam();
    const Inventory& inv = InventoryOf(lang.db);
    cx::CVoiceDbFile file;
    ASSERT_EQ(file.Open(File(lang.db), 44100.0f, 0, 0), 1);
    for (int i = 0; i < int(inv.phonemes.size()); ++i) {
        const auto& p = inv.phonemes[size_t(i)];
        for (size_t k = 0; k < cx::singer::kPitchKeys.size(); ++k) {
            const float key = cx::singer::kPitchKeys[k];
            cx::DbEntryPick pick;
            ASSERT_EQ(file.FetchStationary("normal", uint32_t(i), key, pick), 0) << p.name;
            ASSERT_TRUE(pick.a) << p.name;
            EXPECT_EQ(pick.a->key, key);
            EXPECT_EQ(pick.weight, 0.0f);
            EXPECT_EQ(pick.b != nullptr, k + 1 < cx::singer::kPitchKeys.size());
            const bool frames = k == 1;
            ExpectRegion(*pick.a, 0, -1, cx::singer::StationaryLength(p), frames);
            ExpectRegion(*pick.a, 1, -1, cx::singer::StationaryLength(p), frames);
            if (frames && p.IsVowelLike()) {
                // A held note moves a little around its key, so that it does not sound frozen.
                auto region = pick.a->ReadEpRRegion(cx::FRM_CONTENT_MASK);
                float lo = 1e9f, hi = -1e9f, gainLo = 1e9f, gainHi = -1e9f;
                for (int n = 0; n < region->FrameCount(); ++n) {
                    const cx::CSmsFrame& f = *region->FrameAt(n);
                    lo = std::min(lo, f.pitch);
                    hi = std::max(hi, f.pitch);
                    gainLo = std::min(gainLo, f.resonanceSets[0].gain);
                    gainHi = std::max(gainHi, f.resonanceSets[0].gain);
                }
                EXPECT_GT(hi - lo, 3.0f) << p.name;
                EXPECT_LT(hi - lo, 40.0f) << p.name;
                EXPECT_NEAR((hi + lo) / 2.0f, key, 15.0f) << p.name;
                EXPECT_GT(gainHi - gainLo, 0.2f) << p.name;
                EXPECT_LT(gainHi - gainLo, 3.0f) << p.name;
            }
        }
        EXPECT_EQ(file.HasTimbreData(i), p.HasTimbre() ? 1 : 0) << p.name;
        if (!p.HasTimbre())
            continue;
        for (int model = 0; model < 3; ++model) {
            cx::TimbrePick pick;
            ASSERT_EQ(file.FetchTimbre(i, model, model == 0 ? -500.0f : 64.0f, pick), 0) << p.name;
            ASSERT_TRUE(pick.a && pick.a->frame);
            ExpectValidEpR(*pick.a->frame);
        }
    }
}

TEST_P(SingerVoiceTest, ServesEveryArticulationThePlannerCanAskFor)
{
    const Language& lang = GetParam();
    const Inventory& inv = InventoryOf(lang.db);
    cx::CVoiceDbFile file;
    ASSERT_EQ(file.Open(File(lang.db), 44100.0f, 0, 0), 1);

    // Built here from the symbol lists, not from the builder's own pair list: after and before
    // silence and breath, into and out of every nucleus, into every syllable, and in English
    // between any two consonants (clusters, and one word's last consonant into the next's first).
    std::set<std::pair<int, int>> pairs;
    const int sil = inv.IndexOf(lang.silence), breath = inv.IndexOf(lang.breath);
    std::vector<int> plain;
    for (const std::string& s : *lang.symbols)
        plain.push_back(inv.IndexOf(s));
    if (lang.db == kEnglish)
        for (const std::string& s : kEnglishStressed)
            plain.push_back(inv.IndexOf(s));
    // Two forms of one vowel ("eI" and "eI1") make no articulation: the planner keeps the lengths.
    auto plainForm = [&](int i) {
        const std::string& n = inv.phonemes[size_t(i)].name;
        return kEnglishStressed.end() != std::find(kEnglishStressed.begin(), kEnglishStressed.end(), n)
                   ? n.substr(0, n.size() - 1)
                   : n;
    };
    plain.push_back(sil);
    plain.push_back(breath);
    for (int x : plain)
        for (int y : plain) {
            if (plainForm(x) == plainForm(y))
                continue;
            const bool pause = x == sil || x == breath || y == sil || y == breath;
            if (pause || lang.db == kEnglish || lang.vowelLike->count(inv.phonemes[size_t(x)].name) ||
                lang.vowelLike->count(inv.phonemes[size_t(y)].name))
                pairs.insert({x, y});
        }
    for (int s = 0; s < int(inv.phonemes.size()); ++s)
        if (inv.phonemes[size_t(s)].manner == Manner::Syllable)
            for (int x : plain)
                if (x == sil || x == breath || lang.vowelLike->count(inv.phonemes[size_t(x)].name))
                    pairs.insert({x, s});
    ASSERT_GT(pairs.size(), 500u);

    for (const auto& [a, b] : pairs) {
        const auto& p = inv.phonemes[size_t(a)];
        const auto& q = inv.phonemes[size_t(b)];
        const auto [first, second] = cx::singer::ArticulationParts(p, q);
        for (size_t k = 0; k < cx::singer::kPitchKeys.size(); ++k) {
            const float key = cx::singer::kPitchKeys[k];
            cx::DbEntryPick pick;
            ASSERT_EQ(file.FetchArticulation(a, uint32_t(b), key, pick), 0) << p.name << " " << q.name;
            ASSERT_TRUE(pick.a);
            EXPECT_EQ(pick.a->key, key);
            // Both phonemes' parts: the default region and the one after it, in both tracks.
            const bool frames = k == 0;
            ExpectRegion(*pick.a, 0, pick.a->defaultRegion, first, frames);
            ExpectRegion(*pick.a, 0, pick.a->defaultRegion + 1, second, frames);
            ExpectRegion(*pick.a, 1, pick.a->defaultRegion, first, frames);
            ExpectRegion(*pick.a, 1, pick.a->defaultRegion + 1, second, frames);
        }
    }
    if (lang.db == kJapanese) {
        // A syllable's articulation outlasts the onset time the timing table shifts its boundary
        // by, with room for the way into the vowel.
        const std::pair<const char*, double> onsets[] = {{"ma", 0.1624}, {"ga", 0.087}, {"da", 0.029},
                                                         {"ba", 0.0928}, {"4a", 0.087}, {"ja", 0.0986}};
        for (const auto& [name, seconds] : onsets) {
            const auto& syllable = inv.phonemes[size_t(inv.IndexOf(name))];
            EXPECT_GT(cx::singer::ArticulationParts(inv.phonemes[size_t(sil)], syllable).second, seconds + 0.05)
                << name;
        }
    }
}

TEST_P(SingerVoiceTest, VoicedArticulationsSwellNowhereTheirFirstFormantCrossesAHarmonic)
{
    // Between two voiced phonemes the level of the sound the model gives at the key's pitch
    // moves from one end's to the other's: no stored frame stands above both its neighbours, or
    // above the louder end, by more than a few dB, wherever the first formant crosses a harmonic.
    const Language& lang = GetParam();
    const Inventory& inv = InventoryOf(lang.db);
    cx::CVoiceDbFile file;
    ASSERT_EQ(file.Open(File(lang.db), 44100.0f, 0, 0), 1);
    std::vector<int> voiced;
    for (const std::string& s : *lang.vowelLike)
        if (inv.Find(s)->aliasOf.empty())
            voiced.push_back(inv.IndexOf(s));
    double bump = 0.0, over = 0.0;
    std::string bumpAt, overAt;
    for (int a : voiced)
        for (int b : voiced) {
            if (a == b)
                continue;
            for (float key : cx::singer::kPitchKeys) {
                cx::DbEntryPick pick;
                ASSERT_EQ(file.FetchArticulation(a, uint32_t(b), key, pick), 0);
                ASSERT_TRUE(pick.a);
                std::vector<float> levels;  // both regions, the shared boundary frame once
                for (int region = 0; region < 2; ++region) {
                    auto r = pick.a->ReadTrackRegion(0, pick.a->defaultRegion + region, cx::FRM_CONTENT_MASK);
                    ASSERT_TRUE(r);
                    for (int n = region; n < r->FrameCount(); ++n) {
                        float level = 0.0f;
                        r->FrameAt(n)->PeakWaveLevel(&level, 0);
                        levels.push_back(level);
                    }
                }
                const std::string pair = inv.phonemes[size_t(a)].name + " " + inv.phonemes[size_t(b)].name +
                                         " at " + std::to_string(int(key));
                const float ends = std::max(levels.front(), levels.back());
                for (size_t n = 0; n < levels.size(); ++n) {
                    if (n > 0 && n + 1 < levels.size() &&
                        levels[n] - std::max(levels[n - 1], levels[n + 1]) > bump) {
                        bump = levels[n] - std::max(levels[n - 1], levels[n + 1]);
                        bumpAt = pair;
                    }
                    if (levels[n] - ends > over) {
                        over = levels[n] - ends;
                        overAt = pair;
                    }
                }
            }
        }
    EXPECT_LT(bump, 4.5) << bumpAt;
    EXPECT_LT(over, 4.5) << overAt;
}

TEST_P(SingerVoiceTest, FramesPeakAtTheirExcitationGain)
{
    // The engine sets the levels of joins and held notes by comparing a frame's peak level with
    // a timbre model's excitation gain, so every stored frame peaks at its own gain: timbre items,
    // stationary units and articulations into and out of every phoneme, at every key.
    const Language& lang = GetParam();
    const Inventory& inv = InventoryOf(lang.db);
    cx::CVoiceDbFile file;
    ASSERT_EQ(file.Open(File(lang.db), 44100.0f, 0, 0), 1);
    double worst = 0.0;
    std::string worstAt;
    size_t checked = 0;
    const auto check = [&](const cx::CSmsFrame& f, const std::string& where) {
        float peak = 0.0f;
        ASSERT_EQ(f.PeakWaveLevel(&peak, 0), 0) << where;
        const double off = std::abs(double(peak) - f.resonanceSets[0].gain);
        ++checked;
        if (off > worst) {
            worst = off;
            worstAt = where + " (peak " + std::to_string(peak) + ", gain " + std::to_string(f.resonanceSets[0].gain) + ")";
        }
    };
    const auto checkRegion = [&](std::unique_ptr<cx::CSmsRegion> r, const std::string& where) {
        ASSERT_TRUE(r) << where;
        for (int n = 0; n < r->FrameCount(); ++n)
            check(*r->FrameAt(n), where);
    };
    const int anchor = inv.IndexOf(lang.db == kJapanese ? "a" : "@");
    // The timbre items' stored keys: pitch keys, dynamics (soft, normal, loud) and openings.
    const std::vector<float> timbreValues[3] = {
        {cx::singer::kPitchKeys.begin(), cx::singer::kPitchKeys.end()}, {16.0f, 64.0f, 88.0f}, {0.0f, 64.0f, 127.0f}};
    for (int i = 0; i < int(inv.phonemes.size()); ++i) {
        const std::string& name = inv.phonemes[size_t(i)].name;
        if (inv.phonemes[size_t(i)].HasTimbre())
            for (int model = 0; model < 3; ++model)
                for (float value : timbreValues[model]) {
                    cx::TimbrePick pick;
                    ASSERT_EQ(file.FetchTimbre(i, model, value, pick), 0) << name;
                    ASSERT_TRUE(pick.a && pick.a->frame) << name;
                    check(*pick.a->frame, "timbre " + name + " " + std::to_string(model));
                }
        for (float key : cx::singer::kPitchKeys) {
            const std::string at = " at " + std::to_string(int(key));
            cx::DbEntryPick stationary;
            ASSERT_EQ(file.FetchStationary("normal", uint32_t(i), key, stationary), 0) << name;
            ASSERT_TRUE(stationary.a) << name;
            checkRegion(stationary.a->ReadEpRRegion(cx::FRM_CONTENT_MASK), "stationary " + name + at);
            for (const auto& [a, b] : {std::pair{i, anchor}, std::pair{anchor, i}}) {
                cx::DbEntryPick pick;
                if (a == b || file.FetchArticulation(a, uint32_t(b), key, pick) != 0 || !pick.a)
                    continue;
                const std::string pair = inv.phonemes[size_t(a)].name + " " + inv.phonemes[size_t(b)].name + at;
                for (int region = 0; region < 2; ++region)
                    checkRegion(pick.a->ReadTrackRegion(0, pick.a->defaultRegion + region, cx::FRM_CONTENT_MASK),
                                "articulation " + pair);
            }
        }
    }
    EXPECT_GT(checked, 5000u);
    EXPECT_LT(worst, 0.05) << worstAt;
}

INSTANTIATE_TEST_SUITE_P(Languages, SingerVoiceTest, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return info.param.db == SingerTest::kJapanese ? "Japanese" : "English"; });

// The first two peaks of the model's spectrum between 100 and 4000 Hz: local maxima that stand
// at least 3 dB above the lowest level within 150 Hz on either side (so that the kinks of the
// resonance table's interpolation in a valley do not count as peaks).
std::vector<double> ModelPeaks(const cx::CSmsFrame& frame)
{
    float cutoff = 0.0f;
    frame.ResonanceCutoff(&cutoff, 0);
    constexpr double kStep = 5.0, kLow = 100.0, kHigh = 4000.0;
    std::vector<float> level;
    for (double f = kLow; f <= kHigh; f += kStep) {
        float l = 0.0f, phase = 0.0f;
        frame.EvaluateModel(float(f), 22050.0f, &l, &phase, 0, &cutoff);
        level.push_back(l);
    }
    std::vector<double> peaks;
    const int reach = int(150.0 / kStep);
    for (int i = 1; i + 1 < int(level.size()) && peaks.size() < 2; ++i) {
        if (!(level[size_t(i)] > level[size_t(i - 1)] && level[size_t(i)] >= level[size_t(i + 1)]))
            continue;
        float lowest = level[size_t(i)];
        for (int j = std::max(0, i - reach); j <= std::min(int(level.size()) - 1, i + reach); ++j)
            lowest = std::min(lowest, level[size_t(j)]);
        if (level[size_t(i)] - lowest > 3.0f)
            peaks.push_back(kLow + i * kStep);
    }
    return peaks;
}

TEST_F(SingerTest, VowelSpectraHaveTheirFormants)
{
    for (Db db : {kJapanese, kEnglish}) {
        const Inventory& inv = InventoryOf(db);
        cx::CVoiceDbFile file;
        ASSERT_EQ(file.Open(File(db), 44100.0f, 0, 0), 1);
        int checked = 0;
        for (int i = 0; i < int(inv.phonemes.size()); ++i) {
            const auto& p = inv.phonemes[size_t(i)];
            if (p.manner != Manner::Vowel)
                continue;
            for (float key : cx::singer::kPitchKeys) {
                cx::DbEntryPick pick;
                ASSERT_EQ(file.FetchStationary("normal", uint32_t(i), key, pick), 0);
                auto region = pick.a->ReadEpRRegion(cx::FRM_CONTENT_MASK);
                ASSERT_TRUE(region);
                const double length = region->Length();
                for (int n = 0; n < region->FrameCount(); n += 4) {
                    const cx::CSmsFrame& frame = *region->FrameAt(n);
                    const auto target = cx::singer::StationaryTarget(p, frame.time / length);
                    const auto peaks = ModelPeaks(frame);
                    ASSERT_EQ(peaks.size(), 2u) << p.name;
                    EXPECT_NEAR(peaks[0], target[0].frequency, 0.1 * target[0].frequency) << p.name << " F1";
                    EXPECT_NEAR(peaks[1], target[1].frequency, 0.1 * target[1].frequency) << p.name << " F2";
                    // The stored harmonics (8-bit, relative to the frame's level) follow the same
                    // envelope.
                    ASSERT_GT(frame.sinusoidCount, 0);
                    const double f0 = frame.PitchHz();
                    for (int h = 0; h < frame.sinusoidCount; ++h) {
                        EXPECT_NEAR(frame.frequencies[size_t(h)], h + 1.0, 0.01);
                        const float stored = frame.amplitudes[size_t(h)] + frame.amplitudeLevel;
                        if (frame.amplitudes[size_t(h)] <= -99.0f)
                            continue;  // clipped at the 8-bit floor
                        float level = 0.0f, phase = 0.0f;
                        frame.EvaluateModel(float(frame.frequencies[size_t(h)] * f0), 22050.0f, &level, &phase, 0,
                                            nullptr);
                        EXPECT_NEAR(stored, level, 1.5) << p.name << " at " << key << " harmonic " << h + 1;
                    }
                    ++checked;
                }
            }
        }
        EXPECT_GT(checked, 100);
    }
}

// Wherever the first formant lies, the fundamental of a sung vowel or nasal stays near the
// strongest harmonic: a voice that loses it sounds thin and is heard an octave high.
TEST_F(SingerTest, VowelsKeepTheirFundamental)
{
    for (Db db : {kJapanese, kEnglish}) {
        const Inventory& inv = InventoryOf(db);
        cx::CVoiceDbFile file;
        ASSERT_EQ(file.Open(File(db), 44100.0f, 0, 0), 1);
        for (int i = 0; i < int(inv.phonemes.size()); ++i) {
            const auto& p = inv.phonemes[size_t(i)];
            if (!p.IsVowelLike() || !p.aliasOf.empty())
                continue;
            cx::DbEntryPick pick;
            ASSERT_EQ(file.FetchStationary("normal", uint32_t(i), cx::singer::kPitchKeys[1], pick), 0);
            auto region = pick.a->ReadEpRRegion(cx::FRM_CONTENT_MASK);
            ASSERT_TRUE(region);
            const cx::CSmsFrame& frame = *region->FrameAt(region->FrameCount() / 2);
            float cutoff = 0.0f;
            frame.ResonanceCutoff(&cutoff, 0);
            // From the lowest note of the demo song to the highest of the singers' keys.
            for (double f0 : {174.6, 220.0, 261.6, 329.6, 392.0, 440.0, 493.9}) {
                std::vector<float> levels;
                for (double f = f0; f < 4000.0; f += f0) {
                    float level = 0.0f, phase = 0.0f;
                    frame.EvaluateModel(float(f), 22050.0f, &level, &phase, 0, &cutoff);
                    levels.push_back(level);
                }
                const float strongest = *std::max_element(levels.begin(), levels.end());
                EXPECT_GT(levels.front(), strongest - 15.0f) << p.name << " at " << f0 << " Hz";
            }
        }
    }
}


// The unit times of an articulation's frames (its default region, then the one after it).
struct UnitFrames {
    std::unique_ptr<cx::CSmsRegion> first, second;
    double boundary = 0.0;
    std::vector<std::pair<double, const cx::CSmsFrame*>> frames;
};

UnitFrames ReadArticulation(cx::CVoiceDbFile& file, int a, int b)
{
    UnitFrames u;
    cx::DbEntryPick pick;
    if (file.FetchArticulation(uint32_t(a), uint32_t(b), cx::singer::kPitchKeys[1], pick) != 0 || !pick.a)
        return u;
    u.first = pick.a->ReadTrackRegion(0, pick.a->defaultRegion, cx::FRM_CONTENT_MASK);
    u.second = pick.a->ReadTrackRegion(0, pick.a->defaultRegion + 1, cx::FRM_CONTENT_MASK);
    if (!u.first || !u.second)
        return u;
    u.boundary = u.first->Length();
    for (int i = 0; i < u.first->FrameCount(); ++i)
        u.frames.push_back({u.first->FrameAt(i)->time, u.first->FrameAt(i)});
    for (int i = 0; i < u.second->FrameCount(); ++i)
        u.frames.push_back({u.boundary + u.second->FrameAt(i)->time, u.second->FrameAt(i)});
    return u;
}

// A singer sings a syllable's consonant before the beat and its vowel on it. The planner puts
// the articulation's boundary (moved after silence by its timing table's onset) on the note's
// start: up to there the consonant sounds, and the vowel has arrived soon after.
TEST_F(SingerTest, SyllablesReleaseTheirConsonantOnTheBeat)
{
    const Inventory& inv = InventoryOf(kJapanese);
    cx::CVoiceDbFile file;
    ASSERT_EQ(file.Open(File(kJapanese), 44100.0f, 0, 0), 1);
    cx::CPhonemeTimingTable timing;
    ASSERT_EQ(timing.FillSilenceOnsets(file.Dictionary()), 0);
    int checked = 0;
    for (const auto& [a, b] : cx::singer::ArticulationPairs(inv)) {
        const auto& syllable = inv.phonemes[size_t(b)];
        if (syllable.manner != Manner::Syllable)
            continue;
        const std::string pair = inv.phonemes[size_t(a)].name + " " + syllable.name;
        const UnitFrames u = ReadArticulation(file, a, b);
        ASSERT_FALSE(u.frames.empty()) << pair;
        const double beat = u.boundary + timing.GetSeconds(a, b);
        // The vowel: the formants of the syllable's nucleus at the level the unit ends on.
        const auto target = cx::singer::StationaryTarget(*inv.Find(syllable.nucleus), 0.0);
        const float vowelGain = u.frames.back().second->resonanceSets[0].gain;
        auto isVowel = [&](const cx::CSmsFrame& f) {
            const auto peaks = ModelPeaks(f);
            return peaks.size() == 2 && std::fabs(peaks[0] - target[0].frequency) < 0.1 * target[0].frequency &&
                   std::fabs(peaks[1] - target[1].frequency) < 0.1 * target[1].frequency &&
                   f.resonanceSets[0].gain > vowelGain - 2.0f;
        };
        size_t i = u.frames.size();
        while (i > 0 && isVowel(*u.frames[i - 1].second))
            --i;
        ASSERT_GT(i, 0u) << pair;
        ASSERT_LT(i, u.frames.size()) << pair;
        EXPECT_GE(u.frames[i - 1].first, beat - 0.01) << pair << ": the consonant ends before the beat";
        EXPECT_LE(u.frames[i].first, beat + 0.06) << pair << ": the vowel comes late";
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

// A coda leaves the note to its vowel: the articulations from an English vowel into one or two
// final consonants and on into silence take about the consonants' own length.
TEST_F(SingerTest, CodasTakeTheirConsonantsLength)
{
    const Inventory& inv = InventoryOf(kEnglish);
    cx::CVoiceDbFile file;
    ASSERT_EQ(file.Open(File(kEnglish), 44100.0f, 0, 0), 1);
    const auto pairs = cx::singer::ArticulationPairs(inv);
    const std::set<std::pair<int, int>> known(pairs.begin(), pairs.end());
    const int sil = inv.IndexOf(inv.silence);
    auto parts = [&](int a, int b) {
        const UnitFrames u = ReadArticulation(file, a, b);
        EXPECT_TRUE(u.first && u.second) << inv.phonemes[size_t(a)].name << " " << inv.phonemes[size_t(b)].name;
        return u.first && u.second ? std::pair{u.first->Length(), u.second->Length()} : std::pair{0.0, 0.0};
    };
    auto consonant = [&](int i) {
        const Manner m = inv.phonemes[size_t(i)].manner;
        return m == Manner::Plosive || m == Manner::Fricative || m == Manner::Affricate;
    };
    int checked = 0;
    for (const char* vowel : {"O:", "{", "I", "e", "@r", "aI"}) {
        const int v = inv.IndexOf(vowel);
        for (int c1 = 0; c1 < int(inv.phonemes.size()); ++c1) {
            if (!consonant(c1) || !known.count({v, c1}) || !known.count({c1, sil}))
                continue;
            const double into = parts(v, c1).second;
            EXPECT_LE(into + parts(c1, sil).first, 0.08) << vowel << " " << inv.phonemes[size_t(c1)].name;
            for (int c2 = 0; c2 < int(inv.phonemes.size()); ++c2) {
                if (!consonant(c2) || !known.count({c1, c2}) || !known.count({c2, sil}))
                    continue;
                const auto [first, second] = parts(c1, c2);
                EXPECT_LE(into + first + second + parts(c2, sil).first, 0.15)
                    << vowel << " " << inv.phonemes[size_t(c1)].name << " " << inv.phonemes[size_t(c2)].name;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 50);
}

// The loudest bin of a "RES" frame's residual envelope, dB.
float NoisePeak(const cx::CSmsFrame& f)
{
    float peak = -1000.0f;
    for (int i = 0; i < f.residualEnvelope->sampleCount(); ++i)
        peak = std::max(peak, f.residualEnvelope->GetValueAtIndex(i));
    return peak + f.residualLevel;
}

// A voiceless consonant's noise sounds from the boundary of the articulation into it, not only
// once its level has climbed from silence: a coda of quiet consonants is no silence in the note.
TEST_F(SingerTest, VoicelessConsonantsSoundFromTheirBoundary)
{
    for (Db db : {kJapanese, kEnglish}) {
        const Inventory& inv = InventoryOf(db);
        cx::CVoiceDbFile file;
        ASSERT_EQ(file.Open(File(db), 44100.0f, 0, 0), 1);
        int checked = 0;
        for (const auto& [a, b] : cx::singer::ArticulationPairs(inv)) {
            const auto& p = inv.phonemes[size_t(a)];
            const auto& q = inv.phonemes[size_t(b)];
            if (q.voiced || q.noiseDb < -100.0 || p.noiseDb >= q.noiseDb)
                continue;
            cx::DbEntryPick pick;
            ASSERT_EQ(file.FetchArticulation(uint32_t(a), uint32_t(b), cx::singer::kPitchKeys[1], pick), 0);
            const auto second = pick.a->ReadTrackRegion(1, pick.a->defaultRegion + 1, cx::FRM_CONTENT_MASK);
            ASSERT_TRUE(second && second->FrameCount() > 1);
            const float own = NoisePeak(*second->FrameAt(second->FrameCount() - 1));
            EXPECT_GT(NoisePeak(*second->FrameAt(0)), own - 12.0f) << p.name << " " << q.name;
            ++checked;
        }
        EXPECT_GT(checked, 50);
    }
}


// A word's last fricative, even the weakest (f, th), is heard at the end of a quiet phrase: its
// noise lies within 18 dB of the vowels' voice, not as far under it as a silence. ("h" only
// begins syllables.)
TEST_F(SingerTest, CodaFricativesSoundNearTheVowels)
{
    const Db db = kEnglish;
    const Inventory& inv = InventoryOf(db);
    cx::CVoiceDbFile file;
    ASSERT_EQ(file.Open(File(db), 44100.0f, 0, 0), 1);
    // The middle frame of a phoneme's stationary unit in one of its tracks, measured.
    auto middle = [&](int phoneme, int track, auto&& measure) {
        cx::DbEntryPick pick;
        EXPECT_EQ(file.FetchStationary("normal", uint32_t(phoneme), cx::singer::kPitchKeys[1], pick), 0);
        auto region = pick.a->ReadTrackRegion(track, pick.a->defaultRegion, cx::FRM_CONTENT_MASK);
        return measure(*region->FrameAt(region->FrameCount() / 2));
    };
    float vowels = -1000.0f;
    for (int i = 0; i < int(inv.phonemes.size()); ++i)
        if (inv.phonemes[size_t(i)].manner == Manner::Vowel)
            vowels = std::max(vowels, middle(i, 0, [](const cx::CSmsFrame& f) { return f.amplitudeLevel; }));
    int checked = 0;
    for (int i = 0; i < int(inv.phonemes.size()); ++i) {
        const auto& p = inv.phonemes[size_t(i)];
        if (p.manner != Manner::Fricative || p.voiced || !p.aliasOf.empty() || p.name == "h")
            continue;
        const float noise = middle(i, 1, [](const cx::CSmsFrame& f) { return NoisePeak(f); });
        EXPECT_GT(noise, vowels - 18.0f) << p.name << ": noise " << noise << " dB, vowels " << vowels << " dB";
        ++checked;
    }
    EXPECT_GT(checked, 1);
}

}  // namespace
}  // namespace cxtest
