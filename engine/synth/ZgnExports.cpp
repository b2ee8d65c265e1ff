// The engine library's exports over its table of sixteen slots. Each slot keeps its instance,
// state, last accepted setting, output buffer, MIDI decoder, step message array and rate
// converter from load to unload; creating an instance allocates only the instance.
#include "engine/synth/ZgnExports.h"

#include "engine/db/ReadDbProgress.h"
#include "engine/plan/NrpnDecoder.h"
#include "engine/plan/StepMessageArray.h"
#include "engine/synth/Resampler.h"
#include "engine/synth/SynthEngine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

using cx::CSynthEngine;

// Fill sets Created, a valid static setting sets Configured, Start sets Running, Stop returns to
// Configured, and Delete sets Empty.
enum SlotState : int32_t { kEmpty = 1, kCreated = 2, kConfigured = 3, kRunning = 4 };

constexpr int32_t kSlots = 16;
constexpr int32_t kBlockSize = 256;
constexpr size_t kNameLength = 260;

// Kept so that ZGNReset can reapply the caller's setting. Value and flag are stored here but not
// handed to the instance.
struct SavedSetting {
    int32_t sampleRate = 44100;
    int32_t blockSize = kBlockSize;
    std::string name;
    uint32_t value = 0;
    uint8_t flag = 0;
};

struct Slot {
    std::unique_ptr<CSynthEngine> instance;
    int32_t state = kEmpty;
    SavedSetting saved;
    cx::ZgnOutputBuffer output;
    cx::CNrpnDecoder decoder;
    cx::CStepMessageArray messages;
    cx::CResampler converter;
};

// A function-local static built on first use. A handle is an index into it.
std::array<Slot, kSlots>& Slots()
{
    static std::array<Slot, kSlots> slots;
    return slots;
}

// The slot of a handle; null for a handle outside 0..15 or an empty slot.
Slot* Find(int32_t handle)
{
    if (handle < 0 || handle >= kSlots)
        return nullptr;
    Slot& slot = Slots()[static_cast<size_t>(handle)];
    return slot.instance ? &slot : nullptr;
}

// An allocation failure leaves the slot empty and returns false. Success resets the decoder and
// messages for a fresh instance.
bool Fill(Slot& slot)
{
    try {
        slot.instance = std::make_unique<CSynthEngine>();
    } catch (const std::exception&) {
        slot.instance.reset();
        return false;
    }
    slot.decoder.Reset();
    slot.messages.Clear();
    slot.output.ready = 1;
    slot.output.bytes = 1024;
    slot.state = kCreated;
    return true;
}

// Releases the step's messages back to the decoder's pool and ends the step.
void EndStep(Slot& slot)
{
    slot.messages.ReleaseMessages();
    slot.decoder.EndStep();
}

// A running instance that will not stop makes this return -1 and is kept.
int32_t Delete(Slot& slot)
{
    if (slot.state == kRunning) {
        // A running instance is stopped for real before it goes.
        if (slot.instance->Stop() != 0)
            return -1;
        EndStep(slot);
        slot.state = kConfigured;
    }
    slot.instance.reset();
    slot.state = kEmpty;
    return 0;
}

}  // namespace

