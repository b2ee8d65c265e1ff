// CChannelAudioFile: one of the device's 18 channels of received audio, with its own lock and
// the enabled flag that PANELMSG_SELECT_CHANNELS sets. The flag is read by the audio thread and
// written by the idle side. The file itself (16-bit mono samples in the audio temporary folder)
// is filled by the device-file reader; until then the channel holds no samples.
#pragma once

#include <atomic>
#include <cstdint>

#include "voicedb/common/CritSect.h"

class CChannelAudioFile : public CCritSect {
public:
    bool IsEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
    void Enable(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }
    // Frees the conversion buffers.
    void Reset();
    // Empties the file (length 0) when it is open.
    void Empty();
    // File length / 2; 0 when not open.
    uint32_t GetSampleCount();

private:
    std::atomic<bool> m_enabled {false};
    uint32_t m_sampleCount = 0;
};
