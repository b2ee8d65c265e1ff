// CDeviceTempFile: a file of the device's own in its audio temporary folder, made under a name
// no file has (mode 0600, never following a link planted there) and removed when it is closed
// or the object goes. Reads and writes are positioned (pread/pwrite), so one object may be read
// by one thread while another appends, as long as the caller serialises length changes (the
// channel files hold their own lock around both). Failures are false results, never thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

class CDeviceApp;

class CDeviceTempFile {
public:
    CDeviceTempFile() = default;
    ~CDeviceTempFile() { Close(); }
    CDeviceTempFile(const CDeviceTempFile&) = delete;
    CDeviceTempFile& operator=(const CDeviceTempFile&) = delete;

    // Makes "<prefix>%08x.<extension>" in the app's audio temporary folder and opens it for
    // reading and writing; false when there is no folder or the file cannot be made.
    bool Create(const CDeviceApp& app, const char* prefix, const char* extension);
    bool IsOpen() const { return m_fd >= 0; }
    const std::filesystem::path& Path() const { return m_path; }
    // Closes the file and removes it.
    void Close();

    uint64_t GetLength() const { return m_length; }
    // Cuts the file to length (0 empties it).
    bool SetLength(uint64_t length);
    // Appends all bytes at the end; false (the length unchanged) when they cannot be written.
    bool Append(const void* data, size_t size);
    // Up to size bytes at offset; the bytes read.
    size_t ReadAt(uint64_t offset, void* data, size_t size) const;

private:
    int m_fd = -1;
    uint64_t m_length = 0;
    std::filesystem::path m_path;
};
