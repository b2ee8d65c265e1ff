// A small ReWire host: loads a device library by path, binds its sixteen RWDEF entry points,
// opens and closes it, calls its idle entry every 10 ms on a thread of its own and drives one
// audio period after another on an audio thread, following the device's play, stop and locate
// requests. Its transport moves in real time, or as fast as it can (freewheel). The transport
// counts samples; its song position in ticks (15,360 per quarter note) follows from a tempo map
// (one tempo unless set), and a locate puts the sample position where the map has the ticks.
// The control members (Open, Close, Call...) are called from one thread; the idle and audio
// threads run only while the device is open. Failures are told by the results, never thrown.
// With a wave folder, every channel the host takes is written to "channel-NN.wav" there while
// the transport plays (32-bit float mono at the host's rate), sample n of the file being the
// transport's sample n.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/rewire/ReWireDevice.h"
#include "outside/rewire/host/WaveWriter.h"
#include "platform/DynamicLibrary.h"

namespace rewire {

struct HostOptions {
    uint32_t sampleRate = 44100;
    uint32_t frames = 512;
    uint32_t wantedChannels = 0x3FFFF;  // bit c: the host takes channel c
    bool freewheel = false;
    uint32_t idlePeriodMs = 10;
    std::string waveFolder;  // when set, each wanted channel is recorded while the host plays
};

struct DeviceEntries {
    RWDEFGetDeviceNameAndVersionProc getDeviceNameAndVersion = nullptr;
    RWDEFGetDeviceInfoProc getDeviceInfo = nullptr;
    RWDEFOpenDeviceProc openDevice = nullptr;
    RWDEFIsCloseOKProc isCloseOK = nullptr;
    RWDEFCloseDeviceProc closeDevice = nullptr;
    RWDEFSetAudioInfoProc setAudioInfo = nullptr;
    RWDEFLaunchPanelAppProc launchPanelApp = nullptr;
    RWDEFIsPanelAppLaunchedProc isPanelAppLaunched = nullptr;
    RWDEFQuitPanelAppProc quitPanelApp = nullptr;
    RWDEFIdleProc idle = nullptr;
    RWDEFDriveAudioProc driveAudio = nullptr;
    RWDEFGetEventInfoProc getEventInfo = nullptr;
    RWDEFGetEventBusInfoProc getEventBusInfo = nullptr;
    RWDEFGetEventChannelInfoProc getEventChannelInfo = nullptr;
    RWDEFGetEventControllerInfoProc getEventControllerInfo = nullptr;
    RWDEFGetEventNoteInfoProc getEventNoteInfo = nullptr;
};

struct HostTransport {
    bool playing = false;
    uint32_t position = 0;  // ticks at 15,360 per quarter note
    uint32_t tempo = 120000;
    uint64_t samplePosition = 0;
};

// A change of tempo at a position: {ticks, beats per minute x 1000}.
struct HostTempo {
    uint32_t position = 0;
    uint32_t tempo = 120000;
};

// The host's tempo map: ticks to samples and back at a rate. Tempos of 0 are left out.
class HostTempoMap {
public:
    explicit HostTempoMap(uint32_t sampleRate = 44100) : m_rate(sampleRate) { Set({{0, 120000}}); }
    void Set(const std::vector<HostTempo>& tempos);
    const std::vector<HostTempo>& Tempos() const { return m_tempos; }
    uint32_t TempoAt(uint32_t ticks) const;
    // Truncated toward zero, as the device computes it.
    uint64_t TicksToSamples(uint32_t ticks) const;
    uint32_t SamplesToTicks(uint64_t samples) const;

private:
    size_t EntryAt(uint32_t ticks) const;
    uint32_t m_rate;
    std::vector<HostTempo> m_tempos;
    std::vector<double> m_samples;  // where each tempo starts
};

class ReWireHost {
public:
    using EventSink = std::function<void(const RWEvent&)>;

    explicit ReWireHost(HostOptions options);
    ~ReWireHost();
    ReWireHost(const ReWireHost&) = delete;
    ReWireHost& operator=(const ReWireHost&) = delete;

    // Loads the library and binds every entry point; false with Error() naming what is missing.
    bool Load(const std::string& path);
    const std::string& Error() const { return m_error; }
    const DeviceEntries& Entries() const { return m_entries; }

    // RWDEFOpenDevice's result; the idle and audio threads start when it is 1.
    int32_t Open();
    // Stops the threads, then RWDEFCloseDevice's result.
    int32_t Close();
    bool IsOpen() const { return m_open; }

    // Runs a call of the control side (serialised with the idle calls).
    template <class Fn>
    auto Call(Fn call)
    {
        std::lock_guard lock(m_controlMutex);
        return call(m_entries);
    }

    void Play();
    void Stop();
    void Locate(uint32_t ticks);
    void SetTempo(uint32_t tempo);
    void SetTempoMap(const std::vector<HostTempo>& tempos);
    HostTransport Transport();
    uint64_t Periods() const { return m_periods; }

    // Receives every event the device puts into the out list (on the audio thread).
    void SetEventSink(EventSink sink) { m_sink = std::move(sink); }

private:
    void IdleLoop();
    void AudioLoop();
    void RunPeriod(RWDriveAudioInput& in, RWDriveAudioOutput& out, std::vector<RWEvent>& events);

    HostOptions m_options;
    cx::DynamicLibrary m_library;
    DeviceEntries m_entries;
    std::string m_error;
    bool m_open = false;
    std::mutex m_controlMutex;
    std::mutex m_transportMutex;
    HostTransport m_transport;
    HostTempoMap m_map;
    std::atomic<bool> m_running {false};
    std::atomic<uint64_t> m_periods {0};
    std::vector<std::vector<float>> m_buffers;
    std::vector<std::unique_ptr<WaveWriter>> m_waves;  // per channel, when recording
    EventSink m_sink;
    std::thread m_idleThread;
    std::thread m_audioThread;
};

}  // namespace rewire
