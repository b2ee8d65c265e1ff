/*
 * Translates errno values from file operations into the platform result codes of ResultCodes.h,
 * and those codes into short phrases for messages. Both are plain switches with no state.
 */
#include "platform/ResultCodes.h"

#include <cerrno>

namespace cx {

// Several errnos share one code. A read-only file system or a directory counts as access denied, a
// full quota or a file-size limit counts as a full disk, and any errno not listed becomes
// ERROR_WRITE_FAULT.
int32_t ResultFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;
    case EINVAL:
    case ENAMETOOLONG: return ERROR_INVALID_PARAMETER;
    default: return ERROR_WRITE_FAULT;
    }
}

const char* ResultText(int32_t code)
{
    switch (code) {
    case ERROR_SUCCESS: return "done";
    case ERROR_FILE_NOT_FOUND: return "no such file";
    case ERROR_PATH_NOT_FOUND: return "no such folder";
    case ERROR_ACCESS_DENIED: return "permission denied";
    case ERROR_NOT_ENOUGH_MEMORY: return "out of memory";
    case ERROR_DISK_FULL: return "no space left on the disk";
    case ERROR_READ_FAULT: return "read error";
    case ERROR_SHARING_VIOLATION: return "in use by another program";
    case ERROR_FILE_EXISTS: return "the file exists already";
    case ERROR_INVALID_PARAMETER: return "invalid name";
    case ERROR_REGISTRY_CORRUPT: return "the file is damaged";
    default: return "input/output error";
    }
}

}  // namespace cx