extern "C" {

// Takes the lowest empty slot, trying the next one when an allocation fails. Returns -1 when no
// slot can be filled.
int32_t ZGNCreate(void)
{
    for (int32_t h = 0; h < kSlots; ++h) {
        Slot& slot = Slots()[static_cast<size_t>(h)];
        if (!slot.instance && Fill(slot))
            return h;
    }
    return -1;
}

// -2 for a handle outside 0..15 or an empty slot. Otherwise it gives Delete's result.
int32_t ZGNDelete(int32_t handle)
{
    Slot* slot = Find(handle);
    if (slot == nullptr)
        return -2;
    return Delete(*slot);
}

// Allowed only before Start. An unsupported rate or block size drops the slot back to Created, so
// ZGNStart refuses it until a valid setting arrives. The instance always runs at 44,100 Hz, and
// the converter maps its output to the caller's rate.
int32_t ZGNSetStaticSetting(int32_t handle, ZGNStaticSetting setting)
{
    Slot* slot = Find(handle);
    if (slot == nullptr)
        return -2;
    if (slot->state != kCreated && slot->state != kConfigured)
        return -1;
    const int32_t rate = setting.sampleRate;
    if (rate != 44100 && rate != 48000 && rate != 96000) {
        slot->state = kCreated;
        return -1;
    }
    slot->converter.Init(44100.0f, static_cast<float>(rate));
    if (setting.blockSize != kBlockSize) {
        slot->state = kCreated;
        return -1;
    }
    std::string name;
    if (setting.name != nullptr)
        name.assign(setting.name, ::strnlen(setting.name, kNameLength - 1));
    cx::CStaticSetting instanceSetting;
    instanceSetting.name = name;
    instanceSetting.samplingRate = 44100.0;
    instanceSetting.blockSize = kBlockSize;
    instanceSetting.mode = 0;
    // A failure in the instance leaves the state and the saved setting as they were.
    if (slot->instance->SetStaticSetting(instanceSetting) != 0)
        return -1;
    slot->saved = SavedSetting{rate, kBlockSize, name, setting.value, setting.flag};
    slot->state = kConfigured;
    return 0;
}

int32_t ZGNSetDynamicSetting(int32_t handle, int32_t r1Frequency, int32_t r1Bandwidth, int32_t r1Amplitude,
                             int32_t r2Frequency, int32_t r2Bandwidth, int32_t r2Amplitude, int32_t r3Frequency,
                             int32_t r3Bandwidth, int32_t r3Amplitude, int32_t r4Frequency, int32_t r4Bandwidth,
                             int32_t r4Amplitude, int32_t harmonics, int32_t noise, int32_t brightness,
                             int32_t clearness, int32_t gender)
{
    Slot* slot = Find(handle);
    if (slot == nullptr)
        return -2;
    if (slot->state != kRunning)
        return -1;
    // The seventeen values go in the caller's order, which is the order of DynamicSetting.
    slot->instance->SetDynamicSetting({r1Frequency, r1Bandwidth, r1Amplitude, r2Frequency, r2Bandwidth, r2Amplitude,
                                       r3Frequency, r3Bandwidth, r3Amplitude, r4Frequency, r4Bandwidth, r4Amplitude,
                                       harmonics, noise, brightness, clearness, gender});
    return 0;
}

int32_t ZGNStart(int32_t handle)
{
    Slot* slot = Find(handle);
    if (slot == nullptr)
        return -2;
    if (slot->state != kConfigured)
        return -1;
    // Messages left over from an earlier run are released before the start.
    EndStep(*slot);
    // The instance's message clock starts again at 0; the decoder's milliseconds start over with
    // it, or every note of a second run would arrive a millisecond apart from the first run's.
    slot->decoder.Reset();
    if (slot->instance->Start() != 0)
        return -1;
    slot->state = kRunning;
    return 0;
}

int32_t ZGNStop(int32_t handle)
{
    Slot* slot = Find(handle);
    if (slot == nullptr)
        return -2;
    if (slot->state != kRunning)
        return -1;
    if (slot->instance->Stop() == 0)
        slot->state = kConfigured;
    return 0;
}

int32_t ZGNReset(int32_t handle)
{
    Slot* slot = Find(handle);
    if (slot == nullptr)
        return -2;
    if (slot->state != kRunning)
        return -1;
    // The copy keeps the name's characters alive and separate from slot->saved, which
    // ZGNSetStaticSetting overwrites while reading setting.name.
    const SavedSetting saved = slot->saved;
    if (Delete(*slot) != 0)
        return -1;
    if (!Fill(*slot))
        return -1;
    ZGNStaticSetting setting{};
    setting.sampleRate = saved.sampleRate;
    setting.blockSize = saved.blockSize;
    setting.name = saved.name.c_str();
    setting.value = saved.value;
    setting.flag = saved.flag;
    if (ZGNSetStaticSetting(handle, setting) != 0)
        return -1;
    return ZGNStart(handle) != 0 ? -1 : 0;
}

int32_t ZGNDoStepSynthesis(int32_t handle, int32_t nEvents, const ZGNStepEvent* events, ZGNStepBuffer* out)
{
    Slot* slot = Find(handle);
    if (slot == nullptr)
        return -2;
    if (slot->state != kRunning || out == nullptr)
        return -1;
    const int32_t rate = slot->saved.sampleRate;
    // A negative count asks for the converter's remaining samples. At 44,100 Hz there are none,
    // and the count becomes 0.
    if (nEvents < 0) {
        if (rate == 44100) {
            out->count = 0;
            return 0;
        }
        if (out->samples == nullptr)
            return -1;
        return slot->converter.Flush(out->samples, out->count) ? 0 : -1;
    }
    // A null events pointer is fed as zero events.
    slot->decoder.Feed(events != nullptr ? nEvents : 0, events, &slot->messages);

    // Whatever happens below, the step's messages go back to the pool: a later step must never
    // read this step's nodes again.
    struct StepEnd {
        Slot& slot;
        ~StepEnd() { EndStep(slot); }
    } stepEnd{*slot};

    if (slot->instance->Step(&slot->messages, slot->output) < 0 || slot->output.ready != 1)
        return -1;
    // The caller's room must be exactly 256 samples at 44,100 Hz, at least 441 at 48,000 and at
    // least 558 at 96,000.
    const int32_t minimum = rate == 44100 ? kBlockSize : rate == 48000 ? 441 : 558;
    if (out->samples == nullptr || (rate == 44100 ? out->count != minimum : out->count < minimum))
        return -1;
    // The produced count is bytes / 2, one sample per two bytes.
    const int32_t produced = static_cast<int32_t>(slot->output.bytes / 2);
    // At the engine's own rate the samples are copied directly, at most one block. Other rates go
    // through the converter.
    if (rate == 44100) {
        out->count = produced;
        std::copy_n(slot->output.samples.begin(), std::min(produced, kBlockSize), out->samples);
        return 0;
    }
    if (!slot->converter.Push(slot->output.samples.data(), produced))
        return -1;
    return slot->converter.Pull(out->samples, out->count) ? 0 : -1;
}

int32_t ZGNSetPreSynthTime(int32_t handle, int32_t milliseconds)
{
    Slot* slot = Find(handle);
    if (slot == nullptr)
        return -2;
    if (slot->state != kCreated && slot->state != kConfigured)
        return -1;
    // Only before Start. The decoder decides which values it accepts.
    return slot->decoder.SetPreSynthTime(milliseconds) ? 0 : -1;
}

int32_t ZGNGetPreSynthTime(int32_t handle, int32_t* milliseconds)
{
    Slot* slot = Find(handle);
    if (slot == nullptr)
        return -2;
    // Allowed in any state of a non-empty slot.
    if (milliseconds == nullptr)
        return -1;
    *milliseconds = slot->decoder.GetPreSynthTime();
    return 0;
}

int32_t ZGNSetVSTiMode(void)
{
    // Sets a process-wide mode for database reading, apart from any slot. It always returns 0.
    cx::SetReadDbHostMode(true);
    return 0;
}

int32_t ZGNOnProcessDetach(void)
{
    // Waits, however long it takes, until no database progress window is left.
    while (!cx::WaitReadDbWindowsGone(1000)) {
    }
    return 0;
}

}  // extern "C"
