// The editor's items: one per note, dynamics icon and singer change of a track's stream. An
// item points to its event record (the track's record table owns it), carries the editor's
// flag word (selection and the marks the next edit acts on) and gives typed access to the
// record. A note item owns its parts: views on the head, tail and vibrato icons and on the
// lyric, each with flag words of its own. Items turn themselves into flat descriptions and back.
// Items are linked into their track's item list (CEditItemList); a position is the item itself
// and stays valid while the item is in the list. User-interface thread only; without a record
// the accessors answer 0 (GetValue -1) and change nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "editor/model/EditIcon.h"
#include "editor/model/EditLyric.h"
#include "editor/model/PexEvents.h"
#include "seqlib/model/EventRecords.h"

class CEditItem;
class CSequenceObject;
using POSITION = CEditItem*;

// Item types (a mask selects several) and flag bits.
inline constexpr uint32_t kItemNote = 1;
inline constexpr uint32_t kItemIcon = 2;
inline constexpr uint32_t kItemSinger = 4;
inline constexpr uint32_t kItemAll = 0xFFFFFFFF;

inline constexpr uint32_t kFlagSelected = 0x001;
inline constexpr uint32_t kFlagDropTarget = 0x004;
inline constexpr uint32_t kFlagInvalid = 0x008;
inline constexpr uint32_t kFlagDelete = 0x100;
inline constexpr uint32_t kFlagMove = 0x400;
inline constexpr uint32_t kFlagResize = 0x800;

// Attribute bits of note and icon records.
inline constexpr uint32_t kAttrJoinedPrev = 0x01;
inline constexpr uint32_t kAttrJoinedNext = 0x02;
inline constexpr uint32_t kAttrOverlap = 0x80;

class CEditItem {
public:
    CEditItem(uint32_t type, uint32_t clock, tagChartSeqEvent* record)
        : m_type(type), m_clock(clock), m_record(record) {}
    virtual ~CEditItem() = default;
    CEditItem(const CEditItem&) = delete;
    CEditItem& operator=(const CEditItem&) = delete;

    virtual uint32_t GetAttribute() const { return 0; }
    virtual int ModifyAttribute(uint32_t /*set*/, uint32_t /*clear*/) { return 0; }
    virtual uint32_t GetLength() const { return 0; }
    virtual int SetLength(uint32_t /*ticks*/) { return 0; }
    virtual uint32_t GetNoteNumber() const { return 0; }
    virtual int SetNoteNumber(uint32_t /*n*/) { return 0; }

    uint32_t GetType() const { return m_type; }
    uint32_t GetClock() const { return m_clock; }
    void SetClock(uint32_t clock) { m_clock = clock; }
    tagChartSeqEvent* GetRecord() const { return m_record; }
    void SetRecord(tagChartSeqEvent* record) { m_record = record; }
    uint32_t GetFlags(uint32_t mask = 0xFFFFFFFF) const { return m_flags & mask; }
    int ModifyFlags(uint32_t set, uint32_t clear)
    {
        m_flags = (m_flags & ~clear) | set;
        return 1;
    }

private:
    friend class CEditItemList;
    uint32_t m_type;
    uint32_t m_clock;
    tagChartSeqEvent* m_record;
    uint32_t m_flags = 0;
    CEditItem* m_prev = nullptr;
    CEditItem* m_next = nullptr;
};

class CEditNoteItem : public CEditItem {
public:
    CEditNoteItem(uint32_t clock, tagChartSeqEvent* record) : CEditItem(kItemNote, clock, record) {}

    uint32_t GetAttribute() const override;
    int ModifyAttribute(uint32_t set, uint32_t clear) override;
    uint32_t GetLength() const override;
    int SetLength(uint32_t ticks) override;
    uint32_t GetNoteNumber() const override;
    int SetNoteNumber(uint32_t n) override;

    tagCsqEventAnote* GetNoteRecord() const;
    uint32_t GetDynamics() const;
    int SetDynamics(uint32_t dynamics);
    uint32_t GetLyricHandle() const;
    uint32_t GetNoteHeadIconHandle() const;
    uint32_t GetNoteTailIconHandle() const;
    uint32_t GetVibratoIconHandle() const;
    int SetNoteHeadIconHandle(uint32_t handle);
    int SetNoteTailIconHandle(uint32_t handle);
    int SetVibratoIconHandle(uint32_t handle);

    CEditIcon* GetNoteHeadIcon() const { return GetNoteHeadIconHandle() ? m_head.get() : nullptr; }
    CEditIcon* GetNoteTailIcon() const { return GetNoteTailIconHandle() ? m_tail.get() : nullptr; }
    CEditVibratoIcon* GetVibratoIcon() const { return GetVibratoIconHandle() ? m_vibrato.get() : nullptr; }
    CEditLyric* GetLyric() const { return m_lyric.get(); }
    // Parts are replaced by the track's icon operations; null removes one.
    void SetHeadPart(std::unique_ptr<CEditIcon> part) { m_head = std::move(part); }
    void SetTailPart(std::unique_ptr<CEditIcon> part) { m_tail = std::move(part); }
    void SetVibratoPart(std::unique_ptr<CEditVibratoIcon> part) { m_vibrato = std::move(part); }
    void SetLyricPart(std::unique_ptr<CEditLyric> part) { m_lyric = std::move(part); }

