/*
 * Index-safe wrappers over a vector of ids: out-of-range reads give 0 and out-of-range removals do
 * nothing.
 */
#include "editor/app/IconIdList.h"

#include <algorithm>

#include "seqlib/icons/IconObject.h"

void CIconIdList::SetAt(int index, uint32_t id)
{
    if (index < 0) return;
    // Gaps are filled with 0, so SetAt(3, id) on a one-element list gives four entries, with 0 at
    // indices 1 and 2.
    if (index >= GetSize()) m_ids.resize(static_cast<size_t>(index) + 1, 0);
    m_ids[static_cast<size_t>(index)] = id;
}

uint32_t CIconIdList::GetAt(int index) const
{
    return index >= 0 && index < GetSize() ? m_ids[static_cast<size_t>(index)] : 0;
}

void CIconIdList::RemoveAt(int index)
{
    if (index >= 0 && index < GetSize()) m_ids.erase(m_ids.begin() + index);
}

int CIconIdList::Find(uint32_t id) const
{
    // Only the first occurrence is reported when an id appears twice.
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : static_cast<int>(it - m_ids.begin());
}

int IconPaletteGroup::Articulation() const
{
    return ids->GetSize() > 0 ? CIconObject::ArticulationFromID(ids->GetAt(0)) : -1;
}
