// The engine MIDI stream of one track: NRPN groups (controllers 99 / 98 / 6 / 38, every
// parameter with its own controller 99, every group opening with parameter 0 and a delay in ms
// as parameter 1) kept in tick order. CArdelNrpnComposer builds one group's bytes;
// CArdelMidiBuffer holds the encoded bytes and one 20-byte entry per group (synthesis mode) or
// per three-byte message (file mode), with the moment each is sent. Groups written through
// WriteGroup wait in a list and join the entry stream, in the order the stream would have given
// them, the next time the stream is read or changed: an encoder writes a whole track's curves
// after its notes without inserting into the middle of the stream each time. The buffer owns
// its entry stream and data bytes and is never copied. One thread at a time; failures are 0
// results.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "seqlib/midi/ArdelMidiClock.h"
#include "seqlib/model/StreamBuffer.h"

// Groups of the stream.
inline constexpr int kArdelGroupNote = 0x50;
inline constexpr int kArdelGroupStart = 0x51;
inline constexpr int kArdelGroupEndMargin = 0x52;
inline constexpr int kArdelGroupProgram = 0x53;
inline constexpr int kArdelGroupPitchBend = 0x54;
inline constexpr int kArdelGroupVoiceControl = 0x55;
inline constexpr int kArdelGroupLanguage = 0x60;
inline constexpr int kArdelGroupDynamics = 0x63;
inline constexpr int kArdelGroupVibratoRate = 0x64;
inline constexpr int kArdelGroupVibratoDepth = 0x65;
inline constexpr int kArdelGroupTremoloDepth = 0x66;
inline constexpr int kArdelGroupBendSensitivity = 0x67;
// Controllers that carry a group.
inline constexpr uint8_t kCcNrpnMsb = 99;
inline constexpr uint8_t kCcNrpnLsb = 98;
inline constexpr uint8_t kCcDataMsb = 6;
inline constexpr uint8_t kCcDataLsb = 38;
// The note group's closing parameter and value.
inline constexpr int kArdelNoteEnd = 127;
// The longest delay a group can carry (14 bits).
inline constexpr uint32_t kArdelMaxDelay = 16383;

#pragma pack(push, 1)
// The writer's running state while one group is composed.
struct tagArdelNPRNBlock {
    uint8_t status;  // 0xB0 + channel
    uint8_t group;
    uint8_t next;    // number of the next parameter
    uint8_t msb;     // of the last parameter written
    int8_t lsb;      // of the last parameter written, -1 when it had none
};
static_assert(sizeof(tagArdelNPRNBlock) == 5);

// The start block every group opens with: parameter 0, then the delay.
struct tagArdelMidiMessageHead {
    uint8_t bytes[24];
};
static_assert(sizeof(tagArdelMidiMessageHead) == 24);

// A note group as far as its duration parameter.
struct tagArdelNoteMidiMessage {
    uint8_t bytes[54];
};
static_assert(sizeof(tagArdelNoteMidiMessage) == 54);

// One entry of a buffer's stream.
struct tagArdelMidiEntry {
    uint32_t delta;   // ticks since the previous entry
    uint32_t offset;  // of the entry's bytes in the data buffer
    uint32_t size;
    uint32_t time;    // ms the entry is sent (synthesis mode); the file writer's ms difference
    uint32_t flags;   // bit 0: dropped by the file writer
};
static_assert(sizeof(tagArdelMidiEntry) == 20);
#pragma pack(pop)

inline constexpr uint32_t kArdelEntryDropped = 1;

// Builds NRPN groups into a work buffer of 4096 bytes; several groups may follow one another.
// Messages past its end are left out and the composer reports the overflow.
class TRUX_API CArdelNrpnComposer {
public:
    static constexpr size_t kWorkBytes = 4096;

    void Clear()
    {
        m_size = 0;
        m_overflow = false;
    }
    // Parameters 0 (value 0) and 1 (the delay, its high bits beyond 14 dropped): 24 bytes.
    void WriteStartNPRNEvents(int channel, int group, uint32_t delay);
    // Parameter 0 only: 12 bytes.
    void WriteStartNPRNEvents(int channel, int group);
    // The next parameter: CC 99, CC 98, CC 6 msb and, for lsb >= 0, CC 38 lsb. Values are cut
    // to 7 bits.
    void WriteNextNPRNEvents(int msb, int lsb = -1);
    // Leaves parameter numbers out (an absent optional parameter).
    void SkipParameters(int count) { m_block.next = static_cast<uint8_t>(m_block.next + count); }
    const tagArdelNPRNBlock& GetBlock() const { return m_block; }
    const uint8_t* GetData() const { return m_bytes.data(); }
    uint32_t GetSize() const { return m_size; }
    bool Overflowed() const { return m_overflow; }

private:
    void Message(uint8_t controller, int value);
    std::array<uint8_t, kWorkBytes> m_bytes{};
    uint32_t m_size = 0;
    bool m_overflow = false;
    tagArdelNPRNBlock m_block{0xB0, 0, 0, 0, -1};
};

class TRUX_API CArdelMidiBuffer {
public:
    static constexpr int kFileMode = 0;
    static constexpr int kSynthesisMode = 1;
    static constexpr uint32_t kEntrySize = sizeof(tagArdelMidiEntry);
    static constexpr uint32_t kBlockSize = 2048;

    CArdelMidiBuffer() = default;
    virtual ~CArdelMidiBuffer();
    CArdelMidiBuffer(const CArdelMidiBuffer&) = delete;
    CArdelMidiBuffer& operator=(const CArdelMidiBuffer&) = delete;

