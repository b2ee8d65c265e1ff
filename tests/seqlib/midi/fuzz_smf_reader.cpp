// Fuzz target: a Standard MIDI File image located, its tracks merged and every event read,
// with filters chosen by the input's last byte.
#include <cstddef>
#include <cstdint>

#include "seqlib/midi/MidiSequence.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFF) {
        return 0;
    }
    CxMidiSequence seq;
    seq.Create(data, static_cast<uint32_t>(size));
    if (seq.ReadChunks() != kSmfNone) {
        return 0;
    }
    if (size > 0 && (data[size - 1] & 1)) {
        seq.SetChannelFilter(0x00FF);
        seq.SetMessageFilter(0x90, 0);
        seq.SetMute(0, 1);
    }
    tagEvent e;
    uint64_t sum = 0;
    while (seq.GetEvent(&e)) {
        sum += e.delta + e.length;
        if (e.length) {
            sum += e.data[0] + e.data[e.length - 1];  // the data lies inside the image
        }
    }
    return sum == 1 ? 1 : 0;
}
