// The editor's audio temporary folder: "audiotemp" in the user's cache folder (0700), where the
// rendered tracks' "PQ%08x.wav" files live. The application makes it at start-up (it becomes the
// folder of MakeTempFileName) and, at start-up, clears the editor's own temporary files that an
// earlier run left behind (a crash, a kill). Files that other programs keep there, and recent
// ones (another process may be using them), are left alone. User-interface thread only.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

// The folder, made when missing and set as the temporary-name folder; empty (and nothing set)
// when it cannot be made, with the folder and the reason in *why when asked.
std::filesystem::path CreateAudioTempFolder(std::string* why = nullptr);
// Removes "PQ" + 8 hex digits + ".wav" or ".mid" files in the folder last modified more than
// olderThan ago; the number removed. Errors are skipped.
int CleanAudioTempFolder(const std::filesystem::path& folder, std::chrono::seconds olderThan);
// Whether a file name is one of the editor's temporary names.
bool IsAudioTempName(const std::string& name);
