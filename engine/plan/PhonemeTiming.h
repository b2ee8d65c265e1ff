// The phoneme timing tables: built-in durations (seconds) from one phoneme into another that the
// phonetic timeline uses when a syllable follows silence. CPhonemeTimingSet holds one table per
// language found among the loaded voices (Japanese voices get the six silence onsets, English
// voices an empty table) and is rebuilt from the voice program map at every start of the score
// builder. Tables own their entries, the set its tables. One thread (the engine instance's).
// Failures are result codes: 1 for a bad argument or a dictionary that lacks a needed phoneme.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace cx {

class CPhonemeDictionary;
class CVoiceProgramMap;

class CPhonemeTimingEntry {
public:
    CPhonemeTimingEntry() = default;
    virtual ~CPhonemeTimingEntry() = default;

    // 1 for a negative index or seconds not above 0 (also not a number); else stores them, 0.
    int Set(int32_t first, int32_t second, double secondsValue);
    int CopyTo(CPhonemeTimingEntry* target) const;

    int32_t firstIndex = -1;
    int32_t secondIndex = -1;
    double seconds = 0.0;
};

class CPhonemeTimingTable {
public:
    CPhonemeTimingTable() = default;
    virtual ~CPhonemeTimingTable() = default;

    // Appends an empty entry (-1, -1, 0.0); it becomes the last appended one.
    void AppendEntry();
    // Seconds of the first entry for the pair; 0.0 when there is none.
    double GetSeconds(int32_t first, int32_t second) const;
    // Appends the silence onsets of the Japanese syllables; 1 when the dictionary lacks
    // "SILENCE" or a syllable (rows added before stay), else 0.
    int FillSilenceOnsets(const CPhonemeDictionary* dictionary);

    int32_t Count() const { return static_cast<int32_t>(m_entries.size()); }
    int32_t LastIndex() const { return m_lastIndex; }
    CPhonemeTimingEntry* Entry(int32_t index) const;

private:
    int32_t m_lastIndex = 0;
    std::vector<std::unique_ptr<CPhonemeTimingEntry>> m_entries;
};

class CPhonemeTimingSet {
public:
    static constexpr int32_t kMaxTables = 127;
    // Planner language keys (the voice's bank select).
    static constexpr uint8_t kJapanese = 0;
    static constexpr uint8_t kEnglish = 1;

    CPhonemeTimingSet() = default;
    virtual ~CPhonemeTimingSet() { Clear(); }

    void Clear();
    // Clears, then makes one empty table per change of language code along the map's databases
    // (at most kMaxTables). 1 for no map or one with a negative capacity, else 0.
    int Allocate(const CVoiceProgramMap* map);
    // Fills the tables, one per language code met first. 1 for no map, a language code other
    // than 0 and 1, more languages than allocated tables or a dictionary that fails; else 0.
    int Setup(const CVoiceProgramMap* map);
    // The table of a language key among the allocated ones; null for a key outside 0..127.
    CPhonemeTimingTable* GetTable(int32_t key) const;

    int32_t Count() const { return static_cast<int32_t>(m_tables.size()); }
    // The planner's language key of a database's stored language code (0 English, 1 Japanese).
    static int32_t KeyOfLanguageCode(int32_t code) { return code == 0 ? kEnglish : code == 1 ? kJapanese : -1; }

private:
    std::array<uint8_t, kMaxTables> m_keys{};
    std::vector<std::unique_ptr<CPhonemeTimingTable>> m_tables;
};

}  // namespace cx
