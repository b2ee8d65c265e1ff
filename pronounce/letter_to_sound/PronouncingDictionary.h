// CPronouncingDictionary: a word table read from pronouncing-dictionary text (lines of an
// upper-case word, one or more spaces and the pronunciation; "##" comments, empty lines and
// lines without a space are skipped), with an index by the first two bytes of a word.
//
// The table holds views into the text: the caller's text must outlive the dictionary, or the
// dictionary keeps its own copy (the owning constructor). Words are kept sorted (text already
// sorted is taken as it is), so a lookup is a binary search inside one two-byte group; of
// equal words the first in the text wins. Built once, then read-only: any number of threads may
// look up at once. It cannot fail; a malformed line is skipped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CPronouncingDictionary {
public:
    struct Entry {
        std::string_view word;
        std::string_view pronunciation;
    };

    // Views into text, which must outlive the dictionary.
    explicit CPronouncingDictionary(std::string_view text);
    // A copy of text, owned by the dictionary.
    static CPronouncingDictionary Owning(std::string text);

    CPronouncingDictionary(CPronouncingDictionary&&) noexcept = default;
    CPronouncingDictionary(const CPronouncingDictionary&) = delete;
    CPronouncingDictionary& operator=(const CPronouncingDictionary&) = delete;

    // The pronunciation of exactly this word (case-sensitive), or none.
    std::optional<std::string_view> Find(std::string_view word) const;
    size_t Size() const { return m_entries.size(); }
    const Entry& At(size_t index) const { return m_entries[index]; }

private:
    CPronouncingDictionary() = default;
    void Build(std::string_view text);
    static uint32_t GroupOf(std::string_view word);

    std::string m_owned;
    std::vector<Entry> m_entries;
    std::vector<uint32_t> m_groupStart;  // 65536 + 1 entry numbers: group g is [start[g], start[g+1])
};
