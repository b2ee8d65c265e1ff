// rewirehost: a command-line ReWire host for trying and testing ReWire devices.
//   rewirehost info DEVICE               what the device offers (name, channels, events)
//   rewirehost run DEVICE [options]      runs the device under a script read from standard input
//                                        (or --script FILE), one command a line:
//     open | close | closeok | launch | launched | quitpanel | audioinfo RATE
//     play | stop | locate TICKS | tempo BPMx1000 | tempomap TICKS BPMx1000 ... | status | sleep MS
//     waitconnected MS | waitdisconnected MS | waitevent play|stop|locate MS
// Options: --rate N, --frames N, --channels MASK, --freewheel, --wav FOLDER (each channel the
// host takes is written to FOLDER/channel-NN.wav while the transport plays, 32-bit floats, sample
// n of the file at the transport's sample n).
// Every answer is one line on standard output; the device's events print as "event ...".

#include "outside/rewire/host/ReWireHost.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

std::mutex g_outputMutex;

void Say(const std::string& line)
{
    std::lock_guard lock(g_outputMutex);
    std::cout << line << std::endl;
}

std::string Hex(const uint32_t* words, size_t count)
{
    std::string text;
    char word[12];
    for (size_t i = count; i-- > 0;) {
        std::snprintf(word, sizeof word, "%08x", words[i]);
        text += word;
    }
    return text;
}

std::string Text(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

int Info(rewire::ReWireHost& host)
{
    const auto& e = host.Entries();
    uint32_t version = 0;
    char name[RW_NAME_SIZE + 1] = {};
    e.getDeviceNameAndVersion(&version, name);
    Say("name " + Text(name, RW_NAME_SIZE));
    Say("version " + std::to_string(version));

    auto info = std::make_unique<RWDeviceInfo>();
    std::memset(info.get(), 0, sizeof *info);
    info->size = sizeof *info;
    e.getDeviceInfo(info.get());
    Say("channels " + std::to_string(info->channelCount));
    for (uint32_t c = 0; c < RW_MAX_AUDIO_CHANNELS; ++c) {
        if (RWBitIsSet(info->channelBits, c)) {
            Say("channel " + std::to_string(c) + " " + Text(info->channelNames[c], RW_NAME_SIZE));
        }
    }
    Say("channelbits " + Hex(info->channelBits, 8));
    Say("pairbits " + Hex(info->pairBits, 4));
    Say("maxbuffer " + std::to_string(info->maxBufferSize));
    Say("infoversion " + std::to_string(info->version));

    RWEventInfo events {};
    events.size = sizeof events;
    e.getEventInfo(&events);
    Say("buses " + Hex(events.busBits, 8));
    for (uint16_t bus = 0; bus < 2; ++bus) {
        RWEventBusInfo busInfo {};
        busInfo.size = sizeof busInfo;
        e.getEventBusInfo(bus, &busInfo);
        Say("bus " + std::to_string(bus) + " channels " + Hex(&busInfo.channelBits, 1) + " name " +
            Text(busInfo.name, RW_NAME_SIZE));
    }
    const RWEventBusAndChannel where {0, 0};
    RWEventChannelInfo channel {};
    channel.size = sizeof channel;
    e.getEventChannelInfo(&where, &channel);
    Say("eventchannel controllers " + Hex(channel.controllerBits, 4) + " notes " + Hex(channel.noteBits, 4) +
        " name " + Text(channel.name, RW_NAME_SIZE));
    // A controller the device does not offer must leave the record as the host gave it.
    for (uint16_t c = 0; c < 128; ++c) {
        RWEventControllerInfo controller;
        std::memset(&controller, 0xA5, sizeof controller);
        controller.size = sizeof controller;
        RWEventControllerInfo before = controller;
        e.getEventControllerInfo(&where, c, &controller);
        if (std::memcmp(&before, &controller, sizeof controller) != 0) {
            Say("controller " + std::to_string(c) + " kind " + std::to_string(controller.kind) + " range " +
                std::to_string(controller.minimum) + ".." + std::to_string(controller.maximum) + " name " +
                Text(controller.name, RW_NAME_SIZE));
        }
    }
    uint32_t notesUsed = 0;
    for (uint16_t n = 0; n < 128; ++n) {
        RWEventNoteInfo note {};
        note.size = sizeof note;
        e.getEventNoteInfo(&where, n, &note);
        notesUsed += note.used == 1 ? 1 : 0;
    }
    Say("notesused " + std::to_string(notesUsed));
    return 0;
}

const char* EventName(uint16_t type)
{
    switch (type) {
    case RW_EVENT_PLAY:
        return "play";
    case RW_EVENT_STOP:
        return "stop";
    case RW_EVENT_LOCATE:
        return "locate";
    default:
        return "other";
    }
}

struct EventLog {
    std::mutex mutex;
    std::condition_variable seen;
    std::vector<std::string> names;
};

template <class Test>
bool WaitFor(uint32_t ms, Test test)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!test()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int Run(rewire::ReWireHost& host, std::istream& script)
{
    EventLog log;
    host.SetEventSink([&](const RWEvent& event) {
        std::string line = std::string("event ") + EventName(event.type);
        if (event.type == RW_EVENT_LOCATE) {
            line += " " + std::to_string(event.position);
        }
        Say(line);
        std::lock_guard lock(log.mutex);
        log.names.push_back(EventName(event.type));
        log.seen.notify_all();
    });
    using E = const rewire::DeviceEntries&;
    std::string line;
    while (std::getline(script, line)) {
        std::istringstream words(line);
        std::string command;
        if (!(words >> command) || command[0] == '#') {
            continue;
        }
        uint64_t arg = 0;
        std::string name;
        std::vector<rewire::HostTempo> map;
        if (command == "waitevent") {
            words >> name;
        }
        if (command == "tempomap") {
            rewire::HostTempo entry;
            while (words >> entry.position >> entry.tempo) {
                map.push_back(entry);
            }
        }
        words >> arg;
        const auto value = uint32_t(arg);
        if (command == "open") {
            Say("open " + std::to_string(host.Open()));
        } else if (command == "close") {
            Say("close " + std::to_string(host.Close()));
        } else if (command == "closeok") {
            Say("closeok " + std::to_string(host.Call([](E e) { return e.isCloseOK(); })));
        } else if (command == "launch") {
            Say("launch " + std::to_string(host.Call([](E e) { return e.launchPanelApp(); })));
        } else if (command == "launched") {
            Say("launched " + std::to_string(host.Call([](E e) { return e.isPanelAppLaunched(); })));
        } else if (command == "quitpanel") {
            Say("quitpanel " + std::to_string(host.Call([](E e) { return e.quitPanelApp(); })));
        } else if (command == "audioinfo") {
            RWAudioInfo info {uint32_t(sizeof(RWAudioInfo)), value};
            host.Call([&](E e) { e.setAudioInfo(&info); });
            Say("audioinfo " + std::to_string(value));
        } else if (command == "play") {
            host.Play();
        } else if (command == "stop") {
            host.Stop();
        } else if (command == "locate") {
            host.Locate(value);
        } else if (command == "tempo") {
            host.SetTempo(value);
        } else if (command == "tempomap") {
            host.SetTempoMap(map);
        } else if (command == "status") {
            const auto t = host.Transport();
            Say("status playing " + std::to_string(t.playing) + " position " + std::to_string(t.position) +
                " tempo " + std::to_string(t.tempo) + " sample " + std::to_string(t.samplePosition));
        } else if (command == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(value));
        } else if (command == "waitconnected" || command == "waitdisconnected") {
            // A connected panel is what makes the device refuse a close.
            const int32_t want = command == "waitconnected" ? 0 : 1;
            const bool ok = WaitFor(value, [&] { return host.Call([](E e) { return e.isCloseOK(); }) == want; });
            Say(command.substr(4) + " " + std::to_string(ok ? 1 : 0));
        } else if (command == "waitevent") {
            std::unique_lock lock(log.mutex);
            const bool ok = log.seen.wait_for(lock, std::chrono::milliseconds(value), [&] {
                for (auto& seen : log.names) {
                    if (seen == name) {
                        return true;
                    }
                }
                return false;
            });
            lock.unlock();
            Say("gotevent " + name + " " + std::to_string(ok ? 1 : 0));
        } else {
            Say("unknown " + command);
        }
    }
    if (host.IsOpen()) {
        Say("close " + std::to_string(host.Close()));
    }
    return 0;
}

