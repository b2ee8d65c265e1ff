// Views on a track's events: CCsqEvent walks all events and keeps a copy of the current
// record; CCsqEventAnote, CCsqEventAicon, CCsqEventSinger and CCsqEventMidi walk only notes,
// dynamics icons, singer changes or MIDI messages and add typed accessors; CCsqBuilder fills an
// empty track in time order. Setters change the copy, Write stores it back; every change sets
// the track's modified flag. Records are copied into the track's record table on insertion
// and freed there on removal. A view never owns its track. User-interface thread only;
// operations that do not fit the current event return 0.
#pragma once

#include <cstdint>

#include "seqlib/model/EventRecords.h"
#include "seqlib/model/SeqObject.h"
#include "seqlib/model/StreamBuffer.h"

class CSequenceObject;
class CIconObject;

class TRUX_API CCsqEvent : public CObject {
public:
    CCsqEvent() = default;
    CCsqEvent(const CCsqEvent&) = delete;
    CCsqEvent& operator=(const CCsqEvent& other);

    int Attach(CSequenceObject* track);
    void SeekToBegin();
    void SeekToEnd();
    uint32_t MoveTo(uint32_t clock);
    int MoveToFront();
    int MoveToRear();
    uint32_t GetPosition(tagClockPosition* pos = nullptr) const;
    uint32_t GetLocation() const;

    virtual uint32_t GetNext();
    virtual uint32_t GetPrev();
    // Copies the record into the track and inserts it at the cursor clock, before (0) or
    // after the current event; 0 for a record that is not a whole event of a known kind.
    virtual int Insert(const tagChartSeqEvent* record, int after);
    // Frees the current note, icon or singer record and removes its entry; with detach the
    // objects it refers to are detached and deleted.
    virtual int Remove(int detach);
    // Removes the current entry; its record stays resolvable by id until the track empties.
    int RemoveEntry();

    const tagEventEntry& GetEntry() const { return m_entry; }
    tagCsqEventAnote* GetAnoteEventParam();
    tagCsqEventAicon* GetAiconEventParam();
    tagCsqEventSinger* GetSingerEventParam();
    tagCsqEventMidi* GetMidiEventParam();
    int IsValidEvent(uint32_t kind, uint32_t subKind) const;
    CSequenceObject* GetSequence() const { return m_track; }
    uint32_t GetStatus() const { return m_status; }
    uint32_t GetEventID() const { return m_entry.id; }
    uint32_t GetSequenceLength() const;
    void SetSequenceLength(uint32_t length);
    uint32_t MeasureSequenceLength();
    int InsertTime(uint32_t clock, uint32_t ticks);
    int RemoveTime(uint32_t clock, uint32_t ticks);
    void StoreLocation(tagLocateMarker* marker) const;
    void RestoreLocation(const tagLocateMarker* marker, int reread = 1);

protected:
    uint32_t ParseEvent(uint32_t id);
    void InvalidateEvent();
    uint32_t CalcTotalClock() const;
    int VerifyEventHeader(const tagEventHeader& header) const;
    // Status and copy after the stream's cursor moved.
    uint32_t ReadCurrent();
    // Walks until an event of the kind, or the stream's end / beginning.
    uint32_t SeekKind(uint32_t kind, bool forward);
    int InsertRecord(const tagChartSeqEvent& record, int after);
    int RemoveCurrent(int detach, const tagChartSeqEvent& handles);
    int WriteCopy(uint32_t kind);
    void Modified();
    CIconObject* IconOf(uint32_t handle) const;
    // With detach, the object under the old handle goes; then the copy takes the new handle.
    void ReplaceIcon(uint32_t& field, uint32_t handle, int detach);

    CSequenceObject* m_track = nullptr;
    CStreamBuffer* m_stream = nullptr;
    uint32_t m_status = kStatusBeforeFirst;
    tagEventEntry m_entry{0, 0};
    tagChartSeqEvent m_copy{};
};

class TRUX_API CCsqEventAnote : public CCsqEvent {
public:
    uint32_t GetNext() override { return SeekKind(kEventNote, true); }
    uint32_t GetPrev() override { return SeekKind(kEventNote, false); }
    int Insert(const tagChartSeqEvent* record, int after) override;
    int Insert(uint32_t length, uint32_t noteNumber, uint32_t dynamics, int after);
    int Remove(int detach) override;
    virtual int Write();

