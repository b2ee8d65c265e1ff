#include "editor/model/EditItem.h"

#include "editor/model/IconCopy.h"

// ---- note items

tagCsqEventAnote* CEditNoteItem::GetNoteRecord() const
{
    return GetRecord() ? &GetRecord()->note : nullptr;
}

uint32_t CEditNoteItem::GetAttribute() const
{
    const tagCsqEventAnote* r = GetNoteRecord();
    return r ? r->attribute : 0;
}

int CEditNoteItem::ModifyAttribute(uint32_t set, uint32_t clear)
{
    tagCsqEventAnote* r = GetNoteRecord();
    if (!r) {
        return 0;
    }
    r->attribute = static_cast<uint16_t>((r->attribute & ~clear) | set);
    return 1;
}

uint32_t CEditNoteItem::GetLength() const
{
    const tagCsqEventAnote* r = GetNoteRecord();
    return r ? r->length : 0;
}

int CEditNoteItem::SetLength(uint32_t ticks)
{
    tagCsqEventAnote* r = GetNoteRecord();
    if (!r) {
        return 0;
    }
    r->length = ticks;
    if (m_lyric) {
        m_lyric->SetNoteLength(ticks);
    }
    return 1;
}

uint32_t CEditNoteItem::GetNoteNumber() const
{
    const tagCsqEventAnote* r = GetNoteRecord();
    return r ? r->noteNumber : 0;
}

int CEditNoteItem::SetNoteNumber(uint32_t n)
{
    tagCsqEventAnote* r = GetNoteRecord();
    if (!r) {
        return 0;
    }
    r->noteNumber = static_cast<uint16_t>(n);
    return 1;
}

uint32_t CEditNoteItem::GetDynamics() const
{
    const tagCsqEventAnote* r = GetNoteRecord();
    return r ? r->dynamics : 0;
}

int CEditNoteItem::SetDynamics(uint32_t dynamics)
{
    tagCsqEventAnote* r = GetNoteRecord();
    if (!r) {
        return 0;
    }
    r->dynamics = static_cast<uint16_t>(dynamics);
    return 1;
}

uint32_t CEditNoteItem::GetLyricHandle() const
{
    const tagCsqEventAnote* r = GetNoteRecord();
    return r ? r->lyricHandle : 0;
}

uint32_t CEditNoteItem::GetNoteHeadIconHandle() const
{
    const tagCsqEventAnote* r = GetNoteRecord();
    return r ? r->noteHeadHandle : 0;
}

uint32_t CEditNoteItem::GetNoteTailIconHandle() const
{
    const tagCsqEventAnote* r = GetNoteRecord();
    return r ? r->noteTailHandle : 0;
}

uint32_t CEditNoteItem::GetVibratoIconHandle() const
{
    const tagCsqEventAnote* r = GetNoteRecord();
    return r ? r->vibratoHandle : 0;
}

namespace {
int StoreHandle(tagCsqEventAnote* r, uint32_t tagCsqEventAnote::*field, uint32_t handle)
{
    if (!r) {
        return 0;
    }
    r->*field = handle;
    return 1;
}

template <typename Part>
uint32_t PartFlags(const Part* part, uint32_t mask)
{
    return part ? part->GetFlags(mask) : 0;
}

template <typename Part>
int ModifyPart(Part* part, uint32_t set, uint32_t clear)
{
    return part ? part->ModifyFlags(set, clear) : 0;
}
}  // namespace

int CEditNoteItem::SetNoteHeadIconHandle(uint32_t handle)
{
    return StoreHandle(GetNoteRecord(), &tagCsqEventAnote::noteHeadHandle, handle);
}

int CEditNoteItem::SetNoteTailIconHandle(uint32_t handle)
{
    return StoreHandle(GetNoteRecord(), &tagCsqEventAnote::noteTailHandle, handle);
}

