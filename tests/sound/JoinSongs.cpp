#include "tests/sound/JoinSongs.h"

#include <map>
#include <sstream>

namespace cxtest::sound {

namespace {

// A walk through every ordered pair of different vowels, each pair once (an Euler circuit of the
// complete directed graph, which exists as every vowel has as many ways in as out).
std::vector<std::string> EveryPair(const std::vector<std::string>& vowels)
{
    std::map<std::string, std::vector<std::string>> left;
    for (const std::string& v : vowels)
        for (const std::string& w : vowels)
            if (v != w)
                left[v].push_back(w);
    std::vector<std::string> stack{vowels.front()}, walk;
    while (!stack.empty()) {
        std::vector<std::string>& out = left[stack.back()];
        if (out.empty()) {
            walk.push_back(stack.back());
            stack.pop_back();
        } else {
            stack.push_back(out.back());
            out.pop_back();
        }
    }
    return {walk.rbegin(), walk.rend()};
}

struct NoteText {
    std::string key, lyric, phonemes;
};

// One note a beat, legato, from beat 1.
std::string Legato(int bank, int tempo, const std::vector<NoteText>& notes)
{
    std::ostringstream text;
    text << "tempo " << tempo << "\nsinger " << bank << " 0\n";
    int beat = 1;
    for (const NoteText& n : notes)
        text << "note " << n.key << " " << beat++ << " 1 " << n.lyric << " " << n.phonemes << "\n";
    return text.str();
}

std::string VowelPairs(int bank, int tempo, const std::vector<std::string>& vowels, const std::vector<std::string>& keys)
{
    std::vector<NoteText> notes;
    for (const std::string& v : EveryPair(vowels))
        notes.push_back({keys[notes.size() % keys.size()], "-", v});
    return Legato(bank, tempo, notes);
}

}  // namespace

std::vector<SongText> JoinSongs()
{
    const std::vector<std::string> japanese = {"a", "i", "M", "e", "o"};
    const std::vector<std::string> english = {"@", "V", "e", "I", "i:", "{", "O:", "Q", "U", "u:", "@r"};
    std::vector<SongText> songs;
    // Up to the top of the singers' range (A5), where the harmonics lie further apart than the
    // first formant is wide.
    for (const char* key : {"A3", "A4", "C5", "F5", "A5"})
        songs.push_back({std::string("vowel pairs at ") + key, VowelPairs(0, 120, japanese, {key})});
    songs.push_back({"English vowel pairs", VowelPairs(1, 180, english, {"A3", "C4", "E4", "G4", "A4"})});
    songs.push_back({"English vowel pairs at the top", VowelPairs(1, 180, english, {"E5", "G5", "A5"})});

    std::vector<NoteText> leaps;
    for (const std::string& v : japanese)
        for (const char* key : {"A3", "A4", "A5", "C4", "C5"})
            leaps.push_back({key, "-", v});
    songs.push_back({"octave leaps", Legato(0, 120, leaps)});

    std::vector<NoteText> repeated;
    for (const char* v : {"a", "o", "i"})
        for (int i = 0; i < 4; ++i)
            repeated.push_back({"G4", "-", v});
    songs.push_back({"repeated vowels", Legato(0, 120, repeated)});

    // Every row of the kana table as the Japanese converter spells it.
    const std::vector<std::string> kana = {
        "k a", "k' i", "k M", "k e", "k o",   "s a", "S i", "s M", "s e", "s o",   "t a", "tS i", "ts M",
        "t e", "t o",  "n a", "J i", "n M",   "n e", "n o", "h a", "C i", "p\\ M", "h e", "h o",  "m a",
        "m' i", "m M", "m e", "m o", "j a",   "j M", "j o", "4 a", "4' i", "4 M",  "4 e", "4 o",  "w a",
        "g a", "g' i", "g M", "g e", "g o",   "dz a", "dZ i", "dz M", "dz e", "dz o", "d a", "d e",  "d o",
        "b a", "b' i", "b M", "b e", "b o",   "p a", "p' i", "p M", "p e", "p o",   "N"};
    const std::vector<std::string> keys = {"C4", "D4", "E4", "F4", "G4", "A4", "G4", "F4", "E4", "D4"};
    std::vector<NoteText> rows;
    for (const std::string& syllable : kana)
        rows.push_back({keys[rows.size() % keys.size()], "-", syllable});
    songs.push_back({"kana rows", Legato(0, 150, rows)});

    // English clusters in codas, and one word's last consonant into the next word's first.
    const std::vector<NoteText> clusters = {
        {"C4", "milk", "m I l k"},  {"E4", "and", "@ n d"},      {"G4", "helped", "h e l p t"},
        {"E4", "think", "T I N k"}, {"C4", "jump", "dZ V m p"}, {"D4", "silk", "s I l k"},
        {"F4", "cows", "kh aU z"},  {"E4", "felt", "f e l t"},  {"G4", "help", "h e l p"},
        {"A4", "please", "ph l i: z"}};
    songs.push_back({"English clusters", Legato(1, 120, clusters)});

    // A kana phrase (sa ku ra sa ku ra ya yo i no so ra a ha) three times with rests between,
    // each note a little short of the next: "i" at C5 into "no" swelled into a blast.
    struct Syllable {
        const char* key;
        double beats;
        const char* phonemes;
    };
    const std::vector<Syllable> phrase = {
        {"A4", 1, "s a"}, {"A4", 1, "k M"}, {"B4", 2, "4 a"}, {"A4", 1, "s a"},   {"A4", 1, "k M"},
        {"B4", 2, "4 a"}, {"A4", 1, "j a"}, {"B4", 1, "j o"}, {"C5", 1, "i"},     {"B4", 1, "n o"},
        {"A4", 1, "s o"}, {"B4", 0.5, "4 a"}, {"A4", 0.5, "a"}, {"F4", 2, "h a"}};
    std::ostringstream rests;
    rests << "tempo 100\nsinger 0 0\n";
    double beat = 1.0;
    for (int time = 0; time < 3; ++time, beat += 2.0)
        for (const Syllable& n : phrase) {
            rests << "note " << n.key << " " << beat << " " << n.beats - 0.02 << " - " << n.phonemes << "\n";
            beat += n.beats;
        }
    songs.push_back({"phrases with rests", rests.str()});
    return songs;
}

}  // namespace cxtest::sound
