/*
 * Turns kana syllables into phonetic symbols one syllable at a time, carrying context from one
 * syllable to the next. Put converts the stored text through StoredTextToUtf8 and queues it, and
 * Resolve turns queued syllables into results in input order. Resolve holds back a front syllable
 * ending in ん or っ until the next syllable arrives or Finish is called, because its sound depends
 * on that syllable's first symbol. Each conversion decodes UTF-8 with katakana folded onto
 * hiragana, splits the text into morae and looks each mora up in one shared table, while
 * m_lastVowel carries the last sung vowel forward; Get hands results out oldest first.
 */
#include "outside/k4ro_jpn/KanaConverter.h"

#include <unordered_map>

#include "seqlib/model/TextEncoding.h"

namespace {

// Kana (hiragana; katakana are folded onto them) and the symbols they sing.
const std::unordered_map<std::u32string, std::vector<std::string>>& Table()
{
    // An object, not a heap table: the library may be unloaded and must leave nothing behind.
    static const auto table = [] {
        // Built on the first call only; the language runs a local static's initialiser once, even
        // when two threads make that first call together.
        std::unordered_map<std::u32string, std::vector<std::string>> t;
        const struct {
            const char32_t* kana;
            std::vector<std::string> symbols;
        } rows[] = {
            {U"あ", {"a"}}, {U"い", {"i"}}, {U"う", {"M"}}, {U"え", {"e"}}, {U"お", {"o"}},
            {U"ぁ", {"a"}}, {U"ぃ", {"i"}}, {U"ぅ", {"M"}}, {U"ぇ", {"e"}}, {U"ぉ", {"o"}},
            {U"か", {"k", "a"}}, {U"き", {"k'", "i"}}, {U"く", {"k", "M"}}, {U"け", {"k", "e"}}, {U"こ", {"k", "o"}},
            {U"が", {"g", "a"}}, {U"ぎ", {"g'", "i"}}, {U"ぐ", {"g", "M"}}, {U"げ", {"g", "e"}}, {U"ご", {"g", "o"}},
            {U"さ", {"s", "a"}}, {U"し", {"S", "i"}}, {U"す", {"s", "M"}}, {U"せ", {"s", "e"}}, {U"そ", {"s", "o"}},
            {U"ざ", {"dz", "a"}}, {U"じ", {"dZ", "i"}}, {U"ず", {"dz", "M"}}, {U"ぜ", {"dz", "e"}}, {U"ぞ", {"dz", "o"}},
            {U"た", {"t", "a"}}, {U"ち", {"tS", "i"}}, {U"つ", {"ts", "M"}}, {U"て", {"t", "e"}}, {U"と", {"t", "o"}},
            {U"だ", {"d", "a"}}, {U"ぢ", {"dZ", "i"}}, {U"づ", {"dz", "M"}}, {U"で", {"d", "e"}}, {U"ど", {"d", "o"}},
            {U"な", {"n", "a"}}, {U"に", {"J", "i"}}, {U"ぬ", {"n", "M"}}, {U"ね", {"n", "e"}}, {U"の", {"n", "o"}},
            {U"は", {"h", "a"}}, {U"ひ", {"C", "i"}}, {U"ふ", {"p\\", "M"}}, {U"へ", {"h", "e"}}, {U"ほ", {"h", "o"}},
            {U"ば", {"b", "a"}}, {U"び", {"b'", "i"}}, {U"ぶ", {"b", "M"}}, {U"べ", {"b", "e"}}, {U"ぼ", {"b", "o"}},
            {U"ぱ", {"p", "a"}}, {U"ぴ", {"p'", "i"}}, {U"ぷ", {"p", "M"}}, {U"ぺ", {"p", "e"}}, {U"ぽ", {"p", "o"}},
            {U"ま", {"m", "a"}}, {U"み", {"m'", "i"}}, {U"む", {"m", "M"}}, {U"め", {"m", "e"}}, {U"も", {"m", "o"}},
            {U"や", {"j", "a"}}, {U"ゆ", {"j", "M"}}, {U"よ", {"j", "o"}},
            {U"ゃ", {"j", "a"}}, {U"ゅ", {"j", "M"}}, {U"ょ", {"j", "o"}},
            {U"ら", {"4", "a"}}, {U"り", {"4'", "i"}}, {U"る", {"4", "M"}}, {U"れ", {"4", "e"}}, {U"ろ", {"4", "o"}},
            {U"わ", {"w", "a"}}, {U"ゎ", {"w", "a"}}, {U"ゐ", {"i"}}, {U"ゑ", {"e"}}, {U"を", {"o"}},
            {U"ゔ", {"b", "M"}}, {U"ゕ", {"k", "a"}}, {U"ゖ", {"k", "e"}},
            // Small-kana combinations.
            {U"きゃ", {"k'", "a"}}, {U"きゅ", {"k'", "M"}}, {U"きょ", {"k'", "o"}}, {U"きぇ", {"k'", "e"}},
            {U"ぎゃ", {"g'", "a"}}, {U"ぎゅ", {"g'", "M"}}, {U"ぎょ", {"g'", "o"}}, {U"ぎぇ", {"g'", "e"}},
            {U"しゃ", {"S", "a"}}, {U"しゅ", {"S", "M"}}, {U"しょ", {"S", "o"}}, {U"しぇ", {"S", "e"}},
            {U"じゃ", {"dZ", "a"}}, {U"じゅ", {"dZ", "M"}}, {U"じょ", {"dZ", "o"}}, {U"じぇ", {"dZ", "e"}},
            {U"ちゃ", {"tS", "a"}}, {U"ちゅ", {"tS", "M"}}, {U"ちょ", {"tS", "o"}}, {U"ちぇ", {"tS", "e"}},
            {U"ぢゃ", {"dZ", "a"}}, {U"ぢゅ", {"dZ", "M"}}, {U"ぢょ", {"dZ", "o"}},
            {U"にゃ", {"J", "a"}}, {U"にゅ", {"J", "M"}}, {U"にょ", {"J", "o"}}, {U"にぇ", {"J", "e"}},
            {U"ひゃ", {"C", "a"}}, {U"ひゅ", {"C", "M"}}, {U"ひょ", {"C", "o"}}, {U"ひぇ", {"C", "e"}},
            {U"びゃ", {"b'", "a"}}, {U"びゅ", {"b'", "M"}}, {U"びょ", {"b'", "o"}},
            {U"ぴゃ", {"p'", "a"}}, {U"ぴゅ", {"p'", "M"}}, {U"ぴょ", {"p'", "o"}},
            {U"みゃ", {"m'", "a"}}, {U"みゅ", {"m'", "M"}}, {U"みょ", {"m'", "o"}},
            {U"りゃ", {"4'", "a"}}, {U"りゅ", {"4'", "M"}}, {U"りょ", {"4'", "o"}},
            {U"ふぁ", {"p\\", "a"}}, {U"ふぃ", {"p\\'", "i"}}, {U"ふぇ", {"p\\", "e"}}, {U"ふぉ", {"p\\", "o"}},
            {U"ふゅ", {"p\\'", "M"}},
            {U"てぃ", {"t'", "i"}}, {U"てゅ", {"t'", "M"}}, {U"でぃ", {"d'", "i"}}, {U"でゅ", {"d'", "M"}},
            {U"とぅ", {"t", "M"}}, {U"どぅ", {"d", "M"}},
            {U"つぁ", {"ts", "a"}}, {U"つぃ", {"ts", "i"}}, {U"つぇ", {"ts", "e"}}, {U"つぉ", {"ts", "o"}},
            {U"すぃ", {"s", "i"}}, {U"ずぃ", {"dz", "i"}},
            {U"うぃ", {"w", "i"}}, {U"うぇ", {"w", "e"}}, {U"うぉ", {"w", "o"}}, {U"いぇ", {"j", "e"}},
            {U"ゔぁ", {"b", "a"}}, {U"ゔぃ", {"b'", "i"}}, {U"ゔぇ", {"b", "e"}}, {U"ゔぉ", {"b", "o"}},
        };
        // Every row ends in a vowel symbol, which Convert relies on when it takes back() as the
        // last vowel; a key listed twice would keep its later row.
        for (const auto& row : rows) {
            t[row.kana] = row.symbols;
        }
        return t;
    }();
    return table;
}

// Neither mark is a table key, so Convert handles both before the lookup and FirstSymbolOf gives
// an empty string for them.
constexpr char32_t kMoraicNasal = U'ん';
constexpr char32_t kGeminate = U'っ';

bool IsVowel(const std::string& s)
{
    // The five vowel symbols the table uses; "M" is the one for う.
    return s == "a" || s == "i" || s == "M" || s == "e" || s == "o";
}

bool IsSmall(char32_t c)
{
    // っ is not in this list, so it always stands as a mora of its own.
    return c == U'ぁ' || c == U'ぃ' || c == U'ぅ' || c == U'ぇ' || c == U'ぉ' || c == U'ゃ' || c == U'ゅ' ||
           c == U'ょ' || c == U'ゎ';
}

bool IsLengthMark(char32_t c)
{
    // Each of these sings the previous vowel again; the ASCII hyphen counts as well as the
    // long-vowel mark.
    return c == U'ー' || c == U'-' || c == U'〜' || c == U'～';
}

std::u32string Decode(std::string_view utf8)
{
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the number of continuation bytes: none below 0x80, one for 110xxxxx,
        // two for 1110xxxx, three for 11110xxx; any other byte, a stray continuation byte
        // included, gives -1.
        const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        // A bad lead byte, or a sequence cut off by the end of the text, is dropped one byte at a
        // time, so decoding never fails and picks up again at the next byte.
        if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size()) {
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
        // extra bytes. For あ, the bytes E3 81 82 give 0x03, then 0xC1, then 0x3042.
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += extra + 1;
        // Katakana fold onto hiragana.
        if (c >= U'ァ' && c <= U'ヶ') {
            // The katakana block sits 0x60 above hiragana, so ア (U+30A2) becomes あ (U+3042); ヵ and
            // ヶ land on ゕ and ゖ, which the table lists.
            c -= 0x60;
        }
        out += c;
    }
    return out;
}