int Usage()
{
    std::cerr << "usage: rewirehost info DEVICE\n"
                 "       rewirehost run DEVICE [--rate N] [--frames N] [--channels MASK] [--freewheel] [--wav FOLDER]\n"
                 "                             [--script FILE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return Usage();
    }
    const std::string mode = argv[1];
    rewire::HostOptions options;
    std::string scriptPath;
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        auto number = [&](uint32_t& into) {
            if (i + 1 >= argc) {
                return false;
            }
            into = uint32_t(std::strtoul(argv[++i], nullptr, 0));
            return true;
        };
        bool ok = true;
        if (option == "--rate") {
            ok = number(options.sampleRate) && options.sampleRate > 0;
        } else if (option == "--frames") {
            ok = number(options.frames) && options.frames > 0 && options.frames <= 8192;
        } else if (option == "--channels") {
            ok = number(options.wantedChannels);
        } else if (option == "--freewheel") {
            options.freewheel = true;
        } else if (option == "--wav" && i + 1 < argc) {
            options.waveFolder = argv[++i];
        } else if (option == "--script" && i + 1 < argc) {
            scriptPath = argv[++i];
        } else {
            ok = false;
        }
        if (!ok) {
            return Usage();
        }
    }
    rewire::ReWireHost host(options);
    if (!host.Load(argv[2])) {
        std::cerr << "rewirehost: cannot use " << argv[2] << ": " << host.Error() << "\n";
        return 1;
    }
    if (mode == "info") {
        return Info(host);
    }
    if (mode != "run") {
        return Usage();
    }
    if (scriptPath.empty()) {
        return Run(host, std::cin);
    }
    std::ifstream script(scriptPath);
    if (!script) {
        std::cerr << "rewirehost: cannot read " << scriptPath << "\n";
        return 1;
    }
    return Run(host, script);
}
