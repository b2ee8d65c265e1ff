// A file opened with an access mode and a share mode, as the system's callers open the files
// that several processes use. Share mode 0 (exclusive) holds an exclusive advisory lock (flock)
// for the handle's life; any other share mode holds a shared one. A conflicting open (by this
// or another process, through this class) fails with ERROR_SHARING_VIOLATION; programs that do
// not use the lock are not stopped. Opening a read-only file for writing fails with
// ERROR_ACCESS_DENIED even when the process runs as root. Results are the codes of
// ResultCodes.h. One thread uses an object at a time; the handle closes itself when it goes.
#pragma once

#include <cstdint>
#include <filesystem>

namespace cx {

inline constexpr uint32_t GENERIC_READ = 0x80000000;
inline constexpr uint32_t GENERIC_WRITE = 0x40000000;
inline constexpr uint32_t FILE_SHARE_NONE = 0;
inline constexpr uint32_t FILE_SHARE_READ = 0x1;
inline constexpr uint32_t FILE_SHARE_WRITE = 0x2;

enum class Disposition {
    CreateNew,     // fails with ERROR_FILE_EXISTS when the file exists
    CreateAlways,  // creates, or truncates an existing file (once the lock is held)
    OpenExisting,  // fails with ERROR_FILE_NOT_FOUND when the file does not exist
    OpenAlways,    // opens, creating the file when missing
};

class SharedFile {
public:
    SharedFile() = default;
    ~SharedFile() { Close(); }
    SharedFile(SharedFile&& other) noexcept;
    SharedFile& operator=(SharedFile&& other) noexcept;
    SharedFile(const SharedFile&) = delete;
    SharedFile& operator=(const SharedFile&) = delete;

    int32_t Open(const std::filesystem::path& path, uint32_t access, uint32_t shareMode, Disposition disposition);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Reads up to size bytes; got is 0 at the end of the file.
    int32_t Read(void* data, uint32_t size, uint32_t& got);
    int32_t Write(const void* data, uint32_t size);
    int32_t Size(uint64_t& size) const;

private:
    int m_fd = -1;
    uint32_t m_access = 0;
};

}  // namespace cx
