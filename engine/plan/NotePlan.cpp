/*
 * Resets a note plan to its defaults and replaces its phoneme items with an owned copy of a given
 * list.
 */
#include "engine/plan/NotePlan.h"

namespace cx {

int CNotePlan::Reset()
{
    static_cast<CNotePlanValues&>(*this) = CNotePlanValues{};
    m_items.reset();
    return 0;
}

int CNotePlan::SetPhonemeItems(const CPhonemeItemList* items)
{
    m_items.reset();
    if (items == nullptr)
        return 0;
    m_items = std::make_unique<CPhonemeItemList>();
    return items->CopyTo(m_items.get());
}

}  // namespace cx
