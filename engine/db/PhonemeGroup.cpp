/*
 * Holds named groups of phonemes, each with parallel arrays of dictionary indices and member
 * names, and reads and writes them as a chunk. Names are stored as a 32-bit length followed by
 * that many bytes. ReadBody rebuilds the groups through AddGroup, AddMember and SetMemberIndex, so
 * the index stored in the file replaces the index found by name. Contains tests membership by
 * index and ContainsName by name. ContainsOrSyllablePart asks the dictionary to split a syllable
 * first.
 */
#include "engine/db/PhonemeGroup.h"

#include "engine/db/PhonemeDictionary.h"

#include <cstring>

namespace cx {

namespace {
bool ReadName(CChunkStream& stream, std::string& out)
{
    uint32_t length = 0;
    // The length is checked against the bytes left before anything is allocated, so a corrupt
    // length cannot ask for a huge string.
    if (!stream.ReadU32(length) || length > stream.Left())
        return false;
    std::string bytes(length, '\0');
    if (stream.ReadBytes(bytes.data(), length) != length)
        return false;
    // For example, a stored length of 4 holding "ab\0c" gives the name "ab".
    out = bytes.c_str();  // a stored NUL ends the name, as a terminated buffer would
    return true;
}

bool WriteName(CChunkStream& stream, const std::string& name)
{
    const uint32_t length = static_cast<uint32_t>(name.size());
    return stream.WriteU32(length) && stream.WriteBytes(name.data(), length) == length;
}
}  // namespace

CPhonemeGroup::CPhonemeGroup(const CPhonemeDictionary* dictionary) : CChunk(ChunkTag("PHG ")), dictionary_(dictionary)
{
}

CPhonemeGroup::~CPhonemeGroup() = default;

void CPhonemeGroup::Clear() { groups_.clear(); }

const CPhonemeGroup::Group* CPhonemeGroup::FindGroup(const char* name) const
{
    if (!name)
        return nullptr;
    // When names repeat, the first group wins, since AddGroup does not reject duplicates.
    for (const Group& g : groups_)
        if (g.name == name)
            return &g;
    return nullptr;
}

int CPhonemeGroup::Contains(int index, const char* group) const
{
    const Group* g = FindGroup(group);
    if (!g)
        return 0;
    for (int32_t i : g->indices)
        if (i == index)
            return 1;
    return 0;
}

int CPhonemeGroup::ContainsName(const char* name, const char* group) const
{
    const Group* g = FindGroup(group);
    if (!g || !name)
        return 0;
    for (const std::string& member : g->names)
        if (member == name)
            return 1;
    return 0;
}

int CPhonemeGroup::ContainsOrSyllablePart(int index, const char* group, int part) const
{
    // For a member of "Syllables" the test uses its consonant (part 0) or vowel (part 1) index
    // instead. For example, with part 1, "ma" is tested through the index of "a". The int8_t range
    // check matches the index type of GetSyllablePart.
    if (dictionary_ && Contains(index, "Syllables") && index >= INT8_MIN && index <= INT8_MAX) {
        return Contains(dictionary_->GetSyllablePart(static_cast<int8_t>(index), part), group);
    }
    return Contains(index, group);
}

int CPhonemeGroup::AddGroup(const char* name)
{
    // A null name is stored as an empty name.
    groups_.push_back(Group{name ? name : "", {}, {}});
    return static_cast<int>(groups_.size()) - 1;
}

bool CPhonemeGroup::AddMember(int group, const char* name)
{
    if (group < 0 || group >= static_cast<int>(groups_.size()))
        return false;
    Group& g = groups_[static_cast<size_t>(group)];
    g.names.emplace_back(name ? name : "");
    // Every member adds one name and one index, which keeps the two arrays the same length.
    // WriteBody and SetMemberIndex rely on that.
    g.indices.push_back(IndexOfName(name));
    return true;
}

void CPhonemeGroup::SetMemberIndex(int group, int member, int32_t index)
{
    if (group < 0 || group >= static_cast<int>(groups_.size()))
        return;
    Group& g = groups_[static_cast<size_t>(group)];
    if (member >= 0 && member < static_cast<int>(g.indices.size()))
        g.indices[static_cast<size_t>(member)] = index;
}

int CPhonemeGroup::IndexOfName(const char* name) const
{
    return dictionary_ && name ? dictionary_->IndexOfName(name) : -1;
}

int CPhonemeGroup::ReadBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    Clear();
    uint32_t groupCount = 0;
    // Every group takes at least 8 bytes (name length, member count), every member 8.
    if (!stream.ReadU32(groupCount) || groupCount > stream.Left() / 8)
        return kChunkCorrupt;
    for (uint32_t k = 0; k < groupCount; ++k) {
        std::string name;
        if (!ReadName(stream, name))
            return kChunkCorrupt;
        const int group = AddGroup(name.c_str());
        uint32_t memberCount = 0;
        // Each member takes at least 8 bytes (an index and a name length), which bounds
        // memberCount the same way.
        if (!stream.ReadU32(memberCount) || memberCount > stream.Left() / 8)
            return kChunkCorrupt;
        for (uint32_t m = 0; m < memberCount; ++m) {
            int32_t index = 0;
            std::string member;
            if (!stream.ReadI32(index) || !ReadName(stream, member))
                return kChunkCorrupt;
            AddMember(group, member.c_str());
            // Member m is the one just appended, because this group was created empty in this
            // loop. The stored index replaces the index looked up by name.
            SetMemberIndex(group, static_cast<int>(m), index);
        }
    }
    return kChunkOk;
}

int CPhonemeGroup::WriteBody(CChunkStream& stream)
{
    if (!stream.WriteU32(static_cast<uint32_t>(groups_.size())))
        return kChunkFailed;
    for (const Group& g : groups_) {
        if (!WriteName(stream, g.name) || !stream.WriteU32(static_cast<uint32_t>(g.names.size())))
            return kChunkFailed;
        for (size_t m = 0; m < g.names.size(); ++m)
            if (!stream.WriteI32(g.indices[m]) || !WriteName(stream, g.names[m]))
                return kChunkFailed;
    }
    return kChunkOk;
}

}  // namespace cx
