/*
 * Decodes one track body event by event: ReadNextEvent is the single decoder, and GetEvent and
 * GetNonChannelEvent loop over it, the latter first fast-forwarding through channel messages with
 * SkipChannelMessages. All parsing state (position, remaining, absolute tick, running status, end
 * and invalid flags, current event) lives in m_state, and the channel pass table is separate. Both
 * flags are sticky until SeekToBegin or Attach clears them.
 */
#include "seqlib/midi/MidiTrack.h"

#include <algorithm>
#include <iterator>

CxMidiTrack::CxMidiTrack()
{
    // Every channel passes until a filter is set.
    std::fill(std::begin(m_pass), std::end(m_pass), 1);
}

// The copy shares the same caller-owned body; only the read state and filter are duplicated.
CxMidiTrack::CxMidiTrack(const CxMidiTrack& other) : m_state(other.m_state), m_lastError(other.m_lastError)
{
    std::copy(std::begin(other.m_pass), std::end(other.m_pass), std::begin(m_pass));
}

CxMidiTrack::CxMidiTrack(const tagMidiTrack& state) : CxMidiTrack()
{
    m_state = state;
    // A copied state never reads past its own body.
    if (m_state.position > m_state.size) {
        m_state.position = m_state.size;
    }
    m_state.remaining = m_state.size - m_state.position;
}

CxMidiTrack& CxMidiTrack::operator=(const CxMidiTrack& other)
{
    m_state = other.m_state;
    m_lastError = other.m_lastError;
    std::copy(std::begin(other.m_pass), std::end(other.m_pass), std::begin(m_pass));
    return *this;
}

CxMidiTrack::~CxMidiTrack() = default;

void CxMidiTrack::Attach(const uint8_t* body, uint32_t size)
{
    m_state.body = body;
    // A null body gets size 0, so the first read reports end of track rather than touching memory.
    m_state.size = body ? size : 0;
    SeekToBegin();
}

void CxMidiTrack::SeekToBegin()
{
    m_state.position = 0;
    m_state.remaining = m_state.size;
    m_state.tick = 0;
    // Clearing the flags makes an ended or invalid track readable again from the start; mute and
    // the channel filter are kept.
    m_state.flags = 0;
    m_state.runningStatus = 0;
    m_state.event = {};
    m_lastError = kSmfNone;
}

int CxMidiTrack::GetMidiEventLength(uint8_t status)
{
    // Only the high nibble counts, so 0x93 and 0x9F both give 3.
    switch (status & 0xF0) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0: return 3;
    case 0xC0:
    case 0xD0: return 2;
    default: return 0;
    }
}

bool CxMidiTrack::ReadVarLen(uint32_t& value)
{
    // At most four bytes of seven bits each.
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_state.remaining == 0) {
            return false;
        }
        uint8_t b = m_state.body[m_state.position++];
        --m_state.remaining;
        // Example: bytes 0x81 0x00 give (1 << 7) | 0 = 128. It fails when the body ends inside the
        // number or the fourth byte still has its continuation bit set.
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80)) {
            return true;
        }
    }
    return false;
}

int CxMidiTrack::ReadNextEvent()
{
    tagMidiTrack& s = m_state;
    // Invalid is checked before end, so a broken track keeps reporting 1 on every call.
    if (s.flags & kInvalid) {
        return m_lastError = kSmfInvalidFile;
    }
    if (s.flags & kEndOfTrack) {
        return m_lastError = kSmfEndOfTrack;
    }
    // A body that simply ends after a whole event is a track without its end-of-track
    // event: taken as ended, not as broken.
    if (s.remaining == 0) {
        s.flags |= kEndOfTrack;
        return m_lastError = kSmfEndOfTrack;
    }
    auto invalid = [&] {
        s.flags |= kInvalid;
        return m_lastError = kSmfInvalidFile;
    };
    uint32_t delta = 0;
    // A delta with nothing after it has no status byte, which counts as broken.
    if (!ReadVarLen(delta) || s.remaining == 0) {
        return invalid();
    }
    tagEvent e{};
    e.delta = delta;
    uint8_t first = s.body[s.position];
    if (first < 0x80 || (first >= 0x80 && first < 0xF0)) {
        uint8_t status = first;
        // A data byte where a status is expected reuses the last channel status; that byte is not
        // consumed and becomes data1.
        if (first < 0x80) {
            if (s.runningStatus == 0) {
                return invalid();
            }
            status = s.runningStatus;
        } else {
            ++s.position;
            --s.remaining;
        }
        // 2 data bytes for 0x80..0xBF and 0xE0, 1 for 0xC0 and 0xD0.
        const uint32_t dataBytes = static_cast<uint32_t>(GetMidiEventLength(status) - 1);
        if (s.remaining < dataBytes) {
            return invalid();
        }
        e.status = status;
        e.data1 = s.body[s.position];
        e.data2 = dataBytes == 2 ? s.body[s.position + 1] : 0;
        s.position += dataBytes;
        s.remaining -= dataBytes;
        s.runningStatus = status;
    } else if (first == 0xF0 || first == 0xF7 || first == 0xFF) {
        ++s.position;
        --s.remaining;
        e.status = first;
        // System exclusive and meta events cancel running status, so a following data byte without
        // a status is invalid.
        s.runningStatus = 0;
        if (first == 0xFF) {
            if (s.remaining == 0) {
                return invalid();
            }
            e.data1 = s.body[s.position++];
            --s.remaining;
        }
        uint32_t length = 0;
        // The declared length must fit in what is left; e.data then points at those bytes inside
        // the body.
        if (!ReadVarLen(length) || length > s.remaining) {
            return invalid();
        }
        e.length = length;
        e.data = s.body + s.position;
        s.position += length;
        s.remaining -= length;
        // Only meta type 0x2F ends the track; the call that reads it still returns the event, the
        // next one returns 7.
        if (first == 0xFF && e.data1 == 0x2F) {
            s.flags |= kEndOfTrack;
        }
    } else {
        return invalid();
    }
    // Ticks stop at the 32-bit limit instead of wrapping.
    s.tick = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{s.tick} + delta, 0xFFFFFFFF));
    s.event = e;
    return m_lastError = kSmfNone;
}

