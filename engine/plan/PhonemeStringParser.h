// The phoneme-string parsers: a note's phonetic symbols become phoneme items with exactly one
// nucleus (a vowel, or a nucleus candidate such as a syllabic nasal) and consonants around it.
// CPhonemeStringParser is the front that holds the language (0 Japanese, 1 English) and hands
// every operation to the language's parser, which knows its symbol tables; the front also
// answers questions about single symbols and replaces a nucleus vowel that the voice lacks
// timbre data for. The front owns the item list it fills; the dictionary and voice database are
// borrowed. One thread. Failures are result codes: Parse 1 error, 2 several nuclei, 3 none.
#pragma once

#include "engine/plan/PhonemeItemList.h"
#include "engine/plan/SynthEvent.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace cx {

class CPhonemeDictionary;
class CVoiceDbFile;

// A language's symbol tables.
struct PhonemeSymbolTable {
    std::span<const std::string_view> vowels;            // marked nucleus while building
    std::span<const std::string_view> vowelLike;         // ordered; the substitution walks it
    std::string_view firstCandidate;                     // a nucleus candidate that wins first
    std::span<const std::string_view> secondCandidates;  // then any of these
    std::span<const std::string_view> thirdCandidates;   // then any of these
    std::span<const std::string_view> specials;          // a note containing one is refused
    int emptyResult;                                     // Parse of a note without symbols
    bool timbreCheckBelow128;                            // the timbre check counts only indices < 128
};

class CLanguagePhonemeParser {
public:
    CLanguagePhonemeParser(const PhonemeSymbolTable& table, const CPhonemeDictionary* dictionary, CVoiceDbFile* db)
        : m_table(table), m_dictionary(dictionary), m_db(db)
    {
    }
    virtual ~CLanguagePhonemeParser() = default;

    int Parse(std::span<const CNotePhonemeItem> items, CPhonemeItemList& list) const;
    bool IsVowel(const char* symbol) const { return VowelLikeIndex(symbol) >= 0; }
    int SubstituteNucleus(CPhonemeItemList* list) const;
    bool CheckNucleusTimbre(const CPhonemeItemList* list) const;
    bool IsUsableSymbol(const char* symbol) const;

private:
    int32_t VowelLikeIndex(const char* symbol) const;
    bool IsSpecial(const char* symbol) const;
    // The first dictionary index named `name`, -1 for none.
    int32_t DictionaryIndex(const char* name) const;
    // Whether the vowel-like entry's phoneme has timbre data in the voice.
    bool HasTimbre(size_t entry) const;
    // Makes the last item named as one of `names` the nucleus; false when none is.
    bool ChooseNucleus(CPhonemeItemList& list, std::span<const std::string_view> names) const;
    // Walks the vowel-like entries [from, to) for one with timbre data.
    int32_t FindWithTimbre(size_t from, size_t to) const;

    const PhonemeSymbolTable& m_table;
    const CPhonemeDictionary* m_dictionary;
    CVoiceDbFile* m_db;
};

class CJapanesePhonemeParser : public CLanguagePhonemeParser {
public:
    CJapanesePhonemeParser(const CPhonemeDictionary* dictionary, CVoiceDbFile* db);
};

class CEnglishPhonemeParser : public CLanguagePhonemeParser {
public:
    CEnglishPhonemeParser(const CPhonemeDictionary* dictionary, CVoiceDbFile* db);
};

class CPhonemeStringParser {
public:
    static constexpr uint8_t kJapanese = 0;
    static constexpr uint8_t kEnglish = 1;

    CPhonemeStringParser(const CPhonemeDictionary* dictionary, uint8_t language);
    virtual ~CPhonemeStringParser() = default;

    // Appends the note's items (up to the first empty symbol) to the item list and classifies
    // them: 0 ok, 1 error (no dictionary or items, a special symbol, no language), 2 several
    // nuclei, 3 no nucleus.
    int Parse(std::span<const CNotePhonemeItem> items);
    bool IsVowel(const char* symbol) const;
    // Replaces a nucleus the voice has no timbre data for by the next vowel-like symbol that has
    // some (then the earlier ones). 1 without a voice or when no symbol fits; 0 otherwise.
    int SubstituteNucleus();
    bool CheckNucleusTimbre() const;
    // The dictionary knows the symbol and it is not one of the language's special symbols.
    bool IsUsableSymbol(const char* symbol) const;

    void SetVoiceDb(CVoiceDbFile* db) { m_db = db; }
    CPhonemeItemList& Items() { return *m_items; }
    // Hands the item list over to a caller that keeps it.
    std::unique_ptr<CPhonemeItemList> TakeItems();
    bool HasLanguage() const { return m_hasLanguage; }
    uint8_t Language() const { return m_language; }

private:
    std::unique_ptr<CLanguagePhonemeParser> MakeParser() const;

    std::unique_ptr<CPhonemeItemList> m_items = std::make_unique<CPhonemeItemList>();
    uint8_t m_language = 0;
    bool m_hasLanguage = false;
    const CPhonemeDictionary* m_dictionary = nullptr;
    CVoiceDbFile* m_db = nullptr;
};

}  // namespace cx
