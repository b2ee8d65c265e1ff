// Writing the synthetic singers to disk and installing them as a voice installer would: one
// folder per database (the ".ddb" with its parameter or expression information file, scrambled
// as the manager keeps them, and the item presets), registry keys for each voice and expression
// database, then the voice database manager library's install exports (QPL_AddVoice,
// QPL_AddExp), which give the Japanese
// voice bank 0 program 0, the English voice bank 1 program 0 and the expression database the
// expression cell 0/0. Called from the tool's main thread. Failures: a non-zero result with a
// message in `error`; an install that finds the singers installed already changes nothing.
#pragma once

#include <filesystem>
#include <string>

namespace cx::singer {

struct SingerNames {
    static constexpr const char* kJapaneseId = "CXSINGER_JPN";
    static constexpr const char* kEnglishId = "CXSINGER_ENG";
    static constexpr const char* kExpressionName = "CXSINGER_EXP";
    static constexpr const char* kJapaneseBase = "cxsinger_jpn";
    static constexpr const char* kEnglishBase = "cxsinger_eng";
    static constexpr const char* kExpressionBase = "cxsinger_exp";
};

// Writes the three folders below `folder` (named by the voice IDs and the expression name).
// 0, or 1 with `error` set.
int WriteSingers(const std::filesystem::path& folder, std::string& error);
// Paths of the written databases.
std::filesystem::path JapaneseDdb(const std::filesystem::path& folder);
std::filesystem::path EnglishDdb(const std::filesystem::path& folder);
std::filesystem::path ExpressionDdb(const std::filesystem::path& folder);

// Installs singers written by WriteSingers from `folder` (its files are moved into the manager's
// folders). 0 when installed or already installed; otherwise the manager's code with `error`.
// `log` receives one line per step.
int InstallSingers(const std::filesystem::path& folder, std::string& error, std::string& log);

}  // namespace cx::singer