// Morae of the text: a kana with the small kana it takes, or a single mark.
std::vector<std::u32string> Morae(const std::u32string& text)
{
    std::vector<std::u32string> out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A pair is taken only when it is a table key: きゃ is one mora, but あゃ splits into あ and ゃ,
        // and ゃ then sings j a on its own. Characters outside the table still become one-character
        // morae, which Convert then skips.
        if (i + 1 < text.size() && IsSmall(text[i + 1]) && Table().count(text.substr(i, 2))) {
            out.push_back(text.substr(i, 2));
            ++i;
        } else {
            out.push_back(text.substr(i, 1));
        }
    }
    return out;
}

// What the moraic nasal sounds like before a syllable starting with next.
std::string NasalBefore(const std::string& next)
{
    if (next == "m" || next == "m'" || next == "b" || next == "b'" || next == "p" || next == "p'") {
        return "m";
    }
    if (next == "n" || next == "t" || next == "d" || next == "ts" || next == "dz" || next == "4" || next == "4'" ||
        next == "t'" || next == "d'") {
        return "n";
    }
    if (next == "J" || next == "tS" || next == "dZ") {
        return "J";
    }
    if (next == "k" || next == "k'" || next == "g" || next == "g'") {
        return "N";
    }
    // Anything else gives N\: a vowel, a following ん, or the empty string at the end of input.
    return "N\\";
}

