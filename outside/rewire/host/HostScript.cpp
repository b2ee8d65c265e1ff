/*
 * Turns one line of the host script into a ScriptCommand. The line is cut into words at spaces,
 * tabs and carriage returns, up to a word that starts with '#'. The first word must match a table
 * entry exactly, and each kind then checks how many arguments it has and the range of each number.
 * A blank or comment-only line succeeds as kNothing; any other mismatch returns false with a
 * readable reason and may leave the command partly filled.
 */
#include "outside/rewire/host/HostScript.h"

#include <array>
#include <charconv>

namespace rewire {

namespace {

struct Spelling {
    const char* word;
    ScriptCommand::Kind kind;
};

// Matching is exact and case-sensitive, so "closeok" and "close" never match each other and "Play"
// is unknown.
constexpr std::array kCommands = {
    Spelling{"open", ScriptCommand::kOpen},           Spelling{"close", ScriptCommand::kClose},
    Spelling{"closeok", ScriptCommand::kCloseOk},     Spelling{"launch", ScriptCommand::kLaunch},
    Spelling{"launched", ScriptCommand::kLaunched},   Spelling{"quitpanel", ScriptCommand::kQuitPanel},
    Spelling{"audioinfo", ScriptCommand::kAudioInfo}, Spelling{"play", ScriptCommand::kPlay},
    Spelling{"stop", ScriptCommand::kStop},           Spelling{"locate", ScriptCommand::kLocate},
    Spelling{"tempo", ScriptCommand::kTempo},         Spelling{"tempomap", ScriptCommand::kTempoMap},
    Spelling{"status", ScriptCommand::kStatus},       Spelling{"sleep", ScriptCommand::kSleep},
    Spelling{"waitconnected", ScriptCommand::kWaitConnected},
    Spelling{"waitdisconnected", ScriptCommand::kWaitDisconnected},
    Spelling{"waitevent", ScriptCommand::kWaitEvent},
};

std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t at = 0;
    for (;;) {
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string_view::npos) break;
        // When no separator follows, find_first_of returns npos and the min turns it into the end
        // of the line.
        const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
        // "locate 960 # go" gives "locate" and "960", but "locate 960#go" gives "locate" and
        // "960#go", since '#' counts only at the start of a word.
        if (line[at] == '#') break;  // a comment runs to the end of the line
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// A whole decimal number in low..high; false with the reason otherwise.
bool Number(std::string_view word, uint32_t low, uint32_t high, const char* what, uint32_t& value, std::string& error)
{
    // Parsing into 64 bits makes 5000000000 fail the range check instead of wrapping; from_chars
    // takes no sign for an unsigned type, so "-1" and "+1" fail, and the end check rejects "12ms".
    uint64_t n = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
    if (ec != std::errc() || end != word.data() + word.size() || n < low || n > high) {
        error = "\"" + std::string(word) + "\" is no " + what + " (" + std::to_string(low) + " to " +
                std::to_string(high) + ")";
        return false;
    }
    value = uint32_t(n);
    return true;
}

}  // namespace

bool HostScript::Parse(std::string_view line, ScriptCommand& command, std::string& error)
{
    // Resetting first means a blank line returns kNothing with empty fields, not leftovers from
    // the previous line.
    command = {};
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) return true;
    command.word = words[0];
    const Spelling* spelling = nullptr;
    for (const Spelling& s : kCommands) {
        if (words[0] == s.word) spelling = &s;
    }
    if (spelling == nullptr) {
        error = "unknown command \"" + command.word + "\"";
        return false;
    }
    command.kind = spelling->kind;
    // n counts the words after the command: "sleep" alone has one word where two are needed and
    // gives "sleep takes a time in milliseconds".
    const auto arguments = [&](size_t n, const char* usage) {
        if (words.size() == n + 1) return true;
        error = command.word + " takes " + usage;
        return false;
    };
    switch (command.kind) {
    case ScriptCommand::kAudioInfo:
        // The && means words[1] is read only after the count check has passed.
        return arguments(1, "a sample rate") && Number(words[1], kMinRate, kMaxRate, "sample rate", command.value, error);
    case ScriptCommand::kLocate:
        return arguments(1, "a song position in ticks") && Number(words[1], 0, kMaxTicks, "song position", command.value, error);
    case ScriptCommand::kTempo:
        return arguments(1, "a tempo in beats per minute x 1000") &&
               Number(words[1], kMinTempo, kMaxTempo, "tempo", command.value, error);
    case ScriptCommand::kSleep:
    case ScriptCommand::kWaitConnected:
    case ScriptCommand::kWaitDisconnected:
        return arguments(1, "a time in milliseconds") && Number(words[1], 0, kMaxWaitMs, "time", command.value, error);
    case ScriptCommand::kWaitEvent:
        if (!arguments(2, "an event (play, stop or locate) and a time in milliseconds")) return false;
        command.event = words[1];
        if (command.event != "play" && command.event != "stop" && command.event != "locate") {
            error = "\"" + command.event + "\" is no event (play, stop or locate)";
            return false;
        }
        return Number(words[2], 0, kMaxWaitMs, "time", command.value, error);
    case ScriptCommand::kTempoMap:
        // The command word plus whole pairs makes an odd count of at least 3; "tempomap 0 120000
        // 7680" has four words and is refused.
        if (words.size() < 3 || words.size() % 2 == 0) {
            error = "tempomap takes pairs of a song position in ticks and a tempo";
            return false;
        }
        // The first bad number ends the parse, with the pairs before it already in command.tempos.
        for (size_t i = 1; i + 1 < words.size(); i += 2) {
            HostTempo entry;
            if (!Number(words[i], 0, kMaxTicks, "song position", entry.position, error) ||
                !Number(words[i + 1], kMinTempo, kMaxTempo, "tempo", entry.tempo, error)) {
                return false;
            }
            command.tempos.push_back(entry);
        }
        return true;
    default:
        // Every other kind takes no arguments: "play now" gives "play takes nothing more".
        return arguments(0, "nothing more");
    }
}

}  // namespace rewire
