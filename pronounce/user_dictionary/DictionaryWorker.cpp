/*
 * Runs every user dictionary file request on one background thread. Begin holds m_serial, fills
 * m_request under m_mutex and wakes ThreadProc. ThreadProc copies the request and runs Serve. If a
 * wait dialog is open, it keeps that dialog up for minimumShowMs and posts its close. Then it
 * stores m_result and clears m_busy, and Wait hands back the result and releases m_serial. Serve
 * takes the folder lock file and waits out other holders of the target file. Work clears the
 * file's rest marks, re-reads the file when its stamp differs and applies Put or Remove to the
 * table. It then replaces the file whole, sets the marks again and updates the stamp.
 */
#include "pronounce/user_dictionary/DictionaryWorker.h"

#include <system_error>

#include "platform/Clock.h"
#include "platform/FileAttributes.h"
#include "platform/ResultCodes.h"
#include "platform/SharedFile.h"
#include "pronounce/user_dictionary/DictionaryText.h"

namespace {

constexpr int kDone = 0;
constexpr int kFileError = 1;
constexpr int kBusy = 2;
// Only ReadWhole returns it, and Serve turns it into another round through WaitTurn.
constexpr int kRetry = -1;  // internal: someone else holds the file; wait and try again

constexpr uint32_t kRestMarks = cx::FILE_ATTRIBUTE_READONLY | cx::FILE_ATTRIBUTE_HIDDEN;
// Every worker of every process holds this file of the folder for a whole request.
constexpr const char* kFolderLock = ".udic-lock";

int ReadWhole(const std::filesystem::path& path, std::string& text)
{
    cx::SharedFile file;
    // The file is opened exclusively, so a sharing violation means another handle is open on it.
    const int32_t rc = file.Open(path, cx::GENERIC_READ, cx::FILE_SHARE_NONE, cx::Disposition::OpenExisting);
    if (rc == cx::ERROR_SHARING_VIOLATION) return kRetry;
    if (rc != cx::ERROR_SUCCESS) return kFileError;
    char chunk[4096];
    for (;;) {
        uint32_t got = 0;
        if (file.Read(chunk, sizeof chunk, got) != cx::ERROR_SUCCESS) return kFileError;
        // A read of zero bytes is the end of the file.
        if (got == 0) return kDone;
        text.append(chunk, got);
    }
}

// Writes the text beside the file and renames it over the file.
int ReplaceWhole(const std::filesystem::path& path, const std::string& text)
{
    // For "my.udc" this is ".my.udc.new" in the same folder, so the rename below does not cross
    // file systems.
    const std::filesystem::path fresh = path.parent_path() / ("." + path.filename().string() + ".new");
    {
        cx::SharedFile file;
        if (file.Open(fresh, cx::GENERIC_WRITE, cx::FILE_SHARE_NONE, cx::Disposition::CreateAlways) !=
            cx::ERROR_SUCCESS) {
            return kFileError;
        }
        // Empty text leaves an empty file, created without any write.
        if (!text.empty() && file.Write(text.data(), static_cast<uint32_t>(text.size())) != cx::ERROR_SUCCESS) {
            file.Close();
            // The file is closed first, then the partial copy is removed. Removal errors are
            // ignored because the write has already failed.
            std::error_code ec;
            std::filesystem::remove(fresh, ec);
            return kFileError;
        }
    }
    std::error_code ec;
    // std::filesystem::rename replaces an existing file at path.
    std::filesystem::rename(fresh, path, ec);
    if (ec) {
        std::filesystem::remove(fresh, ec);
        return kFileError;
    }
    return kDone;
}

}  // namespace

uint32_t CDictionaryWorker::StampOf(int64_t lastWriteTimeNs)
{
    // Microseconds, so that two writes within one second are told apart; compared for equality.
    const auto stamp = static_cast<uint32_t>(static_cast<uint64_t>(lastWriteTimeNs / 1000));
    return stamp == 0 ? 1 : stamp;
}

CDictionaryWorker::CDictionaryWorker(std::filesystem::path folder, DictionaryWorkerOptions options)
    : m_folder(std::move(folder)), m_options(options)
{
    // The thread starts in the body, after every member it uses has been constructed.
    m_thread = std::thread([this] { ThreadProc(); });
}

