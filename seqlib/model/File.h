// A binary file of the class library: open, read, write, seek, length. It never throws: every
// failure leaves a cause code (the file-exception causes 0..14 below) that the call returns or
// that GetLastCause reports. One thread at a time; owns its open stream, closed by Close or the
// destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "seqlib/model/TruxApi.h"

class TRUX_API CFile {
public:
    enum Cause : int {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,  // create or truncate
    };

    CFile() = default;
    ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens path; 1, or 0 with the cause in *cause (when given) and GetLastCause.
    int Open(const std::string& path, unsigned flags, int* cause = nullptr);
    // Reads a caller's bytes as a file (read only); the bytes must outlive the file.
    int OpenMemory(const void* data, size_t size);
    void Close();
    bool IsOpen() const { return m_fp != nullptr; }

    // Bytes read (fewer at the end of the file); a read error sets the cause and returns 0.
    uint32_t Read(void* dst, uint32_t n);
    // 1 when all n bytes were written; else 0 with the cause set.
    int Write(const void* src, uint32_t n);
    // New position, or -1 with the cause set (origin 0 begin, 1 current, 2 end).
    int64_t Seek(int64_t offset, int origin);
    int64_t GetPosition() const;
    int64_t GetLength() const;
    int Flush();
    // Cuts or extends the file to length bytes; 1, or 0 with the cause set.
    int SetLength(int64_t length);

    int GetLastCause() const { return m_cause; }
    // The system's error number behind the last cause that a system call gave (0 for none).
    int GetLastErrno() const { return m_errno; }
    const std::string& GetFilePath() const { return m_path; }

    // The cause's name: "None", "Generic Error", "File Not Found", ...
    static const char* GetCauseName(int cause);
    static int CauseFromErrno(int err);

private:
    std::FILE* m_fp = nullptr;
    std::string m_path;
    int m_cause = none;
    int m_errno = 0;
    bool m_memoryEmpty = false;
};
