// Unique names for temporary audio files in the application's audio temporary folder, which the
// application sets at start-up. Names are "<folder>/<prefix><8 hex digits of the millisecond
// clock>.<extension>"; no file is made. Any thread, but the folder is set once before use.
#pragma once

#include <filesystem>
#include <string>

void SetAudioTempFolder(const std::filesystem::path& folder);
std::filesystem::path GetAudioTempFolder();

// The first name that no file has, counting on from the clock's value when a name is taken
// (so a clock that stands still cannot keep it waiting).
std::string MakeTempFileName(const char* prefix, const char* extension);
