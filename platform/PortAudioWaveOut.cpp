/*
 * Exposes PortAudio's output devices as WaveOutDevice objects that keep only a device index.
 * OpenStream builds a PaStreamOut, which opens and starts an interleaved output stream whose
 * callback has the sink Render straight into PortAudio's buffer; Stop, also run by the destructor,
 * stops and closes it. Each public entry point first makes sure the library was initialised and,
 * where it was not, reports no devices, no caps or NoDriver.
 */
#include "platform/PortAudioWaveOut.h"

#include <portaudio.h>

namespace cx {

namespace {
bool Initialised()
{
    // Initialised once and never terminated: streams of other threads may outlive any owner.
    static const bool ok = Pa_Initialize() == paNoError;
    return ok;
}

// Bits per sample to PortAudio's sample format; 8-bit samples are unsigned, and any width not
// listed, 16 included, is taken as 16-bit signed.
PaSampleFormat SampleFormat(uint16_t bits)
{
    switch (bits) {
    case 8: return paUInt8;
    case 24: return paInt24;
    case 32: return paInt32;
    default: return paInt16;
    }
}

WaveResult FromPaError(PaError error)
{
    switch (error) {
    case paNoError: return WaveResult::Ok;
    case paInvalidChannelCount:
    case paInvalidSampleRate:
    case paSampleFormatNotSupported: return WaveResult::BadFormat;
    case paDeviceUnavailable: return WaveResult::Allocated;
    case paInsufficientMemory: return WaveResult::NoMemory;
    case paInvalidDevice: return WaveResult::BadDeviceId;
    case paNotInitialized: return WaveResult::NoDriver;
    default: return WaveResult::Error;
    }
}

class PaStreamOut : public WaveOutStream {
public:
    PaStreamOut(WaveOut& sink, uint32_t blockAlign) : m_sink(sink), m_blockAlign(blockAlign) {}
    ~PaStreamOut() override { Stop(); }

    WaveResult Open(int device, const WaveFormat& format)
    {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
        if (!info) {
            return WaveResult::BadDeviceId;
        }
        PaStreamParameters out{};
        out.device = device;
        out.channelCount = format.channels;
        out.sampleFormat = SampleFormat(format.bitsPerSample);
        // The larger of the device's two default output latencies is requested.
        out.suggestedLatency = info->defaultHighOutputLatency;
        // Without paNonInterleaved the callback gets one interleaved buffer. This object is the
        // callback's user data, so it must keep one address for the stream's life, which the heap
        // allocation in OpenStream gives it.
        PaError e = Pa_OpenStream(&m_stream, nullptr, &out, format.samplesPerSec, paFramesPerBufferUnspecified,
                                  paNoFlag, &Callback, this);
        if (e != paNoError) {
            m_stream = nullptr;
            return FromPaError(e);
        }
        // A stream that opened but would not start is closed again, and m_stream is left null so
        // that Stop does nothing.
        if ((e = Pa_StartStream(m_stream)) != paNoError) {
            Pa_CloseStream(m_stream);
            m_stream = nullptr;
            return FromPaError(e);
        }
        return WaveResult::Ok;
    }

    void Stop() override
    {
        // Stop may run twice, once explicitly and once from the destructor; m_stream is null after
        // the first.
        if (m_stream) {
            Pa_StopStream(m_stream);  // returns once no callback runs
            Pa_CloseStream(m_stream);
            m_stream = nullptr;
        }
    }

private:
    static int Callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* self)
    {
        auto* s = static_cast<PaStreamOut*>(self);
        // Frames become bytes by the block align: 256 frames of 16-bit stereo (block align 4) ask
        // for 1024 bytes. The stream always continues; only Stop ends it.
        s->m_sink.Render(static_cast<uint8_t*>(output), static_cast<uint32_t>(frames * s->m_blockAlign));
        return paContinue;
    }

    WaveOut& m_sink;
    const uint32_t m_blockAlign;
    PaStream* m_stream = nullptr;
};
}  // namespace

std::vector<std::shared_ptr<WaveOutDevice>> PortAudioWaveOut::Enumerate()
{
    std::vector<std::shared_ptr<WaveOutDevice>> devices;
    if (!Initialised()) {
        return devices;
    }
    const int count = Pa_GetDeviceCount();
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && info->maxOutputChannels > 0) {
            devices.push_back(std::make_shared<PortAudioWaveOut>(i));
        }
    }
    return devices;
}

bool PortAudioWaveOut::GetCaps(WaveOutCaps& caps) const
{
    const PaDeviceInfo* info = Initialised() ? Pa_GetDeviceInfo(m_index) : nullptr;
    if (!info || !info->name) {
        return false;
    }
    caps.name = info->name;
    caps.channels = static_cast<uint16_t>(info->maxOutputChannels > 0xFFFF ? 0xFFFF : info->maxOutputChannels);
    return true;
}

WaveResult PortAudioWaveOut::OpenStream(WaveOut& sink, const WaveFormat& format,
                                        std::unique_ptr<WaveOutStream>& stream)
{
    if (!Initialised()) {
        return WaveResult::NoDriver;
    }
    auto s = std::make_unique<PaStreamOut>(sink, format.BlockAlign());
    // On failure stream is left as it was and the half-built object is destroyed here.
    if (WaveResult r = s->Open(m_index, format); r != WaveResult::Ok) {
        return r;
    }
    stream = std::move(s);
    return WaveResult::Ok;
}

}  // namespace cx
