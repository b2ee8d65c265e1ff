// Decoding speed of the NRPN decoder: one engine step of 64 events (notes, pitch bend, dynamics
// and voice controls on several channels), fed, released and ended as the engine does per step.
#include "engine/plan/NrpnDecoder.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Packs one control change into the event word: status 0xB0 with the channel in the low byte, the
// controller in the next byte and the value in the byte above. For example, channel 2, controller
// 99 and value 0x50 give 0x5063B2.
void Cc(std::vector<ZGNStepEvent>& out, int channel, int controller, int value)
{
    out.push_back(ZGNStepEvent{17, static_cast<uint32_t>(0xB0 | channel) | (static_cast<uint32_t>(controller) << 8) |
                                       (static_cast<uint32_t>(value) << 16)});
}

// Sends one NRPN as the MIDI standard orders it: parameter number MSB (CC 99) and LSB (CC 98),
// then data entry MSB (CC 6). Data entry LSB (CC 38) is added only when lsb is 0 or more, so the
// default of -1 gives a three-event parameter.
void Parameter(std::vector<ZGNStepEvent>& out, int channel, int group, int parameter, int msb, int lsb = -1)
{
    Cc(out, channel, 99, group);
    Cc(out, channel, 98, parameter);
    Cc(out, channel, 6, msb);
    if (lsb >= 0)
        Cc(out, channel, 38, lsb);
}

void StartBlock(std::vector<ZGNStepEvent>& out, int channel, int group)
{
    Parameter(out, channel, group, 0, 0, 0);
    // The 14-bit data value is 15 * 128 + 80 = 2000.
    Parameter(out, channel, group, 1, 15, 80);  // 2000 ms
}

// A realistic stream cut into steps of 64 events.
std::vector<std::vector<ZGNStepEvent>> MakeSteps()
{
    std::vector<ZGNStepEvent> stream;
    // Each pass emits 138 events on channel i % 4. The opening block takes 41, the six group 0x54
    // pairs 72, group 0x63 11 and group 0x55 14. So the stream holds 64 * 138 = 8832 events.
    for (int i = 0; i < 64; ++i) {
        const int channel = i % 4;
        StartBlock(stream, channel, 0x50);
        Parameter(stream, channel, 0x50, 2, 60 + i % 12);
        Parameter(stream, channel, 0x50, 3, 64);
        Parameter(stream, channel, 0x50, 4, 3, 96);
        Parameter(stream, channel, 0x50, 5, 3);
        Parameter(stream, channel, 0x50, 17, 1);
        Parameter(stream, channel, 0x50, 18, 3);
        Parameter(stream, channel, 0x50, 19, 'k', 20);
        Parameter(stream, channel, 0x50, 20, 'a');
        Parameter(stream, channel, 0x50, 21, 'N', 30);
        Parameter(stream, channel, 0x50, 127, 127);
        for (int k = 0; k < 6; ++k) {
            StartBlock(stream, channel, 0x54);
            Parameter(stream, channel, 0x54, 2, 64, k);
        }
        StartBlock(stream, channel, 0x63);
        Parameter(stream, channel, 0x63, 2, 72);
        StartBlock(stream, channel, 0x55);
        Parameter(stream, channel, 0x55, 2, 50);
        Parameter(stream, channel, 0x55, 3, i % 128);
    }
    std::vector<std::vector<ZGNStepEvent>> steps;
    // Cuts the stream into whole steps of 64 and drops any tail shorter than that. Here 8832 / 64
    // gives exactly 138 steps. Cuts fall inside a parameter's control sequence, so the one decoder
    // gets sequences that span two Feed calls.
    for (size_t at = 0; at + 64 <= stream.size(); at += 64)
        steps.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                           stream.begin() + static_cast<std::ptrdiff_t>(at + 64));
    return steps;
}

void BM_DecodeStepOf64Events(benchmark::State& state)
{
    const auto steps = MakeSteps();
    cx::CNrpnDecoder decoder;
    cx::CStepMessageArray array;
    size_t next = 0;
    int64_t messages = 0;
    for (auto _ : state) {
        const auto& step = steps[next];
        // Cycles through the 138 steps and wraps to the first, so a long run replays the stream in
        // order.
        next = (next + 1) % steps.size();
        decoder.Feed(static_cast<int32_t>(step.size()), step.data(), &array);
        // The count is read before the array is released, and EndStep comes last, in the order the
        // engine follows each step.
        messages += array.GetCount();
        array.ReleaseMessages();
        decoder.EndStep();
    }
    // Items are input events, 64 for each iteration.
    state.SetItemsProcessed(state.iterations() * 64);
    state.counters["messages/step"] = benchmark::Counter(static_cast<double>(messages) / state.iterations());
}
BENCHMARK(BM_DecodeStepOf64Events);

}  // namespace
