#include "device/DeviceSynthesis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr int64_t kStep = 256;

// The device plays through the host; it opens no wave output device.
cx::WaveOutDevices& NoDevices()
{
    static cx::WaveOutDevices devices;
    return devices;
}

}  // namespace

CDeviceSynthesis::CDeviceSynthesis() : CRtSynthesis(NoDevices())
{
    SetMasterOutputChannels(1);
}

CDeviceSynthesis::~CDeviceSynthesis()
{
    End();
}

int64_t CDeviceSynthesis::BaseFor(uint32_t currentMs) const
{
    // The synthesis thread keeps the first step that reaches the play position: steps of 256
    // samples at 44100 Hz from the chase start (currentMs less the lead).
    const int64_t current44 = int64_t(currentMs) * 441 / 10;
    const uint32_t startMs = currentMs > m_leadMs ? currentMs - m_leadMs : 0;
    const int64_t firstStep = int64_t(startMs) * 441 / 10 / kStep;
    int64_t step = firstStep;
    if (currentMs != 0) {
        const int64_t need = current44 - kStep;
        step = std::max(firstStep, need <= 0 ? 0 : (need + kStep - 1) / kStep);
    }
    return std::llround(double(step * kStep) * GetSampleRate() / 44100.0);
}

int CDeviceSynthesis::Begin(uint32_t currentMs)
{
    End();
    m_trackCounts.assign(size_t(std::max(GetTrackCount(), 0)), 0);
    m_ringSamples = RTS_GetFrameSize() * uint32_t(RTS_GetRingBlocks());
    RTS_SetPlayParam(currentMs, kOpenRegionEnd, currentMs, 0);
    m_pendingBase = BaseFor(currentMs);
    // The new base holds from here, not from the synthesis thread's first pass: until then the
    // host's reads must find an empty ring at the new base, not the last run's base.
    m_synthesized.store(0, std::memory_order_release);
    m_consumed.store(0, std::memory_order_release);
    m_base.store(m_pendingBase.load(), std::memory_order_release);
    m_halt = false;
    return RTS_DoSynthesis();
}

void CDeviceSynthesis::End()
{
    m_halt = true;
    RTS_StopSynthesis();
}

void CDeviceSynthesis::SeekTo(uint32_t currentMs)
{
    m_pendingBase = BaseFor(currentMs);
    m_halt = true;
    RTS_StartOverAt(currentMs);
}

void CDeviceSynthesis::ChangePos_RTS_SynthesisThreadCall()
{
    // A start over: the rings begin again at the new base.
    std::fill(m_trackCounts.begin(), m_trackCounts.end(), 0);
    m_synthesized.store(0, std::memory_order_release);
    m_consumed.store(0, std::memory_order_release);
    m_base.store(m_pendingBase.load(), std::memory_order_release);
    m_halt = false;
    m_startOvers.fetch_add(1);
}

int CDeviceSynthesis::AppendSampleCall()
{
    return m_consumed.load() <= m_synthesized.load() && !m_halt.load() ? 1 : 0;
}

int CDeviceSynthesis::RTS_AppendSample(int track, const int16_t* samples, int count, int mode)
{
    const auto k = size_t(track);
    if (mode == 0 && count > 0 && k < m_trackCounts.size()) {
        // Room for the samples without overwriting what the host has not read yet.
        const uint64_t room = m_ringSamples > RTS_GetFrameSize() ? m_ringSamples - RTS_GetFrameSize() : 0;
        while (!m_halt.load() && m_trackCounts[k] + uint64_t(count) > m_consumed.load() + room) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    const int result = CRtSynthesis::RTS_AppendSample(track, samples, count, mode);
    if (result != 0 && mode == 0 && k < m_trackCounts.size()) {
        m_trackCounts[k] += uint64_t(count);
        m_synthesized.store(*std::min_element(m_trackCounts.begin(), m_trackCounts.end()), std::memory_order_release);
    }
    return result;
}

uint32_t CDeviceSynthesis::ReadTrack(int k, int64_t position, uint32_t frames, int16_t* out) const
{
    const int64_t base = Base();
    const tagRtsInfo* ring = RTS_GetOutBuffer(k);
    if (ring == nullptr || position < base || m_ringSamples == 0) {
        return 0;
    }
    const auto at = uint64_t(position - base);
    const uint64_t have = Synthesized();
    if (at >= have) {
        return 0;
    }
    const auto count = uint32_t(std::min<uint64_t>(frames, have - at));
    const uint8_t* bytes = ring->samples.data();
    uint64_t index = at % m_ringSamples;
    for (uint32_t i = 0; i < count; ++i) {
        out[i] = int16_t(uint16_t(bytes[2 * index] | (bytes[2 * index + 1] << 8)));
        if (++index == m_ringSamples) {
            index = 0;
        }
    }
    return count;
}

void CDeviceSynthesis::Consumed(int64_t position)
{
    const int64_t base = Base();
    if (position > base) {
        const auto taken = uint64_t(position - base);
        if (taken > m_consumed.load()) {
            m_consumed.store(taken);
        }
    }
}