// The first symbol a mora sings on its own (lookahead of the nasal and the geminate).
std::string FirstSymbolOf(const std::u32string& mora)
{
    const auto it = Table().find(mora);
    return it == Table().end() || it->second.empty() ? std::string() : it->second.front();
}

struct Converted {
    std::vector<std::string> symbols;
    std::string lastVowel;
};

Converted Convert(const std::u32string& text, const std::string& previousVowel, const std::string& nextFirst)
{
    // Starting from the previous syllable's vowel lets a leading ー or っ still find a vowel to
    // repeat.
    Converted out{{}, previousVowel};
    const std::vector<std::u32string> morae = Morae(text);
    for (size_t i = 0; i < morae.size(); ++i) {
        const std::u32string& mora = morae[i];
        // Inside the text the next mora gives the lookahead; the last mora takes the caller's. For
        // example, さん with nextFirst "k" gives s a N, and with an empty nextFirst gives s a N\.
        const std::string next = i + 1 < morae.size() ? FirstSymbolOf(morae[i + 1]) : nextFirst;
        if (mora.size() == 1 && mora[0] == kMoraicNasal) {
            out.symbols.push_back(NasalBefore(next));
        } else if (mora.size() == 1 && mora[0] == kGeminate) {
            // The closure of the consonant that follows; before a vowel, the vowel held.
            out.symbols.push_back(!next.empty() && !IsVowel(next) ? next : out.lastVowel);
        } else if (mora.size() == 1 && IsLengthMark(mora[0])) {
            // Neither this branch nor the っ branch changes lastVowel: かー gives k a a, and かっ
            // followed by a syllable starting with "t" gives k a t.
            out.symbols.push_back(out.lastVowel);
        } else if (const auto it = Table().find(mora); it != Table().end()) {
            out.symbols.insert(out.symbols.end(), it->second.begin(), it->second.end());
            // Only table morae update the vowel, so lastVowel is always one of the five vowel
            // symbols or the value passed in. Text with nothing in the table yields no symbols and
            // leaves the vowel as it came.
            out.lastVowel = it->second.back();
        }
    }
    return out;
}