CDictionaryWorker::~CDictionaryWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    // ThreadProc returns only when it is not busy, so a request being served is finished before
    // join returns.
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void CDictionaryWorker::Begin(Operation operation, CWordTable* table, const CWordEntry* entry,
                              const std::string& fileName, uint32_t* stamp)
{
    // A second requester blocks here until the first one's Wait has released m_serial.
    std::unique_lock serial(m_serial);
    {
        std::lock_guard lock(m_mutex);
        m_request = Request{operation, table, entry, fileName, stamp};
        m_result = kDone;
        m_cancel = false;
        m_busy = true;
    }
    // The lock moves into the member so that Wait can release it. A std::mutex must be unlocked by
    // the thread that locked it, which is why Begin and Wait must run on the same thread.
    m_requestLock = std::move(serial);
    m_wake.notify_all();
}

bool CDictionaryWorker::WaitFor(uint32_t timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // Reads no result and keeps m_serial held, so a Wait must still follow.
    return m_done.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_busy; });
}

int CDictionaryWorker::Wait()
{
    int result = kDone;
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return !m_busy; });
        result = m_result;
    }
    if (m_requestLock.owns_lock()) m_requestLock.unlock();
    return result;
}

int CDictionaryWorker::Run(Operation operation, CWordTable* table, const CWordEntry* entry,
                           const std::string& fileName, uint32_t* stamp)
{
    Begin(operation, table, entry, fileName, stamp);
    return Wait();
}

bool CDictionaryWorker::IsBusy()
{
    std::lock_guard lock(m_mutex);
    return m_busy;
}

void CDictionaryWorker::Cancel()
{
    std::lock_guard lock(m_mutex);
    if (m_busy) m_cancel = true;
}

void CDictionaryWorker::SetWaitTarget(cx::PostTarget* target)
{
    std::lock_guard lock(m_mutex);
    m_waitTarget = target;
}

void CDictionaryWorker::PostToWait(uint32_t message, uintptr_t wParam)
{
    std::lock_guard lock(m_mutex);
    if (m_waitTarget != nullptr) m_waitTarget->Post(message, wParam, 0);
}

void CDictionaryWorker::ThreadProc()
{
    for (;;) {
        Request request;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_busy; });
            // With stop and a pending request both set, the request is served before the thread
            // ends.
            if (m_stop && !m_busy) return;
            request = m_request;
        }
        const uint32_t t0 = cx::GetTickCount();
        // An empty file name ends as done without touching any file.
        const int result = request.fileName.empty() ? kDone : Serve(request, t0);
        bool dialogOpen = false;
        {
            std::lock_guard lock(m_mutex);
            dialogOpen = m_waitTarget != nullptr;
        }
        if (dialogOpen) {
            // The wait dialog stays long enough to be read.
            const uint32_t elapsed = cx::GetTickCount() - t0;
            if (elapsed < m_options.minimumShowMs) cx::Sleep(m_options.minimumShowMs - elapsed);
            PostToWait(WM_WAIT_CLOSE, 0);
        }
        {
            std::lock_guard lock(m_mutex);
            m_result = result;
            // The copy held pointers into the requester's data, and they are dropped before the
            // requester is released.
            m_request = Request{};
            m_cancel = false;
            m_busy = false;
        }
        m_done.notify_all();
    }
}

int CDictionaryWorker::WaitTurn(uint32_t t0)
{
    {
        std::lock_guard lock(m_mutex);
        // A cancel or stop ends the wait at once with result 2.
        if (m_cancel || m_stop) return kBusy;
    }
    cx::Sleep(10);
    // t0 is when the request started, so the limit covers all of the request's waits together, for
    // the folder lock and for the file alike.
    return cx::GetTickCount() - t0 > m_options.busyLimitMs ? kBusy : kDone;
}

