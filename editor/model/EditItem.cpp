/*
 * Edit items reach their event record through GetRecord, which may be null; then getters answer 0
 * and setters 0 through Read and Write. Note items keep a lyric part and head, tail and vibrato
 * icon parts beside the record. DescribeParameter copies record and parts into a description, and
 * ConstructParameter writes one back, making missing parts over fresh objects kept in m_new. Icon
 * and singer items keep their values in the record and one icon object. CEditItemList is an
 * intrusive doubly linked list that owns its items.
 */
#include "editor/model/EditItem.h"

#include "editor/model/IconCopy.h"

// ---- note items

namespace {
// A field of the record, 0 without one. Records are packed: fields are read by value.
template <typename Record, typename Get>
uint32_t Read(const Record* r, Get get)
{
    return r ? static_cast<uint32_t>(get(*r)) : 0;
}

// 1 after changing the record, 0 without one.
template <typename Record, typename Set>
int Write(Record* r, Set set)
{
    if (!r) {
        return 0;
    }
    set(*r);
    return 1;
}
}  // namespace

tagCsqEventAnote* CEditNoteItem::GetNoteRecord() const
{
    return GetRecord() ? &GetRecord()->note : nullptr;
}

uint32_t CEditNoteItem::GetAttribute() const
{
    return Read(GetNoteRecord(), [](const tagCsqEventAnote& n) { return n.attribute; });
}

int CEditNoteItem::ModifyAttribute(uint32_t set, uint32_t clear)
{
    // The attribute is 16 bits, so mask bits above 15 are cut off by the cast: set 0x10000 leaves
    // it unchanged.
    return Write(GetNoteRecord(),
                 [&](tagCsqEventAnote& n) { n.attribute = static_cast<uint16_t>((n.attribute & ~clear) | set); });
}

uint32_t CEditNoteItem::GetLength() const
{
    return Read(GetNoteRecord(), [](const tagCsqEventAnote& n) { return n.length; });
}

int CEditNoteItem::SetLength(uint32_t ticks)
{
    return Write(GetNoteRecord(), [&](tagCsqEventAnote& n) {
        n.length = ticks;
        // The lyric is given the same length, so the two stay in step; without a lyric only the
        // record changes.
        if (m_lyric) {
            m_lyric->SetNoteLength(ticks);
        }
    });
}

uint32_t CEditNoteItem::GetNoteNumber() const
{
    return Read(GetNoteRecord(), [](const tagCsqEventAnote& n) { return n.noteNumber; });
}

int CEditNoteItem::SetNoteNumber(uint32_t n)
{
    // Only the low 16 bits are stored.
    return Write(GetNoteRecord(), [&](tagCsqEventAnote& r) { r.noteNumber = static_cast<uint16_t>(n); });
}

uint32_t CEditNoteItem::GetDynamics() const
{
    return Read(GetNoteRecord(), [](const tagCsqEventAnote& n) { return n.dynamics; });
}

int CEditNoteItem::SetDynamics(uint32_t dynamics)
{
    return Write(GetNoteRecord(), [&](tagCsqEventAnote& n) { n.dynamics = static_cast<uint16_t>(dynamics); });
}

uint32_t CEditNoteItem::GetLyricHandle() const
{
    return Read(GetNoteRecord(), [](const tagCsqEventAnote& n) { return n.lyricHandle; });
}

uint32_t CEditNoteItem::GetNoteHeadIconHandle() const
{
    return Read(GetNoteRecord(), [](const tagCsqEventAnote& n) { return n.noteHeadHandle; });
}

uint32_t CEditNoteItem::GetNoteTailIconHandle() const
{
    return Read(GetNoteRecord(), [](const tagCsqEventAnote& n) { return n.noteTailHandle; });
}

uint32_t CEditNoteItem::GetVibratoIconHandle() const
{
    return Read(GetNoteRecord(), [](const tagCsqEventAnote& n) { return n.vibratoHandle; });
}

