/*
 * Reads a Standard MIDI File image held in memory and merges its tracks into one stream ordered by
 * time. Create only keeps the caller's pointer, and ReadChunks then checks the header, counts the
 * track chunks and attaches one CxMidiTrack to each MTrk chunk. NextMerged picks the earliest
 * pending event across the unmuted tracks, turns tick deltas into milliseconds at the current
 * tempo, and follows tempo, time signature and key signature. GetEvent puts channel and
 * message-type filters on top of this and folds the deltas of skipped events into the next event
 * that passes. SeekToBegin rewinds all of this state, and DescribeFault runs the same checks again
 * to give a failure in words.
 */
#include "seqlib/midi/MidiSequence.h"

#include <algorithm>
#include <iterator>
#include <cstring>
#include <new>

#include "seqlib/model/ByteOrder.h"


CxMidiSequence::CxMidiSequence()
{
    std::fill(std::begin(m_channelPass), std::end(m_channelPass), true);
    std::fill(std::begin(m_messagePass), std::end(m_messagePass), true);
}

CxMidiSequence::~CxMidiSequence() = default;

// Nothing is parsed here; the image must stay valid while ReadChunks and the track reads use it. A
// null image gets size 0, so ReadChunks then rejects it.
int CxMidiSequence::Create(const uint8_t* image, uint32_t size)
{
    m_tracks.clear();
    m_taken.clear();
    m_image = image;
    m_imageSize = image ? size : 0;
    m_format = 0;
    m_numTracks = 0;
    m_division = 480;
    m_error = kSmfNone;
    SeekToBegin();
    return 1;
}

// Tracks are copied through CxMidiTrack's copy constructor, while the image pointer is shared; the
// reading position and filters are copied too, so the copy goes on where other stands.
int CxMidiSequence::Create(const CxMidiSequence& other)
{
    if (&other == this) {
        return 1;
    }
    m_image = other.m_image;
    m_imageSize = other.m_imageSize;
    m_format = other.m_format;
    m_numTracks = other.m_numTracks;
    m_division = other.m_division;
    m_tracks.clear();
    try {
        for (const auto& t : other.m_tracks) {
            m_tracks.push_back(std::make_unique<CxMidiTrack>(*t));
        }
    } catch (const std::bad_alloc&) {
        m_tracks.clear();
        m_error = kSmfNoMemory;
        return 0;
    }
    m_taken = other.m_taken;
    m_initialTempo = other.m_initialTempo;
    m_tempo = other.m_tempo;
    std::memcpy(m_timeSig, other.m_timeSig, sizeof m_timeSig);
    std::memcpy(m_keySig, other.m_keySig, sizeof m_keySig);
    m_lastTick = other.m_lastTick;
    m_ticksSinceTempo = other.m_ticksSinceTempo;
    m_timeMs = other.m_timeMs;
    m_timeRemainder = other.m_timeRemainder;
    m_end = other.m_end;
    std::copy(std::begin(other.m_channelPass), std::end(other.m_channelPass), std::begin(m_channelPass));
    std::copy(std::begin(other.m_messagePass), std::end(other.m_messagePass), std::begin(m_messagePass));
    return 1;
}

