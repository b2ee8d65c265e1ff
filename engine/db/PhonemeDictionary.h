// CPhonemeDictionary ("PHDC"): a voice database's phoneme inventory — the phoneme records in
// their fixed order (a phoneme's index is its position), the optional group table, and the
// syllable table (built on first use) that splits a Japanese syllable into consonant and vowel.
// It owns its records, group table and syllable table. Edited and read on one thread; once read
// whole, the engine instances that share it look up from any thread (the first look-up builds
// the syllable table under a lock).
// Out-of-range indices and unknown names answer 0, -1 or null; a read without a file answers
// kChunkFailed; a stored body whose counts do not fit its chunk is kChunkCorrupt.
#pragma once

#include "engine/db/Chunk.h"
#include "engine/db/Envelope.h"
#include "engine/db/PhonemeGroup.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace cx {

// A Japanese syllable that splits into a consonant (first) and a vowel (second).
struct SyllableSplit {
    const char* syllable;
    const char* first;
    const char* second;
};

// The syllables the syllable table splits, in the order they are offered.
inline constexpr SyllableSplit kSyllableSplits[] = {
    {"na", "n", "a"},   {"Ji", "J", "i"},   {"nM", "n", "M"},   {"ne", "n", "e"},   {"no", "n", "o"},
    {"ma", "m", "a"},   {"m'i", "m'", "i"}, {"mM", "m", "M"},   {"me", "m", "e"},   {"mo", "m", "o"},
    {"ga", "g", "a"},   {"g'i", "g'", "i"}, {"gM", "g", "M"},   {"ge", "g", "e"},   {"go", "g", "o"},
    {"da", "d", "a"},   {"dM", "d", "M"},   {"de", "d", "e"},   {"do", "d", "o"},   {"ba", "b", "a"},
    {"b'i", "b'", "i"}, {"bM", "b", "M"},   {"be", "b", "e"},   {"bo", "b", "o"},   {"4a", "4", "a"},
    {"4'i", "4", "i"},  {"4M", "4", "M"},   {"4e", "4", "e"},   {"4o", "4", "o"},   {"ja", "j", "a"},
    {"jM", "j", "M"},   {"jo", "j", "o"},   {"wa", "w", "a"},
};

struct PhonemeRecord {
    static constexpr size_t kNameBytes = 18;
    static constexpr size_t kStoredBytes = 31;

    std::array<char, kNameBytes> name{};  // NUL-terminated, at most 17 characters
    uint32_t attribute = 0;
    std::unique_ptr<CEnvelope> envelope1;
    std::unique_ptr<CEnvelope> envelope2;
    uint8_t attribute8 = 0;
};

class CPhonemeDictionary : public CChunk {
public:
    static constexpr uint32_t kHasGroups = 4;

    CPhonemeDictionary();
    ~CPhonemeDictionary() override;

    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;

    int NameEquals(int8_t index, const char* name) const;
    const char* GetName(int8_t index) const;
    int GetSyllablePart(int8_t index, int part) const;
    int GetSyllablePartByName(const char* name, int part) const;
    // The first phoneme with that name, or -1.
    int IndexOfName(const char* name) const;
    // The phoneme's class byte (0 for a voiced phoneme); 0 for an index outside the dictionary.
    uint8_t ClassByte(int index) const
    {
        return index >= 0 && index < Count() ? records_[static_cast<size_t>(index)]->attribute8 : 0;
    }

    int Count() const { return static_cast<int>(records_.size()); }
    uint32_t flags = 0;
    const CPhonemeGroup* Groups() const { return groups_.get(); }
    CPhonemeGroup* Groups() { return groups_.get(); }
    // Editing side: appends a record, installs or drops the group table.
    void AddPhoneme(const char* name, uint32_t attribute = 0, uint8_t attribute8 = 0);
    void SetGroups(std::unique_ptr<CPhonemeGroup> groups);

private:
    struct SyllableRow {
        std::string name;
        int32_t first;
        int32_t second;
    };
    // The syllable table, built at the first call after a change.
    const std::vector<SyllableRow>& Syllables() const;
    void BuildSyllableTable() const;

    std::vector<std::unique_ptr<PhonemeRecord>> records_;
    std::unique_ptr<CPhonemeGroup> groups_;
    mutable std::mutex syllableLock_;
    mutable std::atomic<bool> syllablesBuilt_{false};
    mutable std::vector<SyllableRow> syllables_;
    mutable size_t syllableCapacity_ = 0;
};

}  // namespace cx
