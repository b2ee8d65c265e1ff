// A Standard MIDI File image and its tracks: the header and track chunks located in the image,
// the tracks' events merged in time order with channel, message and mute filters, and the
// tempo, time signature and key signature met on the way with the time played in ms. The image
// belongs to the caller and must outlive the sequence; the sequence owns its tracks. One
// thread at a time. Failures are the SMF result codes; a file that lies about its chunks is
// refused with 1 ("Invalid File") before anything is allocated for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "seqlib/midi/MidiTrack.h"

class TRUX_API CxMidiSequence {
public:
    static constexpr uint32_t kDefaultTempo = 500000;

    CxMidiSequence();
    virtual ~CxMidiSequence();
    CxMidiSequence(const CxMidiSequence&) = delete;
    CxMidiSequence& operator=(const CxMidiSequence&) = delete;

    int Create(const uint8_t* image, uint32_t size);
    int Create(const CxMidiSequence& other);
    // Locates "MThd" and the "MTrk" chunks of the image given to Create and registers the
    // tracks (chunks of other ids are passed over). kSmfNone, or kSmfInvalidFile for an image
    // whose header or chunk sizes do not fit it, kSmfNoMemory.
    int ReadChunks();
    int PrepareTrackList(uint16_t format, uint16_t tracks, uint16_t division);
    CxMidiTrack* AddNewTrack(const uint8_t* body, uint32_t size);

    CxMidiTrack* GetTrack(int index) const;
    int GetFormat() const { return m_format; }
    int GetNumTracks() const { return m_numTracks; }
    int GetTimeDivision() const { return m_division; }
    uint32_t GetTickPosition() const { return m_lastTick; }
    uint32_t GetSequenceTempo() const { return m_tempo; }
    const uint8_t* GetTimeSig() const { return m_timeSig; }
    const uint8_t* GetKeySig() const { return m_keySig; }
    // Milliseconds from the start to the last event merged.
    uint32_t GetSequenceTime() const { return m_timeMs; }
    int GetErrorCode() const { return m_error; }

    void SeekToBegin();
    // The next event of all tracks in time order that passes the filters; its delta counts
    // from the previous event returned. 0 at the end (code 11) or on invalid data (code 1).
    int GetEvent(tagEvent* event);
    int GetLastResult() const { return m_lastResult; }

    void SetChannelFilter(uint16_t mask);
    uint16_t GetChannelFilter() const;
    void SetMessageFilter(uint8_t status, int pass);
    int GetMessageFilter(uint8_t status) const;
    int GetMute(int track) const;
    void SetMute(int track, int on);
    void SetMuteAll(int on);

    // "None", "Invalid File", ... for the SMF codes; "Internal Error" for -1.
    static const char* GetSMFMessage(int code);
    // Why an image is no readable Standard MIDI File, in words ("it is cut short: ..."); empty
    // when its header, its chunks and its tracks' events hold together.
    static std::string DescribeFault(const uint8_t* image, size_t size);

private:
    int NextMerged(tagEvent& event);
    bool PassFilter(const tagEvent& e) const;
    static int MessageIndex(uint8_t status);

    int m_error = kSmfNone;
    const uint8_t* m_image = nullptr;
    uint32_t m_imageSize = 0;
    int m_format = 0;
    int m_numTracks = 0;
    int m_division = 480;
    std::vector<std::unique_ptr<CxMidiTrack>> m_tracks;
    std::vector<uint8_t> m_taken;  // the track's current event was handed out
    uint32_t m_initialTempo = kDefaultTempo;
    uint32_t m_tempo = kDefaultTempo;
    uint8_t m_timeSig[4] = {4, 2, 0, 0};
    uint8_t m_keySig[2] = {0, 0};
    uint32_t m_lastTick = 0;
    uint32_t m_ticksSinceTempo = 0;
    uint32_t m_timeMs = 0;
    uint64_t m_timeRemainder = 0;  // in 1/division ms
    bool m_end = false;
    int m_lastResult = kSmfNone;
    bool m_channelPass[16];
    bool m_messagePass[16];
};