    uint32_t GetNoteNumber() const { return m_copy.note.noteNumber; }
    uint32_t GetNoteDynamics() const { return m_copy.note.dynamics; }
    uint32_t GetNoteLength() const { return m_copy.note.length; }
    uint32_t GetNoteAttribute() const { return m_copy.note.attribute; }
    uint32_t GetChannel() const { return m_copy.header.subKind & 15u; }
    int32_t GetVibratoOffset() const { return m_copy.note.vibratoDelay; }
    int SetNoteNumber(uint32_t n) { m_copy.note.noteNumber = static_cast<uint16_t>(n); return 1; }
    int SetNoteDynamics(uint32_t d) { m_copy.note.dynamics = static_cast<uint16_t>(d); return 1; }
    int SetNoteLength(uint32_t l) { m_copy.note.length = l; return 1; }
    int SetNoteAttribute(uint32_t a) { m_copy.note.attribute = static_cast<uint16_t>(a); return 1; }
    int SetVibratoOffset(int32_t delay) { m_copy.note.vibratoDelay = delay; return 1; }
    uint32_t GetLyricHandle() const { return m_copy.note.lyricHandle; }
    uint32_t GetNoteHeadIconHandle() const { return m_copy.note.noteHeadHandle; }
    uint32_t GetNoteTailIconHandle() const { return m_copy.note.noteTailHandle; }
    uint32_t GetVibratoIconHandle() const { return m_copy.note.vibratoHandle; }
    int SetLyricHandle(uint32_t handle, int detach);
    int SetNoteHeadIconHandle(uint32_t handle, int detach);
    int SetNoteTailIconHandle(uint32_t handle, int detach);
    int SetVibratoIconHandle(uint32_t handle, int detach);
    uint32_t GetNoteHeadIconLength() const;
    uint32_t GetNoteTailIconLength() const;
    int SetNoteHeadIconLength(uint32_t length);
    int SetNoteTailIconLength(uint32_t length);

    static int IsValidIcon(int status) { return status >= 1 && status <= 4; }

protected:
    int IsValidIconHandle(uint32_t handle) const;
};

class TRUX_API CCsqEventAicon : public CCsqEvent {
public:
    uint32_t GetNext() override { return SeekKind(kEventIcon, true); }
    uint32_t GetPrev() override { return SeekKind(kEventIcon, false); }
    int Insert(const tagChartSeqEvent* record, int after) override;
    // A dynamics icon record for the icon object under handle, whose length becomes length.
    int Insert(uint32_t handle, uint32_t length, int after);
    int Remove(int detach) override;
    virtual int Write();
    uint32_t GetIconHandle() const { return m_copy.icon.iconHandle; }
    int SetIconHandle(uint32_t handle, int detach);
    uint32_t GetIconLength() const;
    int SetIconLength(uint32_t length);
    static int IsValidIcon(int status) { return status == 5; }
};

class TRUX_API CCsqEventSinger : public CCsqEvent {
public:
    uint32_t GetNext() override { return SeekKind(kEventSinger, true); }
    uint32_t GetPrev() override { return SeekKind(kEventSinger, false); }
    int Insert(const tagChartSeqEvent* record, int after) override;
    int Insert(uint32_t handle, uint32_t value, int after);
    int Remove(int detach) override;
    virtual int Write();
    uint32_t GetIconHandle() const { return m_copy.singer.iconHandle; }
    int SetIconHandle(uint32_t handle, int detach);
    uint32_t GetValue() const { return m_copy.singer.value; }
    static int IsValidIcon(int status) { return status == 7; }
};

class TRUX_API CCsqEventMidi : public CCsqEvent {
public:
    uint32_t GetNext() override { return SeekKind(kEventMidi, true); }
    uint32_t GetPrev() override { return SeekKind(kEventMidi, false); }
    int Insert(const tagChartSeqEvent* record, int after) override;
    // A copy of the current MIDI message, inserted at the cursor.
    int Insert(int after);
    using CCsqEvent::Remove;
    virtual int Remove();
    virtual int Write();
    int GetMidiMessage(tagMidiChannelMessage* message) const;
    int SetMidiMessage(const tagMidiChannelMessage* message);
};

class TRUX_API CCsqBuilder : public CCsqEvent {
public:
    int OpenBuffer(CSequenceObject* track);
    static tagChartSeqEvent CreateNoteEvent();
    static tagChartSeqEvent CreateIconEvent();
    static tagChartSeqEvent CreateSingerEvent();
    // Appends {delta, a copy of record} (null: a bare time step); other kinds than note, icon
    // and singer are refused.
    int SetEvent(uint32_t delta, const tagChartSeqEvent* record);
    uint32_t RegisterIconObject(CIconObject* icon);
    int CloseBuffer();

private:
    uint32_t m_length = 0;
};
