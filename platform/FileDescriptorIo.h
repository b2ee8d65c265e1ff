// Whole reads and writes on an open file descriptor: the loops that go on after a signal and
// after a short transfer, for the platform's own file code. Any thread; the caller owns the
// descriptor. Failures are told by the result and errno, as the system calls tell them.
#pragma once

#include <cstddef>

namespace cx {

// Reads until size bytes came or the file ended; got counts the bytes read either way.
// false on a read error (errno tells).
bool ReadFully(int fd, void* data, size_t size, size_t& got);

// Writes all size bytes: 1 when all went, 0 when a write took nothing, -1 on a write error
// (errno tells).
int WriteFully(int fd, const void* data, size_t size);

}  // namespace cx
