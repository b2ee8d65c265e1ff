/*
 * Sets an item's name within its fixed buffer, and copies an item's values without its links.
 */
#include "engine/plan/PhonemeItem.h"

#include <cstring>

namespace cx {

int CPhonemeItem::SetName(const char* text)
{
    // The name is cleared first, so every outcome leaves a terminated name; a 16-character text
    // gives 1 and an empty name.
    name.fill('\0');
    if (text == nullptr)
        return 0;
    const size_t length = ::strnlen(text, kNameBytes);
    if (length >= kNameBytes)
        return 1;
    std::memcpy(name.data(), text, length);
    return 0;
}

int CPhonemeItem::CopyTo(CPhonemeItem* target) const
{
    if (target == nullptr)
        return 1;
    target->name = name;
    target->consonantAdvancement = consonantAdvancement;
    target->secondValue = secondValue;
    target->thirdValue = thirdValue;
    target->role = role;
    target->unflaggedMark = unflaggedMark;
    target->ownNote = ownNote;
    return 0;
}

}  // namespace cx