int CDictionaryWorker::Serve(const Request& request, uint32_t t0)
{
    std::error_code ec;
    // Errors are ignored here. A folder that cannot be made shows up at the lock open below as a
    // file error.
    std::filesystem::create_directories(m_folder, ec);
    // The folder's lock: another process's request on this folder runs to its end first.
    cx::SharedFile folderLock;
    for (;;) {
        // OpenAlways creates the lock file when it is missing. The exclusive handle lives until
        // Serve returns, so the whole read-modify-write below runs under it.
        const int32_t rc = folderLock.Open(m_folder / kFolderLock, cx::GENERIC_READ | cx::GENERIC_WRITE,
                                           cx::FILE_SHARE_NONE, cx::Disposition::OpenAlways);
        if (rc == cx::ERROR_SUCCESS) break;
        if (rc != cx::ERROR_SHARING_VIOLATION) return kFileError;
        if (WaitTurn(t0) != kDone) return kBusy;
    }

    const std::filesystem::path path = m_folder / request.fileName;
    for (;;) {
        cx::FileStatus status;
        const bool exists = cx::GetFileStatus(path, status) == cx::ERROR_SUCCESS;
        // Deleting a file that does not exist counts as done.
        if (!exists && request.operation == Operation::Delete) return kDone;
        if (exists && (status.attributes & cx::FILE_ATTRIBUTE_DIRECTORY) != 0) return kFileError;
        if (exists && (status.attributes & kRestMarks) == 0) {
            // Marks cleared: taken by someone, unless nobody holds it open.
            cx::SharedFile probe;
            // The probe is scoped to this block and goes away before Work runs, so it never holds
            // the file during the work.
            const int32_t rc = probe.Open(path, cx::GENERIC_READ, cx::FILE_SHARE_NONE, cx::Disposition::OpenExisting);
            if (rc == cx::ERROR_SHARING_VIOLATION) {
                if (WaitTurn(t0) != kDone) return kBusy;
                continue;
            }
        }
        const int result = Work(request, path, exists);
        if (result != kRetry) return result;
        if (WaitTurn(t0) != kDone) return kBusy;
    }
}

int CDictionaryWorker::Work(const Request& request, const std::filesystem::path& path, bool exists)
{
    // Posted before anything on disk changes. From here the dialog is told the work can no longer
    // be cancelled.
    PostToWait(WM_WAIT_CANCEL_STATE, 0);
    // Clearing the marks shows other processes that the file is in use.
    if (exists && cx::SetFileAttributes(path, 0) != cx::ERROR_SUCCESS) return kFileError;
    if (request.operation == Operation::Delete) {
        return cx::DeleteFile(path) == cx::ERROR_SUCCESS ? kDone : kFileError;
    }

    CWordTable* table = request.table;
    // A new file is always written, even for a plain Load.
    bool write = !exists;
    if (exists) {
        cx::FileStatus status;
        if (cx::GetFileStatus(path, status) != cx::ERROR_SUCCESS) return kFileError;
        const uint32_t stamp = StampOf(status.lastWriteTimeNs);
        // With no stamp, or with a stamp that no longer matches, the file is read again. A
        // matching stamp means the table already holds this file's contents.
        if (request.stamp == nullptr || *request.stamp != stamp) {
            std::string text;
            const int rc = ReadWhole(path, text);
            if (rc != kDone) return rc;
            // With a null table the text is read and discarded, which still tests that the file
            // can be read.
            if (table != nullptr) ReadDictionaryText(text, *table);
        }
    }
    if (table != nullptr && request.entry != nullptr) {
        if (request.operation == Operation::Put) {
            // A word already present is overwritten in place; otherwise the entry is inserted.
            if (CWordEntry* found = table->DictFind(request.entry->word)) {
                *found = *request.entry;
            } else {
                table->DictInsert(*request.entry);
            }
            write = true;
        } else if (request.operation == Operation::Remove) {
            table->DictRemove(request.entry->word);
            write = true;
        }
    }
    if (write) {
        // With a null table an empty file is written.
        const int rc = ReplaceWhole(path, table != nullptr ? WriteDictionaryText(*table) : std::string());
        if (rc != kDone) return rc;
    }
    PostToWait(WM_WAIT_CANCEL_STATE, 0);
    if (cx::SetFileAttributes(path, kRestMarks) != cx::ERROR_SUCCESS) return kFileError;
    cx::FileStatus status;
    if (cx::GetFileStatus(path, status) != cx::ERROR_SUCCESS) return kFileError;
    // The stamp is taken after the marks are set, from the file's write time.
    if (request.stamp != nullptr) *request.stamp = StampOf(status.lastWriteTimeNs);
    return kDone;
}
