// File attributes and status: read-only (no write permission bits), hidden (the file managers'
// convention: a name that starts with "." or is listed in the ".hidden" file of its folder),
// size and last-write time (seconds, and nanoseconds for finer comparisons). DeleteFile
// refuses a read-only file, as the system's callers expect even when the process runs as root.
// Any thread may call; the ".hidden" list is rewritten atomically under a lock on its folder,
// so processes may change it at once. Failures return the codes of ResultCodes.h
// (2 no such file, 3 no such folder, 5 access denied).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cx {

inline constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;  // reported when no other is set

struct FileStatus {
    uint32_t attributes = 0;
    uint64_t size = 0;
    int64_t lastWriteTime = 0;    // seconds since 1970 (UTC)
    int64_t lastWriteTimeNs = 0;  // nanoseconds since 1970 (UTC)
    int64_t changeTimeNs = 0;     // last change of the file or its status, nanoseconds
    uint64_t fileId = 0;          // tells apart two files that one name held in turn
};

int32_t GetFileStatus(const std::filesystem::path& path, FileStatus& status);
int32_t GetFileAttributes(const std::filesystem::path& path, uint32_t& attributes);
// Sets read-only and hidden as given (other bits are ignored). Clearing read-only gives the
// owner write permission back. A name starting with "." stays hidden.
int32_t SetFileAttributes(const std::filesystem::path& path, uint32_t attributes);
int32_t DeleteFile(const std::filesystem::path& path);

// The ".hidden" list of a folder: one file name a line (LF or CR LF); empty lines and lines that
// cannot name a file of the folder ("." "..", a "/" or a zero byte in them) or cannot be written
// back (a name ending in CR) are passed over.
std::vector<std::string> ParseHiddenList(std::string_view text);
std::string FormatHiddenList(const std::vector<std::string>& names);

}  // namespace cx
