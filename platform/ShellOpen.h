// Opening a program "with the shell": starts the file as a process of its own, without a shell
// command line, detached from the caller (it is not the caller's child, so it never lingers as
// a zombie and outlives the library that started it). A file that is not executable is handed
// to the desktop's opener (xdg-open). Any thread may call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace cx {

// ERROR_SUCCESS once the program runs; ERROR_FILE_NOT_FOUND when the file does not exist, or
// the errno-mapped code of the start that failed (ResultCodes.h).
int32_t ShellOpen(const std::filesystem::path& file, const std::vector<std::string>& arguments = {});

}  // namespace cx
