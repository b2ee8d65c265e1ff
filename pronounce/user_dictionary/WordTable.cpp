/*
 * Keeps the entries in one vector sorted by CompareWords, and finds, inserts and removes them by
 * binary search over it.
 */
#include "pronounce/user_dictionary/WordTable.h"

#include <algorithm>

namespace {

unsigned char Fold(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Only a..z fold to upper case; every byte from 0x80 up stays as it is.
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}

}  // namespace

int CWordTable::CompareWords(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(a[i]);
        const unsigned char y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // A prefix sorts first: "ab" comes before "ABC", while "Apple" equals "APPLE".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

size_t CWordTable::DictInsertPos(std::string_view word) const
{
    // lower_bound gives the first entry not below the word, so among duplicates the first one is
    // found.
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), word,
                                     [](const CWordEntry& e, std::string_view w) { return CompareWords(e.word, w) < 0; });
    return static_cast<size_t>(it - m_entries.begin());
}

const CWordEntry* CWordTable::DictFind(std::string_view word) const
{
    const size_t at = DictInsertPos(word);
    if (at < m_entries.size() && CompareWords(m_entries[at].word, word) == 0) return &m_entries[at];
    return nullptr;
}

CWordEntry* CWordTable::DictFind(std::string_view word)
{
    // Shares the const search; the entry it returns belongs to this non-const table.
    return const_cast<CWordEntry*>(static_cast<const CWordTable&>(*this).DictFind(word));
}

void CWordTable::DictInsert(CWordEntry entry)
{
    // After the equal words already there, so that a file's order of duplicates stays.
    const auto it = std::upper_bound(m_entries.begin(), m_entries.end(), entry.word,
                                     [](std::string_view w, const CWordEntry& e) { return CompareWords(w, e.word) < 0; });
    m_entries.insert(it, std::move(entry));
}

bool CWordTable::DictRemove(std::string_view word)
{
    const size_t at = DictInsertPos(word);
    // Removes only the first of duplicate entries; the others stay.
    if (at >= m_entries.size() || CompareWords(m_entries[at].word, word) != 0) return false;
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}
