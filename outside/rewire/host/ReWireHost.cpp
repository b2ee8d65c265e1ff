#include "outside/rewire/host/ReWireHost.h"

#include "outside/rewire/ReWire.h"
#include "platform/BindEntry.h"

#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <cstring>

namespace rewire {

ReWireHost::ReWireHost(HostOptions options) : m_options(options)
{
    RWMHostStart();
}

ReWireHost::~ReWireHost()
{
    if (m_open) {
        Close();
    }
    RWMHostStop();
}

bool ReWireHost::Load(const std::string& path)
{
    // The device stays mapped until the process ends, as plug-ins in hosts do: the libraries
    // keep process-lifetime state (clock hooks, the registry cache) that must not be unmapped.
    ::dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
    if (!m_library.Load(path)) {
        m_error = m_library.Error();
        return false;
    }
    bool complete = true;
    auto bind = [&](auto& entry, const char* name) {
        if (!cx::BindEntry(m_library, entry, name)) {
            m_error += std::string(m_error.empty() ? "" : ", ") + "missing " + name;
            complete = false;
        }
    };
    bind(m_entries.getDeviceNameAndVersion, "RWDEFGetDeviceNameAndVersion");
    bind(m_entries.getDeviceInfo, "RWDEFGetDeviceInfo");
    bind(m_entries.openDevice, "RWDEFOpenDevice");
    bind(m_entries.isCloseOK, "RWDEFIsCloseOK");
    bind(m_entries.closeDevice, "RWDEFCloseDevice");
    bind(m_entries.setAudioInfo, "RWDEFSetAudioInfo");
    bind(m_entries.launchPanelApp, "RWDEFLaunchPanelApp");
    bind(m_entries.isPanelAppLaunched, "RWDEFIsPanelAppLaunched");
    bind(m_entries.quitPanelApp, "RWDEFQuitPanelApp");
    bind(m_entries.idle, "RWDEFIdle");
    bind(m_entries.driveAudio, "RWDEFDriveAudio");
    bind(m_entries.getEventInfo, "RWDEFGetEventInfo");
    bind(m_entries.getEventBusInfo, "RWDEFGetEventBusInfo");
    bind(m_entries.getEventChannelInfo, "RWDEFGetEventChannelInfo");
    bind(m_entries.getEventControllerInfo, "RWDEFGetEventControllerInfo");
    bind(m_entries.getEventNoteInfo, "RWDEFGetEventNoteInfo");
    return complete;
}

int32_t ReWireHost::Open()
{
    RWOpenInfo info {};
    info.size = sizeof info;
    info.sampleRate = m_options.sampleRate;
    const int32_t result = Call([&](const DeviceEntries& e) { return e.openDevice(&info); });
    if (result == 1 && !m_open) {
        m_open = true;
        m_running = true;
        m_idleThread = std::thread([this] { IdleLoop(); });
        m_audioThread = std::thread([this] { AudioLoop(); });
    }
    return result;
}

int32_t ReWireHost::Close()
{
    if (m_open) {
        m_running = false;
        m_idleThread.join();
        m_audioThread.join();
        m_open = false;
    }
    return Call([](const DeviceEntries& e) { return e.closeDevice(); });
}

void ReWireHost::Play()
{
    std::lock_guard lock(m_transportMutex);
    m_transport.playing = true;
}

void ReWireHost::Stop()
{
    std::lock_guard lock(m_transportMutex);
    m_transport.playing = false;
}

void ReWireHost::Locate(uint32_t ticks)
{
    std::lock_guard lock(m_transportMutex);
    m_transport.position = ticks;
    m_tickRemainder = 0.0;
}

void ReWireHost::SetTempo(uint32_t tempo)
{
    std::lock_guard lock(m_transportMutex);
    m_transport.tempo = tempo;
}

HostTransport ReWireHost::Transport()
{
    std::lock_guard lock(m_transportMutex);
    return m_transport;
}

void ReWireHost::IdleLoop()
{
    while (m_running) {
        Call([](const DeviceEntries& e) { e.idle(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(m_options.idlePeriodMs));
    }
}

void ReWireHost::RunPeriod(RWDriveAudioInput& in, RWDriveAudioOutput& out, std::vector<RWEvent>& events)
{
    const HostTransport transport = Transport();
    in.songPosition = transport.position;
    in.playing = transport.playing ? 1 : 0;
    in.tempo = transport.tempo;
    out.eventCount = 0;
    std::memset(out.servedBits, 0, sizeof out.servedBits);
    m_entries.driveAudio(&in, &out);
    ++m_periods;
    if (transport.playing) {
        for (size_t c = 0; c < m_waves.size(); ++c) {
            if (m_waves[c]) {
                m_waves[c]->Append(in.buffers[c], in.frameCount);
            }
        }
    }

    const uint32_t count = out.eventCount < out.eventCapacity ? out.eventCount : out.eventCapacity;
    std::lock_guard lock(m_transportMutex);
    if (m_transport.playing) {
        // ticks per frame = tempo / 1000 beats per minute x 15360 ticks per beat / 60 / rate
        const double ticks = double(in.frameCount) * m_transport.tempo / 1000.0 * 15360.0 / 60.0 /
                                 m_options.sampleRate + m_tickRemainder;
        m_transport.position += uint32_t(ticks);
        m_tickRemainder = ticks - uint32_t(ticks);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const RWEvent& event = events[i];
        if (event.type == RW_EVENT_LOCATE) {
            m_transport.position = event.position;
            m_tickRemainder = 0.0;
        } else if (event.type == RW_EVENT_PLAY) {
            m_transport.playing = true;
        } else if (event.type == RW_EVENT_STOP) {
            m_transport.playing = false;
        }
        if (m_sink) {
            m_sink(event);
        }
    }
}

void ReWireHost::AudioLoop()
{
    auto in = std::make_unique<RWDriveAudioInput>();
    std::memset(in.get(), 0, sizeof *in);
    in->size = sizeof *in;
    in->frameCount = m_options.frames;
    m_buffers.assign(18, std::vector<float>(m_options.frames));
    m_waves.resize(18);
    for (uint32_t c = 0; c < 18; ++c) {
        if ((m_options.wantedChannels >> c) & 1) {
            RWSetBit(in->channelBits, c);
            in->buffers[c] = m_buffers[c].data();
            if (!m_options.waveFolder.empty()) {
                char name[32];
                std::snprintf(name, sizeof name, "channel-%02u.wav", c);
                m_waves[c] = std::make_unique<WaveWriter>();
                if (!m_waves[c]->Open(std::filesystem::path(m_options.waveFolder) / name, m_options.sampleRate)) {
                    m_waves[c].reset();
                }
            }
        }
    }
    std::vector<RWEvent> events(8);
    RWDriveAudioOutput out {};
    out.size = sizeof out;
    out.events = events.data();
    out.eventCapacity = uint32_t(events.size());

    const auto period = std::chrono::duration<double>(double(m_options.frames) / m_options.sampleRate);
    auto next = std::chrono::steady_clock::now();
    while (m_running) {
        std::memset(events.data(), 0, events.size() * sizeof(RWEvent));
        RunPeriod(*in, out, events);
        if (!m_options.freewheel) {
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    }
    m_waves.clear();  // closes the files with their sizes
}

}  // namespace rewire
