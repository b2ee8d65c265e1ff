/*
 * Replaces a file's contents atomically by writing a uniquely named temporary file beside it and
 * renaming that over the target. ReplacementFile creates and exclusively locks the temporary;
 * ReplaceThrough fills it through a callback and commits it or discards it on failure. Before a
 * new temporary is made, leftovers from writers that have died are swept away. The last errno of
 * each thread is kept for LastReplaceError, and WriteErrorText turns write errnos into lower-case
 * phrases for messages.
 */
#include "platform/ReplaceFile.h"

#include "platform/FileDescriptorIo.h"
#include "platform/ResultCodes.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cx {

namespace {

// Per thread, so LastReplaceError reports the failure of the calling thread's own last replace and
// is reset to 0 on success.
thread_local int t_lastError = 0;

// A writer holds its temporary file locked until the rename; an unlocked one whose writer is
// gone (or that has lain unlocked for a while, in case the process number came back) is stale.
constexpr auto kStaleAge = std::chrono::seconds(10);

std::string TempPrefix(const std::filesystem::path& path)
{
    return "." + path.filename().string() + std::string(kReplaceTempMark);
}

// A suffix such as "4321-7" yields pid 4321, because parsing stops at the first non-digit. A pid
// that overflows or is 0 counts as dead. EPERM from kill means the process exists but belongs to
// another user, so it still counts as alive.
bool WriterAlive(std::string_view suffix)
{
    // The suffix is "<pid>-<sequence>".
    long pid = 0;
    for (char c : suffix) {
        if (c < '0' || c > '9') break;
        pid = pid * 10 + (c - '0');
        if (pid > 0x7FFFFFFF) return false;
    }
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// A temporary is removed only when its lock can be taken, meaning no writer holds it. It must also
// either name a writer that is gone or have been untouched for more than kStaleAge. O_NOFOLLOW
// keeps a planted symlink from being opened and followed.
void RemoveStaleTemps(const std::filesystem::path& path)
{
    const std::string prefix = TempPrefix(path);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        bool stale = false;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat st {};
            const bool old = ::fstat(fd, &st) == 0 &&
                             std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime) > kStaleAge;
            stale = !WriterAlive(std::string_view(name).substr(prefix.size())) || old;
        }
        if (stale) ::unlink(entry.path().c_str());
        ::close(fd);
    }
}

// Records err for LastReplaceError and converts it to a registry result code.
int32_t Fail(int err)
{
    t_lastError = err;
    return ResultFromErrno(err);
}

// Flushes the folder entry of path (after a rename into it).
void SyncFolderOf(const std::filesystem::path& path)
{
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// Writes a temporary file beside path with fill (0 or an errno), flushes it and renames it over
// path.
template <class Fill>
int32_t ReplaceThrough(const std::filesystem::path& path, uint32_t mode, Fill fill)
{
    ReplacementFile file(path, mode);
    if (!file.IsOpen()) return Fail(file.Error());
    // fill returns 0 or an errno. On failure the half-written temporary is unlinked and the target
    // is left untouched.
    if (const int err = fill(file.Fd()); err != 0) {
        file.Discard();
        return Fail(err);
    }
    if (file.Commit() != ERROR_SUCCESS) return Fail(file.Error());
    t_lastError = 0;
    return ERROR_SUCCESS;
}

// Copies the rest of in to out: in the kernel where it can, else through a buffer. 0 or an errno.
int CopyContents(int in, int out)
{
    bool kernelCopy = true;
    for (;;) {
        if (kernelCopy) {
            // A chunk of up to 1 GiB is requested per call. The loop repeats until the call
            // returns 0, which marks the end of in.
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
            if (n > 0) continue;
            if (n == 0) return 0;
            if (errno == EINTR) continue;
            // These errnos mean the kernel cannot copy between these files, for example across
            // file systems. Any other error is returned to the caller.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
            kernelCopy = false;  // nothing was copied by the failed call
        }
        char buffer[1 << 16];
        size_t got = 0;
        if (!ReadFully(in, buffer, sizeof buffer, got)) return errno;
        if (got == 0) return 0;
        const int written = WriteFully(out, buffer, got);
        // WriteFully returning 0 is treated as a short write and reported as ENOSPC.
        if (written != 1) return written < 0 ? errno : ENOSPC;
    }
}

}  // namespace