int CEditNoteItem::SetVibratoIconHandle(uint32_t handle)
{
    return StoreHandle(GetNoteRecord(), &tagCsqEventAnote::vibratoHandle, handle);
}

uint32_t CEditNoteItem::GetNoteHeadIconFlags(uint32_t mask) const
{
    return PartFlags(GetNoteHeadIcon(), mask);
}

uint32_t CEditNoteItem::GetNoteTailIconFlags(uint32_t mask) const
{
    return PartFlags(GetNoteTailIcon(), mask);
}

uint32_t CEditNoteItem::GetVibratoIconFlags(uint32_t mask) const
{
    return PartFlags(GetVibratoIcon(), mask);
}

int CEditNoteItem::ModifyNoteHeadIconFlags(uint32_t set, uint32_t clear)
{
    return ModifyPart(GetNoteHeadIcon(), set, clear);
}

int CEditNoteItem::ModifyNoteTailIconFlags(uint32_t set, uint32_t clear)
{
    return ModifyPart(GetNoteTailIcon(), set, clear);
}

int CEditNoteItem::ModifyVibratoIconFlags(uint32_t set, uint32_t clear)
{
    return ModifyPart(GetVibratoIcon(), set, clear);
}

int CEditNoteItem::ModifyLyricFlags(int i, uint32_t set, uint32_t clear)
{
    return m_lyric ? m_lyric->ModifyLyricFlags(i, set, clear) : 0;
}

int CEditNoteItem::ModifyPhonemeFlags(int i, uint32_t set, uint32_t clear)
{
    return m_lyric ? m_lyric->ModifyPhonemeFlags(i, set, clear) : 0;
}

int CEditNoteItem::ModifyPartFlags(uint32_t required, uint32_t set, uint32_t clear)
{
    int changed = 0;
    if (m_lyric) {
        for (int i = 0; i < m_lyric->GetElementCount(); ++i) {
            if (m_lyric->GetLyricFlags(i, required) == required) {
                m_lyric->ModifyLyricFlags(i, set, clear);
                ++changed;
            }
            if (m_lyric->GetPhonemeFlags(i, required) == required) {
                m_lyric->ModifyPhonemeFlags(i, set, clear);
                ++changed;
            }
        }
    }
    for (CEditIcon* part : {GetNoteHeadIcon(), GetNoteTailIcon(), static_cast<CEditIcon*>(GetVibratoIcon())}) {
        if (part && part->GetFlags(required) == required) {
            part->ModifyFlags(set, clear);
            ++changed;
        }
    }
    return changed;
}

int32_t CEditNoteItem::GetVibratoDelay() const
{
    const tagCsqEventAnote* r = GetNoteRecord();
    return r ? r->vibratoDelay : 0;
}

int CEditNoteItem::SetVibratoDelay(int32_t ticks)
{
    tagCsqEventAnote* r = GetNoteRecord();
    if (!r || !GetVibratoIcon()) {
        return 0;
    }
    r->vibratoDelay = ticks;
    m_vibrato->SetDelay(static_cast<uint32_t>(ticks));
    return 1;
}

namespace {
// A description of part when it is there and wanted; null otherwise.
std::unique_ptr<tagPexIcon> DescribePart(const CEditIcon* part, bool wanted)
{
    if (!part || !wanted) {
        return nullptr;
    }
    auto description = std::make_unique<tagPexIcon>();
    if (!part->DescribeParameter(description.get())) {
        return nullptr;
    }
    return description;
}
}  // namespace

