#include "SymbolMapping.h"

#include <cstring>

namespace mkpronounce {
namespace {

// The plain mapping. The source phones are ARPAbet-like; the symbols are the system's own.
struct PhoneSymbol {
    const char* phone;
    const char* symbol;
    bool vowel;
};

constexpr PhoneSymbol kPhones[] = {
    // Vowels.
    {"ax", "@", true}, {"ah", "V", true}, {"eh", "e", true}, {"ih", "I", true}, {"iy", "i:", true},
    {"ae", "{", true}, {"ao", "O:", true}, {"aa", "Q", true}, {"uh", "U", true}, {"uw", "u:", true},
    {"er", "@r", true}, {"ey", "eI", true}, {"ay", "aI", true}, {"oy", "OI", true}, {"ow", "@U", true},
    {"aw", "aU", true},
    // Consonants. Stops, l and hh also pass through the rules below.
    {"p", "p", false}, {"b", "b", false}, {"t", "t", false}, {"d", "d", false}, {"k", "k", false},
    {"g", "g", false}, {"f", "f", false}, {"v", "v", false}, {"th", "T", false}, {"dh", "D", false},
    {"s", "s", false}, {"z", "z", false}, {"sh", "S", false}, {"zh", "Z", false}, {"hh", "h", false},
    {"ch", "tS", false}, {"jh", "dZ", false}, {"m", "m", false}, {"n", "n", false}, {"ng", "N", false},
    {"l", "l", false}, {"r", "r", false}, {"w", "w", false}, {"y", "j", false},
};

// Rule 1, r-coloured vowels: a vowel followed by r in its own syllable (the r closes the
// syllable, as in "star", "bear", "poor") becomes the centring diphthong and the r goes.
struct RColoured {
    const char* phone;
    const char* symbol;
};
constexpr RColoured kRColoured[] = {
    {"ih", "I@"}, {"iy", "I@"}, {"eh", "e@"}, {"uh", "U@"}, {"uw", "U@"}, {"ao", "O@"}, {"ow", "O@"}, {"aa", "Q@"},
};

// Rule 2, aspirated and released stops: a stop that begins a stressed syllable, or the word,
// is aspirated when voiceless (ph, th, kh: "peace", "tree", "kiss") and fully released when
// voiced (bh, dh, gh: "big", "dog", "god"). A stop after s in the onset is neither ("spin").
struct Released {
    const char* phone;
    const char* symbol;
};
constexpr Released kReleased[] = {
    {"p", "ph"}, {"t", "th"}, {"k", "kh"}, {"b", "bh"}, {"d", "dh"}, {"g", "gh"},
};

// Rule 3, clear and dark l: l before the vowel of its syllable is clear (l0, "list"); after it,
// dark (l, "feel").
// Rule 4, voiced h: h after a vowel is voiced (hv, "ahead", "behind"); elsewhere h.

const PhoneSymbol* FindPhone(const std::string& phone)
{
    for (const PhoneSymbol& p : kPhones) {
        if (phone == p.phone) return &p;
    }
    return nullptr;
}

const char* RColouredSymbol(const std::string& phone)
{
    for (const RColoured& r : kRColoured) {
        if (phone == r.phone) return r.symbol;
    }
    return nullptr;
}

const char* ReleasedSymbol(const std::string& phone)
{
    for (const Released& r : kReleased) {
        if (phone == r.phone) return r.symbol;
    }
    return nullptr;
}

void Append(std::string& out, const std::string& symbol)
{
    if (!out.empty()) out += ' ';
    out += symbol;
}

}  // namespace

std::string MapPronunciation(const std::vector<SourceSyllable>& syllables)
{
    std::string out;
    bool previousWasVowel = false;
    bool wordStart = true;
    for (const SourceSyllable& syllable : syllables) {
        size_t nucleus = syllable.phones.size();
        for (size_t i = 0; i < syllable.phones.size(); ++i) {
            const PhoneSymbol* p = FindPhone(syllable.phones[i]);
            if (p == nullptr) return {};
            if (p->vowel) {
                nucleus = i;
                break;
            }
        }
        if (nucleus == syllable.phones.size()) return {};
        const std::string stress = syllable.stressed ? "_1" : "_0";

        for (size_t i = 0; i < syllable.phones.size(); ++i) {
            const std::string& phone = syllable.phones[i];
            const PhoneSymbol* p = FindPhone(phone);
            if (p == nullptr) return {};
            if (i == nucleus) {
                const bool rFollows = i + 1 < syllable.phones.size() && syllable.phones[i + 1] == "r";
                const char* coloured = rFollows ? RColouredSymbol(phone) : nullptr;
                if (coloured != nullptr) {
                    Append(out, std::string(coloured) + stress);
                    ++i;  // the r is part of the diphthong
                } else {
                    Append(out, std::string(p->symbol) + stress);
                }
                previousWasVowel = true;
                wordStart = false;
                continue;
            }
            std::string symbol = p->symbol;
            const char* released = ReleasedSymbol(phone);
            if (released != nullptr && i == 0 && (syllable.stressed || wordStart)) symbol = released;
            if (phone == "l" && i < nucleus) symbol = "l0";
            if (phone == "hh" && previousWasVowel) symbol = "hv";
            Append(out, symbol);
            previousWasVowel = false;
            wordStart = false;
        }
    }
    return out;
}

}  // namespace mkpronounce
