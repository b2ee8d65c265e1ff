/*
 * Reads and writes the phoneme dictionary chunk and answers lookups by index and name. ReadBody
 * clears every table, then reads the records and, when kHasGroups is set, a group table that
 * refers back to this dictionary. Editing through AddPhoneme or SetGroups marks the syllable table
 * stale. Syllables builds that table lazily from kSyllableSplits and the "Syllables" group, and
 * GetSyllablePart and GetSyllablePartByName read it.
 */
#include "engine/db/PhonemeDictionary.h"

#include <cstring>

namespace cx {

CPhonemeDictionary::CPhonemeDictionary() : CChunk(ChunkTag("PHDC")) {}

CPhonemeDictionary::~CPhonemeDictionary() = default;

int CPhonemeDictionary::ReadBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    // Everything derived from an earlier read is dropped first, so a failed read leaves no stale
    // syllable rows.
    records_.clear();
    syllables_.clear();
    syllableCapacity_ = 0;
    syllablesBuilt_ = false;
    uint32_t count = 0;
    if (!stream.ReadU32(flags) || !stream.ReadU32(count))
        return kChunkCorrupt;
    // Each stored record takes 31 bytes (18 for the name, three 4-byte words, one byte). With 62
    // bytes left, a count of 3 is refused.
    if (count > stream.Left() / PhonemeRecord::kStoredBytes)
        return kChunkCorrupt;
    records_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto record = std::make_unique<PhonemeRecord>();
        uint32_t present1 = 0, present2 = 0;
        if (stream.ReadBytes(record->name.data(), PhonemeRecord::kNameBytes) != PhonemeRecord::kNameBytes ||
            !stream.ReadU32(record->attribute) || !stream.ReadU32(present1) || !stream.ReadU32(present2) ||
            !stream.ReadU8(record->attribute8))
            return kChunkCorrupt;
        // The last name byte is forced to NUL, so an 18-byte name with no terminator is cut to 17
        // characters.
        record->name.back() = '\0';
        // Only a presence word is stored for each envelope, so a present envelope is created empty
        // here.
        if (present1)
            record->envelope1 = std::make_unique<CEnvelope>();
        if (present2)
            record->envelope2 = std::make_unique<CEnvelope>();
        records_.push_back(std::move(record));
    }
    // A table left from an earlier read would name indices of other records.
    groups_.reset();
    if (flags & kHasGroups) {
        groups_ = std::make_unique<CPhonemeGroup>(this);
        // A failing group read returns its code with the records already loaded.
        if (int rc = groups_->Read(stream); rc != kChunkOk)
            return rc;
    }
    return kChunkOk;
}

int CPhonemeDictionary::WriteBody(CChunkStream& stream)
{
    // The group bit is written only when a table follows, so a reader never expects a missing one.
    const uint32_t stored = groups_ ? (flags | kHasGroups) : (flags & ~kHasGroups);
    if (!stream.WriteU32(stored) || !stream.WriteU32(static_cast<uint32_t>(records_.size())))
        return kChunkFailed;
    for (const auto& record : records_) {
        if (stream.WriteBytes(record->name.data(), PhonemeRecord::kNameBytes) != PhonemeRecord::kNameBytes ||
            !stream.WriteU32(record->attribute) || !stream.WriteU32(record->envelope1 ? 1 : 0) ||
            !stream.WriteU32(record->envelope2 ? 1 : 0) || !stream.WriteU8(record->attribute8))
            return kChunkFailed;
    }
    if (groups_)
        return groups_->Write(stream);
    return kChunkOk;
}

int CPhonemeDictionary::NameEquals(int8_t index, const char* name) const
{
    const char* own = GetName(index);
    return own && name && std::strcmp(own, name) == 0 ? 1 : 0;
}

const char* CPhonemeDictionary::GetName(int8_t index) const
{
    // Because the index is int8_t, only the first 128 records can be reached, and a negative index
    // answers null.
    if (index < 0 || index >= Count())
        return nullptr;
    return records_[static_cast<size_t>(index)]->name.data();
}

int CPhonemeDictionary::IndexOfName(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < records_.size(); ++i)
        if (std::strcmp(records_[i]->name.data(), name) == 0)
            return static_cast<int>(i);
    return -1;
}

void CPhonemeDictionary::AddPhoneme(const char* name, uint32_t attribute, uint8_t attribute8)
{
    auto record = std::make_unique<PhonemeRecord>();
    // The copy stops at 17 bytes, so a longer name is cut and the value-initialised last byte
    // stays NUL. A null name stays empty.
    if (name)
        std::strncpy(record->name.data(), name, PhonemeRecord::kNameBytes - 1);
    record->attribute = attribute;
    record->attribute8 = attribute8;
    records_.push_back(std::move(record));
    syllablesBuilt_ = false;
}

void CPhonemeDictionary::SetGroups(std::unique_ptr<CPhonemeGroup> groups)
{
    groups_ = std::move(groups);
    flags = groups_ ? (flags | kHasGroups) : (flags & ~kHasGroups);
    syllablesBuilt_ = false;
}

void CPhonemeDictionary::BuildSyllableTable() const
{
    syllables_.clear();
    syllableCapacity_ = 0;
    // The capacity is the number of dictionary indices in the "Syllables" group, and the table
    // gets no more rows than that. groups_ must be non-null, which GetSyllablePartByName checks
    // before calling Syllables.
    for (int i = 0; i < Count(); ++i)
        if (groups_->Contains(i, "Syllables"))
            ++syllableCapacity_;
    for (const SyllableSplit& split : kSyllableSplits) {
        if (syllables_.size() >= syllableCapacity_)
            break;
        // Splits are taken in table order. A missing consonant or vowel name is stored as -1.
        if (groups_->ContainsName(split.syllable, "Syllables"))
            syllables_.push_back({split.syllable, IndexOfName(split.first), IndexOfName(split.second)});
    }
    // The release store pairs with the acquire load in Syllables, so a thread that sees true also
    // sees the filled table.
    syllablesBuilt_.store(true, std::memory_order_release);
}

const std::vector<CPhonemeDictionary::SyllableRow>& CPhonemeDictionary::Syllables() const
{
    // The unlocked check is the fast path. The second check under the lock makes only one thread
    // build, while the others wait and then reuse its table.
    if (!syllablesBuilt_.load(std::memory_order_acquire)) {
        const std::lock_guard hold(syllableLock_);
        if (!syllablesBuilt_.load(std::memory_order_relaxed))
            BuildSyllableTable();
    }
    return syllables_;
}

int CPhonemeDictionary::GetSyllablePartByName(const char* name, int part) const
{
    if (!name || !groups_ || (part != 0 && part != 1) || Count() == 0)
        return -1;
    const std::vector<SyllableRow>& syllables = Syllables();
    // The name itself must be a member of "Syllables" by name, even if it has a row.
    if (!groups_->ContainsName(name, "Syllables"))
        return -1;
    for (const SyllableRow& row : syllables)
        if (row.name == name)
            return part == 0 ? row.first : row.second;
    return -1;
}

int CPhonemeDictionary::GetSyllablePart(int8_t index, int part) const
{
    const char* name = GetName(index);
    // An index outside the dictionary answers 0 here, while every failure inside
    // GetSyllablePartByName answers -1.
    if (!name)
        return 0;
    return GetSyllablePartByName(name, part);
}

}  // namespace cx
