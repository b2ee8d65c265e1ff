// CDeviceSynthesis: the real-time synthesis driver as the device runs it. The driver's
// synthesis thread steps one engine per live track into the tracks' mono rings at the host's
// rate; no output thread plays them: the host's audio thread reads them at host sample
// positions (ReadTrack). Ring sample 0 lies at host sample Base(); the hooks count what every
// track has appended, hold the synthesis back while the rings are full (so unread samples are
// never overwritten) and move the base at each start over (a re-seek).
//
// Threads: Begin, End and SeekTo on the device's worker; ReadTrack and Consumed on the host's
// audio thread, which must not call them while the worker begins or ends (the controller keeps
// them apart); the hooks on the synthesis thread. Counts and the base are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "seqlib/audio/RtSynthesis.h"

class CDeviceSynthesis : public CRtSynthesis {
public:
    CDeviceSynthesis();
    ~CDeviceSynthesis() override;

    // The chase lead the synthesis parameters give (Presend, ms).
    void SetLeadTime(uint32_t ms) { m_leadMs = ms; }
    // Starts synthesizing the set streams from play position currentMs: 0 when it cannot.
    int Begin(uint32_t currentMs);
    // Stops the synthesis and waits for its thread.
    void End();
    // Starts over at currentMs: the rings begin again there (the new base).
    void SeekTo(uint32_t currentMs);
    // Start overs the synthesis thread has made (the first start counts).
    uint32_t StartOvers() const { return m_startOvers.load(); }

    // The host sample of ring sample 0, and what every track has appended since.
    int64_t Base() const { return m_base.load(std::memory_order_acquire); }
    uint64_t Synthesized() const { return m_synthesized.load(std::memory_order_acquire); }
    // Up to frames samples of live track k from host sample position; the count copied.
    uint32_t ReadTrack(int k, int64_t position, uint32_t frames, int16_t* out) const;
    // The reader has taken everything before host sample position (frees ring room).
    void Consumed(int64_t position);
    // The host sample where the synthesis of currentMs begins its rings.
    int64_t BaseFor(uint32_t currentMs) const;

    int RTS_AppendSample(int track, const int16_t* samples, int count, int mode) override;

protected:
    void ChangePos_RTS_SynthesisThreadCall() override;
    int AppendSampleCall() override;

private:
    std::atomic<int64_t> m_base {0};
    std::atomic<int64_t> m_pendingBase {0};
    std::atomic<uint64_t> m_synthesized {0};
    std::atomic<uint64_t> m_consumed {0};
    std::atomic<bool> m_halt {false};  // a stop or a start over is coming: never wait for room
    std::atomic<uint32_t> m_startOvers {0};
    std::vector<uint64_t> m_trackCounts;  // the synthesis thread's
    uint32_t m_ringSamples = 0;
    uint32_t m_leadMs = 0;
};
