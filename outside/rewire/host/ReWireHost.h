// A small ReWire host: loads a device library by path, binds its sixteen RWDEF entry points,
// opens and closes it, calls its idle entry every 10 ms on a thread of its own and drives one
// audio period after another on an audio thread, following the device's play, stop and locate
// requests. Its transport moves in real time, or as fast as it can (freewheel).
// The control members (Open, Close, Call...) are called from one thread; the idle and audio
// threads run only while the device is open. Failures are told by the results, never thrown.
// With a wave folder, every channel the host takes is written to "channel-NN.wav" there for as
// long as the transport plays (16-bit mono at the host's rate).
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
    std::atomic<bool> m_running {false};
    std::atomic<uint64_t> m_periods {0};
    double m_tickRemainder = 0.0;
    std::vector<std::vector<float>> m_buffers;
    std::vector<std::unique_ptr<WaveWriter>> m_waves;  // per channel, when recording
    EventSink m_sink;
    std::thread m_idleThread;
    std::thread m_audioThread;
};

}  // namespace rewire
