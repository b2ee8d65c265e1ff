// CIndexTripleTable: a growable table of integer triples (defaults 0, -1, -1) that the note
// syllable and the score builder fill and copy. Owns its triples. One thread; AddNew cannot fail.
#pragma once

#include <cstdint>
#include <vector>

namespace cx {

struct CIndexTriple {
    int32_t first = 0;
    int32_t second = -1;
    int32_t third = -1;
};

class CIndexTripleTable {
public:
    CIndexTripleTable() = default;
    virtual ~CIndexTripleTable() = default;

    // Appends a default triple and makes it current.
    CIndexTriple& AddNew()
    {
        m_current = Count();
        m_triples.emplace_back();
        return m_triples.back();
    }
    CIndexTriple* At(int32_t index) { return index >= 0 && index < Count() ? &m_triples[size_t(index)] : nullptr; }
    CIndexTriple* Current() { return At(m_current); }
    int32_t CurrentIndex() const { return m_current; }
    int32_t Count() const { return static_cast<int32_t>(m_triples.size()); }
    void Clear()
    {
        m_triples.clear();
        m_current = 0;
    }

private:
    int32_t m_current = 0;
    std::vector<CIndexTriple> m_triples;
};

}  // namespace cx
