/*
 * Builds the per-language phoneme timing tables from the voice program map. Allocate walks the
 * map's databases in slot order and creates one empty table per run of equal language codes. Setup
 * then walks them again and gives each language code met for the first time the next table,
 * filling Japanese tables with silence-onset rows looked up in that database's dictionary.
 * Allocate must run before Setup, because Setup refuses more languages than there are tables.
 * GetTable finds a table through the key array, which runs parallel to the table list.
 */
#include "engine/plan/PhonemeTiming.h"

#include "engine/db/PhonemeDictionary.h"
#include "engine/db/VoiceDbFile.h"
#include "engine/plan/PhonemeLookup.h"
#include "engine/plan/VoiceProgramMap.h"

#include <algorithm>

namespace cx {

namespace {

// One built-in row: a syllable name and the seconds from the silence phoneme into it.
struct SilenceOnset {
    const char* syllable;
    double seconds;
};
constexpr SilenceOnset kSilenceOnsets[] = {
    {"ma", 0.1624}, {"ga", 0.087}, {"da", 0.029}, {"ba", 0.0928}, {"4a", 0.087}, {"ja", 0.0986},
};

// The map's databases in slot order.
template <class Visit>
void ForEachDb(const CVoiceProgramMap& map, Visit visit)
{
    // Slots without a database are skipped, and a visitor that returns false ends the walk at
    // once.
    for (int32_t i = 0; i < map.Capacity(); ++i)
        if (const CVoiceDbFile* db = map.DbAt(i))
            if (!visit(*db))
                return;
}

}  // namespace

int CPhonemeTimingEntry::Set(int32_t first, int32_t second, double secondsValue)
{
    if (first < 0 || second < 0 || !(secondsValue > 0.0))
        return 1;
    // On failure nothing is stored, so the entry keeps its earlier values.
    firstIndex = first;
    secondIndex = second;
    seconds = secondsValue;
    return 0;
}

int CPhonemeTimingEntry::CopyTo(CPhonemeTimingEntry* target) const
{
    if (target == nullptr)
        return 1;
    target->firstIndex = firstIndex;
    target->secondIndex = secondIndex;
    target->seconds = seconds;
    return 0;
}

void CPhonemeTimingTable::AppendEntry()
{
    // Records the index the new entry will take, which is the count before the push; with three
    // entries it becomes 3.
    m_lastIndex = Count();
    m_entries.push_back(std::make_unique<CPhonemeTimingEntry>());
}

CPhonemeTimingEntry* CPhonemeTimingTable::Entry(int32_t index) const
{
    return index >= 0 && index < Count() ? m_entries[size_t(index)].get() : nullptr;
}

double CPhonemeTimingTable::GetSeconds(int32_t first, int32_t second) const
{
    // A linear scan in insertion order, so a pair appended twice answers with the seconds of its
    // earlier entry.
    for (const auto& entry : m_entries)
        if (entry->firstIndex == first && entry->secondIndex == second)
            return entry->seconds;
    return 0.0;
}

int CPhonemeTimingTable::FillSilenceOnsets(const CPhonemeDictionary* dictionary)
{
    if (dictionary == nullptr)
        return 1;
    // Every row's first phoneme is the dictionary's silence phoneme, so it is looked up once for
    // all rows.
    const int32_t silence = SmallPhonemeIndex(dictionary, "SILENCE");
    if (silence < 0)
        return 1;
    for (const SilenceOnset& row : kSilenceOnsets) {
        // Syllables are looked up in the same dictionary, so the stored indices are only
        // meaningful for that dictionary.
        const int32_t syllable = SmallPhonemeIndex(dictionary, row.syllable);
        if (syllable < 0)
            return 1;
        AppendEntry();
        // Set cannot refuse here, because both indices were checked non-negative and every seconds
        // value in the table is positive.
        m_entries.back()->Set(silence, syllable, row.seconds);
    }
    return 0;
}

void CPhonemeTimingSet::Clear()
{
    m_tables.clear();
    // The key slots go back to 0 together with the tables.
    m_keys.fill(0);
}

int CPhonemeTimingSet::Allocate(const CVoiceProgramMap* map)
{
    Clear();
    if (map == nullptr || map->Capacity() < 0)
        return 1;
    // Counts runs, not distinct codes: codes 1, 0, 1 along the slots give three changes, while
    // Setup later fills only two of those tables.
    int32_t changes = 0;
    int32_t previous = -1;
    bool first = true;
    ForEachDb(*map, [&](const CVoiceDbFile& db) {
        if (first || db.languageCode != previous)
            ++changes;
        first = false;
        previous = db.languageCode;
        return true;
    });
    // Only the first occurrence of each language code is ever filled; the fixed key table
    // bounds the rest.
    changes = std::min(changes, kMaxTables);
    for (int32_t i = 0; i < changes; ++i)
        m_tables.push_back(std::make_unique<CPhonemeTimingTable>());
    return 0;
}

int CPhonemeTimingSet::Setup(const CVoiceProgramMap* map)
{
    if (map == nullptr || map->Capacity() < 0)
        return 1;
    int result = 0;
    int32_t table = 0;
    int32_t previous = -1;
    bool first = true;
    std::vector<int32_t> handled;
    // A code is skipped when it equals the previous database's code or was handled already, so
    // each distinct code claims one table in first-seen order.
    ForEachDb(*map, [&](const CVoiceDbFile& db) {
        const int32_t code = db.languageCode;
        const bool repeated = (!first && code == previous) ||
                              std::find(handled.begin(), handled.end(), code) != handled.end();
        first = false;
        previous = code;
        if (repeated)
            return true;
        // Stored code 0 becomes English key 1 and stored code 1 Japanese key 0; any other code
        // ends the walk with result 1.
        const int32_t key = KeyOfLanguageCode(code);
        if (key < 0 || table >= Count()) {
            result = 1;
            return false;
        }
        // Only Japanese tables get rows; an English table stays empty, so GetSeconds on it answers
        // 0.0 for every pair.
        if (key == kJapanese && m_tables[size_t(table)]->FillSilenceOnsets(db.Dictionary()) != 0) {
            result = 1;
            return false;
        }
        // Slot i of the key array names the language of table i.
        m_keys[size_t(table)] = uint8_t(key);
        ++table;
        handled.push_back(code);
        return true;
    });
    return result;
}

CPhonemeTimingTable* CPhonemeTimingSet::GetTable(int32_t key) const
{
    if (key < 0 || key > 127)
        return nullptr;
    // The search runs over the allocated tables only, and the first slot holding the key wins.
    for (int32_t i = 0; i < Count(); ++i)
        if (m_keys[size_t(i)] == key)
            return m_tables[size_t(i)].get();
    return nullptr;
}

}  // namespace cx
