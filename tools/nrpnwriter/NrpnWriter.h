// The engine MIDI stream's NRPN groups as ZGNStepEvent lists, written the way the sequence
// library sends them (controller 99 before every parameter, a start block with parameter 0 and
// the delay, then parameters from 2 on), plus raw controller events for grammar tests. The
// engine's tests and the command-line singer use it until the sequence library's encoder
// feeds the engine. Plain values, one thread at a time; nothing fails (values are cut to
// their 7 or 14 bits).
#pragma once

#include "engine/plan/ZgnTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cx::nrpn {

struct Phoneme
{
    std::string characters;  // the symbol's characters; the first carries the advancement
    int advance = 64;
};

struct Icon
{
    int bank = 0, program = 0, item = 0, depth = 64, duration = 64;
};

struct NoteGroup
{
    int delay = 500;
    int device = 0;
    int note = 60;
    int velocity = 64;
    int duration = 480;
    int location = 3;
    std::optional<Icon> attack, release, vibrato, transition;  // vibrato: depth = length, duration = start
    int flag = 1;
    std::vector<Phoneme> phonemes;
};

class NrpnWriter
{
public:
    explicit NrpnWriter(int channel, uint32_t time = 0) : m_channel(channel & 0x0F), m_time(time) {}

    void SetChannel(int channel) { m_channel = channel & 0x0F; }
    void SetTime(uint32_t time) { m_time = time; }

    // One controller change event.
    NrpnWriter& Cc(int controller, int value);
    // Controller 99, 98, 6 (and 38 when lsb is given) for one parameter.
    NrpnWriter& Parameter(int group, int parameter, int msb, std::optional<int> lsb = std::nullopt);
    // Parameters 0 (device) and 1 (delay) of a group.
    NrpnWriter& StartBlock(int group, int delay, int device = 0);
    // A group with one 7-bit value at parameter 2 (program change, bank select, controllers).
    NrpnWriter& Value(int group, int delay, int value);
    NrpnWriter& PitchBend(int delay, int bend);
    NrpnWriter& BendSensitivity(int delay, int value);
    NrpnWriter& VoiceControl(int delay, int control, int value);
    NrpnWriter& StartOrStop(int group, int delay);
    NrpnWriter& Note(const NoteGroup& note);

    const std::vector<ZGNStepEvent>& Events() const { return m_events; }
    std::vector<ZGNStepEvent> Take();

private:
    int m_channel;
    uint32_t m_time;
    std::vector<ZGNStepEvent> m_events;
};

}  // namespace cx::nrpn
