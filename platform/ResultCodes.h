// Result codes of the platform layer: the numbers the system's callers compare against, as the
// platform they were written for reported them. Plain constants; no state, any thread.
#pragma once

#include <cstdint>

namespace cx {

inline constexpr int32_t ERROR_SUCCESS = 0;
inline constexpr int32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr int32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr int32_t ERROR_ACCESS_DENIED = 5;
inline constexpr int32_t ERROR_INVALID_HANDLE = 6;
inline constexpr int32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr int32_t ERROR_WRITE_FAULT = 29;
inline constexpr int32_t ERROR_READ_FAULT = 30;
inline constexpr int32_t ERROR_SHARING_VIOLATION = 32;
inline constexpr int32_t ERROR_FILE_EXISTS = 80;
inline constexpr int32_t ERROR_DISK_FULL = 112;
inline constexpr int32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr int32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr int32_t ERROR_MORE_DATA = 234;
inline constexpr int32_t ERROR_NO_MORE_ITEMS = 259;
inline constexpr int32_t ERROR_REGISTRY_CORRUPT = 1015;
inline constexpr int32_t ERROR_KEY_DELETED = 1018;

// Maps an errno value from a file operation to the codes above (ERROR_ACCESS_DENIED for
// permission errors, ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND for missing names, ...).
int32_t ResultFromErrno(int err);

// A few words on what a code means for a file, for messages: "permission denied", "no space
// left on the disk", "in use by another program", ...
const char* ResultText(int32_t code);

}  // namespace cx
