// The file worker: the one thread of the process through which the voice database manager
// reads, writes and deletes its registration files. A request names a file and a buffer; the
// calling thread hands it over and is blocked until the worker has done it (whole requests are
// serialised, so any thread may call). For the callers the worker
//  - writes every file whole through a temporary file that replaces the old one only once all
//    of it is on the disk, so a failed write or a kill leaves the old file exactly as it was,
//  - waits, up to three minutes, for a file that another process holds open alone (protected
//    requests and deletes; other requests go straight on and find such a file busy at once),
//  - keeps "protected" files read-only and hidden between uses and tracks their last-write
//    time, so that a read of a file nobody changed since is skipped; a read never changes a
//    file, so it needs neither write access nor free space,
//  - scrambles the data of a request that asks for it with the system's one-byte rule.
// The worker state is process-wide. CFileWorker objects start the worker (the first one) and
// stop it (the last one); stopping wakes the thread, also from a wait for a busy file, and
// joins it. A request made while no worker runs fails with 1.
//
// Results: 0 done (also a read skipped because the file had not changed), -3 empty path,
// 1 file error (attributes, removal, opening or transferring data, memory), 2 the file is in
// use by another process (a protected request: for more than 180000 ms), 9 the file does not
// exist (read, delete). FileWorkerLastError tells why a request failed. A failed request
// leaves the caller's buffer or text, its time value and the file as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct FileWorkerOptions {
    uint8_t protect = 0;   // 1: the file rests read-only and hidden, its last-write time tracked
    uint8_t scramble = 0;  // 1: the data is scrambled in the file
};
static_assert(sizeof(FileWorkerOptions) == 2);

// The option sets of the manager's own scrambled files and of an installer's source files (not
// ours to protect).
inline constexpr FileWorkerOptions kProtectedScrambled{1, 1};
inline constexpr FileWorkerOptions kSourceScrambled{0, 1};

// How long a protected request waits for a file held by someone else, in milliseconds.
inline constexpr uint32_t kFileBusyTimeout = 180000;

// The key of the scrambling rule. No key maps every byte above 0x20 to a value above 0x20;
// this one keeps every byte of UTF-8 text above 0x20 except "<" (0x3C), which is scrambled to a
// blank; the text formats written scrambled therefore never hold a bare "<" (they escape it).
inline constexpr uint8_t kScrambleKey = 0x1C;

class CFileWorker {
public:
    CFileWorker();
    ~CFileWorker();
    CFileWorker(const CFileWorker&) = delete;
    CFileWorker& operator=(const CFileWorker&) = delete;
};

// Starts the worker thread unless it runs already and waits until it has started.
void FileWorkerStart();
// Stops the worker: wakes it, lets it end the request in hand and joins it. 0.
int FileWorkerStop();
bool FileWorkerRunning();

// Reads at most length bytes into data (the rest of the buffer is left alone). time (may be
// null) holds the last-write time that the caller saw: with protect, a file whose time equals
// it is not read again, and after the request it holds the file's time.
int FileWorkerRead(void* data, uint32_t length, FileWorkerOptions options, const std::string& path,
                   uint32_t* time);
// Reads the whole file and appends it to text.
int FileWorkerRead(std::string& text, FileWorkerOptions options, const std::string& path, uint32_t* time);
// Writes length bytes of data over the file (created when missing). The caller's data is not
// changed; with scramble, a scrambled copy is written.
int FileWorkerWrite(const void* data, uint32_t length, FileWorkerOptions options, const std::string& path,
                    uint32_t* time);
// Removes the file, waiting for it like a protected request.
int FileWorkerDelete(const std::string& path);
// The platform code (ResultCodes.h) behind the last request this thread made: what went wrong
// ("permission denied", "disk full", ...); ERROR_SUCCESS after a success.
int32_t FileWorkerLastError();

// Exclusive-or with kScrambleKey of every byte above 0x20; bytes 0x00 to 0x20 stay as they are.
// Applying it twice gives back every byte whose scrambled value stays above 0x20.
void ScrambleBytes(void* data, size_t length);

// The time value that the worker keeps for a file: its last-write time in milliseconds since
// 1970, modulo 2^32 (never 0, which asks for a read whatever the file's time). Only compared for
// equality, so two writes within one second are told apart. false when the file has no status.
bool FileTimeValue(const std::string& path, uint32_t* time);
