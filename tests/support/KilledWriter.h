// What a writer that was killed midway leaves beside its target: a temporary file named as the
// system's writers name theirs, of a process that no longer runs. For tests that the next write
// of the target removes it.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ReplaceFile.h"

extern char** environ;

namespace cxtest {

// A process number that no process has any more.
inline pid_t DeadPid()
{
    pid_t pid = -1;
    char arg0[] = "true";
    char* argv[] = {arg0, nullptr};
    if (::posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ) != 0) return 999999;
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// Makes a killed writer's partial temporary file of target and returns its path.
inline std::filesystem::path KilledWriterTemp(const std::filesystem::path& target)
{
    const std::filesystem::path path =
        target.parent_path() /
        ("." + target.filename().string() + std::string(cx::kReplaceTempMark) + std::to_string(DeadPid()) + "-0");
    std::ofstream(path, std::ios::binary) << "the partial file of a writer that was killed";
    return path;
}

}  // namespace cxtest
