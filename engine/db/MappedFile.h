// CMappedFile: a whole file mapped read-only into memory, for streams that read it without a
// system call per read. It owns the mapping (unmapped when the last holder lets go) and knows the
// file's identity (device, inode, size, change time), so that opens of the same unchanged file
// can share what was read from it. Immutable after Open: any thread may read it. Failures: Open
// answers null for a file that cannot be opened, is not a regular file, or cannot be mapped.
// The file must not be shortened in place while mapped (readers would fault): database files
// are replaced by writing a new file and renaming it, which leaves this mapping intact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace cx {

// What tells one file from another, and an unchanged file from a rewritten one.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t changeNs = 0;  // last change of the contents, nanoseconds

    // The identity of the file at path; false when it cannot be read.
    static bool Of(const std::filesystem::path& path, FileIdentity& out);
    auto operator<=>(const FileIdentity&) const = default;
};

class CMappedFile {
public:
    static std::shared_ptr<const CMappedFile> Open(const std::filesystem::path& path);
    ~CMappedFile();
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;

    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    const FileIdentity& Identity() const { return identity_; }

private:
    CMappedFile() = default;

    const uint8_t* data_ = nullptr;  // null for an empty file
    size_t size_ = 0;
    FileIdentity identity_;
};

}  // namespace cx
