#include "voicedb/FileWorker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileAttributes.h"
#include "platform/ReplaceFile.h"
#include "platform/ResultCodes.h"
#include "platform/SharedFile.h"

namespace {

enum class Mode { Read, Write, Delete };

struct Request {
    Mode mode = Mode::Read;
    void* buffer = nullptr;  // read into a buffer of length bytes
    std::string* text = nullptr;  // whole-file read
    const void* data = nullptr;  // write
    uint32_t length = 0;
    FileWorkerOptions options{};
    std::string path;
    uint32_t* time = nullptr;
};

struct WorkerState {
    std::mutex control;  // start, stop and the count of CFileWorker objects
    int users = 0;
    std::thread thread;

    std::mutex serial;  // one whole request at a time, from filling the slot to taking the result

    std::mutex mutex;  // slot, result and flags
    std::condition_variable wake;  // to the worker: a request is pending, or stop
    std::condition_variable done;  // to the callers: started, or the request is served
    bool running = false;
    bool pending = false;
    std::atomic<bool> stop{false};
    Request slot;
    int result = 0;
    int32_t failure = 0;  // the platform code behind the last result
};

// Never destroyed: the manager that stops the worker may itself be a static object.
WorkerState& State()
{
    static WorkerState* state = new WorkerState;
    return *state;
}

constexpr int kResultDone = 0;
constexpr int kResultEmptyPath = -3;
constexpr int kResultFileError = 1;
constexpr int kResultBusy = 2;
constexpr int kResultMissing = 9;
constexpr int kRetry = -1000;  // internal: the file is held by someone else, wait and try again

constexpr uint32_t kProtectAttributes = cx::FILE_ATTRIBUTE_READONLY | cx::FILE_ATTRIBUTE_HIDDEN;
constexpr uint32_t kReadChunk = 255;

uint32_t TimeValueOf(const cx::FileStatus& status)
{
    const auto ms = static_cast<uint32_t>(static_cast<uint64_t>(status.lastWriteTimeNs / 1000000));
    return ms == 0 ? 1 : ms;
}

// Waits 10 ms before the next attempt on a busy file; false when the time is up or a stop
// was asked for.
bool WaitForBusyFile(uint32_t t0)
{
    WorkerState& s = State();
    if (s.stop.load()) return false;
    cx::Sleep(10);
    if (s.stop.load()) return false;
    return cx::GetTickCount() - t0 <= kFileBusyTimeout;
}

// The platform code of the last failure of the request being served (worker thread only).
int32_t g_failure = cx::ERROR_SUCCESS;

int Failed(int32_t code, int result = kResultFileError)
{
    g_failure = code;
    return result;
}

int ReadFile(const Request& r)
{
    // Readers share the file; only a holder of the file alone keeps them out.
    cx::SharedFile file;
    int32_t rc = file.Open(r.path, cx::GENERIC_READ, cx::FILE_SHARE_READ, cx::Disposition::OpenExisting);
    if (rc == cx::ERROR_SHARING_VIOLATION) return kRetry;
    if (rc == cx::ERROR_FILE_NOT_FOUND || rc == cx::ERROR_PATH_NOT_FOUND) return Failed(rc, kResultMissing);
    if (rc != cx::ERROR_SUCCESS) return Failed(rc);

    // Read into a buffer of our own: the caller's data changes only when the whole read worked.
    try {
        if (r.text != nullptr) {
            std::string whole;
            char chunk[kReadChunk];
            for (;;) {
                uint32_t got = 0;
                if ((rc = file.Read(chunk, kReadChunk, got)) != cx::ERROR_SUCCESS) return Failed(rc);
                if (got == 0) break;
                whole.append(chunk, got);
            }
            if (r.options.scramble) ScrambleBytes(whole.data(), whole.size());
            r.text->append(whole);
        } else {
            std::vector<uint8_t> data(r.length);
            uint32_t total = 0;
            while (total < r.length) {
                uint32_t got = 0;
                if ((rc = file.Read(data.data() + total, r.length - total, got)) != cx::ERROR_SUCCESS) {
                    return Failed(rc);
                }
                if (got == 0) break;
                total += got;
            }
            if (r.options.scramble) ScrambleBytes(data.data(), total);
            if (total > 0) std::memcpy(r.buffer, data.data(), total);
        }
    } catch (const std::bad_alloc&) {
        return Failed(cx::ERROR_NOT_ENOUGH_MEMORY);
    }
    return kResultDone;
}

// The new contents go to a temporary file that replaces the old one only when all of it is on
// the disk: a failed write (disk full, a kill) leaves the old file as it was.
int WriteFile(const Request& r, bool exists, uint32_t attributes)
{
    std::vector<uint8_t> scrambled;
    const void* data = r.data;
    if (r.options.scramble && r.length > 0) {
        try {
            scrambled.assign(static_cast<const uint8_t*>(r.data), static_cast<const uint8_t*>(r.data) + r.length);
        } catch (const std::bad_alloc&) {
            return Failed(cx::ERROR_NOT_ENOUGH_MEMORY);
        }
        ScrambleBytes(scrambled.data(), scrambled.size());
        data = scrambled.data();
    }
    // A plain write does not replace a file that someone made read-only.
    if (!r.options.protect && exists && (attributes & cx::FILE_ATTRIBUTE_READONLY) != 0) {
        return Failed(cx::ERROR_ACCESS_DENIED);
    }
    const int32_t rc = cx::ReplaceFile(r.path, data, r.length, r.options.protect ? 0444 : 0644);
    return rc == cx::ERROR_SUCCESS ? kResultDone : Failed(rc);
}

int DeleteFile(const Request& r, uint32_t attributes)
{
    if ((attributes & kProtectAttributes) != 0) {
        const int32_t rc = cx::SetFileAttributes(r.path, attributes & ~kProtectAttributes);
        if (rc != cx::ERROR_SUCCESS) return Failed(rc);
    }
    const int32_t rc = cx::DeleteFile(r.path);
    if (rc == cx::ERROR_FILE_NOT_FOUND) return kResultMissing;
    return rc == cx::ERROR_SUCCESS ? kResultDone : Failed(rc);
}

// Whether someone holds the file alone (a file that rests protected is nobody's).
bool HeldElsewhere(const std::string& path)
{
    cx::SharedFile probe;
    return probe.Open(path, cx::GENERIC_READ, cx::FILE_SHARE_NONE, cx::Disposition::OpenExisting) ==
           cx::ERROR_SHARING_VIOLATION;
}

int Serve(const Request& r)
{
    g_failure = cx::ERROR_SUCCESS;
    if (r.path.empty()) return kResultEmptyPath;
    // Protected requests and deletes wait for a file in use; the others go straight on.
    const bool waits = r.mode == Mode::Delete || r.options.protect;
    const uint32_t t0 = cx::GetTickCount();

    int result = kResultDone;
    for (;;) {
        cx::FileStatus status;
        const int32_t found = cx::GetFileStatus(r.path, status);
        const bool exists = found == cx::ERROR_SUCCESS;
        if (!exists && found != cx::ERROR_FILE_NOT_FOUND && found != cx::ERROR_PATH_NOT_FOUND) return Failed(found);
        if (!exists && r.mode != Mode::Write) return Failed(found, kResultMissing);
        if (exists && (status.attributes & cx::FILE_ATTRIBUTE_DIRECTORY) != 0) return Failed(cx::ERROR_ACCESS_DENIED);
        const bool resting = exists && (status.attributes & kProtectAttributes) == kProtectAttributes;
        if (r.mode == Mode::Read && r.time != nullptr && exists && TimeValueOf(status) == *r.time &&
            (!r.options.protect || resting)) {
            return kResultDone;  // unchanged since the caller last saw it, and resting as it should
        }

        // Reading never changes the file (a reader may have no right to), so a read needs
        // neither write access nor free space.
        if (exists && !resting && HeldElsewhere(r.path)) {
            result = kRetry;
        } else {
            switch (r.mode) {
            case Mode::Delete: result = DeleteFile(r, status.attributes); break;
            case Mode::Read: result = ReadFile(r); break;
            case Mode::Write: result = WriteFile(r, exists, status.attributes); break;
            }
        }
        if (result == kRetry) {
            if (waits && WaitForBusyFile(t0)) continue;
            g_failure = cx::ERROR_SHARING_VIOLATION;
            result = kResultBusy;
        }
        break;
    }

    if (r.options.protect && result == kResultDone && r.mode != Mode::Delete) {
        // The file rests protected; a file this process may not change keeps what it has.
        cx::FileStatus status;
        if (cx::GetFileStatus(r.path, status) == cx::ERROR_SUCCESS) {
            if ((status.attributes & kProtectAttributes) != kProtectAttributes) {
                cx::SetFileAttributes(r.path, kProtectAttributes);
            }
            if (r.time != nullptr) *r.time = TimeValueOf(status);
        }
    }
    return result;
}

void ThreadProc()
{
    WorkerState& s = State();
    std::unique_lock lock(s.mutex);
    s.running = true;
    s.done.notify_all();
    for (;;) {
        s.wake.wait(lock, [&s] { return s.pending || s.stop.load(); });
        if (s.stop.load()) break;
        Request request = s.slot;
        s.result = kResultDone;
        lock.unlock();
        const int result = Serve(request);
        lock.lock();
        s.result = result;
        s.failure = g_failure;
        s.slot = Request{};
        s.pending = false;
        s.done.notify_all();
    }
    if (s.pending) {
        // A request that arrived with the stop: release its caller.
        s.result = kResultFileError;
        s.slot = Request{};
        s.pending = false;
        s.done.notify_all();
    }
}

void StartLocked(WorkerState& s)
{
    if (s.thread.joinable()) return;
    {
        std::lock_guard lock(s.mutex);
        s.running = false;
        s.stop = false;
    }
    try {
        s.thread = std::thread(ThreadProc);
    } catch (const std::system_error&) {
        return;
    }
    std::unique_lock lock(s.mutex);
    s.done.wait_for(lock, std::chrono::milliseconds(1000), [&s] { return s.running; });
}

int StopLocked(WorkerState& s)
{
    if (!s.thread.joinable()) return 0;
    {
        std::lock_guard lock(s.mutex);
        s.stop = true;
    }
    s.wake.notify_all();
    s.thread.join();
    std::lock_guard lock(s.mutex);
    s.running = false;
    s.stop = false;
    return 0;
}

thread_local int32_t t_lastFailure = 0;

int Submit(Request request)
{
    WorkerState& s = State();
    std::lock_guard serial(s.serial);
    std::unique_lock lock(s.mutex);
    if (!s.running || s.stop.load()) {
        t_lastFailure = cx::ERROR_INVALID_HANDLE;
        return kResultFileError;
    }
    s.slot = std::move(request);
    s.pending = true;
    s.wake.notify_one();
    s.done.wait(lock, [&s] { return !s.pending; });
    t_lastFailure = s.failure;
    return s.result;
}

}  // namespace

