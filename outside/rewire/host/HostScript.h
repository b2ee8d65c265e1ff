// One line of the command-line host's script, read as a command: its words taken whole and its
// numbers range-checked, so that a mistyped line stops the script instead of doing something
// else or waiting forever. Plain values; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "outside/rewire/host/ReWireHost.h"

namespace rewire {

struct ScriptCommand {
    enum Kind {
        kNothing,  // a blank line or a comment
        kOpen, kClose, kCloseOk, kLaunch, kLaunched, kQuitPanel, kAudioInfo, kPlay, kStop, kLocate, kTempo,
        kTempoMap, kStatus, kSleep, kWaitConnected, kWaitDisconnected, kWaitEvent,
    };
    Kind kind = kNothing;
    std::string word;             // the command as written
    std::string event;            // waitevent: play, stop or locate
    uint32_t value = 0;           // the rate, ticks, tempo or milliseconds
    std::vector<HostTempo> tempos;  // tempomap
};

class HostScript {
public:
    static constexpr uint32_t kMaxWaitMs = 3600000;        // an hour
    static constexpr uint32_t kMinRate = 8000;
    static constexpr uint32_t kMaxRate = 384000;
    static constexpr uint32_t kMaxTicks = 0x7FFFFFFF;     // song positions are signed 32-bit
    static constexpr uint32_t kMinTempo = 1000;           // beats per minute x 1000
    static constexpr uint32_t kMaxTempo = 999999;

    // False with `error` (the reason, without the line number) when the line is no command.
    static bool Parse(std::string_view line, ScriptCommand& command, std::string& error);
};

}  // namespace rewire
