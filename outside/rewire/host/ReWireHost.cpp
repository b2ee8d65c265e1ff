/*
 * Runs a ReWire device from the command line. Load binds the device library's sixteen entry
 * points, Open opens the device and starts an idle thread and an audio thread, and Close joins
 * both before closing the device. The audio thread drives the device once per period, writes
 * wanted channels to wave files while playing, advances the transport and applies the device's
 * events. That thread and the script-side calls share the transport under m_transportMutex, and
 * HostTempoMap converts ticks (15360 per quarter note) to samples and back under a stepwise tempo.
 */
#include "outside/rewire/host/ReWireHost.h"

#include "outside/rewire/ReWire.h"
#include "platform/BindEntry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>

namespace rewire {

// Entries with tempo 0 are dropped because the formulas divide by the tempo; if nothing starts at
// tick 0, an entry is added there with the first tempo, or 120000 when the list is empty.
void HostTempoMap::Set(const std::vector<HostTempo>& tempos)
{
    m_tempos.clear();
    for (const HostTempo& t : tempos) {
        if (t.tempo != 0) {
            m_tempos.push_back(t);
        }
    }
    std::sort(m_tempos.begin(), m_tempos.end(), [](const HostTempo& a, const HostTempo& b) { return a.position < b.position; });
    if (m_tempos.empty() || m_tempos[0].position != 0) {
        m_tempos.insert(m_tempos.begin(), HostTempo {0, m_tempos.empty() ? 120000 : m_tempos[0].tempo});
    }
    m_samples.assign(m_tempos.size(), 0.0);
    // m_samples[i] is the sample where entry i begins: at 48000 Hz with entries {0, 120000} and
    // {15360, 60000}, the second begins at 15360 x 48000 x 60000 / (120000 x 15360) = 24000.
    for (size_t i = 1; i < m_tempos.size(); ++i) {
        m_samples[i] = m_samples[i - 1] + double(m_tempos[i].position - m_tempos[i - 1].position) * m_rate * 60000.0 /
                                              (double(m_tempos[i - 1].tempo) * 15360.0);
    }
}

// Picks the last entry before ticks, not at it; at 15360 it keeps the earlier entry, which reaches
// the same 24000 samples because the segments join.
size_t HostTempoMap::EntryAt(uint32_t ticks) const
{
    size_t i = m_tempos.size();
    while (i > 1 && m_tempos[i - 1].position >= ticks) {
        --i;
    }
    return i - 1;
}

// Unlike EntryAt, this counts an entry that starts exactly at ticks, so at a boundary the new
// tempo is reported.
uint32_t HostTempoMap::TempoAt(uint32_t ticks) const
{
    size_t i = m_tempos.size() - 1;
    while (i > 0 && m_tempos[i].position > ticks) {
        --i;
    }
    return m_tempos[i].tempo;
}

uint64_t HostTempoMap::TicksToSamples(uint32_t ticks) const
{
    const size_t i = EntryAt(ticks);
    const double samples = m_samples[i] + double(ticks - m_tempos[i].position) * m_rate * 60000.0 /
                                              (double(m_tempos[i].tempo) * 15360.0);
    return uint64_t(samples);
}

// With the map above, 36000 samples lie 12000 into the second entry: 15360 + 12000 x 60000 x 15360
// / (48000 x 60000) = 19200 ticks; both conversions truncate, so a round trip may lose a tick.
uint32_t HostTempoMap::SamplesToTicks(uint64_t samples) const
{
    size_t i = m_tempos.size() - 1;
    while (i > 0 && m_samples[i] > double(samples)) {
        --i;
    }
    const double ticks =
        m_tempos[i].position + (double(samples) - m_samples[i]) * m_tempos[i].tempo * 15360.0 / (m_rate * 60000.0);
    return uint32_t(ticks);
}

ReWireHost::ReWireHost(HostOptions options) : m_options(options), m_map(options.sampleRate)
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
    // A name is looked up as a path first, as a host is given a file ("dev.so" in the current
    // folder); the loader's own lookup (the program's folder) serves a name that is no file here.
    std::error_code ec;
    const std::filesystem::path given(path);
    const std::string name =
        std::filesystem::is_regular_file(given, ec) ? std::filesystem::absolute(given, ec).string() : path;
    if (!m_library.Load(name)) {
        m_error = m_library.Error();
        return false;
    }
    // The device stays mapped until the process ends, as plug-ins in hosts do: the libraries
    // keep process-lifetime state (clock hooks, the registry cache) that must not be unmapped.
    ::dlopen(m_library.Path().c_str(), RTLD_NOW | RTLD_NODELETE);
    // Every entry is tried even after one is missing, so m_error names all missing entries,
    // comma-separated, and Load returns false if any is absent.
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
    // The threads start only when the device answers 1 and the host is not yet open, so a repeated
    // Open cannot start a second pair.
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
        // Both loops test m_running once per turn, so each join waits at most for one idle sleep
        // or one audio period.
        m_running = false;
        m_idleThread.join();
        m_audioThread.join();
        m_open = false;
    }
    // closeDevice is called even when Open never succeeded, and its answer is returned unchanged.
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
    m_transport.samplePosition = m_map.TicksToSamples(ticks);
}

