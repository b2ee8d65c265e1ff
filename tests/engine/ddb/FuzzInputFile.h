// Fuzz helper: the fuzzer's bytes as an anonymous in-memory file that readers open by path
// (/proc/self/fd/N). It owns the descriptor and closes it; a file that cannot be made or
// filled answers false from ok(), and the input is then passed over.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace cxtest {

class FuzzInputFile {
public:
    FuzzInputFile(const char* name, const uint8_t* data, size_t size) : fd_(memfd_create(name, 0))
    {
        if (fd_ >= 0 && size > 0 && write(fd_, data, size) != static_cast<ssize_t>(size)) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FuzzInputFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

}  // namespace cxtest
