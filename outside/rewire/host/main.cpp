// rewirehost: a command-line ReWire host for trying and testing ReWire devices.
//   rewirehost info DEVICE               what the device offers (name, channels, events)
//   rewirehost run DEVICE [options]      runs the device under a script read from standard input
//                                        (or --script FILE), one command a line; a line that is
//                                        no command (or a number out of range) stops the script
//                                        with its line number and exit code 1:
//     open | close | closeok | launch | launched | quitpanel | audioinfo RATE
//     play | stop | locate TICKS | tempo BPMx1000 | tempomap TICKS BPMx1000 ... | status | sleep MS
//     waitconnected MS | waitdisconnected MS | waitevent play|stop|locate MS
// Options: --rate N, --frames N, --channels MASK, --freewheel, --wav FOLDER (each channel the
// host takes is written to FOLDER/channel-NN.wav while the transport plays, 32-bit floats, sample
// n of the file at the transport's sample n).
// Every answer is one line on standard output; the device's events print as "event ...".

#include "outside/rewire/host/HostScript.h"
#include "outside/rewire/host/ReWireHost.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

namespace {

// Serialises writes to standard output and error from the script thread and from the audio
// thread's event sink, so their lines never interleave.
std::mutex g_outputMutex;

void Say(const std::string& line)
{
    std::lock_guard lock(g_outputMutex);
    std::cout << line << std::endl;
}

// Words are printed from the highest index down, eight lowercase hex digits each, so the text
// reads as one number with bit 0 at its right end: {0x3, 0x1} gives "0000000100000003".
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

// A full field may have no terminator; strnlen stops at size, so at most size characters are
// taken.
std::string Text(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// Queries the device without opening it. This relies on Load having bound every entry, which main
// checks before calling here.
int Info(rewire::ReWireHost& host)
{
    const auto& e = host.Entries();
    uint32_t version = 0;
    // One byte longer than a name and zeroed, so a name that fills all RW_NAME_SIZE bytes still
    // ends in zero.
    char name[RW_NAME_SIZE + 1] = {};
    e.getDeviceNameAndVersion(&version, name);
    Say("name " + Text(name, RW_NAME_SIZE));
    Say("version " + std::to_string(version));

    // Zeroed in full before size is set, so any field the device leaves alone reads as 0.
    auto info = std::make_unique<RWDeviceInfo>();
    std::memset(info.get(), 0, sizeof *info);
    info->size = sizeof *info;
    e.getDeviceInfo(info.get());
    Say("channels " + std::to_string(info->channelCount));
    // Names are printed only for channels whose bit is set in channelBits.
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
    // Only buses 0 and 1 are asked for; the event channel below is asked for on bus 0, channel 0
    // only.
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
        // Every byte but size holds the fill pattern, so any byte the device writes with a
        // different value shows up in the memcmp below.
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
    // Counts the notes whose used field is exactly 1; any other value counts as unused.
    for (uint16_t n = 0; n < 128; ++n) {
        RWEventNoteInfo note {};
        note.size = sizeof note;
        e.getEventNoteInfo(&where, n, &note);
        notesUsed += note.used == 1 ? 1 : 0;
    }
    Say("notesused " + std::to_string(notesUsed));
    return 0;
}

// These words are the ones waitevent compares against; any other type is logged as "other".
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

// Names of every event the sink received, in order, guarded by mutex; seen wakes a waiting
// waitevent. Nothing clears it during a run, so waitevent also matches an event that arrived
// before the command.
struct EventLog {
    std::mutex mutex;
    std::condition_variable seen;
    std::vector<std::string> names;
};

// Polls test every 5 ms until it holds or the deadline passes. The test runs at least once, so a
// wait of 0 still succeeds when the test already holds.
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

// Runs the script line by line; a line that is no command stops it with its number and exit 1.
int Run(rewire::ReWireHost& host, std::istream& script)
{
    EventLog log;
    // Runs on the audio thread. Run closes an open host before it returns, and closing stops the
    // thread that calls this sink, which captures log by reference.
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
    using C = rewire::ScriptCommand;
    std::string line;
    int result = 0;
    // number counts every line read, blank ones included, so an error names the line as it stands
    // in the script.
    for (int number = 1; std::getline(script, line); ++number) {
        rewire::ScriptCommand command;
        std::string error;
        // A bad line stops the script with exit code 1. The close at the end still runs when the
        // device is open.
        if (!rewire::HostScript::Parse(line, command, error)) {
            std::lock_guard lock(g_outputMutex);
            std::cerr << "rewirehost: script line " << number << ": " << error << std::endl;
            result = 1;
            break;
        }
        const uint32_t value = command.value;
        switch (command.kind) {
        case C::kNothing: break;
        case C::kOpen: Say("open " + std::to_string(host.Open())); break;
        case C::kClose: Say("close " + std::to_string(host.Close())); break;
        // Each Call holds the control lock, so these entry calls never overlap an idle call.
        case C::kCloseOk: Say("closeok " + std::to_string(host.Call([](E e) { return e.isCloseOK(); }))); break;
        case C::kLaunch: Say("launch " + std::to_string(host.Call([](E e) { return e.launchPanelApp(); }))); break;
        case C::kLaunched:
            Say("launched " + std::to_string(host.Call([](E e) { return e.isPanelAppLaunched(); })));
            break;
        case C::kQuitPanel: Say("quitpanel " + std::to_string(host.Call([](E e) { return e.quitPanelApp(); }))); break;
        case C::kAudioInfo: {
            // Only the device is told of the rate given in the script; the host's own rate, set by
            // --rate, stays as it was.
            RWAudioInfo info {uint32_t(sizeof(RWAudioInfo)), value};
            host.Call([&](E e) { e.setAudioInfo(&info); });
            Say("audioinfo " + std::to_string(value));
            break;
        }
        // These print nothing; status shows their effect once the audio thread has taken them up.
        case C::kPlay: host.Play(); break;
        case C::kStop: host.Stop(); break;
        case C::kLocate: host.Locate(value); break;
        case C::kTempo: host.SetTempo(value); break;
        case C::kTempoMap: host.SetTempoMap(command.tempos); break;
        case C::kStatus: {
            const auto t = host.Transport();
            Say("status playing " + std::to_string(t.playing) + " position " + std::to_string(t.position) +
                " tempo " + std::to_string(t.tempo) + " sample " + std::to_string(t.samplePosition));
            break;
        }
        // Blocks the script thread only, while the idle and audio threads keep running.
        case C::kSleep: std::this_thread::sleep_for(std::chrono::milliseconds(value)); break;
        case C::kWaitConnected:
        case C::kWaitDisconnected: {
            // A connected panel is what makes the device refuse a close.
            const int32_t want = command.kind == C::kWaitConnected ? 0 : 1;
            const bool ok = WaitFor(value, [&] { return host.Call([](E e) { return e.isCloseOK(); }) == want; });
            // Drops the first four characters of the command word, so waitconnected answers
            // "connected 1" or "connected 0".
            Say(command.word.substr(4) + " " + std::to_string(ok ? 1 : 0));
            break;
        }
        case C::kWaitEvent: {
            // The predicate is checked before waiting, so an event already logged returns at once.
            // After the timeout, ok is false. The lock is released before printing so the sink is
            // not held up.
            std::unique_lock lock(log.mutex);
            const bool ok = log.seen.wait_for(lock, std::chrono::milliseconds(value), [&] {
                return std::find(log.names.begin(), log.names.end(), command.event) != log.names.end();
            });
            lock.unlock();
            Say("gotevent " + command.event + " " + std::to_string(ok ? 1 : 0));
            break;
        }
        }
    }
    // A script that ends, or stops on a bad line, with the device still open closes it and prints
    // the result as the close command does.
    if (host.IsOpen()) {
        Say("close " + std::to_string(host.Close()));
    }
    return result;
}

int Usage()
{
    std::cerr << "usage: rewirehost info DEVICE\n"
                 "       rewirehost run DEVICE [--rate N] [--frames N] [--channels MASK] [--freewheel] [--wav FOLDER]\n"
                 "                             [--script FILE]\n";
    // Exit code 2 is used for wrong usage, apart from the 1 of a failed load, a failed read or a
    // bad script line.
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
    // Options start after the mode and the device. number moves i past its value, and strtoul with
    // base 0 accepts a 0x mask. Text that is no number becomes 0: --rate and --frames reject it,
    // but --channels 0 takes no channel.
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
    // The library is loaded before the mode is checked, so an unknown mode gets the usage only
    // after a successful load.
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
    // Without --script the commands come from standard input.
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
