// Fuzz target: the command-line host's script, line by line, as a user or a test types it. A
// line that parses holds only values in the ranges the host takes.
#include "outside/rewire/host/HostScript.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using rewire::HostScript;
    using rewire::ScriptCommand;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        ScriptCommand command;
        std::string error;
        if (HostScript::Parse(text.substr(0, end), command, error)) {
            const uint32_t v = command.value;
            bool ok = error.empty();
            switch (command.kind) {
            case ScriptCommand::kAudioInfo: ok = ok && v >= HostScript::kMinRate && v <= HostScript::kMaxRate; break;
            case ScriptCommand::kLocate: ok = ok && v <= HostScript::kMaxTicks; break;
            case ScriptCommand::kTempo: ok = ok && v >= HostScript::kMinTempo && v <= HostScript::kMaxTempo; break;
            case ScriptCommand::kSleep:
            case ScriptCommand::kWaitConnected:
            case ScriptCommand::kWaitDisconnected:
            case ScriptCommand::kWaitEvent: ok = ok && v <= HostScript::kMaxWaitMs; break;
            case ScriptCommand::kTempoMap:
                ok = ok && !command.tempos.empty();
                for (const auto& t : command.tempos) ok = ok && t.position <= HostScript::kMaxTicks && t.tempo >= HostScript::kMinTempo;
                break;
            default: break;
            }
            if (!ok) __builtin_trap();
        } else if (error.empty()) {
            __builtin_trap();  // a refusal always says why
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return 0;
}