int CEditNoteItem::DescribeParameter(tagPexNoteEvent* d, int selectedOnly, int withTail) const
{
    const tagCsqEventAnote* r = GetNoteRecord();
    if (!d || !r) {
        return 0;
    }
    d->flags = static_cast<uint16_t>(GetFlags() & 0xFF);
    d->length = r->length;
    d->noteNumber = r->noteNumber;
    d->dynamics = r->dynamics;
    d->attribute = r->attribute;
    if (m_lyric) {
        m_lyric->DescribeParameter(&d->lyric);
    }
    const CEditIcon* head = GetNoteHeadIcon();
    d->headIcon = DescribePart(head, !selectedOnly || (head && head->GetFlags(kFlagSelected)));
    const CEditVibratoIcon* vibrato = GetVibratoIcon();
    d->vibratoIcon = DescribePart(vibrato, !selectedOnly || (vibrato && vibrato->GetFlags(kFlagSelected)));
    if (d->vibratoIcon) {
        d->vibratoDelay = r->vibratoDelay;
    }
    d->tailIcon = DescribePart(GetNoteTailIcon(), withTail != 0);
    return 1;
}

namespace {
// The part over a new copy of the description's icon, made when the item has none.
template <typename Part, typename... Extra>
int ConstructPart(std::unique_ptr<Part>& part, std::unique_ptr<CIconObject>& made, const tagPexIcon* description,
                  Extra... extra)
{
    if (!description || !description->icon) {
        return 1;
    }
    if (!part) {
        made = CloneIconObject(*description->icon);
        part = std::make_unique<Part>(made.get(), extra...);
    }
    return part->ConstructParameter(description);
}
}  // namespace

int CEditNoteItem::ConstructParameter(const tagPexNoteEvent* d)
{
    tagCsqEventAnote* r = GetNoteRecord();
    if (!d || !r) {
        return 0;
    }
    ModifyFlags(d->flags, 0xFFFFFFFF);
    r->length = d->length;
    r->noteNumber = d->noteNumber;
    r->dynamics = d->dynamics;
    r->attribute = d->attribute;
    if (!m_lyric) {
        m_new.lyric = std::make_unique<CLyricObject>();
        m_lyric = std::make_unique<CEditLyric>(m_new.lyric.get(), d->length);
    }
    m_lyric->SetNoteLength(d->length);
    if (!m_lyric->ConstructParameter(&d->lyric)) {
        return 0;
    }
    if (!ConstructPart(m_head, m_new.head, d->headIcon.get()) ||
        !ConstructPart(m_tail, m_new.tail, d->tailIcon.get()) ||
        !ConstructPart(m_vibrato, m_new.vibrato, d->vibratoIcon.get(), static_cast<uint32_t>(d->vibratoDelay))) {
        return 0;
    }
    if (d->vibratoIcon) {
        m_vibrato->SetDelay(static_cast<uint32_t>(d->vibratoDelay));
        r->vibratoDelay = d->vibratoDelay;
    }
    return 1;
}

// ---- icon items

tagCsqEventAicon* CEditIconItem::GetIconRecord() const
{
    return GetRecord() ? &GetRecord()->icon : nullptr;
}

uint32_t CEditIconItem::GetAttribute() const
{
    const tagCsqEventAicon* r = GetIconRecord();
    return r ? r->word >> 16 : 0;
}

int CEditIconItem::ModifyAttribute(uint32_t set, uint32_t clear)
{
    tagCsqEventAicon* r = GetIconRecord();
    if (!r) {
        return 0;
    }
    const uint32_t attribute = ((r->word >> 16) & ~clear) | set;
    r->word = (r->word & 0xFFFF) | ((attribute & 0xFFFF) << 16);
    return 1;
}

uint32_t CEditIconItem::GetLength() const
{
    return GetIconRecord() && m_icon ? m_icon->GetLength() : 0;
}

int CEditIconItem::SetLength(uint32_t ticks)
{
    if (!GetIconRecord() || !m_icon || ticks == 0) {
        return 0;  // an icon keeps its length rather than becoming empty
    }
    m_icon->SetLength(ticks);
    return 1;
}

uint32_t CEditIconItem::GetNoteNumber() const
{
    const tagCsqEventAicon* r = GetIconRecord();
    return r ? r->word & 0xFFFF : 0;
}

