/*
 * Adds new or copied phoneme items to the owned chain, each inserted before a given item and made
 * current, and copies a whole list into another together with its dictionary.
 */
#include "engine/plan/PhonemeItemList.h"

#include "engine/plan/PhonemeLookup.h"

#include <cstring>

namespace cx {

int CPhonemeItemList::Add(const char* name, CPhonemeItem* before)
{
    auto item = std::make_unique<CPhonemeItem>();
    // A null name leaves the name empty; without a dictionary the unflagged mark is 1.
    if (name != nullptr)
        std::memcpy(item->name.data(), name, ::strnlen(name, CPhonemeItem::kNameBytes - 1));
    item->unflaggedMark = UnflaggedMark(m_dictionary, item->Name());
    m_items.InsertBefore(std::move(item), before);
    return 0;
}

int CPhonemeItemList::InsertCopy(const CPhonemeItem* item, CPhonemeItem* before)
{
    if (item == nullptr)
        return 1;
    auto copy = std::make_unique<CPhonemeItem>();
    if (item->CopyTo(copy.get()) != 0)
        return 1;
    m_items.InsertBefore(std::move(copy), before);
    return 0;
}

int CPhonemeItemList::CopyTo(CPhonemeItemList* target) const
{
    if (m_dictionary == nullptr || target == nullptr)
        return 1;
    target->m_dictionary = m_dictionary;
    // Appends to target without clearing it; copies made before a failure stay there.
    for (const CPhonemeItem* item = First(); item != nullptr; item = item->Next())
        if (target->InsertCopy(item, nullptr) != 0)
            return 1;
    return 0;
}

}  // namespace cx
