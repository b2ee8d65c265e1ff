/*
 * Holds the entries and the list of loaded database information. Each entry keeps three optional
 * texts, copied on set. The list appends heap entries one at a time and answers lookups by a
 * linear scan in append order, so the first match wins. Every failure, including a std::bad_alloc
 * that is caught, comes back as 1.
 */
#include "engine/plan/VoiceInfoList.h"

#include <cstring>
#include <new>

namespace cx {

int CVoiceInfoEntry::SetText(std::optional<std::string>& field, const char* text)
{
    // The old text is dropped first, so after a null text or a failed copy the field is empty.
    field.reset();
    if (text == nullptr) {
        return 0;
    }
    try {
        field.emplace(text);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

int CVoiceInfoEntry::GetItemName(char* buffer) const
{
    if (buffer == nullptr) {
        return 1;
    }
    if (!m_itemName) {
        return 0;
    }
    if (m_itemName->size() > kMaxItemName) {
        return 1;
    }
    // Copies size + 1 bytes so the zero byte comes too. After the check above, at most 257 bytes
    // are written.
    std::memcpy(buffer, m_itemName->c_str(), m_itemName->size() + 1);
    return 0;
}

int CVoiceInfoEntry::CopyTo(CVoiceInfoEntry* target) const
{
    if (target == nullptr) {
        return 1;
    }
    if (target == this) {
        return 0;
    }
    // The texts are copied inside the try, so when an allocation fails the numbers below are not
    // copied.
    try {
        target->m_itemName = m_itemName;
        target->m_secondText = m_secondText;
        target->m_path = m_path;
    } catch (const std::bad_alloc&) {
        return 1;
    }
    target->kind = kind;
    target->itemNumber = itemNumber;
    target->bankSelect = bankSelect;
    target->programChange = programChange;
    return 0;
}

CVoiceInfoList::CVoiceInfoList(bool growable) : m_growable(growable)
{
    reserved.fill(-1);
}

int CVoiceInfoList::AppendEntry()
{
    if (!m_growable) {
        return 1;
    }
    // Entries keep their addresses: a pointer taken earlier stays valid across appends.
    try {
        // If either allocation fails, push_back leaves the vector as it was and m_lastIndex does
        // not move.
        m_entries.push_back(std::make_unique<CVoiceInfoEntry>());
    } catch (const std::bad_alloc&) {
        return 1;
    }
    // The last index follows the count, so it always names the entry just appended.
    m_lastIndex = static_cast<int32_t>(m_entries.size()) - 1;
    return 0;
}

CVoiceInfoEntry* CVoiceInfoList::Entry(int32_t index) const
{
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    return m_entries[static_cast<size_t>(index)].get();
}

const CVoiceInfoEntry* CVoiceInfoList::FindItem(uint32_t kind, int itemNumber) const
{
    // The scan runs in append order, so among entries that share a kind and item number the first
    // appended one answers.
    for (const auto& entry : m_entries) {
        if (entry->kind == kind && entry->itemNumber == itemNumber) {
            return entry.get();
        }
    }
    return nullptr;
}

int CVoiceInfoList::GetProgramOfItem(uint32_t kind, int itemNumber) const
{
    const CVoiceInfoEntry* entry = FindItem(kind, itemNumber);
    // No match answers 0, the same answer as an entry whose program change is 0.
    return entry != nullptr ? entry->programChange : 0;
}

int CVoiceInfoList::GetBankOfItem(uint32_t kind, int itemNumber) const
{
    const CVoiceInfoEntry* entry = FindItem(kind, itemNumber);
    return entry != nullptr ? entry->bankSelect : 0;
}

int CVoiceInfoList::GetItemName(char* buffer, int bank, int program, uint32_t kind, int itemNumber) const
{
    for (const auto& entry : m_entries) {
        if (entry->bankSelect == bank && entry->programChange == program && entry->kind == kind &&
            entry->itemNumber == itemNumber) {
            // The first entry matching all four answers even when it has no name, and the scan
            // stops there.
            return entry->GetItemName(buffer);
        }
    }
    return 1;
}

}  // namespace cx
