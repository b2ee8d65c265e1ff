// A mutex named across the processes of one user, for guarding a single instance: the first
// holder of a name owns it until it releases it or ends (the kernel drops the lock of a
// process that dies). It is an advisory lock (flock) on a file named after the mutex in
// $XDG_RUNTIME_DIR, else /tmp/cantorix-<uid>. Two objects of one name in the same process
// exclude each other too. A mutex may also be named by a lock file of its own choosing (shared
// by every user who can open the file, also read-only). One thread uses an object at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/Event.h"

namespace cx {

class NamedMutex {
public:
    // Opens the mutex and, with takeOwnership, tries to take it at once: AlreadyExists() then
    // tells whether another holder had it. Result() is ERROR_SUCCESS, or the error of opening.
    explicit NamedMutex(std::string_view name, bool takeOwnership = true);
    // The mutex of a lock file: created when missing (where that is allowed), opened read-only
    // where it may not be written. Not taken yet.
    struct LockFile {
        std::filesystem::path path;
    };
    explicit NamedMutex(const LockFile& file);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    int32_t Result() const { return m_result; }
    bool AlreadyExists() const { return m_alreadyExists; }
    bool IsOwner() const { return m_owned; }

    // Takes the mutex, waiting up to timeoutMs (polling every 10 ms).
    WaitResult Wait(uint32_t timeoutMs = kInfinite);
    void Release();

    // The file that stands for the name.
    static std::string LockFileFor(std::string_view name);

private:
    bool TryTake();

    int m_fd = -1;
    int32_t m_result = 0;
    bool m_alreadyExists = false;
    bool m_owned = false;
};

}  // namespace cx
