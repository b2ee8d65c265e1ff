/*
 * Implements a per-user named mutex as an exclusive, non-blocking flock on a file: LockFileFor
 * turns the name into a path, the constructors open the file, and TryTake, Wait and Release take
 * and drop the lock while m_owned records whether this object holds it. Each object opens a
 * descriptor of its own, and flock treats each open as a separate holder, which is why two objects
 * of one name in one process exclude each other.
 */
#include "platform/NamedMutex.h"

#include "platform/ResultCodes.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace cx {

std::string NamedMutex::LockFileFor(std::string_view name)
{
    std::filesystem::path dir;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0' && ::access(runtime, W_OK) == 0) {
        dir = std::filesystem::path(runtime) / "cantorix";
    } else {
        dir = std::filesystem::path("/tmp") / ("cantorix-" + std::to_string(::getuid()));
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string file = "mutex-";
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '_' || c == '.';
        // Characters other than letters, digits, '-', '_' and '.' become '_', so names such as
        // "a/b" and "a:b" share the file mutex-a_b.
        file += plain ? c : '_';
    }
    return (dir / file).string();
}

NamedMutex::NamedMutex(std::string_view name, bool takeOwnership)
{
    std::string path = LockFileFor(name);
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
        m_result = ResultFromErrno(errno);
        return;
    }
    if (takeOwnership) {
        m_alreadyExists = !TryTake();
    }
}

NamedMutex::NamedMutex(const LockFile& file)
{
    m_fd = ::open(file.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // A file the user may not write is opened read-only, since flock also locks a read-only
    // descriptor; the error kept is that of the second open.
    if (m_fd < 0) m_fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) m_result = ResultFromErrno(errno);
}

NamedMutex::~NamedMutex()
{
    Release();
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool NamedMutex::TryTake()
{
    if (m_owned) {
        return true;
    }
    // EINTR retries; any other error, such as another holder's lock, means not taken.
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    m_owned = true;
    return true;
}

WaitResult NamedMutex::Wait(uint32_t timeoutMs)
{
    // A mutex whose file failed to open never waits and reports Timeout at once.
    if (m_fd < 0) {
        return WaitResult::Timeout;
    }
    auto start = std::chrono::steady_clock::now();
    while (!TryTake()) {
        auto waited = std::chrono::steady_clock::now() - start;
        if (timeoutMs != kInfinite && waited >= std::chrono::milliseconds(timeoutMs)) {
            return WaitResult::Timeout;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WaitResult::Signalled;
}

void NamedMutex::Release()
{
    if (m_owned && m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
    }
    m_owned = false;
}

}  // namespace cx