void ReWireHost::SetTempo(uint32_t tempo)
{
    SetTempoMap({{0, tempo}});
}

void ReWireHost::SetTempoMap(const std::vector<HostTempo>& tempos)
{
    std::lock_guard lock(m_transportMutex);
    m_map.Set(tempos);
    // The song position stays; the sample position is where the new map has it.
    m_transport.samplePosition = m_map.TicksToSamples(m_transport.position);
}

HostTransport ReWireHost::Transport()
{
    std::lock_guard lock(m_transportMutex);
    HostTransport transport = m_transport;
    // The tempo is not stored; it is read from the map at the current position, so a new map shows
    // in the next period.
    transport.tempo = m_map.TempoAt(transport.position);
    return transport;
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
    // The transport is copied once and the device is driven without m_transportMutex, so script
    // calls are not held up by driveAudio.
    const HostTransport transport = Transport();
    in.songPosition = transport.position;
    in.playing = transport.playing ? 1 : 0;
    in.tempo = transport.tempo;
    // The event count and served bits are cleared before each call because the device appends
    // events at eventCount.
    out.eventCount = 0;
    std::memset(out.servedBits, 0, sizeof out.servedBits);
    m_entries.driveAudio(&in, &out);
    ++m_periods;
    if (transport.playing) {
        for (size_t c = 0; c < m_waves.size(); ++c) {
            if (m_waves[c]) {
                m_waves[c]->WriteAt(transport.samplePosition, in.buffers[c], in.frameCount);
            }
        }
    }

    // The device may report more events than fit; only the first eventCapacity (8) are read.
    const uint32_t count = out.eventCount < out.eventCapacity ? out.eventCount : out.eventCapacity;
    std::lock_guard lock(m_transportMutex);
    // The transport advances only if nothing moved it meanwhile: at 24000 with 512 frames it goes
    // to 24512, but a Locate or tempo change from another thread during the call stands.
    if (m_transport.playing && m_transport.samplePosition == transport.samplePosition) {
        m_transport.samplePosition += in.frameCount;
        m_transport.position = m_map.SamplesToTicks(m_transport.samplePosition);
    }
    // Events are applied after the advance, so a locate from the device overrides it; the sink
    // runs with m_transportMutex held and must not call Transport, Play or any other member that
    // takes it.
    for (uint32_t i = 0; i < count; ++i) {
        const RWEvent& event = events[i];
        if (event.type == RW_EVENT_LOCATE) {
            m_transport.position = event.position;
            m_transport.samplePosition = m_map.TicksToSamples(event.position);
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
    // The input record (2120 bytes on 64-bit) is zeroed, so channels that are not wanted have no
    // buffer and no channel bit.
    auto in = std::make_unique<RWDriveAudioInput>();
    std::memset(in.get(), 0, sizeof *in);
    in->size = sizeof *in;
    in->frameCount = m_options.frames;
    m_buffers.assign(18, std::vector<float>(m_options.frames));
    m_waves.resize(18);
    // Only channels 0 to 17 can be wanted, one per bit of wantedChannels; each gets a buffer of
    // frames samples and, with a wave folder, a file such as channel-03.wav, which is dropped if
    // it cannot be opened.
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
            // next moves in fixed steps from the start (512 frames at 48000 Hz is every 10.67 ms),
            // so lateness does not add up and periods after an overrun run without sleeping until
            // they catch up.
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    }
    m_waves.clear();  // closes the files with their sizes
}

}  // namespace rewire
