// CWordTable: the words of one user dictionary, {word, pronunciation} entries kept sorted by
// word under a comparison that ignores ASCII case (every other byte, so every UTF-8 sequence,
// compares as it is). A table may hold a word twice (a hand-edited file); a search finds one.
// Not thread-safe: its owner serialises the access. Nothing fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct CWordEntry {
    std::string word;
    std::string pronunciation;
    bool operator==(const CWordEntry&) const = default;
};

class CWordTable {
public:
    // <0, 0, >0 as a sorts before, with or after b.
    static int CompareWords(std::string_view a, std::string_view b);

    // The entry of the word, or null.
    const CWordEntry* DictFind(std::string_view word) const;
    CWordEntry* DictFind(std::string_view word);
    // Where the word stands or would be inserted.
    size_t DictInsertPos(std::string_view word) const;
    void DictInsert(CWordEntry entry);
    // Removes the word's entry; false when the word is not in the table.
    bool DictRemove(std::string_view word);

    void Clear() { m_entries.clear(); }
    size_t Size() const { return m_entries.size(); }
    bool Empty() const { return m_entries.empty(); }
    const std::vector<CWordEntry>& Entries() const { return m_entries; }
    bool operator==(const CWordTable&) const = default;

private:
    std::vector<CWordEntry> m_entries;
};
