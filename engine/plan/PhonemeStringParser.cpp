/*
 * Parses a note's phoneme symbols into a CPhonemeItemList and checks or adjusts its nucleus
 * against a voice database. One CLanguagePhonemeParser runs every step from a per-language
 * PhonemeSymbolTable: vowels, vowel-like symbols, three tiers of fallback nucleus candidates and
 * rejected special symbols. CPhonemeStringParser picks the Japanese or English table, builds a
 * fresh language parser for each call, and keeps the list that Parse fills until TakeItems hands
 * it over.
 */
#include "engine/plan/PhonemeStringParser.h"

#include "engine/db/VoiceDbFile.h"
#include "engine/plan/PhonemeLookup.h"

#include <algorithm>
#include <cstring>

namespace cx {

namespace {

using namespace std::string_view_literals;

// Every English symbol that may be a nucleus; the first 43 are the vowels, and the trailing m, n,
// N and l0 become a nucleus only as fallbacks when a note has no vowel.
constexpr std::string_view kEnglishVowelLike[] = {
    "@"sv,   "V"sv,   "e"sv,   "I"sv,   "i:"sv,  "{"sv,   "O:"sv,  "Q"sv,   "U"sv,   "u:"sv,  "@r"sv,  "@r1"sv,
    "@r2"sv, "eI"sv,  "eI1"sv, "eI2"sv, "aI"sv,  "aI1"sv, "aI2"sv, "OI"sv,  "OI1"sv, "OI2"sv, "@U"sv,  "@U1"sv,
    "@U2"sv, "aU"sv,  "aU1"sv, "aU2"sv, "I@"sv,  "I@1"sv, "I@2"sv, "e@"sv,  "e@1"sv, "e@2"sv, "U@"sv,  "U@1"sv,
    "U@2"sv, "O@"sv,  "O@1"sv, "O@2"sv, "Q@"sv,  "Q@1"sv, "Q@2"sv, "m"sv,   "n"sv,   "N"sv,   "l0"sv};
constexpr size_t kEnglishVowelCount = 43;
constexpr std::string_view kEnglishSecond[] = {"m"sv, "n"sv, "N"sv};
constexpr std::string_view kEnglishThird[] = {"l0"sv};
constexpr std::string_view kEnglishSpecials[] = {"?"sv, "Sil"sv};

constexpr std::string_view kJapaneseVowels[] = {"a"sv, "i"sv, "M"sv, "e"sv, "o"sv};
constexpr std::string_view kJapaneseVowelLike[] = {"a"sv, "e"sv, "i"sv, "o"sv,  "M"sv,  "n"sv,
                                                   "J"sv, "m"sv, "N"sv, "m'"sv, "N'"sv, "N\\"sv};
constexpr std::string_view kJapaneseSecond[] = {"n"sv, "J"sv, "m"sv, "N"sv, "m'"sv, "N'"sv, "N\\"sv};
constexpr std::string_view kJapaneseSpecials[] = {"?"sv, "*out"sv, "ASPIRATION"sv, "SILENCE"sv};

// English: without a vowel, Asp, then m, n or N, then l0 becomes the nucleus; an empty list parses
// to 1; the timbre check uses the full dictionary index.
const PhonemeSymbolTable kEnglishTable{
    std::span(kEnglishVowelLike, kEnglishVowelCount), kEnglishVowelLike, "Asp"sv, kEnglishSecond, kEnglishThird,
    kEnglishSpecials, 1, false};
// Japanese: without a vowel, *in, then any of the seven non-vowel vowel-like symbols; there is no
// third tier; an empty list parses to 3; the timbre check accepts only indices below 128.
const PhonemeSymbolTable kJapaneseTable{
    kJapaneseVowels, kJapaneseVowelLike, "*in"sv, kJapaneseSecond, {}, kJapaneseSpecials, 3, true};

// Exact, case-sensitive match of the whole symbol; a null symbol matches nothing.
bool Contains(std::span<const std::string_view> names, const char* symbol)
{
    return symbol != nullptr && std::find(names.begin(), names.end(), std::string_view(symbol)) != names.end();
}

}  // namespace

CJapanesePhonemeParser::CJapanesePhonemeParser(const CPhonemeDictionary* dictionary, CVoiceDbFile* db)
    : CLanguagePhonemeParser(kJapaneseTable, dictionary, db)
{
}

CEnglishPhonemeParser::CEnglishPhonemeParser(const CPhonemeDictionary* dictionary, CVoiceDbFile* db)
    : CLanguagePhonemeParser(kEnglishTable, dictionary, db)
{
}

// The position in the full vowel-like list, whose order drives the substitution search; -1 for a
// null or unlisted symbol.
int32_t CLanguagePhonemeParser::VowelLikeIndex(const char* symbol) const
{
    if (symbol == nullptr)
        return -1;
    const auto& list = m_table.vowelLike;
    const auto it = std::find(list.begin(), list.end(), std::string_view(symbol));
    return it == list.end() ? -1 : int32_t(it - list.begin());
}

bool CLanguagePhonemeParser::IsSpecial(const char* symbol) const
{
    return Contains(m_table.specials, symbol);
}

// Walks backward from the last item, so the latest match becomes the nucleus, with its consonant
// advancement zeroed; false leaves the list unchanged.
bool CLanguagePhonemeParser::ChooseNucleus(CPhonemeItemList& list, std::span<const std::string_view> names) const
{
    for (CPhonemeItem* item = list.Last(); item != nullptr; item = item->Previous()) {
        if (Contains(names, item->Name())) {
            item->role = CPhonemeItem::kNucleus;
            item->consonantAdvancement = 0;
            return true;
        }
    }
    return false;
}

// Results: the table's empty-list value when nothing was added, 1 for any special symbol, 3 when
// there is no vowel and no fallback candidate, 2 for more than one nucleus, otherwise 0 with every
// other item made a consonant. English s, m: no vowel and no Asp, so m becomes the nucleus and s a
// consonant, giving 0. Items added before a failure stay in the list.
int CLanguagePhonemeParser::Parse(std::span<const CNotePhonemeItem> items, CPhonemeItemList& list) const
{
    // At most CNoteEvent::kPhonemeItems items are read; the first empty symbol ends the input.
    for (const CNotePhonemeItem& source : items.first(std::min<size_t>(items.size(), CNoteEvent::kPhonemeItems))) {
        const size_t length = ::strnlen(source.symbol.data(), source.symbol.size());
        if (length == 0)
            break;
        // A symbol field without its zero is cut to the item's 15 characters.
        char symbol[CPhonemeItem::kNameBytes] = {};
        std::memcpy(symbol, source.symbol.data(), std::min(length, CPhonemeItem::kNameBytes - 1));
        if (list.Add(symbol) != 0)
            return 1;
        CPhonemeItem* item = list.GetCurrent();
        if (Contains(m_table.vowels, symbol))
            item->role = CPhonemeItem::kNucleus;
        item->consonantAdvancement = source.advance;
    }
    if (list.Count() == 0)
        return m_table.emptyResult;
    for (const CPhonemeItem* item = list.First(); item != nullptr; item = item->Next())
        if (IsSpecial(item->Name()))
            return 1;
    bool hasVowel = false;
    for (const CPhonemeItem* item = list.First(); item != nullptr; item = item->Next())
        hasVowel = hasVowel || Contains(m_table.vowels, item->Name());
    if (!hasVowel) {
        const std::string_view first[] = {m_table.firstCandidate};
        if (!ChooseNucleus(list, first) && !ChooseNucleus(list, m_table.secondCandidates) &&
            !ChooseNucleus(list, m_table.thirdCandidates))
            return 3;
    }
    int nuclei = 0;
    for (const CPhonemeItem* item = list.First(); item != nullptr; item = item->Next())
        nuclei += item->role == CPhonemeItem::kNucleus ? 1 : 0;
    if (nuclei == 0)
        return 1;
    if (nuclei > 1)
        return 2;
    for (CPhonemeItem* item = list.First(); item != nullptr; item = item->Next())
        if (item->role != CPhonemeItem::kNucleus)
            item->role = CPhonemeItem::kConsonant;
    return 0;
}

int32_t CLanguagePhonemeParser::DictionaryIndex(const char* name) const
{
    return m_dictionary != nullptr ? m_dictionary->IndexOfName(name) : -1;
}

bool CLanguagePhonemeParser::HasTimbre(size_t entry) const
{
    const std::string name(m_table.vowelLike[entry]);
    const int32_t index = DictionaryIndex(name.c_str());
    return index >= 0 && m_db->HasTimbreData(index) != 0;
}

int32_t CLanguagePhonemeParser::FindWithTimbre(size_t from, size_t to) const
{
    for (size_t j = from; j < to; ++j)
        if (HasTimbre(j))
            return int32_t(j);
    return -1;
}

// Renames the first nucleus lacking timbre data to the first vowel-like entry after it that has
// timbre, or else to the earliest such entry, and returns after that one rename. English eI1
// (entry 14) becomes eI2 when entry 15 has timbre. A nucleus outside the list, no entry with
// timbre, or a null list or database gives 1.
int CLanguagePhonemeParser::SubstituteNucleus(CPhonemeItemList* list) const
{
    if (list == nullptr || m_db == nullptr)
        return 1;
    for (CPhonemeItem* item = list->First(); item != nullptr; item = item->Next()) {
        if (item->role != CPhonemeItem::kNucleus)
            continue;
        const int32_t i = VowelLikeIndex(item->Name());
        if (i < 0)
            return 1;
        int32_t found = FindWithTimbre(size_t(i), m_table.vowelLike.size());
        // found equal to i means the nucleus already has timbre; with i at 0 the forward search
        // covered the whole list, so the item is left as is and the next nucleus is examined.
        if (found == i || (found < 0 && i == 0))
            continue;
        if (found < 0)
            found = FindWithTimbre(0, size_t(i));
        if (found < 0)
            return 1;
        const std::string name(m_table.vowelLike[size_t(found)]);
        return item->SetName(name.c_str()) == 0 ? 0 : 1;
    }
    return 0;
}

// True when each examined vowel-like nucleus has timbre data; other items are skipped and an empty
// list passes; a null list or database gives false.
bool CLanguagePhonemeParser::CheckNucleusTimbre(const CPhonemeItemList* list) const
{
    if (list == nullptr || m_db == nullptr)
        return false;
    for (const CPhonemeItem* item = list->First(); item != nullptr;) {
        if (item->role != CPhonemeItem::kNucleus || VowelLikeIndex(item->Name()) < 0) {
            item = item->Next();
            continue;
        }
        const int32_t index = m_table.timbreCheckBelow128 ? SmallPhonemeIndex(m_dictionary, item->Name())
                                                          : DictionaryIndex(item->Name());
        if (index < 0 || m_db->HasTimbreData(index) == 0)
            return false;
        // The item right after an examined nucleus is not looked at.
        item = item->Next();
        if (item != nullptr)
            item = item->Next();
    }
    return true;
}

// Usable means a non-empty dictionary knows the symbol and it is not one of the language's special
// symbols.
bool CLanguagePhonemeParser::IsUsableSymbol(const char* symbol) const
{
    if (symbol == nullptr || m_dictionary == nullptr || m_dictionary->Count() == 0)
        return false;
    // 255 is the dictionary's "no phoneme" index.
    const int32_t index = DictionaryIndex(symbol);
    return index >= 0 && index != 255 && !IsSpecial(symbol);
}

// Any other language leaves no language parser: Parse then returns 1, SubstituteNucleus 0, and the
// boolean queries false.
CPhonemeStringParser::CPhonemeStringParser(const CPhonemeDictionary* dictionary, uint8_t language)
{
    if (language == kJapanese || language == kEnglish) {
        m_language = language;
        m_hasLanguage = true;
        m_dictionary = dictionary;
    }
}

std::unique_ptr<CLanguagePhonemeParser> CPhonemeStringParser::MakeParser() const
{
    if (!m_hasLanguage)
        return nullptr;
    if (m_language == kJapanese)
        return std::make_unique<CJapanesePhonemeParser>(m_dictionary, m_db);
    return std::make_unique<CEnglishPhonemeParser>(m_dictionary, m_db);
}

// Appends to the held list without clearing it; no language, dictionary or items give 1, and codes
// other than 1, 2 or 3 become 0.
int CPhonemeStringParser::Parse(std::span<const CNotePhonemeItem> items)
{
    const auto parser = MakeParser();
    if (parser == nullptr || m_dictionary == nullptr || items.empty())
        return 1;
    m_items->SetDictionary(m_dictionary);
    const int result = parser->Parse(items, *m_items);
    return result == 1 || result == 2 || result == 3 ? result : 0;
}

bool CPhonemeStringParser::IsVowel(const char* symbol) const
{
    const auto parser = MakeParser();
    return parser != nullptr && parser->IsVowel(symbol);
}

int CPhonemeStringParser::SubstituteNucleus()
{
    const auto parser = MakeParser();
    return parser != nullptr ? parser->SubstituteNucleus(m_items.get()) : 0;
}

bool CPhonemeStringParser::CheckNucleusTimbre() const
{
    const auto parser = MakeParser();
    return parser != nullptr && parser->CheckNucleusTimbre(m_items.get());
}

bool CPhonemeStringParser::IsUsableSymbol(const char* symbol) const
{
    const auto parser = MakeParser();
    return parser != nullptr && parser->IsUsableSymbol(symbol);
}

// Leaves a new empty list behind, so the next Parse starts from no items.
std::unique_ptr<CPhonemeItemList> CPhonemeStringParser::TakeItems()
{
    auto items = std::move(m_items);
    m_items = std::make_unique<CPhonemeItemList>();
    return items;
}

}  // namespace cx
