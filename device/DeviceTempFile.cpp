/*
 * Implements the temporary file on a raw descriptor. Create takes a new name from the app and
 * opens it exclusively, Append writes at the tracked length, ReadAt reads within that length, and
 * Close shuts and deletes the file. The tracked m_length, not the file's size on disk, bounds
 * every read and places every append.
 */
#include "device/DeviceTempFile.h"

#include "device/DeviceApp.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool CDeviceTempFile::Create(const CDeviceApp& app, const char* prefix, const char* extension)
{
    Close();
    // A name taken between the check and the open is tried again under the next name.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const std::filesystem::path path = app.MakeUniqueTempName(prefix, extension);
        if (path.empty()) {
            return false;
        }
        // O_EXCL makes the open fail with EEXIST when the name was taken meanwhile, and O_NOFOLLOW
        // refuses a symbolic link at the path.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_fd = fd;
            m_path = path;
            m_length = 0;
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    // After 64 names that were all taken, Create gives up.
    return false;
}

void CDeviceTempFile::Close()
{
    if (m_fd < 0) {
        return;
    }
    ::close(m_fd);
    m_fd = -1;
    std::error_code ec;
    // The error-code form of remove does not throw, so a file already gone leaves Close quiet.
    std::filesystem::remove(m_path, ec);
    m_path.clear();
    m_length = 0;
}

bool CDeviceTempFile::SetLength(uint64_t length)
{
    if (m_fd < 0 || ::ftruncate(m_fd, off_t(length)) != 0) {
        return false;
    }
    m_length = length;
    return true;
}

bool CDeviceTempFile::Append(const void* data, size_t size)
{
    if (m_fd < 0) {
        return false;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        // Each write lands at m_length + done rather than the descriptor's offset, so reads on
        // another thread never move the write point.
        const ssize_t n = ::pwrite(m_fd, bytes + done, size - done, off_t(m_length + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // What went in of a failed append is cut off again: the length stays whole samples.
            if (::ftruncate(m_fd, off_t(m_length)) != 0) {
                return false;
            }
            return false;
        }
        done += size_t(n);
    }
    m_length += size;
    return true;
}

size_t CDeviceTempFile::ReadAt(uint64_t offset, void* data, size_t size) const
{
    if (m_fd < 0 || offset >= m_length) {
        return 0;
    }
    if (size > m_length - offset) {
        size = size_t(m_length - offset);
    }
    auto* bytes = static_cast<uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(m_fd, bytes + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += size_t(n);
    }
    return done;
}
