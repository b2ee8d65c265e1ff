// The events of one Standard MIDI File track body ("MTrk" data) held in memory: delta times,
// running status, channel messages, system exclusive and meta events, with a channel filter.
// The body belongs to the caller and must outlive the track. One thread at a time. Malformed
// data ends the track with code 1 ("Invalid File"); nothing is read past the body.
#pragma once

#include <cstdint>

#include "seqlib/model/TruxApi.h"

// Result codes of the Standard MIDI File classes.
enum SmfResult : int {
    kSmfNone = 0,
    kSmfInvalidFile = 1,
    kSmfNoMemory = 2,
    kSmfOpenFailed = 3,
    kSmfInvalidTrack = 4,
    kSmfMetaPending = 5,
    kSmfAlreadyOpen = 6,
    kSmfEndOfTrack = 7,
    kSmfNoMeta = 8,
    kSmfInvalidParam = 9,
    kSmfInvalidBuffer = 10,
    kSmfEndOfFile = 11,
    kSmfReachedKTMax = 12,
    kSmfInternalError = -1,
};

// One event as handed to callers; data points into the track body (not copied).
struct tagEvent {
    uint32_t delta;
    uint8_t status;  // 0x80..0xEF channel message, 0xF0 / 0xF7 system exclusive, 0xFF meta
    uint8_t data1;   // meta events: the meta type
    uint8_t data2;
    uint8_t spare;
    uint32_t length;  // system exclusive and meta data bytes; 0 for channel messages
    const uint8_t* data;
};

struct tagMidiTrack {
    const uint8_t* body;
    uint32_t size;
    uint32_t position;
    uint32_t remaining;
    uint32_t tick;  // absolute tick of the current event
    uint32_t flags;  // bit 0 end of track read, bit 1 invalid data
    uint8_t runningStatus;
    tagEvent event;
    int mute;
};

class TRUX_API CxMidiTrack {
public:
    static constexpr uint32_t kEndOfTrack = 1;
    static constexpr uint32_t kInvalid = 2;
    static constexpr int kChannels = 32;

    CxMidiTrack();
    CxMidiTrack(const CxMidiTrack& other);
    explicit CxMidiTrack(const tagMidiTrack& state);
    CxMidiTrack& operator=(const CxMidiTrack& other);
    virtual ~CxMidiTrack();

    void Attach(const uint8_t* body, uint32_t size);
    void SeekToBegin();
    uint32_t GetTickPosition() const { return m_state.tick; }
    // The next event whose channel passes; 1 with it, 0 at the end or on invalid data.
    int GetEvent(tagEvent* event);
    // The next system exclusive or meta event, whatever the filter says; the channel messages
    // before it are passed over in a quick loop (only their times and running status count).
    // 1 with it; 0 at the end or on invalid data, with the code GetEvent would have left.
    int GetNonChannelEvent(tagEvent* event);
    // Reads the next event whatever the filter says; the code of the read.
    int ReadNextEvent();
    const tagEvent& GetCurrentEvent() const { return m_state.event; }
    const tagMidiTrack& GetState() const { return m_state; }

    void SetChannelFilter(int channel, int pass);
    int GetChannelFilter(int channel) const;
    int GetMute() const { return m_state.mute; }
    void SetMute(int mute) { m_state.mute = mute; }
    int GetLastError() const { return m_lastError; }

    // Message length by status, the status included: 3, 2, or 0 for non-channel statuses.
    static int GetMidiEventLength(uint8_t status);

private:
    bool ReadVarLen(uint32_t& value);
    // Passes over whole channel messages while no truncation can come in the middle of one.
    void SkipChannelMessages();
    bool PassesChannel(const tagEvent& e) const;

    tagMidiTrack m_state{};
    int m_pass[kChannels];
    int m_lastError = kSmfNone;
};
