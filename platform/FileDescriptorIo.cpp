/*
 * Both loops retry a transfer cut off by a signal and go on after a short one. ReadFully counts
 * end of file as success, with got below size. WriteFully gives 0 when a write accepts nothing.
 * With size 0, neither calls the system.
 */
#include "platform/FileDescriptorIo.h"

#include <cerrno>
#include <unistd.h>

namespace cx {

bool ReadFully(int fd, void* data, size_t size, size_t& got)
{
    auto* bytes = static_cast<char*>(data);
    got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

int WriteFully(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? -1 : 0;
        }
        done += static_cast<size_t>(n);
    }
    return 1;
}

}  // namespace cx
