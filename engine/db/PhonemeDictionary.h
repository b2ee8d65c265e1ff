// CPhonemeDictionary ("PHDC"): a voice database's phoneme inventory — the phoneme records in
// their fixed order (a phoneme's index is its position), the optional group table, and the
// syllable table (built on first use) that splits a Japanese syllable into consonant and vowel.
// It owns its records, group table and syllable table. Used on the engine instance's thread.
// Out-of-range indices and unknown names answer 0, -1 or null; a read without a file answers
// kChunkFailed; a stored body whose counts do not fit its chunk is kChunkCorrupt.
#pragma once

#include "engine/db/Chunk.h"
#include "engine/db/Envelope.h"
#include "engine/db/PhonemeGroup.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace cx {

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
    int GetSyllablePart(int8_t index, int part);
    int GetSyllablePartByName(const char* name, int part);
    // The first phoneme with that name, or -1.
    int IndexOfName(const char* name) const;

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
    void BuildSyllableTable();

    std::vector<std::unique_ptr<PhonemeRecord>> records_;
    std::unique_ptr<CPhonemeGroup> groups_;
    std::vector<SyllableRow> syllables_;
    size_t syllableCapacity_ = 0;
    bool syllablesBuilt_ = false;
};

}  // namespace cx