    // 0 when the stream or the data buffer cannot be made.
    int Create(int mode, uint32_t presend, int interval);

    int AddEvent(uint32_t delta, const uint8_t* data, uint32_t size, long time);
    int AddEvent(uint32_t delta, const uint8_t* head, uint32_t headSize, const uint8_t* body, uint32_t bodySize,
                 long time);
    int InsertEvent(const uint8_t* data, uint32_t size, long time, int after);
    int InsertEvent(const uint8_t* head, uint32_t headSize, const uint8_t* body, uint32_t bodySize, long time,
                    int after);
    // Onto the last entry at the tick when entries lie there; 0 when the tick cannot be reached.
    int MoveTo(uint32_t tick);
    int InsertEventAt(uint32_t tick, const uint8_t* data, uint32_t size, long time, int after);
    // At the tick, before the first entry there with a later time, else behind the last.
    int InsertEventExAt(uint32_t tick, uint32_t time, const uint8_t* data, uint32_t size);

    int ReadNextEntry(tagArdelMidiEntry* entry);
    int ReadPrevEntry(tagArdelMidiEntry* entry);
    int ReadEntry(tagArdelMidiEntry* entry) const;
    int UpDate(const tagArdelMidiEntry* entry);
    void SeekToBegin();
    uint32_t GetPosition() const;
    uint32_t GetEntryCount() const;
    // Bytes copied from the data buffer; 0 when the offset cannot be reached.
    uint32_t ReadEvent(uint32_t offset, uint8_t* dest, uint32_t size);

    static uint32_t GetDelay(const tagArdelMidiMessageHead* head);
    static int SetDelay(tagArdelMidiMessageHead* head, int ms);
    static uint32_t GetNoteDuration(const tagArdelNoteMidiMessage* note);

    // Effect time (entry time + delay) of the last entry taking effect at or before ms, the
    // cursor on it; 0 with the cursor before the first when none does.
    uint32_t SeekToTimePosition(uint32_t ms);
    // Whether a note sounds across ms, for a loop that ends there.
    int SetLoopEndState(uint32_t ms);
    int GetLoopEndState() const { return m_loopEndState; }
    // Playback builds its own chase; the table stays empty.
    int CreateChaseTable(std::vector<void*>& table, uint32_t delay);

    // Emits one composed group standing for the moment (ms) with its delay: in synthesis mode
    // one entry sent at moment - delay, in file mode one entry per three-byte message, spaced
    // by the event interval. The tick comes from the info's time map.
    int WriteGroup(const tagArdelMidiRealtimeInfo& info, uint32_t moment, uint32_t delay, const uint8_t* bytes,
                   uint32_t size);
    // Raises the end tick and time to a point a writer reached.
    void RaiseEnd(uint32_t tick, uint32_t time);
    void SetEnd(uint32_t tick, uint32_t time)
    {
        m_endTick = tick;
        m_endTime = time;
    }

    int GetMode() const { return m_mode; }
    uint32_t GetEventInterval() const { return m_interval; }
    uint32_t GetPresendTime() const { return m_presend; }
    uint32_t GetEndTickPosition() const { return m_endTick; }
    uint32_t GetEndTimePosition() const { return m_endTime; }
    uint32_t GetStreamLength() const;
    // The stream's length as it will be once the waiting groups join it, leaving them waiting.
    uint32_t GetLengthWithWaiting() const;
    // Every entry in stream order with its delta, the waiting groups laid in as the stream
    // would take them but left waiting: for a writer that reads the whole buffer once. The
    // stream's cursor moves; 0 without a stream.
    int VisitEntries(const std::function<void(const tagArdelMidiEntry&)>& visit) const;
    uint32_t GetEntryCountWithWaiting() const;
    // Sorts keys into rising order, quickest when they come as a few rising runs (a track's
    // notes, then each of its curves).
    static void SortRuns(std::vector<uint64_t>& keys);

private:
    struct Pending {
        uint32_t tick;
        uint32_t time;
        uint32_t offset;
        uint32_t size;
        uint32_t flags;
    };
    int InsertEntry(uint32_t offset, uint32_t size, long time, int after);
    uint32_t AppendData(const uint8_t* data, uint32_t size);
    // Settles the stream and appends an event's head and body to the data: their offset, or
    // 0xFFFFFFFF without a stream or room.
    uint32_t AppendEventData(const uint8_t* head, uint32_t headSize, const uint8_t* body, uint32_t bodySize);
    // Puts the waiting groups into the entry stream.
    void Settle() const;
    // The waiting groups' places in stream order, each as tick << 32 | index.
    std::vector<uint64_t> PendingOrder() const;
    // Calls start(keep) and then emit(entry) for each entry as Settle lays them out: keep
    // when the stream stays and only the waiting groups follow it, else every entry anew.
    template <class Start, class Emit>
    void LayOut(Start&& start, Emit&& emit) const;
    static constexpr size_t kSettleChunk = 4096;

    int m_mode = kSynthesisMode;
    uint32_t m_interval = 0;
    uint32_t m_presend = 2000;
    int m_loopEndState = 0;
    std::unique_ptr<CStreamBuffer> m_stream;
    std::vector<uint8_t> m_data;  // appended only: entries refer to it by offset
    mutable std::vector<Pending> m_pending;
    uint32_t m_endTick = 0;
    uint32_t m_endTime = 0;
};