namespace {
template <typename Part>
uint32_t PartFlags(const Part* part, uint32_t mask)
{
    // A missing part reads as no flags, and modifying it answers 0.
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
    return Write(GetNoteRecord(), [&](tagCsqEventAnote& n) { n.noteHeadHandle = handle; });
}

int CEditNoteItem::SetNoteTailIconHandle(uint32_t handle)
{
    return Write(GetNoteRecord(), [&](tagCsqEventAnote& n) { n.noteTailHandle = handle; });
}

int CEditNoteItem::SetVibratoIconHandle(uint32_t handle)
{
    return Write(GetNoteRecord(), [&](tagCsqEventAnote& n) { n.vibratoHandle = handle; });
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
            // An element qualifies when every bit of required is set, so required 0 matches all.
            // Lyric and phoneme count separately: two elements with both selected, plus a selected
            // head, give 5.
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
    // The vibrato part is cast to the base class so that the list has one element type.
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
    return static_cast<int32_t>(Read(GetNoteRecord(), [](const tagCsqEventAnote& n) { return n.vibratoDelay; }));
}

int CEditNoteItem::SetVibratoDelay(int32_t ticks)
{
    tagCsqEventAnote* r = GetNoteRecord();
    // The delay is written to the record and the vibrato part together, or not at all.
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
    // A part of the wrong kind also gives null, because its DescribeParameter answers 0.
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
    // Only the low 8 flag bits travel.
    d->flags = static_cast<uint16_t>(GetFlags() & 0xFF);
    d->length = r->length;
    d->noteNumber = r->noteNumber;
    d->dynamics = r->dynamics;
    d->attribute = r->attribute;
    if (m_lyric) {
        m_lyric->DescribeParameter(&d->lyric);
    }
    const CEditIcon* head = GetNoteHeadIcon();
    // With selectedOnly, head and vibrato are described only when selected; the tail depends on
    // withTail alone.
    d->headIcon = DescribePart(head, !selectedOnly || (head && head->GetFlags(kFlagSelected)));
    const CEditVibratoIcon* vibrato = GetVibratoIcon();
    d->vibratoIcon = DescribePart(vibrato, !selectedOnly || (vibrato && vibrato->GetFlags(kFlagSelected)));
    if (d->vibratoIcon) {
        // Without a vibrato description, d->vibratoDelay keeps whatever it held.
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
    // No description counts as success and leaves any existing part as it is.
    if (!description || !description->icon) {
        return 1;
    }
    // A new icon object is owned by made, a slot in m_new, and the part is a view over it. Extra
    // carries the vibrato delay into a new vibrato part.
    if (!part) {
        made = CloneIconObject(*description->icon);
        part = std::make_unique<Part>(made.get(), extra...);
    }
    // The part's own kind test applies: a head description holding a status-4 icon fails here.
    return part->ConstructParameter(description);
}
}  // namespace

int CEditNoteItem::ConstructParameter(const tagPexNoteEvent* d)
{
    tagCsqEventAnote* r = GetNoteRecord();
    if (!d || !r) {
        return 0;
    }
    // Clearing every bit and then setting d->flags replaces the whole flag word.
    ModifyFlags(d->flags, 0xFFFFFFFF);
    r->length = d->length;
    r->noteNumber = d->noteNumber;
    r->dynamics = d->dynamics;
    r->attribute = d->attribute;
    // The new lyric object is kept in m_new and the CEditLyric part is a view on it.
    if (!m_lyric) {
        m_new.lyric = std::make_unique<CLyricObject>();
        m_lyric = std::make_unique<CEditLyric>(m_new.lyric.get(), d->length);
    }
    m_lyric->SetNoteLength(d->length);
    // A failure here returns 0 after flags and record fields are already written.
    if (!m_lyric->ConstructParameter(&d->lyric)) {
        return 0;
    }
    if (!ConstructPart(m_head, m_new.head, d->headIcon.get()) ||
        !ConstructPart(m_tail, m_new.tail, d->tailIcon.get()) ||
        !ConstructPart(m_vibrato, m_new.vibrato, d->vibratoIcon.get(), static_cast<uint32_t>(d->vibratoDelay))) {
        return 0;
    }
    if (d->vibratoIcon) {
        // An existing vibrato part also takes the described delay, and so does the record.
        m_vibrato->SetDelay(static_cast<uint32_t>(d->vibratoDelay));
        r->vibratoDelay = d->vibratoDelay;
    }
    return 1;
}

// ---- items with an icon object of their own

void CEditObjectItem::DescribeIcon(tagPexIcon& description) const
{
    description.icon = CloneIconObject(*m_icon);
    description.flags = GetFlags() & 0xFF;
}

int CEditObjectItem::ConstructIcon(const tagPexIcon& description)
{
    ModifyFlags(description.flags, 0xFFFFFFFF);
    // Existing icons are overwritten in place; otherwise the item takes a copy it owns in
    // m_newIcon. Both callers check description.icon first.
    if (m_icon) {
        AssignIconParameters(*m_icon, *description.icon);
    } else {
        m_newIcon = CloneIconObject(*description.icon);
        m_icon = m_newIcon.get();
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
    // The low 16 bits of word hold the note number and the high 16 the attribute: word 0x00030040
    // gives attribute 3 and note number 0x40.
    return Read(GetIconRecord(), [](const tagCsqEventAicon& r) { return r.word >> 16; });
}

int CEditIconItem::ModifyAttribute(uint32_t set, uint32_t clear)
{
    return Write(GetIconRecord(), [&](tagCsqEventAicon& r) {
        // The note-number half is kept, and attribute bits above 15 are dropped.
        const uint32_t attribute = ((r.word >> 16) & ~clear) | set;
        r.word = (r.word & 0xFFFF) | ((attribute & 0xFFFF) << 16);
    });
}

uint32_t CEditIconItem::GetLength() const
{
    // The length lives in the icon object, not in the record.
    return GetIconRecord() && GetIconObject() ? GetIconObject()->GetLength() : 0;
}

int CEditIconItem::SetLength(uint32_t ticks)
{
    if (!GetIconRecord() || !GetIconObject() || ticks == 0) {
        return 0;  // an icon keeps its length rather than becoming empty
    }
    GetIconObject()->SetLength(ticks);
    return 1;
}

uint32_t CEditIconItem::GetNoteNumber() const
{
    return Read(GetIconRecord(), [](const tagCsqEventAicon& r) { return r.word & 0xFFFF; });
}

int CEditIconItem::SetNoteNumber(uint32_t n)
{
    return Write(GetIconRecord(), [&](tagCsqEventAicon& r) { r.word = (r.word & 0xFFFF0000) | (n & 0xFFFF); });
}

int CEditIconItem::DescribeParameter(tagPexDynamicsEvent* d) const
{
    if (!d || !GetIconRecord() || !GetIconObject()) {
        return 0;
    }
    d->position = static_cast<uint16_t>(GetNoteNumber());
    DescribeIcon(d->icon);
    return 1;
}

int CEditIconItem::ConstructParameter(const tagPexDynamicsEvent* d)
{
    // No existing icon object is needed; ConstructIcon makes one.
    if (!d || !GetIconRecord() || !d->icon.icon) {
        return 0;
    }
    SetNoteNumber(d->position);
    return ConstructIcon(d->icon);
}

// ---- singer items

tagCsqEventSinger* CEditSingerItem::GetIconRecord() const
{
    return GetRecord() ? &GetRecord()->singer : nullptr;
}

uint32_t CEditSingerItem::GetNoteNumber() const
{
    return Read(GetIconRecord(), [](const tagCsqEventSinger& r) { return r.value; });
}

int CEditSingerItem::SetNoteNumber(uint32_t n)
{
    return Write(GetIconRecord(), [&](tagCsqEventSinger& r) { r.value = static_cast<uint16_t>(n); });
}

int CEditSingerItem::GetValue() const
{
    // -1 tells a missing record apart from a stored 0.
    return GetIconRecord() ? static_cast<int>(GetNoteNumber()) : -1;
}

int CEditSingerItem::DescribeParameter(tagPexSingerEvent* d) const
{
    if (!d || !GetIconRecord() || !GetIconObject()) {
        return 0;
    }
    d->value = static_cast<uint16_t>(GetNoteNumber());
    DescribeIcon(d->icon);
    return 1;
}

int CEditSingerItem::ConstructParameter(const tagPexSingerEvent* d)
{
    if (!d || !GetIconRecord() || !d->icon.icon) {
        return 0;
    }
    SetNoteNumber(d->value);
    return ConstructIcon(d->icon);
}

// ---- the item list

POSITION CEditItemList::AddTail(std::unique_ptr<CEditItem> item)
{
    // Inserting before null links the item at the tail.
    return InsertBefore(nullptr, std::move(item));
}

POSITION CEditItemList::InsertBefore(POSITION before, std::unique_ptr<CEditItem> item)
{
    if (!item) {
        return nullptr;
    }
    // The list holds the item as a raw pointer until Remove hands it back in a unique_ptr.
    CEditItem* p = item.release();
    p->m_next = before;
    // before must be in this list. In A,B, inserting before B sets p->prev = A, A->next = p and
    // B->prev = p. Into an empty list, m_head and m_tail both become p.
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
    // Cleared links let a removed item be inserted again.
    pos->m_prev = pos->m_next = nullptr;
    --m_count;
    return std::unique_ptr<CEditItem>(pos);
}

void CEditItemList::RemoveAll()
{
    while (m_head) {
        // Each item is freed as the unique_ptr returned by Remove is discarded.
        Remove(m_head);
    }
}
