// The icon ids of one palette row, column by column, and the row itself: its icon kind and ids.
// A row's articulation is that of its first id, so a row without ids is never found by
// (kind, articulation). Plain data; GUI thread only (like the palette).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CIconIdList {
public:
    // Grows the list to reach index.
    void SetAt(int index, uint32_t id);
    // 0 outside the list.
    uint32_t GetAt(int index) const;
    void RemoveAt(int index);
    int GetSize() const { return static_cast<int>(m_ids.size()); }
    // The index of id, -1 when absent.
    int Find(uint32_t id) const;

private:
    std::vector<uint32_t> m_ids;
};

struct IconPaletteGroup {
    uint32_t status = 0;
    std::unique_ptr<CIconIdList> ids = std::make_unique<CIconIdList>();

    // -1 for a row without ids.
    int Articulation() const;
};
