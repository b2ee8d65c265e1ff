// CDictionaryWorker: the one thread of the process that reads, writes and deletes user
// dictionary files. A requester fills the request block and waits until the worker has served
// it; requests are served one after another (a second requester waits for the first to be
// done), so no request block is ever overwritten while it is busy.
//
// Between processes a file rests read-only and hidden; while a worker works on it the marks are
// cleared. A file whose marks are cleared and that someone else holds open exclusively is
// waited for, up to the busy limit (180,000 ms unless the owner sets another), or until the
// request is cancelled: result 2. Every worker of every process also takes the dictionary
// folder's lock file for the whole of a request, so that a read-modify-write of one process
// never interleaves with another's, and a file is replaced whole (written beside it, then
// renamed over it), so that a failed write never leaves half a dictionary.
//
// A save re-reads a file that changed since the requester's stamp before it puts its entry in
// or takes its word out, so that words another process wrote meanwhile stay.
//
// Results: 0 done, 1 a file error, 2 the file could not be taken in time or the wait was
// cancelled. Any thread may request; the worker talks to an open wait dialog only through the
// posted messages 1025 (close) and 1026 (wParam 0: the work can no longer be cancelled).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "platform/MessageQueue.h"
#include "pronounce/user_dictionary/WordTable.h"

inline constexpr uint32_t WM_WAIT_CLOSE = 1025;
inline constexpr uint32_t WM_WAIT_CANCEL_STATE = 1026;

struct DictionaryWorkerOptions {
    uint32_t busyLimitMs = 180000;   // how long a file held by someone else is waited for
    uint32_t minimumShowMs = 1000;   // an open wait dialog stays at least this long
};

class CDictionaryWorker {
public:
    enum class Operation { Load, Put, Remove, Delete };

    CDictionaryWorker(std::filesystem::path folder, DictionaryWorkerOptions options);
    ~CDictionaryWorker();  // stops the worker; a request in hand ends first
    CDictionaryWorker(const CDictionaryWorker&) = delete;
    CDictionaryWorker& operator=(const CDictionaryWorker&) = delete;

    // The requester side: Begin fills the block (waiting for an earlier request to finish) and
    // hands it over; Wait blocks until it is served and gives its result. A request is one
    // Begin and one Wait on the same thread, or Run for both.
    void Begin(Operation operation, CWordTable* table, const CWordEntry* entry, const std::string& fileName,
               uint32_t* stamp);
    int Wait();
    // Waits up to timeoutMs; true when the request in hand was served.
    bool WaitFor(uint32_t timeoutMs);
    int Run(Operation operation, CWordTable* table, const CWordEntry* entry, const std::string& fileName,
            uint32_t* stamp);

    // For the wait dialog: whether a request waits or runs, and the cancel of the request in
    // hand (a cancel set before the worker takes the request still counts).
    bool IsBusy();
    void Cancel();
    // The open wait dialog (null when none).
    void SetWaitTarget(cx::PostTarget* target);

    const DictionaryWorkerOptions& Options() const { return m_options; }
    const std::filesystem::path& Folder() const { return m_folder; }

    // The stamp that stands for a file's last write (0 is never a stamp: it forces a read).
    static uint32_t StampOf(int64_t lastWriteTimeNs);

private:
    struct Request {
        Operation operation = Operation::Load;
        CWordTable* table = nullptr;
        const CWordEntry* entry = nullptr;
        std::string fileName;
        uint32_t* stamp = nullptr;
    };

    void ThreadProc();
    int Serve(const Request& request, uint32_t t0);
    int Work(const Request& request, const std::filesystem::path& path, bool exists);
    // 0 when the wait for a busy file may go on; 2 when the limit passed or a cancel came.
    int WaitTurn(uint32_t t0);
    void PostToWait(uint32_t message, uintptr_t wParam);

    const std::filesystem::path m_folder;
    const DictionaryWorkerOptions m_options;

    std::mutex m_serial;  // one request at a time, from Begin to the end of Wait

    std::mutex m_mutex;  // the block and the flags
    std::condition_variable m_wake;
    std::condition_variable m_done;
    Request m_request;
    int m_result = 0;
    bool m_busy = false;
    bool m_cancel = false;
    bool m_stop = false;
    cx::PostTarget* m_waitTarget = nullptr;
    std::unique_lock<std::mutex> m_requestLock;  // held by the requester from Begin to Wait
    std::thread m_thread;
};
