// Files of nested tagged chunks (RIFF): a four-character id, a 32-bit size and the data, where
// "RIFF" and "LIST" chunks carry a form type and hold further chunks. A stack of the chunks open
// for writing (or entered for reading) counts every byte written into all enclosing chunks and
// limits a reader to the children of one chunk. File errors never escape: they are kept as a
// cause code and text. A chunk that claims more bytes than its parent (or the file) holds is
// never entered. Owns the file when it opened it. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "seqlib/model/File.h"
#include "seqlib/model/TruxApi.h"

class CExtendBuffer;

struct CHUNK_INFO {
    uint32_t id;
    uint32_t form;      // 0 when the chunk has none
    uint32_t position;  // of the data in the file (after the form type)
    uint32_t size;      // of the data (without the form type)
};

// A four-character id, first character in the lowest byte.
constexpr uint32_t MakeFourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}
// The ids of the chunks that hold others.
inline constexpr uint32_t kRiff = MakeFourCC("RIFF");
inline constexpr uint32_t kList = MakeFourCC("LIST");

class TRUX_API CxRiff {
public:
    CxRiff();
    explicit CxRiff(const std::string& path);
    explicit CxRiff(CFile* file);  // the caller's file, used as it is
    virtual ~CxRiff();
    CxRiff(const CxRiff&) = delete;
    CxRiff& operator=(const CxRiff&) = delete;

    int Open(const std::string& path, unsigned mode);
    int Close();
    int IsOpen() const;
    static int Remove(const std::string& path);
    static int Rename(const std::string& from, const std::string& to);
    int Seek(int64_t offset, int from);
    int64_t GetPosition() const;
    uint32_t Read(void* buffer, uint32_t n);
    uint32_t Read(CExtendBuffer& buffer, uint32_t n);
    int Write(const void* buffer, uint32_t n);

    int FindFirstChunk(CHUNK_INFO* record);
    int FindNextChunk(CHUNK_INFO* record);
    int Descend(CHUNK_INFO* record, uint32_t id, uint32_t form);
    int Ascend();
    static int ChunkHasForm(uint32_t id);
    int ReadCkHeadAt(uint32_t position, CHUNK_INFO* record);

    int CreateChunk(uint32_t id, uint32_t form);
    int AddData(const void* bytes, uint32_t n);
    int AddData(CExtendBuffer& buffer);
    int AddData(CFile& source, uint32_t offset, uint32_t length);
    virtual int CloseChunk();

    int GetError(int clear);
    const std::string& GetErrorText() const { return m_errorText; }
    void SetError(int code, const std::string& text);
    // Shows "'Riff' error !" with the error text when an error is set, then clears it.
    void ErrorMessageBox();
    // Sets the error of a file cause; err is the system's error number behind it, when known.
    void DoFileException(int cause, int err = 0);
    // The system's error number behind the last file error (ENOSPC, EFBIG...); 0 when unknown.
    int GetErrorErrno() const { return m_errno; }

protected:
    // Size fields in big-endian order (the MIDI file writer's chunks).
    virtual bool BigEndianSizes() const { return false; }

private:
    uint32_t EncodeSize(uint32_t size) const;
    // Region of the current chunk's children: [start, end).
    uint32_t RegionStart() const;
    uint32_t RegionEnd() const;
    bool Failed();  // takes the file's cause into the error state; always true

    CFile* m_file = nullptr;
    std::unique_ptr<CFile> m_ownFile;
    std::vector<CHUNK_INFO> m_stack;
    int m_error = 0;
    int m_errno = 0;
    std::string m_errorText;
};
