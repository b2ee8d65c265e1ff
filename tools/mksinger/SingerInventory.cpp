/*
 * Builds the Japanese and English phoneme inventories from small helpers that produce formant
 * targets and phoneme models, then derives from them the index pairs that get articulation units
 * and the variant pairs that borrow them. Each builder pushes models in a fixed order, and that
 * order becomes the phoneme indices that IndexOf, ArticulationPairs and AliasPairs work with.
 * Syllables are pushed empty and only get their acoustics from ResolveSyllables once every vowel
 * and consonant is in place. Each inventory is built once, on first request, into a function-local
 * constant. AliasPairs calls ArticulationPairs and keeps only the variant pairs whose sung pair is
 * already a real one.
 */
#include "tools/mksinger/SingerInventory.h"

#include "engine/db/PhonemeDictionary.h"

#include <algorithm>
#include <set>

namespace cx::singer {

namespace {

// A formant set from the first three formants; the fourth and fifth sit where an average
// female vocal tract puts them. Levels fall with frequency, as a glottal source's do.
FormantSet Tract(double f1, double f2, double f3, double f4 = 4100.0, double f5 = 4950.0)
{
    // Bandwidths widen and levels drop from one formant to the next: 80, 100, 150, 200 and 250 Hz
    // at 0, -5, -12, -18 and -24 dB. For example, Tract(850, 1400, 2900) puts the fifth formant at
    // 4950 Hz, 24 dB below the first.
    return {{{f1, 80.0, 0.0}, {f2, 100.0, -5.0}, {f3, 150.0, -12.0}, {f4, 200.0, -18.0}, {f5, 250.0, -24.0}}};
}

PhonemeModel Vowel(const std::string& name, FormantSet start, const FormantSet* end = nullptr)
{
    PhonemeModel p;
    p.name = name;
    p.manner = Manner::Vowel;
    p.start = start;
    // Without a second target the end copies the start, so a monophthong holds one formant set
    // throughout.
    p.end = end ? *end : start;
    p.noiseDb = -75.0;  // a little breath in every vowel
    p.noiseCentre = 3000.0;
    p.noiseWidth = 6000.0;
    return p;
}

// The default noise is -120 dB with zero centre and width, so nasals, taps, approximants and
// voiced plosives get no frication. Start and end are always equal, so a consonant never glides
// between targets.
PhonemeModel Consonant(const std::string& name, Manner manner, bool voiced, FormantSet tract, double voiceGain,
                       double noiseDb = -120.0, double noiseCentre = 0.0, double noiseWidth = 0.0)
{
    PhonemeModel p;
    p.name = name;
    p.manner = manner;
    p.voiced = voiced;
    p.start = p.end = tract;
    p.voiceGain = voiceGain;
    p.noiseDb = noiseDb;
    p.noiseCentre = noiseCentre;
    p.noiseWidth = noiseWidth;
    return p;
}

// A nasal murmur: a strong low first formant, the others damped.
FormantSet Nasal(double f2, double f3)
{
    // The first formant is fixed at 250 Hz and its bandwidth widened from 80 to 100 Hz. The higher
    // formants are pushed 14 to 15 dB below Tract's levels, for example -5 to -20 dB for the
    // second formant and -24 to -38 dB for the fifth.
    FormantSet t = Tract(250.0, f2, f3);
    t[0].bandwidth = 100.0;
    t[1].gain = -20.0;
    t[1].bandwidth = 150.0;
    t[2].gain = -26.0;
    t[3].gain = -32.0;
    t[4].gain = -38.0;
    return t;
}

PhonemeModel Silence(const std::string& name)
{
    // Both the voice gain and the default noise sit at -120 dB, so silence has no source at all.
    // Its neutral tract still gives neighbouring transitions a target.
    return Consonant(name, Manner::Silence, false, Tract(600.0, 1500.0, 2600.0), -120.0);
}

PhonemeModel Breath(const std::string& name)
{
    // Unvoiced with no voice gain; the only sound is noise at -58 dB, centred at 1800 Hz and 5000
    // Hz wide.
    return Consonant(name, Manner::Breath, false, Tract(600.0, 1500.0, 2600.0), -120.0, -58.0, 1800.0, 5000.0);
}

PhonemeModel Syllable(const std::string& name, const std::string& onset, const std::string& nucleus)
{
    // Only names are set here; formants and noise stay at their defaults until ResolveSyllables
    // copies them in. voiced keeps its default of true, so HasTimbre holds for every syllable.
    PhonemeModel p;
    p.name = name;
    p.manner = Manner::Syllable;
    p.onset = onset;
    p.nucleus = nucleus;
    return p;
}

// Fills a syllable's acoustics from its vowel, so that its stationary unit sounds as the vowel, and
// notes the manner of its consonant.
void ResolveSyllables(Inventory& inv)
{
    // Find searches the same vector, so this must run after every vowel and consonant has been
    // pushed. A syllable whose nucleus is not found keeps zero formants. A missing onset leaves
    // onsetManner at its default, Vowel.
    for (PhonemeModel& p : inv.phonemes)
        if (p.manner == Manner::Syllable)
            if (const PhonemeModel* v = inv.Find(p.nucleus)) {
                if (const PhonemeModel* c = inv.Find(p.onset))
                    p.onsetManner = c->manner;
                p.start = v->start;
                p.end = v->end;
                p.noiseDb = v->noiseDb;
                p.noiseCentre = v->noiseCentre;
                p.noiseWidth = v->noiseWidth;
            }
}

Inventory MakeJapanese()
{
    Inventory inv;
    // IndexOf must find the silence and breath names set just below. If it returned -1, isPause in
    // ArticulationPairs would never match, and no pair around a pause would be produced.
    inv.languageCode = 1;
    inv.language = "japanese";
    inv.silence = "SILENCE";
    inv.breath = "*in";
    auto& ph = inv.phonemes;
    // Vowels (averages of adult female Japanese speakers).
    ph.push_back(Vowel("a", Tract(850.0, 1400.0, 2900.0)));
    ph.push_back(Vowel("i", Tract(320.0, 2800.0, 3300.0)));
    ph.push_back(Vowel("M", Tract(380.0, 1500.0, 2700.0)));
    ph.push_back(Vowel("e", Tract(520.0, 2350.0, 2950.0)));
    ph.push_back(Vowel("o", Tract(520.0, 920.0, 2850.0)));
    // Nasals.
    ph.push_back(Consonant("n", Manner::Nasal, true, Nasal(1650.0, 2650.0), -7.0));
    ph.push_back(Consonant("J", Manner::Nasal, true, Nasal(2200.0, 3000.0), -7.0));
    ph.push_back(Consonant("m", Manner::Nasal, true, Nasal(1150.0, 2400.0), -7.0));
    ph.push_back(Consonant("N", Manner::Nasal, true, Nasal(1900.0, 2700.0), -7.0));
    ph.push_back(Consonant("m'", Manner::Nasal, true, Nasal(1900.0, 2800.0), -7.0));
    ph.push_back(Consonant("N'", Manner::Nasal, true, Nasal(2300.0, 3000.0), -7.0));
    ph.push_back(Consonant("N\\", Manner::Nasal, true, Nasal(1200.0, 2500.0), -7.0));
    // Voiced plosives: a voice bar under the closure, sung clearly, and the loci of the place of
    // articulation.
    ph.push_back(Consonant("g", Manner::Plosive, true, Tract(250.0, 2000.0, 2600.0), -18.0));
    ph.push_back(Consonant("g'", Manner::Plosive, true, Tract(250.0, 2500.0, 3100.0), -18.0));
    ph.push_back(Consonant("d", Manner::Plosive, true, Tract(250.0, 1800.0, 2700.0), -18.0));
    ph.push_back(Consonant("d'", Manner::Plosive, true, Tract(250.0, 2200.0, 2900.0), -18.0));
    ph.push_back(Consonant("b", Manner::Plosive, true, Tract(250.0, 900.0, 2300.0), -18.0));
    ph.push_back(Consonant("b'", Manner::Plosive, true, Tract(250.0, 2000.0, 2800.0), -18.0));
    // Voiced fricatives and affricates.
    ph.push_back(Consonant("z", Manner::Fricative, true, Tract(250.0, 1800.0, 2700.0), -14.0, -48.0, 6500.0, 2500.0));
    ph.push_back(Consonant("Z", Manner::Fricative, true, Tract(250.0, 2200.0, 2900.0), -14.0, -48.0, 3600.0, 1600.0));
    ph.push_back(Consonant("h\\", Manner::Fricative, true, Tract(550.0, 1500.0, 2700.0), -10.0, -56.0, 3000.0, 6000.0));
    ph.push_back(Consonant("dz", Manner::Affricate, true, Tract(250.0, 1800.0, 2700.0), -14.0, -46.0, 6500.0, 2500.0));
    ph.push_back(Consonant("dZ", Manner::Affricate, true, Tract(250.0, 2200.0, 2900.0), -14.0, -46.0, 3600.0, 1600.0));
    // Taps and approximants.
    ph.push_back(Consonant("4", Manner::Tap, true, Tract(380.0, 1600.0, 2600.0), -8.0));
    ph.push_back(Consonant("4'", Manner::Tap, true, Tract(350.0, 2000.0, 2800.0), -8.0));
    ph.push_back(Consonant("j", Manner::Approximant, true, Tract(280.0, 2300.0, 3000.0), -6.0));
    ph.push_back(Consonant("w", Manner::Approximant, true, Tract(320.0, 750.0, 2400.0), -6.0));
    // Voiceless plosives, fricatives and affricates.
    ph.push_back(Consonant("k", Manner::Plosive, false, Tract(300.0, 1900.0, 2600.0), -120.0, -46.0, 2200.0, 1500.0));
    ph.push_back(Consonant("k'", Manner::Plosive, false, Tract(300.0, 2500.0, 3100.0), -120.0, -46.0, 3000.0, 1500.0));
    ph.push_back(Consonant("t", Manner::Plosive, false, Tract(300.0, 1800.0, 2700.0), -120.0, -44.0, 4500.0, 2500.0));
    ph.push_back(Consonant("t'", Manner::Plosive, false, Tract(300.0, 2200.0, 2900.0), -120.0, -44.0, 4500.0, 2500.0));
    ph.push_back(Consonant("p", Manner::Plosive, false, Tract(300.0, 900.0, 2300.0), -120.0, -50.0, 1200.0, 3000.0));
    ph.push_back(Consonant("p'", Manner::Plosive, false, Tract(300.0, 2000.0, 2800.0), -120.0, -50.0, 1500.0, 3000.0));
    ph.push_back(Consonant("s", Manner::Fricative, false, Tract(300.0, 1800.0, 2700.0), -120.0, -38.0, 7000.0, 2500.0));
    ph.push_back(Consonant("S", Manner::Fricative, false, Tract(300.0, 2200.0, 2900.0), -120.0, -38.0, 3800.0, 1800.0));
    ph.push_back(Consonant("h", Manner::Fricative, false, Tract(600.0, 1500.0, 2700.0), -120.0, -50.0, 2000.0, 5000.0));
    ph.push_back(Consonant("C", Manner::Fricative, false, Tract(300.0, 2500.0, 3100.0), -120.0, -42.0, 4500.0, 2000.0));
    ph.push_back(Consonant("p\\", Manner::Fricative, false, Tract(350.0, 900.0, 2400.0), -120.0, -55.0, 3000.0, 8000.0));
    ph.push_back(Consonant("p\\'", Manner::Fricative, false, Tract(300.0, 2000.0, 2800.0), -120.0, -55.0, 3000.0, 8000.0));
    ph.push_back(Consonant("ts", Manner::Affricate, false, Tract(300.0, 1800.0, 2700.0), -120.0, -40.0, 7000.0, 2500.0));
    ph.push_back(Consonant("tS", Manner::Affricate, false, Tract(300.0, 2200.0, 2900.0), -120.0, -40.0, 3800.0, 1800.0));
    ph.push_back(Silence("SILENCE"));
    ph.push_back(Breath("*in"));
    // Syllables the timing tables and the dictionary's syllable split know.
    std::vector<std::string> syllables;
    // Each split contributes one syllable, with its first part as the onset and its second part as
    // the nucleus. The names are also collected for the Syllables group.
    for (const SyllableSplit& s : kSyllableSplits) {
        ph.push_back(Syllable(s.syllable, s.first, s.second));
        syllables.push_back(s.syllable);
    }
    ResolveSyllables(inv);
    // Both inventories list the same five groups in the same order. Japanese leaves Diphthongs
    // empty, and English leaves Syllables empty.
    inv.groups = {
        {"Vowels", {"a", "i", "M", "e", "o"}},
        {"Syllables", syllables},
        {"Diphthongs", {}},
        {"Semivowels", {"j", "w"}},
        {"Nasals", {"n", "J", "m", "N", "m'", "N'", "N\\"}},
    };
    return inv;
}

Inventory MakeEnglish()
{
    Inventory inv;
    inv.languageCode = 0;
    inv.language = "english";
    inv.silence = "Sil";
    inv.breath = "Asp";
    auto& ph = inv.phonemes;
    // Monophthongs (averages of adult female American English speakers).
    ph.push_back(Vowel("@", Tract(550.0, 1650.0, 2750.0)));
    ph.push_back(Vowel("V", Tract(753.0, 1426.0, 2900.0)));
    ph.push_back(Vowel("e", Tract(731.0, 2058.0, 2900.0)));
    ph.push_back(Vowel("I", Tract(483.0, 2365.0, 3050.0)));
    ph.push_back(Vowel("i:", Tract(437.0, 2761.0, 3370.0)));
    ph.push_back(Vowel("{", Tract(669.0, 2349.0, 2970.0)));
    ph.push_back(Vowel("O:", Tract(781.0, 1136.0, 2850.0)));
    ph.push_back(Vowel("Q", Tract(936.0, 1551.0, 2900.0)));
    ph.push_back(Vowel("U", Tract(519.0, 1225.0, 2830.0)));
    ph.push_back(Vowel("u:", Tract(459.0, 1105.0, 2730.0)));
    ph.push_back(Vowel("@r", Tract(523.0, 1588.0, 1929.0)));
    // Diphthongs: first and second target.
    struct Glide {
        const char* name;
        double a1, a2, a3, b1, b2, b3;
    };
    // Each row holds the first target's three formants followed by the second's. For "aI", the
    // first formant falls from 850 to 480 Hz and the second rises from 1450 to 2350 Hz.
    static const Glide kGlides[] = {
        {"eI", 560, 2300, 2950, 430, 2600, 3150}, {"aI", 850, 1450, 2850, 480, 2350, 3000},
        {"OI", 600, 950, 2750, 480, 2350, 3000},  {"@U", 560, 1300, 2750, 470, 1050, 2700},
        {"aU", 850, 1450, 2850, 500, 1050, 2700}, {"I@", 480, 2350, 3000, 560, 1650, 2750},
        {"e@", 700, 2050, 2900, 580, 1650, 2750}, {"U@", 520, 1225, 2830, 560, 1650, 2750},
        {"O@", 650, 1000, 2800, 560, 1650, 2750}, {"Q@", 930, 1450, 2850, 620, 1600, 2750},
    };
    for (const Glide& g : kGlides) {
        const FormantSet b = Tract(g.b1, g.b2, g.b3);
        // Vowel copies *end into the model before returning, so the loop-local b can go out of
        // scope safely.
        ph.push_back(Vowel(g.name, Tract(g.a1, g.a2, g.a3), &b));
    }
    // Consonants.
    ph.push_back(Consonant("p", Manner::Plosive, false, Tract(300.0, 900.0, 2300.0), -120.0, -50.0, 1200.0, 3000.0));
    ph.push_back(Consonant("t", Manner::Plosive, false, Tract(300.0, 1800.0, 2700.0), -120.0, -44.0, 4500.0, 2500.0));
    ph.push_back(Consonant("k", Manner::Plosive, false, Tract(300.0, 1900.0, 2600.0), -120.0, -46.0, 2200.0, 1500.0));
    ph.push_back(Consonant("tS", Manner::Affricate, false, Tract(300.0, 2200.0, 2900.0), -120.0, -40.0, 3800.0, 1800.0));
    ph.push_back(Consonant("f", Manner::Fricative, false, Tract(350.0, 1100.0, 2400.0), -120.0, -47.0, 5000.0, 8000.0));
    ph.push_back(Consonant("T", Manner::Fricative, false, Tract(350.0, 1400.0, 2600.0), -120.0, -47.0, 5500.0, 8000.0));
    ph.push_back(Consonant("s", Manner::Fricative, false, Tract(300.0, 1800.0, 2700.0), -120.0, -38.0, 7000.0, 2500.0));
    ph.push_back(Consonant("S", Manner::Fricative, false, Tract(300.0, 2200.0, 2900.0), -120.0, -38.0, 3800.0, 1800.0));
    ph.push_back(Consonant("h", Manner::Fricative, false, Tract(600.0, 1500.0, 2700.0), -120.0, -50.0, 2000.0, 5000.0));
    ph.push_back(Consonant("ph", Manner::Plosive, false, Tract(300.0, 900.0, 2300.0), -120.0, -46.0, 1500.0, 4000.0));
    ph.push_back(Consonant("th", Manner::Plosive, false, Tract(300.0, 1800.0, 2700.0), -120.0, -42.0, 4500.0, 3000.0));
    ph.push_back(Consonant("kh", Manner::Plosive, false, Tract(300.0, 1900.0, 2600.0), -120.0, -44.0, 2300.0, 2000.0));
    ph.push_back(Consonant("w", Manner::Approximant, true, Tract(320.0, 750.0, 2400.0), -6.0));
    ph.push_back(Consonant("j", Manner::Approximant, true, Tract(280.0, 2300.0, 3000.0), -6.0));
    ph.push_back(Consonant("b", Manner::Plosive, true, Tract(250.0, 900.0, 2300.0), -18.0));
    ph.push_back(Consonant("d", Manner::Plosive, true, Tract(250.0, 1800.0, 2700.0), -18.0));
    ph.push_back(Consonant("dZ", Manner::Affricate, true, Tract(250.0, 2200.0, 2900.0), -14.0, -46.0, 3600.0, 1600.0));
    ph.push_back(Consonant("v", Manner::Fricative, true, Tract(300.0, 1100.0, 2400.0), -12.0, -58.0, 5000.0, 8000.0));
    ph.push_back(Consonant("D", Manner::Fricative, true, Tract(300.0, 1400.0, 2600.0), -12.0, -58.0, 5500.0, 8000.0));
    ph.push_back(Consonant("z", Manner::Fricative, true, Tract(250.0, 1800.0, 2700.0), -14.0, -48.0, 6500.0, 2500.0));
    ph.push_back(Consonant("Z", Manner::Fricative, true, Tract(250.0, 2200.0, 2900.0), -14.0, -48.0, 3600.0, 1600.0));
    ph.push_back(Consonant("m", Manner::Nasal, true, Nasal(1150.0, 2400.0), -7.0));
    ph.push_back(Consonant("n", Manner::Nasal, true, Nasal(1650.0, 2650.0), -7.0));
    ph.push_back(Consonant("N", Manner::Nasal, true, Nasal(2000.0, 2700.0), -7.0));
    ph.push_back(Consonant("r", Manner::Approximant, true, Tract(450.0, 1200.0, 1700.0), -4.0));
    ph.push_back(Consonant("l", Manner::Approximant, true, Tract(400.0, 1000.0, 2800.0), -5.0));
    ph.push_back(Consonant("g", Manner::Plosive, true, Tract(250.0, 2000.0, 2600.0), -18.0));
    ph.push_back(Consonant("bh", Manner::Plosive, true, Tract(250.0, 900.0, 2300.0), -16.0));
    ph.push_back(Consonant("dh", Manner::Plosive, true, Tract(250.0, 1800.0, 2700.0), -16.0));
    ph.push_back(Consonant("gh", Manner::Plosive, true, Tract(250.0, 2000.0, 2600.0), -16.0));
    // The syllabic l is sung as a nucleus, so it counts with the nasals.
    ph.push_back(Consonant("l0", Manner::Nasal, true, Tract(400.0, 1000.0, 2800.0), -5.0));
    ph.push_back(Consonant("hv", Manner::Fricative, true, Tract(550.0, 1500.0, 2700.0), -10.0, -56.0, 3000.0, 6000.0));
    ph.push_back(Silence("Sil"));
    ph.push_back(Breath("Asp"));
    // The stressed forms the English parser knows as vowels, sung as their plain vowel.
    std::vector<std::string> vowels = {"@", "V", "e", "I", "i:", "{", "O:", "Q", "U", "u:", "@r", "eI", "aI", "OI",
                                       "@U", "aU", "I@", "e@", "U@", "O@", "Q@"};
    std::vector<std::string> diphthongs = {"eI", "aI", "OI", "@U", "aU", "I@", "e@", "U@", "O@", "Q@"};
    // There are 11 bases with two stresses each, so 22 variants. Each variant is a full copy of
    // its base's model, renamed and pointed back at the base through aliasOf. For example, "eI"
    // yields "eI1" and "eI2", which join both Vowels and Diphthongs, while "@r1" and "@r2" join
    // Vowels only. Every base must already be in ph at this point.
    for (const char* base : {"@r", "eI", "aI", "OI", "@U", "aU", "I@", "e@", "U@", "O@", "Q@"})
        for (const char* stress : {"1", "2"}) {
            // The copy is taken before push_back, so a reallocation of ph cannot leave v referring
            // to moved storage.
            PhonemeModel v = *inv.Find(base);
            v.name = std::string(base) + stress;
            v.aliasOf = base;
            ph.push_back(v);
            vowels.push_back(v.name);
            if (std::string(base) != "@r")
                diphthongs.push_back(v.name);
        }
    inv.groups = {
        {"Vowels", vowels},
        {"Syllables", {}},
        {"Diphthongs", diphthongs},
        {"Semivowels", {"w", "j", "r", "l"}},
        {"Nasals", {"m", "n", "N", "l0"}},
    };
    return inv;
}

}  // namespace

// A linear search in which the first match wins. It returns -1 when no phoneme has the name.
int Inventory::IndexOf(const std::string& name) const
{
    for (size_t i = 0; i < phonemes.size(); ++i)
        if (phonemes[i].name == name)
            return int(i);
    return -1;
}

const PhonemeModel* Inventory::Find(const std::string& name) const
{
    const int i = IndexOf(name);
    // The pointer points into phonemes and stays valid as long as the vector is not resized. The
    // two cached inventories are const, so their pointers stay valid.
    return i < 0 ? nullptr : &phonemes[size_t(i)];
}

const Inventory& JapaneseInventory()
{
    // Built on the first call only. C++ guarantees that a function-local static is initialised
    // once, even when several threads call at the same time.
    static const Inventory inv = MakeJapanese();
    return inv;
}

const Inventory& EnglishInventory()
{
    static const Inventory inv = MakeEnglish();
    return inv;
}

std::vector<std::pair<int, int>> ArticulationPairs(const Inventory& inv)
{
    // The set removes duplicates, for example a pair produced by both loops, and keeps the pairs
    // sorted by first index, then by second.
    std::set<std::pair<int, int>> pairs;
    const int sil = inv.IndexOf(inv.silence), breath = inv.IndexOf(inv.breath);
    const bool english = inv.languageCode == 0;
    auto manner = [&](int i) { return inv.phonemes[size_t(i)].manner; };
    auto isPause = [&](int i) { return i == sil || i == breath; };
    auto vowelLike = [&](int i) { return inv.phonemes[size_t(i)].IsVowelLike(); };
    const int n = int(inv.phonemes.size());
    // Syllables and stressed variants are excluded from the general pairing. Variants reach their
    // units through AliasPairs instead.
    auto own = [&](int i) { return manner(i) != Manner::Syllable && inv.phonemes[size_t(i)].aliasOf.empty(); };
    for (int a = 0; a < n; ++a) {
        if (!own(a))
            continue;
        for (int b = 0; b < n; ++b) {
            if (a == b || !own(b))
                continue;
            // English joins any two consonants: in a cluster ("milk", "helped") and where one
            // word's last consonant meets the next word's first. A pair the voice lacks leaves a
            // gap in a run of consonants, across which the next consonant's level would be
            // matched to the wrong neighbour.
            const bool wanted = isPause(a) || isPause(b) || vowelLike(a) || vowelLike(b) || english;
            if (wanted)
                pairs.insert({a, b});
        }
    }
    // Into every syllable from whatever can stand before its consonant.
    for (int s = 0; s < n; ++s) {
        if (manner(s) != Manner::Syllable)
            continue;
        // No own check is applied here, so only syllables are excluded from the first position. No
        // pair ever leads out of a syllable, and in these inventories only the Japanese one has
        // syllables.
        for (int a = 0; a < n; ++a)
            if (manner(a) != Manner::Syllable && (isPause(a) || vowelLike(a)))
                pairs.insert({a, s});
    }
    // The result is returned in the set's sorted order.
    return {pairs.begin(), pairs.end()};
}

std::vector<AliasPair> AliasPairs(const Inventory& inv)
{
    const auto real = ArticulationPairs(inv);
    const std::set<std::pair<int, int>> known(real.begin(), real.end());
    auto target = [&](int i) {
        const std::string& alias = inv.phonemes[size_t(i)].aliasOf;
        // If the alias name is not found, this returns -1. known never contains -1, so such a pair
        // drops out.
        return alias.empty() ? i : inv.IndexOf(alias);
    };
    std::vector<AliasPair> pairs;
    const int n = int(inv.phonemes.size());
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b) {
            // Pairs in which neither side is a variant are skipped, because ArticulationPairs
            // already lists them.
            if (a == b || (inv.phonemes[size_t(a)].aliasOf.empty() && inv.phonemes[size_t(b)].aliasOf.empty()))
                continue;
            const int ta = target(a), tb = target(b);
            // Kept only when the sung pair is a real unit. For example, "eI1" then "p" maps to
            // ("eI", "p"), which is vowel-like and so is kept. "eI" then "eI1" maps to ("eI",
            // "eI"), which ArticulationPairs never holds because a equals b there, so it is left
            // out.
            if (known.count({ta, tb}))
                pairs.push_back({a, b, ta, tb});
        }
    return pairs;
}

}  // namespace cx::singer
