/*
 * Converts host tick positions to sample positions through a piecewise tempo map. Timed adds, for
 * each nonzero tempo pair, the samples since the previous pair at the previous tempo; lookups take
 * the entry before the asked tick and add the samples from it at its tempo. Every public call
 * holds m_lock, and Build times the list outside it.
 */
#include "device/DeviceTempoList.h"

#include <cstdint>
#include <utility>

namespace {

// Samples in ticks at a tempo: ticks / 15360 beats at tempo / 1000 beats per minute.
double SamplesIn(double ticks, uint32_t rate, uint32_t tempo)
{
    // At 44100 Hz and tempo 120000, 15360 ticks (one beat) give 15360 * 44100 * 60000 / (120000 *
    // 15360) = 22050 samples, half a second.
    return ticks * rate * 60000.0 / (double(tempo) * 15360.0);
}

// A sample position as a whole number: a list of crafted tempos can run the sum below 0 or past
// what 64 bits hold.
uint64_t Whole(double samples)
{
    if (!(samples > 0.0)) {
        return 0;
    }
    return samples >= 18446744073709551615.0 ? UINT64_MAX : uint64_t(samples);
}

}  // namespace

std::vector<tagDeviceTempoEntry> CDeviceTempoList::Timed(std::span<const tagDeviceTempo> pairs, uint32_t sampleRate)
{
    std::vector<tagDeviceTempoEntry> entries;
    entries.reserve(pairs.size());
    uint32_t previousPosition = 0;
    // The default tempo holds from tick 0 up to the first pair, so a first pair at 7680 ticks
    // lands at 11025 samples at 44100 Hz.
    uint32_t previousTempo = kDefaultTempo;
    double samples = 0.0;
    for (const tagDeviceTempo& pair : pairs) {
        if (pair.tempo == 0) {
            continue;
        }
        // Positions are subtracted as signed values, so a pair earlier than the one before it
        // gives a negative span and moves the running sum back.
        samples += SamplesIn(double(int64_t(pair.position) - int64_t(previousPosition)), sampleRate, previousTempo);
        entries.push_back({pair.position, samples, pair.tempo});
        previousPosition = pair.position;
        previousTempo = pair.tempo;
    }
    return entries;
}

void CDeviceTempoList::Build(std::span<const tagDeviceTempo> pairs, uint32_t sampleRate)
{
    std::vector<tagDeviceTempo> kept;
    for (const tagDeviceTempo& pair : pairs) {
        if (pair.tempo != 0) {
            kept.push_back(pair);
        }
    }
    std::vector<tagDeviceTempoEntry> entries = Timed(kept, sampleRate);
    {
        std::lock_guard lock(m_lock);
        m_rate = sampleRate;
        std::swap(m_pairs, kept);
        std::swap(m_entries, entries);
    }
    // The old lists are freed here, outside the lock.
}

void CDeviceTempoList::SetSampleRate(uint32_t sampleRate)
{
    std::vector<tagDeviceTempo> pairs;
    {
        std::lock_guard lock(m_lock);
        // At the same rate the entries are already timed, so nothing is rebuilt.
        if (m_rate == sampleRate) {
            return;
        }
        pairs = m_pairs;
    }
    Build(pairs, sampleRate);
}

uint32_t CDeviceTempoList::SampleRate()
{
    std::lock_guard lock(m_lock);
    return m_rate;
}

uint64_t CDeviceTempoList::TicksToSamples(uint32_t ticks, uint32_t defaultTempo)
{
    std::lock_guard lock(m_lock);
    if (m_entries.empty()) {
        const uint32_t tempo = defaultTempo != 0 ? defaultTempo : kDefaultTempo;
        return Whole(SamplesIn(double(ticks), m_rate, tempo));
    }
    size_t i = m_entries.size();
    // The scan steps back past every entry at or after ticks, so an entry exactly at ticks is not
    // used; a tick before the first entry uses entry 0 with a negative span.
    while (i > 0 && m_entries[i - 1].position >= ticks) {
        --i;
    }
    const tagDeviceTempoEntry& entry = m_entries[i > 0 ? i - 1 : 0];
    const double samples =
        entry.samplePosition + SamplesIn(double(int64_t(ticks) - int64_t(entry.position)), m_rate, entry.tempo);
    return Whole(samples);
}

uint32_t CDeviceTempoList::TempoAt(uint32_t ticks)
{
    std::lock_guard lock(m_lock);
    if (m_entries.empty()) {
        return 0;
    }
    size_t i = m_entries.size();
    while (i > 0 && m_entries[i - 1].position >= ticks) {
        --i;
    }
    return m_entries[i > 0 ? i - 1 : 0].tempo;
}

std::vector<tagDeviceTempoEntry> CDeviceTempoList::Entries()
{
    std::lock_guard lock(m_lock);
    return m_entries;
}
