// CPhonemeItemList: a note's phoneme items in order, as the phoneme parsers build them and the
// note plans keep them. The list owns its items; the phoneme dictionary it consults when adding
// is borrowed (the owner binds it). One thread. Failures are result codes (1 for a missing item,
// list or dictionary).
#pragma once

#include "engine/plan/LinkedChain.h"
#include "engine/plan/PhonemeItem.h"

namespace cx {

class CPhonemeDictionary;

class CPhonemeItemList {
public:
    CPhonemeItemList() = default;
    virtual ~CPhonemeItemList() = default;
    CPhonemeItemList(const CPhonemeItemList&) = delete;
    CPhonemeItemList& operator=(const CPhonemeItemList&) = delete;

    void SetDictionary(const CPhonemeDictionary* dictionary) { m_dictionary = dictionary; }
    const CPhonemeDictionary* Dictionary() const { return m_dictionary; }

    // A new item with the name (at most 15 characters are kept), its unflagged mark set when the
    // dictionary lacks the name or the phoneme's 8-bit attribute is 0; inserted before `before`
    // (at the end when null) and made current. 0.
    int Add(const char* name, CPhonemeItem* before = nullptr);
    // Inserts a copy of item the same way; 1 when item is null.
    int InsertCopy(const CPhonemeItem* item, CPhonemeItem* before = nullptr);
    // Gives target this list's dictionary and appends copies of all items; 1 when this list has
    // no dictionary or target is null.
    int CopyTo(CPhonemeItemList* target) const;
    void Remove(CPhonemeItem* item) { m_items.Remove(item); }
    void Clear() { m_items.Clear(); }

    CPhonemeItem* SeekFirst() { return m_items.SeekFirst(); }
    CPhonemeItem* SeekLast() { return m_items.SeekLast(); }
    CPhonemeItem* GetCurrent() const { return m_items.GetCurrent(); }
    CPhonemeItem* First() const { return m_items.First(); }
    CPhonemeItem* Last() const { return m_items.Last(); }
    int32_t Count() const { return m_items.Count(); }

private:
    LinkedChain<CPhonemeItem> m_items;
    const CPhonemeDictionary* m_dictionary = nullptr;
};

}  // namespace cx