int CEditIconItem::SetNoteNumber(uint32_t n)
{
    tagCsqEventAicon* r = GetIconRecord();
    if (!r) {
        return 0;
    }
    r->word = (r->word & 0xFFFF0000) | (n & 0xFFFF);
    return 1;
}

int CEditIconItem::DescribeParameter(tagPexDynamicsEvent* d) const
{
    if (!d || !GetIconRecord() || !m_icon) {
        return 0;
    }
    d->position = static_cast<uint16_t>(GetNoteNumber());
    d->icon.icon = CloneIconObject(*m_icon);
    d->icon.flags = GetFlags() & 0xFF;
    return 1;
}

int CEditIconItem::ConstructParameter(const tagPexDynamicsEvent* d)
{
    if (!d || !GetIconRecord() || !d->icon.icon) {
        return 0;
    }
    ModifyFlags(d->icon.flags, 0xFFFFFFFF);
    SetNoteNumber(d->position);
    if (!m_icon) {
        m_newIcon = CloneIconObject(*d->icon.icon);
        m_icon = m_newIcon.get();
        return 1;
    }
    AssignIconParameters(*m_icon, *d->icon.icon);
    return 1;
}

// ---- singer items

tagCsqEventSinger* CEditSingerItem::GetIconRecord() const
{
    return GetRecord() ? &GetRecord()->singer : nullptr;
}

uint32_t CEditSingerItem::GetNoteNumber() const
{
    const tagCsqEventSinger* r = GetIconRecord();
    return r ? r->value : 0;
}

int CEditSingerItem::SetNoteNumber(uint32_t n)
{
    tagCsqEventSinger* r = GetIconRecord();
    if (!r) {
        return 0;
    }
    r->value = static_cast<uint16_t>(n);
    return 1;
}

int CEditSingerItem::GetValue() const
{
    const tagCsqEventSinger* r = GetIconRecord();
    return r ? r->value : -1;
}

int CEditSingerItem::DescribeParameter(tagPexSingerEvent* d) const
{
    if (!d || !GetIconRecord() || !m_icon) {
        return 0;
    }
    d->value = GetIconRecord()->value;
    d->icon.icon = CloneIconObject(*m_icon);
    d->icon.flags = GetFlags() & 0xFF;
    return 1;
}

int CEditSingerItem::ConstructParameter(const tagPexSingerEvent* d)
{
    if (!d || !GetIconRecord() || !d->icon.icon) {
        return 0;
    }
    ModifyFlags(d->icon.flags, 0xFFFFFFFF);
    GetIconRecord()->value = d->value;
    if (!m_icon) {
        m_newIcon = CloneIconObject(*d->icon.icon);
        m_icon = m_newIcon.get();
        return 1;
    }
    AssignIconParameters(*m_icon, *d->icon.icon);
    return 1;
}

// ---- the item list

POSITION CEditItemList::AddTail(std::unique_ptr<CEditItem> item)
{
    return InsertBefore(nullptr, std::move(item));
}

POSITION CEditItemList::InsertBefore(POSITION before, std::unique_ptr<CEditItem> item)
{
    if (!item) {
        return nullptr;
    }
    CEditItem* p = item.release();
    p->m_next = before;
    p->m_prev = before ? before->m_prev : m_tail;
    (p->m_prev ? p->m_prev->m_next : m_head) = p;
    (before ? before->m_prev : m_tail) = p;
    ++m_count;
    return p;
}

std::unique_ptr<CEditItem> CEditItemList::Remove(POSITION pos)
{
    if (!pos) {
        return nullptr;
    }
    (pos->m_prev ? pos->m_prev->m_next : m_head) = pos->m_next;
    (pos->m_next ? pos->m_next->m_prev : m_tail) = pos->m_prev;
    pos->m_prev = pos->m_next = nullptr;
    --m_count;
    return std::unique_ptr<CEditItem>(pos);
}

void CEditItemList::RemoveAll()
{
    while (m_head) {
        Remove(m_head);
    }
}