bool NeedsNext(const std::u32string& text)
{
    // Only the last character matters here, because marks earlier in the text take their lookahead
    // from the mora after them inside the same text.
    return !text.empty() && (text.back() == kMoraicNasal || text.back() == kGeminate);
}

}  // namespace

std::vector<std::string> CKanaConverter::Symbols(std::string_view utf8, const std::string& previousVowel,
                                                 const std::string& nextConsonant)
{
    // Static: the queues and m_lastVowel are left untouched.
    return Convert(Decode(utf8), previousVowel, nextConsonant).symbols;
}

void CKanaConverter::Put(std::string_view text)
{
    // Resolving at once makes a syllable that needs no lookahead ready right away, and also
    // releases a syllable that was waiting for this one.
    m_pending.push_back({StoredTextToUtf8(text)});
    Resolve(false);
}

void CKanaConverter::Finish()
{
    // With final set, a lone front syllable ending in ん or っ converts with an empty lookahead
    // instead of waiting.
    Resolve(true);
}

void CKanaConverter::Resolve(bool final)
{
    while (!m_pending.empty()) {
        const std::u32string text = Decode(m_pending.front().text);
        // Only the front is tested. Once it resolves the loop goes on to the next syllable, which
        // may in turn be held back if it is now alone.
        if (NeedsNext(text) && m_pending.size() < 2 && !final) {
            return;
        }
        std::string next;
        if (m_pending.size() >= 2) {
            // Only the first mora of the following syllable is looked at; an empty following
            // syllable gives an empty lookahead.
            const std::vector<std::u32string> morae = Morae(Decode(m_pending[1].text));
            next = morae.empty() ? std::string() : FirstSymbolOf(morae.front());
        }
        Converted c = Convert(text, m_lastVowel, next);
        // The vowel carries into the next syllable, so a following syllable "ー" after か sings a.
        m_lastVowel = c.lastVowel;
        // The text can be moved out because the front entry is popped straight after.
        m_ready.push_back({std::move(m_pending.front().text), std::move(c.symbols)});
        m_pending.pop_front();
    }
}

bool CKanaConverter::Get(Result& out)
{
    if (m_ready.empty()) {
        return false;
    }
    // Results leave oldest first, and each is handed out only once.
    out = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}

void CKanaConverter::Reset()
{
    m_pending.clear();
    m_ready.clear();
    // Matches the member initialiser, so a reset converter reads a leading ー as a.
    m_lastVowel = "a";
}