int CxMidiSequence::ReadChunks()
{
    const uint8_t* p = m_image;
    const uint32_t size = m_imageSize;
    // "MThd", its length (at least 6), format, track count, division.
    if (!p || size < 14 || std::memcmp(p, "MThd", 4) != 0) {
        return m_lastResult = kSmfInvalidFile;
    }
    const uint32_t headerLength = ReadBe32(p + 4);
    // Since size is at least 14 here, size - 8 cannot underflow.
    if (headerLength < 6 || headerLength > size - 8) {
        return m_lastResult = kSmfInvalidFile;
    }
    const uint16_t format = ReadBe16(p + 8);
    const uint16_t declared = ReadBe16(p + 10);
    const uint16_t division = ReadBe16(p + 12);
    // Division: ticks per quarter, or SMPTE frames x ticks per frame; 0 cannot be timed.
    const uint16_t ticks = (division & 0x8000)
                               ? static_cast<uint16_t>((256 - (division >> 8)) * (division & 0xFF))
                               : division;
    // Worked SMPTE case: division 0xE728 gives (256 - 0xE7) = 25 frames times 0x28 = 40, that is
    // 1000 ticks.
    if (format > 2 || declared == 0 || ticks == 0) {
        return m_lastResult = kSmfInvalidFile;
    }
    // Count the track chunks first: the list is never larger than what the image holds.
    uint32_t found = 0;
    uint64_t at = 8 + uint64_t{headerLength};
    // Positions are 64-bit so adding a chunk length cannot wrap; chunks of any other type are
    // stepped over.
    while (at + 8 <= size) {
        const uint32_t length = ReadBe32(p + at + 4);
        if (length > size - at - 8) {
            return m_lastResult = kSmfInvalidFile;  // a chunk that runs past the file
        }
        if (std::memcmp(p + at, "MTrk", 4) == 0) {
            ++found;
        }
        at += 8 + uint64_t{length};
    }
    if (found == 0) {
        return m_lastResult = kSmfInvalidFile;
    }
    // A header that promises more tracks than the file holds reads the ones there.
    const uint16_t tracks = static_cast<uint16_t>(std::min<uint32_t>(found, declared));
    if (!PrepareTrackList(format, tracks, ticks)) {
        return m_lastResult = m_error ? m_error : kSmfInvalidFile;
    }
    at = 8 + uint64_t{headerLength};
    // Stops once the prepared count of tracks is attached, so chunks past that count are ignored.
    while (at + 8 <= size && static_cast<int>(m_tracks.size()) < tracks) {
        const uint32_t length = ReadBe32(p + at + 4);
        if (std::memcmp(p + at, "MTrk", 4) == 0 && !AddNewTrack(p + at + 8, length)) {
            return m_lastResult = m_error ? m_error : kSmfInvalidFile;
        }
        at += 8 + uint64_t{length};
    }
    SeekToBegin();
    return m_lastResult = kSmfNone;
}

int CxMidiSequence::PrepareTrackList(uint16_t format, uint16_t tracks, uint16_t division)
{
    if (tracks == 0) {
        return 0;
    }
    m_format = format;
    m_numTracks = tracks;
    m_division = division ? division : 480;
    m_tracks.clear();
    m_taken.clear();
    try {
        m_tracks.reserve(tracks);
    } catch (const std::bad_alloc&) {
        m_error = kSmfNoMemory;
        return 0;
    }
    return 1;
}

CxMidiTrack* CxMidiSequence::AddNewTrack(const uint8_t* body, uint32_t size)
{
    if (static_cast<int>(m_tracks.size()) >= m_numTracks) {
        return nullptr;
    }
    try {
        auto track = std::make_unique<CxMidiTrack>();
        track->Attach(body, size);
        m_tracks.push_back(std::move(track));
        // A taken flag of 1 means the track's current event is already handed out (or none is read
        // yet), so NextMerged reads a new one from it.
        m_taken.push_back(1);
    } catch (const std::bad_alloc&) {
        m_error = kSmfNoMemory;
        return nullptr;
    }
    return m_tracks.back().get();
}

CxMidiTrack* CxMidiSequence::GetTrack(int index) const
{
    return index >= 0 && index < static_cast<int>(m_tracks.size()) ? m_tracks[index].get() : nullptr;
}

void CxMidiSequence::SeekToBegin()
{
    for (auto& t : m_tracks) {
        t->SeekToBegin();
    }
    // Every track is marked taken so the first merge reads each track's first event. The time
    // signature goes back to 4/4 in meta form (numerator 4, denominator as power 2), and the key
    // signature to no sharps or flats, major.
    std::fill(m_taken.begin(), m_taken.end(), uint8_t{1});
    m_tempo = m_initialTempo;
    const uint8_t fourFour[4] = {4, 2, 0, 0};
    std::memcpy(m_timeSig, fourFour, sizeof m_timeSig);
    m_keySig[0] = m_keySig[1] = 0;
    m_lastTick = 0;
    m_ticksSinceTempo = 0;
    m_timeMs = 0;
    m_timeRemainder = 0;
    m_end = false;
    m_lastResult = kSmfNone;
}

