// Follows the ReWire host's song position as the device reports it, in samples of the editor's
// rate: decides when the wave output object must seek (a jump of more than 4410 samples while
// the panel transport plays) and when the score window must be told (the movement gathered since
// the last notice reaches 4410 samples while playing; any change while not playing), so that a
// host that creeps along in small steps does not flood the score window. Plain value object;
// user-interface thread.
#pragma once

#include <cstdint>

class CReWireHostPosition {
public:
    static constexpr uint32_t kThreshold = 4410;

    struct Step {
        bool seek = false;    // move the play pointer to the position
        bool notify = false;  // tell the score window
        bool operator==(const Step&) const = default;
    };

    Step Follow(uint32_t samples, bool playing, bool panelPlaying)
    {
        Step step;
        if (samples != m_last) {
            if (playing) {
                const uint32_t d = samples > m_last ? samples - m_last : m_last - samples;
                step.seek = d > kThreshold && panelPlaying;
                m_moved += d;
                if (m_moved >= kThreshold) {
                    step.notify = true;
                    m_moved = 0;
                }
            } else {
                step.notify = true;
            }
        }
        m_last = samples;
        return step;
    }
    uint32_t GetLast() const { return m_last; }
    void Reset()
    {
        m_last = 0;
        m_moved = 0;
    }

private:
    uint32_t m_last = 0;
    uint64_t m_moved = 0;
};
