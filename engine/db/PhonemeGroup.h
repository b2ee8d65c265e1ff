// CPhonemeGroup ("PHG ", created only by its dictionary): the named groups of one phoneme
// dictionary ("Syllables", "Vowels", ...), each a list of member phoneme indices and names.
// It owns its names and arrays and refers to its dictionary. Used on the engine instance's
// thread. Absent groups, names and null arguments answer 0 or -1; a stored body whose counts
// do not fit its chunk is kChunkCorrupt; a read without a file answers kChunkFailed.
#pragma once

#include "engine/db/Chunk.h"

#include <string>
#include <vector>

namespace cx {

class CPhonemeDictionary;

class CPhonemeGroup : public CChunk {
public:
    struct Group {
        std::string name;
        std::vector<int32_t> indices;
        std::vector<std::string> names;
    };

    explicit CPhonemeGroup(const CPhonemeDictionary* dictionary = nullptr);
    ~CPhonemeGroup() override;

    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;

    int Contains(int index, const char* group) const;
    int ContainsName(const char* name, const char* group) const;
    int ContainsOrSyllablePart(int index, const char* group, int part) const;
    // The index of the new group.
    int AddGroup(const char* name);
    // Appends a member with the dictionary index of its name (or -1); false for a bad group.
    bool AddMember(int group, const char* name);
    int IndexOfName(const char* name) const;
    void Clear();

    const std::vector<Group>& Groups() const { return groups_; }
    // Overrides the index of a member (the stored index wins over the name's).
    void SetMemberIndex(int group, int member, int32_t index);

private:
    const Group* FindGroup(const char* name) const;

    const CPhonemeDictionary* dictionary_;
    std::vector<Group> groups_;
};

}  // namespace cx
