/*
 * Turns pronouncing-dictionary text into a vector of word and pronunciation views, sorted by word,
 * plus a table of where each two-byte group begins, so that Find searches only the run of entries
 * sharing the word's first two bytes. Both constructors go through Build. Owning stores the text
 * in m_owned before calling Build, so the entries view that member rather than the argument.
 */
#include "pronounce/letter_to_sound/PronouncingDictionary.h"

#include <algorithm>
#include <cstring>

namespace {

// One group for every pair of first and second bytes, 256 × 256.
constexpr uint32_t kGroups = 256 * 256;

bool WordLess(const CPronouncingDictionary::Entry& a, const CPronouncingDictionary::Entry& b)
{
    // string_view compares its chars as unsigned bytes, the same way GroupOf reads them, so the
    // sorted order puts each group's words in one contiguous run, with the groups in ascending
    // order.
    return a.word < b.word;
}

}  // namespace

CPronouncingDictionary::CPronouncingDictionary(std::string_view text)
{
    Build(text);
}

CPronouncingDictionary CPronouncingDictionary::Owning(std::string text)
{
    CPronouncingDictionary dictionary;
    dictionary.m_owned = std::move(text);
    dictionary.Build(dictionary.m_owned);
    return dictionary;
}

// The first two bytes of the word; the second is 0 for a one-byte word.
uint32_t CPronouncingDictionary::GroupOf(std::string_view word)
{
    const auto first = word.empty() ? 0u : static_cast<unsigned char>(word[0]);
    const auto second = word.size() < 2 ? 0u : static_cast<unsigned char>(word[1]);
    return first << 8 | second;
}

void CPronouncingDictionary::Build(std::string_view text)
{
    // One entry at most per line: the newline count plus one for a last line without its end.
    m_entries.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    size_t start = 0;
    while (start < text.size()) {
        const void* newline = std::memchr(text.data() + start, '\n', text.size() - start);
        const size_t end = newline != nullptr ? static_cast<size_t>(static_cast<const char*>(newline) - text.data())
                                              : text.size();
        std::string_view line = text.substr(start, end - start);
        // Without a newline, end is the text size and start goes one past it, which ends the loop.
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.starts_with("##")) continue;
        const size_t space = line.find(' ');
        // A space at position 0 would mean an empty word, so such lines are skipped like lines
        // without a space.
        if (space == std::string_view::npos || space == 0) continue;
        // The separator may be a run of spaces: "ABLE  EY1 B AH0 L" gives the word "ABLE" and the
        // pronunciation "EY1 B AH0 L". Trailing spaces stay part of the pronunciation.
        const size_t pronunciation = line.find_first_not_of(' ', space);
        if (pronunciation == std::string_view::npos) continue;
        m_entries.push_back({line.substr(0, space), line.substr(pronunciation)});
    }
    // Sorted text (the built-in dictionary) costs one pass; other text is sorted, keeping the
    // first of equal words first.
    if (!std::is_sorted(m_entries.begin(), m_entries.end(), WordLess)) {
        std::stable_sort(m_entries.begin(), m_entries.end(), WordLess);
    }
    m_groupStart.assign(kGroups + 1, 0);
    // Count per group, then running sums: start[g] is the first entry of group g or later.
    for (const Entry& e : m_entries) ++m_groupStart[GroupOf(e.word) + 1];
    for (uint32_t g = 1; g <= kGroups; ++g) m_groupStart[g] += m_groupStart[g - 1];
}

std::optional<std::string_view> CPronouncingDictionary::Find(std::string_view word) const
{
    // An empty word would fall into group 0 as though it were a word beginning with two zero
    // bytes.
    if (word.empty()) return std::nullopt;
    const uint32_t g = GroupOf(word);
    const auto first = m_entries.begin() + m_groupStart[g];
    const auto last = m_entries.begin() + m_groupStart[g + 1];
    // The stable sort keeps the first of equal words first, and lower_bound lands on it.
    const auto it = std::lower_bound(first, last, Entry{word, {}}, WordLess);
    if (it == last || it->word != word) return std::nullopt;
    return it->pronunciation;
}
