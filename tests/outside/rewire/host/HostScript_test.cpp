// The command-line host's script lines: what each command takes, and the lines it refuses with
// a reason instead of doing something else (a negative wait that never returns, a number cut
// at its first letter, an unknown word taken as nothing).
#include "outside/rewire/host/HostScript.h"

#include <gtest/gtest.h>

namespace {

using rewire::HostScript;
using rewire::ScriptCommand;

TEST(HostScript, ReadsEachCommandWithItsArguments)
{
    // Each case gives a line, the kind it must parse to and its one number. For "waitevent locate
    // 250", the number is the 250 ms wait.
    const struct {
        const char* line;
        ScriptCommand::Kind kind;
        uint32_t value;
    } cases[] = {
        {"", ScriptCommand::kNothing, 0},
        {"   # a comment", ScriptCommand::kNothing, 0},
        {"open", ScriptCommand::kOpen, 0},
        {"  close\r", ScriptCommand::kClose, 0},
        {"play # and go", ScriptCommand::kPlay, 0},
        {"audioinfo 48000", ScriptCommand::kAudioInfo, 48000},
        {"locate 2147483647", ScriptCommand::kLocate, 2147483647},
        {"tempo 120000", ScriptCommand::kTempo, 120000},
        {"sleep 0", ScriptCommand::kSleep, 0},
        {"waitconnected 5000", ScriptCommand::kWaitConnected, 5000},
        {"waitdisconnected 3600000", ScriptCommand::kWaitDisconnected, 3600000},
        {"waitevent locate 250", ScriptCommand::kWaitEvent, 250},
    };
    // Blank lines and lines starting with "#" parse to kNothing. A trailing "# ..." comment,
    // leading spaces and a trailing carriage return are all ignored.
    for (const auto& c : cases) {
        ScriptCommand command;
        std::string error;
        ASSERT_TRUE(HostScript::Parse(c.line, command, error)) << c.line << ": " << error;
        EXPECT_EQ(command.kind, c.kind) << c.line;
        EXPECT_EQ(command.value, c.value) << c.line;
    }
    ScriptCommand map;
    std::string error;
    // tempomap takes position and tempo pairs in turn, so "61440 90000" is the second entry.
    ASSERT_TRUE(HostScript::Parse("tempomap 0 120000 61440 90000", map, error)) << error;
    ASSERT_EQ(map.tempos.size(), 2u);
    EXPECT_EQ(map.tempos[1].position, 61440u);
    EXPECT_EQ(map.tempos[1].tempo, 90000u);
}

TEST(HostScript, RefusesALineThatIsNoCommandWithTheReason)
{
    // Each reason only has to appear somewhere in the error, so a case can give just its start.
    // Times run from 0 to 3600000 and song positions from 0 to 2147483647, so 4294967295 and a
    // 20-digit number are refused. Tempos run from 1000 to 999999 and sample rates from 8000 to
    // 384000. "1e3" is refused whole rather than read as 1.
    const struct {
        const char* line;
        const char* reason;
    } cases[] = {
        {"sleep -1", "\"-1\" is no time (0 to 3600000)"},
        {"sleep 1e3", "\"1e3\" is no time"},
        {"sleep", "sleep takes a time in milliseconds"},
        {"sleep 5 6", "sleep takes a time in milliseconds"},
        {"waitevent play -1", "\"-1\" is no time"},
        {"waitevent jump 5", "\"jump\" is no event (play, stop or locate)"},
        {"waitconnected -5", "\"-5\" is no time"},
        {"locate abc", "\"abc\" is no song position"},
        {"locate 4294967295", "\"4294967295\" is no song position (0 to 2147483647)"},
        {"locate 99999999999999999999", "is no song position"},
        {"tempo -5", "\"-5\" is no tempo"},
        {"tempo 0", "\"0\" is no tempo (1000 to 999999)"},
        {"audioinfo 0", "\"0\" is no sample rate (8000 to 384000)"},
        {"tempomap 0", "tempomap takes pairs"},
        {"tempomap 0 120000 960", "tempomap takes pairs"},
        {"tempomap 0 120000 x 90000", "\"x\" is no song position"},
        {"play now", "play takes nothing more"},
        {"jump 5", "unknown command \"jump\""},
        {"OPEN", "unknown command \"OPEN\""},
    };
    // An odd count of tempomap numbers is refused, as is a word after "play". Command names must
    // match in case, so "OPEN" is unknown.
    for (const auto& c : cases) {
        ScriptCommand command;
        std::string error;
        EXPECT_FALSE(HostScript::Parse(c.line, command, error)) << c.line;
        // The error is printed with a failing case so the actual reason can be seen.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << " gave: " << error;
    }
}

}  // namespace
