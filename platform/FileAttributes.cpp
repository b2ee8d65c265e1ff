/*
 * Attributes map onto POSIX: read-only from the write permission bits, hidden from a leading dot
 * or the folder's ".hidden" list, and directory from the mode. GetFileStatus, SetFileAttributes
 * and DeleteFile each stat first and turn a missing file into a no-such-folder or no-such-file
 * code. Every change to the list goes through UpdateHiddenList, which reads, edits and replaces
 * the list while it holds an exclusive flock on the folder.
 */
#include "platform/FileAttributes.h"

#include "platform/ReplaceFile.h"
#include "platform/ResultCodes.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cx {

namespace {

constexpr char kHiddenList[] = ".hidden";

int32_t MissingResult(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::path parent = path.parent_path();
    // A missing parent, or one that is not a folder, gives the no-such-folder code; a bare name
    // has no parent and gives no-such-file.
    if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
        return ERROR_PATH_NOT_FOUND;
    }
    return ERROR_FILE_NOT_FOUND;
}

int32_t StatResult(const std::filesystem::path& path, int err)
{
    return err == ENOENT ? MissingResult(path) : ResultFromErrno(err);
}

std::filesystem::path FolderOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

std::vector<std::string> ReadHiddenList(const std::filesystem::path& folder)
{
    // A missing or unreadable list reads as empty text, so the folder then has no listed names.
    std::ifstream in(folder / kHiddenList, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseHiddenList(text);
}

bool IsListedHidden(const std::filesystem::path& path)
{
    std::vector<std::string> names = ReadHiddenList(FolderOf(path));
    return std::find(names.begin(), names.end(), path.filename().string()) != names.end();
}

// Adds the file's name to its folder's list or takes it out; the list is replaced atomically
// under a lock on the folder, and removed when it becomes empty.
int32_t UpdateHiddenList(const std::filesystem::path& path, bool hidden)
{
    std::filesystem::path folder = FolderOf(path);
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        return ResultFromErrno(errno);
    }
    // The lock is asked for again when a signal interrupts the wait.
    while (::flock(dirFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    int32_t rc = ERROR_SUCCESS;
    // The list is read only once the lock is held, so an update another process made in the
    // meantime is kept.
    std::vector<std::string> names = ReadHiddenList(folder);
    std::string name = path.filename().string();
    auto it = std::find(names.begin(), names.end(), name);
    bool listed = it != names.end();
    // Nothing is written when the name already has the wanted state.
    if (hidden != listed) {
        if (hidden) {
            names.push_back(name);
        } else {
            // Every copy of the name is removed, duplicates included.
            names.erase(std::remove(names.begin(), names.end(), name), names.end());
        }
        std::filesystem::path list = folder / kHiddenList;
        if (names.empty()) {
            if (::unlink(list.c_str()) != 0 && errno != ENOENT) {
                rc = ResultFromErrno(errno);
            }
        } else {
            const std::string text = FormatHiddenList(names);
            rc = ReplaceFile(list, text.data(), text.size());
        }
    }
    ::flock(dirFd, LOCK_UN);
    ::close(dirFd);
    return rc;
}

}  // namespace

std::vector<std::string> ParseHiddenList(std::string_view text)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Only one CR is taken off, so a line ending in two CRs leaves a name that ends in CR, and
        // the next test drops it.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A name is one path component: anything else cannot name a file of this folder. A name
        // ending in CR cannot be written back into the list, so it is not taken from it either.
        if (!line.empty() && line != "." && line != ".." && line.find('/') == std::string_view::npos &&
            line.find('\0') == std::string_view::npos && line.back() != '\r') {
            names.emplace_back(line);
        }
        // For example "a\r\n\nb" gives "a", passes over the empty line, then gives "b".
        start = end + 1;
    }
    return names;
}

std::string FormatHiddenList(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += name;
        // Every name is followed by LF, the last one too, so parsing the result gives the same
        // valid names back.
        text += '\n';
    }
    return text;
}

int32_t GetFileStatus(const std::filesystem::path& path, FileStatus& status)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return StatResult(path, errno);
    }
    status = {};
    // A file counts as read-only only when none of owner, group or others may write it.
    if ((st.st_mode & 0222) == 0) {
        status.attributes |= FILE_ATTRIBUTE_READONLY;
    }
    std::string name = path.filename().string();
    // Because of the short-circuit, the list is read only for names without a leading dot.
    if ((!name.empty() && name[0] == '.' && name != "." && name != "..") || IsListedHidden(path)) {
        status.attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    if (S_ISDIR(st.st_mode)) {
        status.attributes |= FILE_ATTRIBUTE_DIRECTORY;
    }
    if (status.attributes == 0) {
        status.attributes = FILE_ATTRIBUTE_NORMAL;
    }
    status.size = static_cast<uint64_t>(st.st_size);
    status.lastWriteTime = st.st_mtim.tv_sec;
    status.lastWriteTimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    status.changeTimeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    // The device number is shifted into the upper bits and mixed with the inode number.
    status.fileId = static_cast<uint64_t>(st.st_ino) ^ (static_cast<uint64_t>(st.st_dev) << 40);
    return ERROR_SUCCESS;
}

int32_t GetFileAttributes(const std::filesystem::path& path, uint32_t& attributes)
{
    FileStatus status;
    int32_t rc = GetFileStatus(path, status);
    if (rc == ERROR_SUCCESS) {
        attributes = status.attributes;
    }
    return rc;
}

int32_t SetFileAttributes(const std::filesystem::path& path, uint32_t attributes)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return StatResult(path, errno);
    }
    mode_t mode = st.st_mode & 07777;
    // Setting read-only clears every write bit. Clearing it keeps any write bits already there, or
    // adds only owner write (0200) when none is set. For example, 0644 with read-only gives 0444,
    // and 0444 without it gives 0644.
    mode_t wanted = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? (mode & ~0222) : ((mode & 0222) != 0 ? mode : mode | 0200);
    if (wanted != mode && ::chmod(path.c_str(), wanted) != 0) {
        return ResultFromErrno(errno);
    }
    // Hidden is always passed on to the list, so clearing it on a dot-named file still leaves the
    // file hidden by its name.
    return UpdateHiddenList(path, (attributes & FILE_ATTRIBUTE_HIDDEN) != 0);
}

int32_t DeleteFile(const std::filesystem::path& path)
{
    uint32_t attributes = 0;
    if (int32_t rc = GetFileAttributes(path, attributes); rc != ERROR_SUCCESS) {
        return rc;
    }
    // Folders and read-only files are refused before unlink is tried.
    if ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (::unlink(path.c_str()) != 0) {
        return StatResult(path, errno);
    }
    // The list entry is taken out only after the file itself is gone, and the result of that
    // update is not returned.
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0 && IsListedHidden(path)) {
        UpdateHiddenList(path, false);
    }
    return ERROR_SUCCESS;
}

}  // namespace cx
