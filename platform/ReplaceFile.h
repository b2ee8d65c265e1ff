// Replacing a file's contents so that a reader, a crash or a failed write never sees anything
// but the old file or the new one: the data goes to a temporary file in the same folder (its
// name starts with "." and holds kReplaceTempMark), is flushed to disk and renamed over the old
// file. A failed write removes its temporary file and leaves the old file exactly as it was.
// Temporary files of a target that a killed writer left behind are removed by the next
// replacement of that target. Writers that fill the file through their own file objects take a
// ReplacementFile, which names, locks and cleans up its temporary file the same way. Any thread,
// any process; results are the codes of ResultCodes.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace cx {

inline constexpr std::string_view kReplaceTempMark = ".cxnew-";

// Writes size bytes as the new contents of path; the new file gets the given permission bits
// (0444 makes it read-only from the moment it appears).
int32_t ReplaceFile(const std::filesystem::path& path, const void* data, size_t size, uint32_t mode = 0644);

// Copies the file at source as the new contents of path, as ReplaceFile writes (never truncating
// path in place, so a process that has the old file mapped keeps reading the old bytes), with
// the source's permission bits. Any failure leaves path as it was.
int32_t ReplaceFileWithCopy(const std::filesystem::path& path, const std::filesystem::path& source);

// A temporary file beside a target, made (with the permission bits mode, less the umask) and
// locked at construction after the stale temporary files of the same target are removed. The
// caller writes it by Path() or Fd() and puts it in place with Commit; otherwise the destructor
// removes it. One thread at a time.
class ReplacementFile {
public:
    explicit ReplacementFile(const std::filesystem::path& target, uint32_t mode = 0644);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // False when the temporary file could not be made; Error() then tells why (an errno).
    bool IsOpen() const { return m_fd >= 0; }
    int Error() const { return m_error; }
    int Fd() const { return m_fd; }
    const std::filesystem::path& Path() const { return m_path; }
    const std::filesystem::path& Target() const { return m_target; }

    // Renames the temporary file over the target; durable: flushed to disk first, and the
    // folder entry after. On failure the temporary file is removed and Error() tells why.
    int32_t Commit(bool durable = true);
    // Removes the temporary file now.
    void Discard();

private:
    std::filesystem::path m_target;
    std::filesystem::path m_path;
    int m_fd = -1;
    int m_error = 0;
};

// Why a write failed, in words a user can act on ("the disk is full", "the file system is
// read-only", "the file size limit was reached"...), for an errno.
std::string WriteErrorText(int err);

// Whether a file name is one of ReplaceFile's temporary files (of any target).
bool IsReplaceTemp(std::string_view fileName);

// The errno of the last ReplaceFile that failed on this thread (0 after a success).
int LastReplaceError();

}  // namespace cx