CFileWorker::CFileWorker()
{
    WorkerState& s = State();
    std::lock_guard control(s.control);
    if (s.users++ == 0) StartLocked(s);
}

CFileWorker::~CFileWorker()
{
    WorkerState& s = State();
    std::lock_guard control(s.control);
    if (--s.users == 0) StopLocked(s);
}

void FileWorkerStart()
{
    WorkerState& s = State();
    std::lock_guard control(s.control);
    StartLocked(s);
}

int FileWorkerStop()
{
    WorkerState& s = State();
    std::lock_guard control(s.control);
    return StopLocked(s);
}

bool FileWorkerRunning()
{
    WorkerState& s = State();
    std::lock_guard lock(s.mutex);
    return s.running && !s.stop.load();
}

int FileWorkerRead(void* data, uint32_t length, FileWorkerOptions options, const std::string& path, uint32_t* time)
{
    return Submit({.mode = Mode::Read,
                   .buffer = data,
                   .length = data != nullptr ? length : 0,
                   .options = options,
                   .path = path,
                   .time = time});
}

int FileWorkerRead(std::string& text, FileWorkerOptions options, const std::string& path, uint32_t* time)
{
    return Submit({.mode = Mode::Read, .text = &text, .options = options, .path = path, .time = time});
}

int FileWorkerWrite(const void* data, uint32_t length, FileWorkerOptions options, const std::string& path,
                    uint32_t* time)
{
    return Submit({.mode = Mode::Write,
                   .data = data,
                   .length = data != nullptr ? length : 0,
                   .options = options,
                   .path = path,
                   .time = time});
}

int FileWorkerDelete(const std::string& path)
{
    return Submit({.mode = Mode::Delete, .path = path});
}

void ScrambleBytes(void* data, size_t length)
{
    auto* bytes = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] > 0x20) bytes[i] ^= kScrambleKey;
    }
}

int32_t FileWorkerLastError()
{
    return t_lastFailure;
}

bool FileTimeValue(const std::string& path, uint32_t* time)
{
    cx::FileStatus status;
    if (cx::GetFileStatus(path, status) != cx::ERROR_SUCCESS) return false;
    if (time != nullptr) *time = TimeValueOf(status);
    return true;
}