ReplacementFile::ReplacementFile(const std::filesystem::path& target, uint32_t mode) : m_target(target)
{
    // The pid separates processes and the atomic counter separates threads and calls within one
    // process, so O_EXCL does not collide with a live writer.
    static std::atomic<unsigned> sequence{0};
    RemoveStaleTemps(target);
    m_path = target.parent_path() /
             (TempPrefix(target) + std::to_string(::getpid()) + "-" + std::to_string(sequence.fetch_add(1)));
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (m_fd < 0) {
        m_error = errno;
        // The path is cleared so that Discard never unlinks a file this object did not create.
        m_path.clear();
        return;
    }
    // Held until the rename: the lock is what tells a later writer that this file is in use.
    ::flock(m_fd, LOCK_EX);
}

ReplacementFile::~ReplacementFile()
{
    Discard();
}

void ReplacementFile::Discard()
{
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path.clear();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

int32_t ReplacementFile::Commit(bool durable)
{
    if (m_fd < 0) return ResultFromErrno(m_error != 0 ? m_error : EBADF);
    // The fsync comes before the rename so the new name never points at data that is not yet on
    // disk. If either step fails, the temporary is removed.
    if ((durable && ::fsync(m_fd) != 0) || ::rename(m_path.c_str(), m_target.c_str()) != 0) {
        m_error = errno;
        Discard();
        return ResultFromErrno(m_error);
    }
    // After the rename the temporary name no longer belongs to this object, so Discard must not
    // unlink it. Closing the descriptor releases the lock.
    m_path.clear();
    if (durable) SyncFolderOf(m_target);
    ::close(m_fd);
    m_fd = -1;
    return ERROR_SUCCESS;
}

std::string WriteErrorText(int err)
{
    switch (err) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file would exceed the file size limit";
    case EROFS: return "the file system is read-only";
    case EACCES:
    case EPERM: return "permission denied";
    case EIO: return "input/output error (the disk may be failing)";
    case ENOENT: return "the folder does not exist";
    case ENOTDIR: return "a part of the path is not a folder";
    case EISDIR: return "it is a folder";
    case ENAMETOOLONG: return "the name is too long";
    default: {
        std::string text = std::strerror(err);
        // strerror's first letter is lowered so the text can sit inside a sentence, like the fixed
        // phrases above.
        if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
        return text;
    }
    }
}

int32_t ReplaceFile(const std::filesystem::path& path, const void* data, size_t size, uint32_t mode)
{
    return ReplaceThrough(path, mode, [&](int fd) {
        const int written = WriteFully(fd, data, size);
        return written == 1 ? 0 : written < 0 ? errno : ENOSPC;
    });
}

int32_t ReplaceFileWithCopy(const std::filesystem::path& path, const std::filesystem::path& source)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return Fail(errno);
    struct stat st {};
    // Only a regular file may be a source. Its permission bits (mode & 07777) become the mode of
    // the new file.
    const int err = ::fstat(in, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (err != 0) {
        ::close(in);
        return Fail(err);
    }
    const int32_t result = ReplaceThrough(path, st.st_mode & 07777, [in](int fd) { return CopyContents(in, fd); });
    ::close(in);
    return result;
}

bool IsReplaceTemp(std::string_view fileName)
{
    // Matches the names produced by TempPrefix: a leading dot plus the mark. Listings can use it
    // to skip in-progress temporaries.
    return !fileName.empty() && fileName.front() == '.' && fileName.find(kReplaceTempMark) != std::string_view::npos;
}

int LastReplaceError()
{
    return t_lastError;
}

}  // namespace cx
