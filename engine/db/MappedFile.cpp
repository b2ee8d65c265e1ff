/*
 * Maps a whole regular file read-only and records its identity (device, inode, size, modification
 * time) from the same stat result. FileIdentity::Of uses a path stat, so a caller can compare a
 * file on disk with an open mapping's Identity() without opening it. Open does the fstat, the size
 * checks and the mmap on one descriptor, so identity and contents come from the same open file.
 */
#include "engine/db/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cx {

namespace {

FileIdentity IdentityOf(const struct stat& st)
{
    FileIdentity id;
    id.device = uint64_t(st.st_dev);
    id.inode = uint64_t(st.st_ino);
    id.size = int64_t(st.st_size);
    // Seconds and nanoseconds fold into one count, e.g. 2 s and 5 ns give 2000000005.
    id.changeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + int64_t(st.st_mtim.tv_nsec);
    return id;
}

}  // namespace

bool FileIdentity::Of(const std::filesystem::path& path, FileIdentity& out)
{
    struct stat st {};
    // A directory or device is refused just like a stat failure, and out is left unchanged.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out = IdentityOf(st);
    return true;
}

std::shared_ptr<const CMappedFile> CMappedFile::Open(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    std::shared_ptr<CMappedFile> file;
    // A negative size, or one that does not fit size_t, leaves file null so that Open answers
    // null.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        uint64_t(st.st_size) <= uint64_t(SIZE_MAX)) {
        file.reset(new CMappedFile);
        file->identity_ = IdentityOf(st);
        file->size_ = size_t(st.st_size);
        // An empty file is not mapped, so data_ stays null and Size() is 0.
        if (file->size_ > 0) {
            void* p = ::mmap(nullptr, file->size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (p == MAP_FAILED)
                file.reset();
            else
                file->data_ = static_cast<const uint8_t*>(p);
        }
    }
    ::close(fd);
    return file;
}

CMappedFile::~CMappedFile()
{
    if (data_)
        ::munmap(const_cast<uint8_t*>(data_), size_);
}

}  // namespace cx