    uint32_t GetNoteHeadIconFlags(uint32_t mask) const;
    uint32_t GetNoteTailIconFlags(uint32_t mask) const;
    uint32_t GetVibratoIconFlags(uint32_t mask) const;
    int ModifyNoteHeadIconFlags(uint32_t set, uint32_t clear);
    int ModifyNoteTailIconFlags(uint32_t set, uint32_t clear);
    int ModifyVibratoIconFlags(uint32_t set, uint32_t clear);
    int ModifyLyricFlags(int i, uint32_t set, uint32_t clear);
    int ModifyPhonemeFlags(int i, uint32_t set, uint32_t clear);
    // The change on every existing part and every lyric element's two words whose word holds
    // all the required bits; the number of words changed.
    int ModifyPartFlags(uint32_t required, uint32_t set, uint32_t clear);

    int32_t GetVibratoDelay() const;
    int SetVibratoDelay(int32_t ticks);

    // With selectedOnly, only the selected head and vibrato icons; the tail icon only withTail
    // (full descriptions of the track).
    int DescribeParameter(tagPexNoteEvent* description, int selectedOnly, int withTail = 0) const;
    // Objects made here belong to nobody yet: the caller attaches them to the track and stores
    // their handles in the record.
    int ConstructParameter(const tagPexNoteEvent* description);

    // Objects ConstructParameter made, handed over for the track to attach.
    struct NewObjects {
        std::unique_ptr<CLyricObject> lyric;
        std::unique_ptr<CIconObject> head;
        std::unique_ptr<CIconObject> tail;
        std::unique_ptr<CIconObject> vibrato;
    };
    NewObjects TakeNewObjects() { return std::move(m_new); }

private:
    std::unique_ptr<CEditIcon> m_head;
    std::unique_ptr<CEditIcon> m_tail;
    std::unique_ptr<CEditVibratoIcon> m_vibrato;
    std::unique_ptr<CEditLyric> m_lyric;
    NewObjects m_new;
};

// The note item at pos; null when pos is null or holds another kind of item.
inline CEditNoteItem* AsNote(POSITION pos)
{
    return pos && pos->GetType() == kItemNote ? static_cast<CEditNoteItem*>(pos) : nullptr;
}

// An item whose record names an icon object of the track's own (dynamics icons, singers).
class CEditObjectItem : public CEditItem {
public:
    CIconObject* GetIconObject() const { return m_icon; }
    void SetIconObject(CIconObject* icon) { m_icon = icon; }
    // The object ConstructParameter made, for the caller to attach.
    std::unique_ptr<CIconObject> TakeNewIcon() { return std::move(m_newIcon); }

protected:
    CEditObjectItem(uint32_t type, uint32_t clock, tagChartSeqEvent* record, CIconObject* icon)
        : CEditItem(type, clock, record), m_icon(icon) {}
    void DescribeIcon(tagPexIcon& description) const;
    // Flags and parameters from the description; without an icon object a new one is made.
    int ConstructIcon(const tagPexIcon& description);

private:
    CIconObject* m_icon;
    std::unique_ptr<CIconObject> m_newIcon;
};

// A dynamics, crescendo or decrescendo icon placed on the track.
class CEditIconItem : public CEditObjectItem {
public:
    CEditIconItem(uint32_t clock, tagChartSeqEvent* record, CIconObject* icon)
        : CEditObjectItem(kItemIcon, clock, record, icon) {}

    uint32_t GetAttribute() const override;
    int ModifyAttribute(uint32_t set, uint32_t clear) override;
    uint32_t GetLength() const override;
    int SetLength(uint32_t ticks) override;
    uint32_t GetNoteNumber() const override;
    int SetNoteNumber(uint32_t n) override;

    tagCsqEventAicon* GetIconRecord() const;
    int DescribeParameter(tagPexDynamicsEvent* description) const;
    int ConstructParameter(const tagPexDynamicsEvent* description);
};

// A singer change. Its note number is the record's value: the singer's level in its lane.
class CEditSingerItem : public CEditObjectItem {
public:
    CEditSingerItem(uint32_t clock, tagChartSeqEvent* record, CIconObject* icon)
        : CEditObjectItem(kItemSinger, clock, record, icon) {}

    uint32_t GetNoteNumber() const override;
    int SetNoteNumber(uint32_t n) override;

    tagCsqEventSinger* GetIconRecord() const;
    int GetValue() const;
    int DescribeParameter(tagPexSingerEvent* description) const;
    int ConstructParameter(const tagPexSingerEvent* description);
};

// The ordered, owning list of a track's items. Positions are the items themselves; inserting
// and removing never moves another item.
class CEditItemList {
public:
    CEditItemList() = default;
    ~CEditItemList() { RemoveAll(); }
    CEditItemList(const CEditItemList&) = delete;
    CEditItemList& operator=(const CEditItemList&) = delete;

    POSITION GetHeadPosition() const { return m_head; }
    POSITION GetTailPosition() const { return m_tail; }
    static POSITION Next(POSITION pos) { return pos ? pos->m_next : nullptr; }
    static POSITION Prev(POSITION pos) { return pos ? pos->m_prev : nullptr; }
    size_t GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    POSITION AddTail(std::unique_ptr<CEditItem> item);
    // before null: at the end.
    POSITION InsertBefore(POSITION before, std::unique_ptr<CEditItem> item);
    // Unlinks the item; the caller owns it again.
    std::unique_ptr<CEditItem> Remove(POSITION pos);
    void RemoveAll();

private:
    CEditItem* m_head = nullptr;
    CEditItem* m_tail = nullptr;
    size_t m_count = 0;
};
