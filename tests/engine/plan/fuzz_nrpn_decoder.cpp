// Arbitrary step lists through the NRPN decoder: every 8 input bytes are one event, a zero time
// byte pattern cuts steps. Checks that every message stays inside its node and ends in F7.
#include "engine/plan/NrpnDecoder.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static cx::CNrpnDecoder decoder;
    static cx::CStepMessageArray array;
    decoder.Reset();
    if (size > 0 && (data[0] & 1))
        decoder.SetPreSynthTime(data[0]);

    std::vector<ZGNStepEvent> step;
    auto run = [&] {
        decoder.Feed(static_cast<int32_t>(step.size()), step.data(), &array);
        if (array.GetCount() < 0 || array.GetCount() > cx::CStepMessageArray::kCapacity)
            std::abort();
        for (int32_t i = 0; i < array.GetCount(); ++i) {
            const cx::CSysExMessage* m = array.GetMessage(i);
            if (m == nullptr || m->data[0] != 0xF0 || std::memchr(m->data.data(), 0xF7, m->data.size()) == nullptr)
                std::abort();
            m->Classify();
            m->ReadDelay();
            m->ReadDuration();
        }
        if (array.ReleaseMessages() != 0)
            std::abort();
        decoder.EndStep();
        step.clear();
    };
    for (size_t pos = 0; pos + 8 <= size; pos += 8) {
        ZGNStepEvent e;
        std::memcpy(&e.time, data + pos, 4);
        std::memcpy(&e.message, data + pos + 4, 4);
        // Steer most events towards the NRPN controllers so the grammar is reached.
        if ((e.message & 0x80000000u) == 0) {
            static const uint8_t controllers[] = {6, 38, 98, 99, 123};
            const uint32_t controller = controllers[(e.message >> 24) % 5];
            e.message = 0xB0u | (e.message & 0x0Fu) | (controller << 8) | (e.message & 0x00FF0000u);
        }
        e.time &= 0x1FF;
        step.push_back(e);
        if ((data[pos] & 0x3F) == 0)
            run();
    }
    run();
    return 0;
}
