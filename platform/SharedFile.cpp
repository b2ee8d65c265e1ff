/*
 * Opens a file through POSIX open with flags taken from the access mask and the disposition. The
 * file's attributes are checked first, so the existence, directory and read-only rules fail with
 * their own codes before anything is created. The share mode becomes a non-blocking flock, taken
 * before any truncation. Read, Write and Size then work on the held descriptor and check it and
 * the access mask on each call. Moving hands the descriptor over and leaves the source closed.
 */
#include "platform/SharedFile.h"

#include "platform/FileAttributes.h"
#include "platform/FileDescriptorIo.h"
#include "platform/ResultCodes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace cx {

// The source keeps -1, so its destructor closes nothing.
SharedFile::SharedFile(SharedFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_access(other.m_access)
{
}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_access = other.m_access;
    }
    return *this;
}

int32_t SharedFile::Open(const std::filesystem::path& path, uint32_t access, uint32_t shareMode,
                         Disposition disposition)
{
    Close();
    bool reading = (access & GENERIC_READ) != 0;
    bool writing = (access & GENERIC_WRITE) != 0;
    if (!reading && !writing) {
        return ERROR_INVALID_PARAMETER;
    }
    uint32_t attributes = 0;
    int32_t st = GetFileAttributes(path, attributes);
    bool exists = st == ERROR_SUCCESS;
    // A lookup failure other than a missing file is returned as it is, before anything is opened.
    if (!exists && st != ERROR_FILE_NOT_FOUND) {
        return st;
    }
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (exists && disposition == Disposition::CreateNew) {
        return ERROR_FILE_EXISTS;
    }
    if (!exists && disposition == Disposition::OpenExisting) {
        return ERROR_FILE_NOT_FOUND;
    }
    bool truncating = disposition == Disposition::CreateAlways;
    // This attribute check refuses writing or truncating a read-only file even where open would
    // let root through.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0 && (writing || truncating)) {
        return ERROR_ACCESS_DENIED;
    }
    int flags = O_CLOEXEC | (reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY);
    if (disposition != Disposition::OpenExisting) {
        flags |= O_CREAT;
        // Truncation needs a writable descriptor, so a truncating read-only open asks for O_RDWR.
        // m_access still holds only GENERIC_READ, so Write stays refused.
        if (truncating && !writing) {
            flags = (flags & ~O_RDONLY) | O_RDWR;
        }
    }
    if (disposition == Disposition::CreateNew) {
        flags |= O_EXCL;
    }
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        int err = errno;
        // For a missing name the parent folder decides: an existing parent, or no parent at all,
        // means the file itself is missing; otherwise the folder is.
        if (err == ENOENT) {
            std::error_code ec;
            std::filesystem::path parent = path.parent_path();
            return parent.empty() || std::filesystem::is_directory(parent, ec) ? ERROR_FILE_NOT_FOUND
                                                                               : ERROR_PATH_NOT_FOUND;
        }
        return ResultFromErrno(err);
    }
    // The lock is exclusive for share mode 0 and shared for any other. LOCK_NB makes a conflicting
    // holder fail the open at once instead of waiting.
    int lock = (shareMode == FILE_SHARE_NONE ? LOCK_EX : LOCK_SH) | LOCK_NB;
    while (::flock(fd, lock) != 0) {
        if (errno != EINTR) {
            int err = errno;
            ::close(fd);
            return err == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : ResultFromErrno(err);
        }
    }
    // Truncate only once the lock is ours, so a refused open never harms the holder's data.
    if (truncating && ::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        return ResultFromErrno(err);
    }
    m_fd = fd;
    m_access = access;
    return ERROR_SUCCESS;
}

void SharedFile::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

int32_t SharedFile::Read(void* data, uint32_t size, uint32_t& got)
{
    got = 0;
    if (m_fd < 0) {
        return ERROR_INVALID_HANDLE;
    }
    if ((m_access & GENERIC_READ) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    size_t count = 0;
    const bool ok = ReadFully(m_fd, data, size, count);
    got = static_cast<uint32_t>(count);
    return ok ? ERROR_SUCCESS : ERROR_READ_FAULT;
}

int32_t SharedFile::Write(const void* data, uint32_t size)
{
    if (m_fd < 0) {
        return ERROR_INVALID_HANDLE;
    }
    if ((m_access & GENERIC_WRITE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    return WriteFully(m_fd, data, size) == 1 ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

int32_t SharedFile::Size(uint64_t& size) const
{
    struct stat st {};
    if (m_fd < 0) {
        return ERROR_INVALID_HANDLE;
    }
    if (::fstat(m_fd, &st) != 0) {
        return ResultFromErrno(errno);
    }
    size = static_cast<uint64_t>(st.st_size);
    return ERROR_SUCCESS;
}

}  // namespace cx
