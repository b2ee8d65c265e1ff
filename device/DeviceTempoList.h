// CDeviceTempoList: the tempo list of the last device file, {position in ticks at 15,360 per
// quarter note, sample position at the host's rate, tempo in beats per minute x 1000} in file
// order, and the conversion of host positions (ticks) to sample positions with it.
//
// The worker rebuilds the list (Build) and the control side re-times it when the host's rate
// changes (SetSampleRate); the audio thread converts (TicksToSamples, TempoAt). A new list is
// made aside and swapped in under a short lock, so a reader never sees half a list and the
// audio thread never allocates or frees. Entries of tempo 0 are left out: they would divide.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

struct tagDeviceTempo {
    uint32_t position = 0;  // ticks
    uint32_t tempo = 0;     // beats per minute x 1000
};

struct tagDeviceTempoEntry {
    uint32_t position = 0;
    double samplePosition = 0.0;
    uint32_t tempo = 0;
};

class CDeviceTempoList {
public:
    static constexpr uint32_t kDefaultTempo = 120000;

    // The list from the device file's pairs, timed at the rate; an empty span empties it.
    void Build(std::span<const tagDeviceTempo> pairs, uint32_t sampleRate);
    void Clear() { Build({}, SampleRate()); }
    // Re-times the kept pairs at another host rate.
    void SetSampleRate(uint32_t sampleRate);
    uint32_t SampleRate();

    // The sample position of a host position. With an empty list the default tempo (120000
    // when 0) holds from position 0.
    uint64_t TicksToSamples(uint32_t ticks, uint32_t defaultTempo);
    // The tempo in force at ticks; 0 with an empty list.
    uint32_t TempoAt(uint32_t ticks);
    std::vector<tagDeviceTempoEntry> Entries();

private:
    static std::vector<tagDeviceTempoEntry> Timed(std::span<const tagDeviceTempo> pairs, uint32_t sampleRate);

    std::mutex m_lock;
    uint32_t m_rate = 44100;
    std::vector<tagDeviceTempo> m_pairs;
    std::vector<tagDeviceTempoEntry> m_entries;
};
