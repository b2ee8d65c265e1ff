// The phoneme inventories of the synthetic singers: every phonetic symbol of the Japanese and
// English voices with its manner, voicing and acoustic targets (formant frequencies,
// bandwidths and levels; frication noise), the syllables and groups of each dictionary, and the
// articulation pairs the planner can ask a voice for. Constant tables built on first use;
// any thread. Nothing here fails.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace cx::singer {

enum class Manner {
    Silence,
    Breath,
    Vowel,
    Nasal,
    Plosive,
    Fricative,
    Affricate,
    Approximant,
    Tap,
    Syllable,
};

struct Formant {
    double frequency = 0.0;  // Hz
    double bandwidth = 0.0;  // Hz
    double gain = 0.0;       // dB, relative to the voice's excitation
};
using FormantSet = std::array<Formant, 5>;

struct PhonemeModel {
    std::string name;
    Manner manner = Manner::Vowel;
    bool voiced = true;
    FormantSet start{};        // the target (a diphthong's first target)
    FormantSet end{};          // a diphthong's second target; the same as start otherwise
    double voiceGain = 0.0;    // dB added to the voice's excitation (closures, nasals)
    double noiseDb = -120.0;   // frication level, dB on the 16-bit scale
    double noiseCentre = 0.0;  // Hz
    double noiseWidth = 0.0;   // Hz
    std::string onset, nucleus;  // a syllable's two parts
    Manner onsetManner = Manner::Vowel;  // the manner of a syllable's consonant
    std::string aliasOf;         // a stressed variant: sung as this phoneme
    bool IsVowelLike() const { return manner == Manner::Vowel || manner == Manner::Nasal; }
    // Voiced phonemes, syllables too (the engine plays a syllable's consonant and vowel only
    // when the syllable is voiced), carry a timbre model; a syllable's is its vowel's.
    bool HasTimbre() const { return voiced; }
};

struct Inventory {
    int languageCode = 1;   // as stored in the database: 1 Japanese, 0 English
    std::string language;   // "japanese" or "english"
    std::string silence, breath;
    std::vector<PhonemeModel> phonemes;
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    int IndexOf(const std::string& name) const;
    const PhonemeModel* Find(const std::string& name) const;
};

const Inventory& JapaneseInventory();
const Inventory& EnglishInventory();

// Ordered phoneme pairs (first, second index) that get an articulation unit: every phoneme
// after and before silence and breath, every consonant-vowel, vowel-consonant and vowel-vowel
// pair, consonant clusters (English), and the pairs into each syllable from whatever can end
// the previous note.
// Variants (aliases) get no units of their own there.
std::vector<std::pair<int, int>> ArticulationPairs(const Inventory& inventory);

// Pairs with a variant on either side whose articulation is that of the phonemes they stand
// for: {first, second, first sung, second sung}. Pairs of two forms of one phoneme are left out.
struct AliasPair {
    int first, second, firstTarget, secondTarget;
};
std::vector<AliasPair> AliasPairs(const Inventory& inventory);

}  // namespace cx::singer