int CxMidiSequence::NextMerged(tagEvent& event)
{
    if (m_end || m_tracks.empty()) {
        return kSmfEndOfFile;
    }
    // Tracks whose event was handed out read their next one; the earliest pending event wins
    // (the first track on a tie).
    int best = -1;
    uint32_t bestTick = 0;
    const int count = static_cast<int>(m_tracks.size());
    for (int i = 0; i < count; ++i) {
        CxMidiTrack& t = *m_tracks[i];
        if (m_taken[i]) {
            // A muted track is skipped without reading, and an event it already holds stays
            // pending until it is unmuted.
            if (t.GetMute()) {
                continue;
            }
            // Advances the track; a damaged track aborts the whole merge, while a track that
            // simply ended is left out.
            if (!t.GetEvent(nullptr)) {
                if (t.GetLastError() == kSmfInvalidFile) {
                    return kSmfInvalidFile;
                }
                continue;  // this track has ended
            }
            m_taken[i] = 0;
        } else if (t.GetMute()) {
            continue;
        }
        const uint32_t tick = t.GetTickPosition();
        // The strict comparison gives a tie to the lower track index.
        if (best < 0 || tick < bestTick) {
            best = i;
            bestTick = tick;
        }
    }
    if (best < 0) {
        // The end stays set until SeekToBegin.
        m_end = true;
        return kSmfEndOfFile;
    }
    CxMidiTrack& t = *m_tracks[best];
    m_taken[best] = 1;
    event = t.GetCurrentEvent();
    const uint32_t delta = bestTick - m_lastTick;
    event.delta = delta;
    m_lastTick = bestTick;
    if (delta) {
        // ms += (tempo / 1000) x delta / division, the rest carried in 1/division ms.
        const uint64_t units = uint64_t{m_tempo / 1000} * delta + m_timeRemainder;
        const uint64_t ms = units / static_cast<uint32_t>(m_division);
        m_timeMs = static_cast<uint32_t>(std::min<uint64_t>(m_timeMs + ms, 0xFFFFFFFF));
        m_timeRemainder = units - ms * static_cast<uint32_t>(m_division);
        m_ticksSinceTempo += delta;
    }
    // A tempo change is applied after its own delta is converted, so it only times the deltas that
    // follow.
    if (event.status == 0xFF) {
        if (event.data1 == 0x51 && event.length >= 3) {
            m_tempo = uint32_t{event.data[0]} << 16 | uint32_t{event.data[1]} << 8 | event.data[2];
            m_ticksSinceTempo = 0;
        } else if (event.data1 == 0x58 && event.length >= 4) {
            std::memcpy(m_timeSig, event.data, 4);
        } else if (event.data1 == 0x59 && event.length >= 2) {
            std::memcpy(m_keySig, event.data, 2);
        }
    }
    return kSmfNone;
}

int CxMidiSequence::MessageIndex(uint8_t status)
{
    // Channel statuses index by their high nibble and 0xF0 takes 15, while every status above 0xF0
    // (metas included) shares index 0, so a single switch filters them all.
    return status > 0xF0 ? 0 : status >> 4;
}

bool CxMidiSequence::PassFilter(const tagEvent& e) const
{
    uint8_t status = e.status;
    if (status < 0xF0) {
        if (!m_channelPass[status & 0x0F]) {
            return false;
        }
        // A note-on with velocity 0 is judged as a note-off.
        if ((status & 0xF0) == 0x90 && e.data2 == 0) {
            status = static_cast<uint8_t>(0x80 | (status & 0x0F));
        }
    }
    return m_messagePass[MessageIndex(status)];
}

int CxMidiSequence::GetEvent(tagEvent* event)
{
    uint32_t skipped = 0;
    for (;;) {
        tagEvent e{};
        m_lastResult = NextMerged(e);
        if (m_lastResult != kSmfNone) {
            return 0;
        }
        if (PassFilter(e)) {
            // Skipped deltas keep the timing: a filtered delta of 10 followed by a passing delta
            // of 5 hands out 15.
            e.delta += skipped;
            if (event) {
                *event = e;
            }
            return 1;
        }
        skipped += e.delta;
    }
}

void CxMidiSequence::SetChannelFilter(uint16_t mask)
{
    for (int i = 0; i < 16; ++i) {
        m_channelPass[i] = (mask >> i) & 1;
    }
}

uint16_t CxMidiSequence::GetChannelFilter() const
{
    uint16_t mask = 0;
    for (int i = 0; i < 16; ++i) {
        mask = static_cast<uint16_t>(mask | (m_channelPass[i] ? 1 << i : 0));
    }
    return mask;
}

void CxMidiSequence::SetMessageFilter(uint8_t status, int pass)
{
    m_messagePass[MessageIndex(status)] = pass != 0;
}

