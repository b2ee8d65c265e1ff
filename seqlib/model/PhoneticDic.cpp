/*
 * Classifies SAMPA phoneme symbols for Japanese (language 0) and English (language 1) by their
 * position in two fixed tables. Each test is a linear search over an index range of the table.
 * Index ranges overlap: for Japanese, entries 5 to 11 count both as syllabic nasals and as
 * consonants.
 */
#include "seqlib/model/PhoneticDic.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, 41> kJapanese = {
    "a", "i", "M", "e", "o", "n", "J", "m", "N", "m'", "N'", "N\\", "g", "g'", "d", "d'", "b", "b'", "z", "Z", "h\\",
    "dz", "dZ", "4", "4'", "j", "w", "k", "k'", "t", "t'", "p", "p'", "s", "S", "h", "C", "p\\", "p\\'", "ts", "tS"};

constexpr std::array<std::string_view, 53> kEnglish = {
    "@",  "V",  "e",  "I",  "i:", "{",  "O:", "Q",  "U",  "u:", "@r", "eI", "aI", "OI", "@U", "aU", "I@", "e@",
    "U@", "O@", "Q@", "p",  "t",  "k",  "tS", "f",  "T",  "s",  "S",  "h",  "ph", "th", "kh", "w",  "j",  "b",
    "d",  "dZ", "v",  "D",  "z",  "Z",  "m",  "n",  "N",  "r",  "l",  "g",  "bh", "dh", "gh", "l0", "hv"};

bool InRange(std::string_view symbol, const std::string_view* first, const std::string_view* last)
{
    return std::find(first, last, symbol) != last;
}

}  // namespace

int CxPhoneticDic::IsVowelJpn(std::string_view symbol)
{
    return InRange(symbol, kJapanese.data(), kJapanese.data() + 5) ? 1 : 0;
}

int CxPhoneticDic::IsSyllabicNasalJpn(std::string_view symbol)
{
    return InRange(symbol, kJapanese.data() + 5, kJapanese.data() + 12) ? 1 : 0;
}

int CxPhoneticDic::IsConsonantJpn(std::string_view symbol)
{
    return InRange(symbol, kJapanese.data() + 5, kJapanese.data() + kJapanese.size()) ? 1 : 0;
}

int CxPhoneticDic::IsNoEditCACharaEng(std::string_view symbol)
{
    return InRange(symbol, kEnglish.data(), kEnglish.data() + 21) ? 1 : 0;
}

int CxPhoneticDic::IsNoEditCACharaWoVowelEng(std::string_view symbol)
{
    // These symbols can act as consonants or vowels, depending on the symbol beside them.
    return symbol == "m" || symbol == "n" || symbol == "N" || symbol == "l0" ? 1 : 0;
}

// Symbols in the first 21 English entries are never consonants. Nasals and "l0" are consonants
// only when other is one of those 21. For example, "n" with "@" gives 1, and "n" with a null other
// gives 0. Any other symbol gives 1.
int CxPhoneticDic::IsConsonantEng(std::string_view symbol, const char* other)
{
    if (IsNoEditCACharaEng(symbol)) {
        return 0;
    }
    if (IsNoEditCACharaWoVowelEng(symbol)) {
        return other && IsNoEditCACharaEng(other) ? 1 : 0;
    }
    return 1;
}

int CxPhoneticDic::IsConsonant(std::string_view symbol, const char* other, int language)
{
    switch (language) {
    case 0: return IsConsonantJpn(symbol);
    case 1: return IsConsonantEng(symbol, other);
    default: return 0;
    }
}

int CxPhoneticDic::IsVowel(std::string_view symbol, int language)
{
    switch (language) {
    case 0: return IsVowelJpn(symbol);
    case 1: return IsNoEditCACharaEng(symbol);
    default: return 0;
    }
}

// Any language other than 0 gives the English size.
int CxPhoneticDic::GetDicSize(int language)
{
    return language != 0 ? static_cast<int>(kEnglish.size()) : static_cast<int>(kJapanese.size());
}

const char* CxPhoneticDic::GetSAMPAString(int index, int language)
{
    // Languages other than 0 and 1, and indexes outside the table, give nullptr.
    if (index < 0 || (language != 0 && language != 1) || index >= GetDicSize(language)) {
        return nullptr;
    }
    return (language == 0 ? kJapanese[index] : kEnglish[index]).data();
}

int CxPhoneticDic::IsSymbolJpn(std::string_view symbol)
{
    return InRange(symbol, kEnglish.data(), kEnglish.data() + 5) ? 1 : 0;
}

// Finds the first split where the prefix is a Japanese consonant and the remainder is exactly a
// Japanese vowel. For "ka", out is "k" and the result points at "a". Returns nullptr, with out
// empty, when no split matches or text is null.
const char* CxPhoneticDic::ExtractConsonantJpn(std::string& out, const char* text)
{
    out.clear();
    if (!text) {
        return nullptr;
    }
    const std::string_view all(text);
    for (size_t at = 0; at < all.size(); ++at) {
        if (IsVowelJpn(all.substr(at)) && IsConsonantJpn(all.substr(0, at))) {
            out = all.substr(0, at);
            return text + at;
        }
    }
    return nullptr;
}
