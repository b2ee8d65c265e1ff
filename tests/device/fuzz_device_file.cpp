// Fuzz target: the device's reader of the editor's device file, in small audio pieces so that
// piece boundaries are walked too, and the tempo list built from what it finds.
#include "device/DeviceFileReader.h"

namespace {

class CheckingSink : public IDeviceFileSink {
public:
    explicit CheckingSink(uint64_t size) : m_size(size) {}

    void OnTempo(std::span<const tagDeviceTempo> pairs) override
    {
        Check(pairs.size() * 8 <= m_size);
        // The list at every rate the device takes, asked at its ends and at each entry.
        for (uint32_t rate : {44100u, 48000u, 96000u}) {
            m_tempos.Build(pairs, rate);
            for (const auto& pair : pairs) {
                m_tempos.TicksToSamples(pair.position, pair.tempo);
                m_tempos.TempoAt(pair.position);
            }
            m_tempos.TicksToSamples(0xFFFFFFFFu, 0);
            m_tempos.TicksToSamples(0, 1);
        }
    }
    void OnSequence(uint32_t, std::span<const uint8_t> image) override { Check(image.size() + 16 <= m_size); }
    void OnOutputMode(uint32_t) override {}
    bool BeginChannel(uint32_t channel) override
    {
        Check(channel < kDeviceChannelCount);
        return channel != 17;  // a channel file that could not be made
    }
    bool OnChannelAudio(uint32_t channel, std::span<const uint8_t> audio) override
    {
        Check(channel < 17 && !audio.empty() && audio.size() % 2 == 0);
        m_audio += audio.size();
        Check(m_audio <= m_size);
        return audio[0] != 0xEE;  // a full disk now and then
    }
    bool StopRequested() override { return ++m_asked > 4096; }

private:
    static void Check(bool ok)
    {
        if (!ok) {
            __builtin_trap();
        }
    }

    const uint64_t m_size;
    uint64_t m_audio = 0;
    unsigned m_asked = 0;
    CDeviceTempoList m_tempos;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDeviceFileBytes source({data, size});
    CheckingSink sink(size);
    CDeviceFileReader reader(6);
    reader.Read(source, sink);
    if (reader.LargestPayload() > size) {
        __builtin_trap();
    }
    return 0;
}