int CxMidiSequence::GetMessageFilter(uint8_t status) const
{
    return m_messagePass[MessageIndex(status)] ? 1 : 0;
}

int CxMidiSequence::GetMute(int track) const
{
    const CxMidiTrack* t = GetTrack(track);
    return t ? t->GetMute() : 0;
}

void CxMidiSequence::SetMute(int track, int on)
{
    if (CxMidiTrack* t = GetTrack(track)) {
        t->SetMute(on);
    }
}

void CxMidiSequence::SetMuteAll(int on)
{
    for (auto& t : m_tracks) {
        t->SetMute(on);
    }
}

const char* CxMidiSequence::GetSMFMessage(int code)
{
    // Indexed by code, so this order has to follow the code values 0..kSmfReachedKTMax; any other
    // code outside that range reads as "None".
    static const char* const texts[] = {
        "None", "Invalid File", "No Memory", "Open Failed", "Invalid Track", "Meta Pending", "Already Open",
        "End Of Track", "No Meta", "Invalid Param", "Invalid Buffer", "End Of File", "Reached KTMax",
    };
    if (code == kSmfInternalError) {
        return "Internal Error";
    }
    return code >= 0 && code <= kSmfReachedKTMax ? texts[code] : texts[0];
}

// An empty result means no fault was found. The checks run in ReadChunks' own order, so the text
// names the first one that fails; after that, every event of every track is read to find a damaged
// track.
std::string CxMidiSequence::DescribeFault(const uint8_t* image, size_t size)
{
    const std::string bytes = " bytes";
    if (!image || size == 0) {
        return "the file is empty";
    }
    if (size < 4 || std::memcmp(image, "MThd", 4) != 0) {
        return "it is not a MIDI file (it does not begin with \"MThd\")";
    }
    if (size < 14) {
        return "it is cut short: it ends after " + std::to_string(size) + bytes + ", inside its header";
    }
    // Create takes a 32-bit size, so a larger image cannot be described by it.
    if (size > 0xFFFFFFFFu) {
        return "it is larger than a MIDI file can be";
    }
    const uint32_t headerLength = ReadBe32(image + 4);
    if (headerLength < 6 || headerLength > size - 8) {
        return "its header chunk claims " + std::to_string(headerLength) + bytes + " (a bad chunk length)";
    }
    const uint16_t format = ReadBe16(image + 8);
    if (format > 2) {
        return "its format " + std::to_string(format) + " is none of 0, 1 and 2";
    }
    if (ReadBe16(image + 10) == 0) {
        return "its header names no track";
    }
    const uint16_t division = ReadBe16(image + 12);
    if ((division & 0x8000 ? (256 - (division >> 8)) * (division & 0xFF) : division) == 0) {
        return "its time division is 0";
    }
    for (uint64_t at = 8 + uint64_t{headerLength}; at + 8 <= size;) {
        const uint32_t length = ReadBe32(image + at + 4);
        if (length > size - at - 8) {
            const bool track = std::memcmp(image + at, "MTrk", 4) == 0;
            return std::string(track ? "it is cut short: the track chunk" : "it has a bad chunk length: the chunk") +
                   " at byte " + std::to_string(at) + " claims " + std::to_string(length) + bytes + ", but only " +
                   std::to_string(size - at - 8) + " follow";
        }
        at += 8 + uint64_t{length};
    }
    CxMidiSequence sequence;
    sequence.Create(image, static_cast<uint32_t>(size));
    if (const int code = sequence.ReadChunks(); code != kSmfNone) {
        // The header and chunk checks have already passed here, which leaves a missing MTrk chunk
        // as the invalid-file case.
        return code == kSmfInvalidFile ? "it holds no track chunk" : GetSMFMessage(code);
    }
    for (int i = 0; i < sequence.GetNumTracks(); ++i) {
        CxMidiTrack* track = sequence.GetTrack(i);
        tagEvent e{};
        track->SeekToBegin();
        // Reads to the track's end; a track whose events break off stops with kSmfInvalidFile, and
        // it is reported by a number counted from 1.
        while (track->GetEvent(&e)) {
        }
        if (track->GetLastError() == kSmfInvalidFile) {
            return "track " + std::to_string(i + 1) + " is damaged: its events run past its chunk or break off";
        }
    }
    return {};
}
