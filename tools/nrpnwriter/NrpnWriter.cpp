/*
 * Builds the engine's NRPN groups as controller-change events, stamped with the writer's current
 * time and channel and kept in call order. The group calls (StartBlock, Value, PitchBend, Note and
 * the rest) go through Parameter, which sends controllers 99, 98, 6 and sometimes 38, and
 * Parameter goes through Cc. Take hands the list over and leaves the writer empty for reuse.
 */
#include "tools/nrpnwriter/NrpnWriter.h"

namespace cx::nrpn {

NrpnWriter& NrpnWriter::Cc(int controller, int value)
{
    // The status byte 0xB0 plus the channel is the low byte, the controller is the next byte and
    // the value the third: channel 2 with Cc(99, 0x50) gives 0x5063B2.
    const uint32_t message = (0xB0u | static_cast<uint32_t>(m_channel)) | (static_cast<uint32_t>(controller & 0xFF) << 8) |
                             (static_cast<uint32_t>(value & 0xFF) << 16);
    m_events.push_back(ZGNStepEvent{m_time, message});
    return *this;
}

NrpnWriter& NrpnWriter::Parameter(int group, int parameter, int msb, std::optional<int> lsb)
{
    Cc(99, group);
    Cc(98, parameter);
    Cc(6, msb);
    if (lsb)
        Cc(38, *lsb);
    return *this;
}

NrpnWriter& NrpnWriter::StartBlock(int group, int delay, int device)
{
    Parameter(group, 0, 0, device);
    // The delay goes out as two 7-bit halves, so only its low 14 bits survive: 500 is sent as msb
    // 3 and lsb 116.
    return Parameter(group, 1, (delay >> 7) & 0x7F, delay & 0x7F);
}

NrpnWriter& NrpnWriter::Value(int group, int delay, int value)
{
    StartBlock(group, delay);
    return Parameter(group, 2, value);
}

NrpnWriter& NrpnWriter::PitchBend(int delay, int bend)
{
    StartBlock(0x54, delay);
    return Parameter(0x54, 2, (bend >> 7) & 0x7F, bend & 0x7F);
}

NrpnWriter& NrpnWriter::BendSensitivity(int delay, int value)
{
    StartBlock(0x67, delay);
    return Parameter(0x67, 2, value, 0);
}

NrpnWriter& NrpnWriter::VoiceControl(int delay, int control, int value)
{
    StartBlock(0x55, delay);
    Parameter(0x55, 2, control);
    return Parameter(0x55, 3, value);
}

NrpnWriter& NrpnWriter::StartOrStop(int group, int delay)
{
    return StartBlock(group, delay);
}

NrpnWriter& NrpnWriter::Note(const NoteGroup& n)
{
    const int g = 0x50;
    StartBlock(g, n.delay, n.device);
    Parameter(g, 2, n.note);
    Parameter(g, 3, n.velocity);
    Parameter(g, 4, (n.duration >> 7) & 0x7F, n.duration & 0x7F);
    Parameter(g, 5, n.location);
    // Parameter numbers are fixed: attack uses 6 to 8, release 9 to 11, vibrato 12 to 14 and
    // transition 15 to 16. An absent icon leaves its numbers out, and the flag stays on 17.
    auto icon = [&](int first, const std::optional<Icon>& i, bool threeParameters) {
        if (!i)
            return;
        Parameter(g, first, i->bank, i->program);
        Parameter(g, first + 1, i->item, i->depth);
        if (threeParameters)
            Parameter(g, first + 2, i->duration);
    };
    icon(6, n.attack, true);
    icon(9, n.release, true);
    icon(12, n.vibrato, true);
    icon(15, n.transition, false);
    Parameter(g, 17, n.flag);
    int count = 0;
    for (const Phoneme& p : n.phonemes)
        count += static_cast<int>(p.characters.size());
    Parameter(g, 18, count);
    int parameter = 19;
    // Each character gets its own parameter, starting at 19. Only the first character of a phoneme
    // carries the phoneme's advance as its LSB. The group ends with parameter 127, value 127.
    for (const Phoneme& p : n.phonemes) {
        for (size_t i = 0; i < p.characters.size(); ++i) {
            const int c = static_cast<unsigned char>(p.characters[i]);
            Parameter(g, parameter++, c, i == 0 ? std::optional<int>(p.advance) : std::nullopt);
        }
    }
    return Parameter(g, 127, 127);
}

std::vector<ZGNStepEvent> NrpnWriter::Take()
{
    // The swap leaves m_events empty; the channel and time keep their values.
    std::vector<ZGNStepEvent> out;
    out.swap(m_events);
    return out;
}

}  // namespace cx::nrpn