bool CxMidiTrack::PassesChannel(const tagEvent& e) const
{
    // Non-channel events always pass.
    return e.status >= 0xF0 || m_pass[e.status & 0x0F] != 0;
}

int CxMidiTrack::GetEvent(tagEvent* event)
{
    for (;;) {
        // The delta handed out is the event's own, counted from the event just before it in the
        // body, passed or not; GetTickPosition gives the absolute tick.
        if (ReadNextEvent() != kSmfNone) {
            return 0;
        }
        if (PassesChannel(m_state.event)) {
            if (event) {
                *event = m_state.event;
            }
            return 1;
        }
    }
}

void CxMidiTrack::SkipChannelMessages()
{
    tagMidiTrack& s = m_state;
    // The longest message: a delta of four bytes, a status and two data bytes. Anything else
    // (a longer delta, a missing running status, the end in sight) is left to ReadNextEvent.
    constexpr uint32_t kLongest = 7;
    const uint8_t* body = s.body;
    // flags == 0 means neither ended nor invalid; seven bytes left guarantee the unchecked reads
    // below stay in the body.
    while (s.flags == 0 && s.remaining >= kLongest) {
        uint32_t at = s.position;
        uint32_t delta = 0;
        uint8_t b = 0;
        for (int i = 0; i < 4; ++i) {
            b = body[at++];
            delta = delta << 7 | (b & 0x7F);
            if (!(b & 0x80)) {
                break;
            }
        }
        uint8_t status = body[at];
        // Stops at a fifth delta byte, a non-channel status or a data byte with no running status,
        // leaving those to ReadNextEvent.
        if ((b & 0x80) || status >= 0xF0 || (status < 0x80 && s.runningStatus == 0)) {
            return;
        }
        if (status >= 0x80) {
            ++at;
        } else {
            status = s.runningStatus;
        }
        at += static_cast<uint32_t>(GetMidiEventLength(status) - 1);
        // Only position, remaining, tick and running status change; m_state.event keeps the last
        // event actually read.
        s.remaining -= at - s.position;
        s.position = at;
        s.runningStatus = status;
        s.tick = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{s.tick} + delta, 0xFFFFFFFF));
    }
}

int CxMidiTrack::GetNonChannelEvent(tagEvent* event)
{
    for (;;) {
        SkipChannelMessages();
        // ReadNextEvent may return a channel message the fast loop could not take (near the end,
        // long delta); the loop then skips it and tries again.
        if (ReadNextEvent() != kSmfNone) {
            return 0;
        }
        if (m_state.event.status >= 0xF0) {
            if (event) {
                *event = m_state.event;
            }
            return 1;
        }
    }
}

void CxMidiTrack::SetChannelFilter(int channel, int pass)
{
    // Channel -1 sets every entry; other out-of-range channels are ignored.
    if (channel == -1) {
        std::fill(std::begin(m_pass), std::end(m_pass), pass);
    } else if (channel >= 0 && channel < kChannels) {
        m_pass[channel] = pass;
    }
}

int CxMidiTrack::GetChannelFilter(int channel) const
{
    // An out-of-range channel reads as 0, i.e. not passing.
    return channel >= 0 && channel < kChannels ? m_pass[channel] : 0;
}
