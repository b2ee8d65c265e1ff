/*
 * Wraps a C stdio stream, opened from a path or over a memory image with fmemopen. Each failing
 * call stores a cause code, mapped from errno, in m_cause, and Load and Save read it back through
 * GetLastCause. Read and Write move counts and flags, and Seek, GetLength and SetLength use the
 * 64-bit fseeko, ftello and ftruncate calls.
 */
#include "seqlib/model/File.h"

#include <unistd.h>

#include <cerrno>

CFile::~CFile()
{
    Close();
}

int CFile::CauseFromErrno(int err)
{
    // Each errno value maps to one cause, and anything not listed counts as a generic error.
    switch (err) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return accessDenied;
    case EBADF: return invalidFile;
    case ESPIPE:
    case EINVAL: return badSeek;
    case EIO: return hardIO;
    case EBUSY:
    case ETXTBSY: return sharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    default: return genericException;
    }
}

const char* CFile::GetCauseName(int cause)
{
    // The table is indexed by the cause value, so its order must follow the cause numbering up to
    // endOfFile.
    static const char* const names[] = {
        "None", "Generic Error", "File Not Found", "Bad Path", "Too Many Open Files",
        "Access Denied", "Invalid File", "Remove Current Dir", "Directory Full",
        "Bad Seek", "Hard IO Error", "Sharing Violation", "Lock Violation", "Disk Full",
        "End of File",
    };
    // Values outside the table get the generic error's name rather than being used as an index.
    if (cause < 0 || cause > endOfFile) {
        return names[genericException];
    }
    return names[cause];
}

int CFile::Open(const std::string& path, unsigned flags, int* cause)
{
    Close();
    const char* mode = "rb";
    // Create truncates ("w") and adds reading under read-write. Without create, both write modes
    // open an existing file with "r+b", so the file must already exist.
    if (flags & modeCreate) {
        mode = (flags & modeReadWrite) ? "w+b" : "wb";
    } else if (flags & modeReadWrite) {
        mode = "r+b";
    } else if (flags & modeWrite) {
        mode = "r+b";
    }
    errno = 0;
    m_fp = std::fopen(path.c_str(), mode);
    // errno was cleared before the call, so only a failing fopen leaves a cause here.
    m_errno = m_fp ? 0 : errno;
    m_cause = CauseFromErrno(m_errno);
    if (m_fp) {
        m_path = path;
    }
    if (cause) {
        *cause = m_cause;
    }
    return m_fp ? 1 : 0;
}

int CFile::OpenMemory(const void* data, size_t size)
{
    Close();
    // fmemopen refuses a zero size: an empty image reads as an empty file all the same.
    static const char kNothing = 0;
    m_fp = ::fmemopen(const_cast<void*>(size ? data : &kNothing), size ? size : 1, "rb");
    m_cause = m_fp ? none : CauseFromErrno(errno);
    m_path.clear();
    // The flag makes Read and GetLength report nothing, so the one-byte kNothing buffer is never
    // read.
    m_memoryEmpty = m_fp && size == 0;
    return m_fp ? 1 : 0;
}

void CFile::Close()
{
    if (m_fp) {
        std::fclose(m_fp);
        m_fp = nullptr;
    }
    m_memoryEmpty = false;
}

uint32_t CFile::Read(void* dst, uint32_t n)
{
    if (!m_fp) {
        m_cause = invalidFile;
        return 0;
    }
    if (m_memoryEmpty) {
        return 0;
    }
    size_t got = std::fread(dst, 1, n, m_fp);
    // A short count without a stream error is the end of the file, and is returned as is. On an
    // error, the partial count is dropped and the flag is cleared so later calls start fresh.
    if (got < n && std::ferror(m_fp)) {
        m_cause = hardIO;
        std::clearerr(m_fp);
        return 0;
    }
    return static_cast<uint32_t>(got);
}

int CFile::Write(const void* src, uint32_t n)
{
    if (!m_fp) {
        m_cause = invalidFile;
        return 0;
    }
    errno = 0;
    if (std::fwrite(src, 1, n, m_fp) != n) {
        // A short write that sets no errno is taken as ENOSPC, which maps to diskFull.
        m_errno = errno ? errno : ENOSPC;
        m_cause = CauseFromErrno(m_errno);
        std::clearerr(m_fp);
        return 0;
    }
    return 1;
}

int64_t CFile::Seek(int64_t offset, int origin)
{
    if (!m_fp) {
        m_cause = invalidFile;
        return -1;
    }
    // Origins other than 1 and 2 count from the start.
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    errno = 0;
    if (fseeko(m_fp, offset, whence) != 0) {
        // A seek writes what the stream holds first: a full disk shows here.
        m_errno = errno;
        m_cause = errno == 0 ? badSeek : CauseFromErrno(errno);
        return -1;
    }
    return ftello(m_fp);
}

int64_t CFile::GetPosition() const
{
    return m_fp ? static_cast<int64_t>(ftello(m_fp)) : -1;
}

int64_t CFile::GetLength() const
{
    if (!m_fp) {
        return -1;
    }
    if (m_memoryEmpty) {
        return 0;
    }
    // Seeking to the end measures the length, and the old position is restored afterwards, so the
    // call leaves the stream where it was.
    off_t here = ftello(m_fp);
    if (fseeko(m_fp, 0, SEEK_END) != 0) {
        return -1;
    }
    off_t end = ftello(m_fp);
    fseeko(m_fp, here, SEEK_SET);
    return end;
}

int CFile::SetLength(int64_t length)
{
    if (!m_fp || length < 0) {
        m_cause = invalidFile;
        return 0;
    }
    // Buffered bytes are written out before the cut, so they cannot land past the new length
    // later.
    std::fflush(m_fp);
    if (::ftruncate(::fileno(m_fp), length) != 0) {
        m_errno = errno;
        m_cause = CauseFromErrno(m_errno);
        return 0;
    }
    return 1;
}

int CFile::Flush()
{
    if (!m_fp) {
        return 0;
    }
    // A failed flush keeps its errno cause, just as Write does.
    if (std::fflush(m_fp) != 0) {
        m_errno = errno;
        m_cause = CauseFromErrno(m_errno);
        return 0;
    }
    return 1;
}
