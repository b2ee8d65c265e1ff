// A file read whole into one block of memory (Standard MIDI Files and section text files are
// read this way), or a block of a given size. Owns the block until Delete or Detach. One
// thread at a time. A read that fails keeps the file error's cause (0..14) and yields null.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "seqlib/model/TruxApi.h"

class CFile;

class TRUX_API CxGlobalBuffer {
public:
    CxGlobalBuffer() = default;
    CxGlobalBuffer(uint32_t size, int fixed, int zeroInit);
    CxGlobalBuffer(const std::string& path, int fixed);
    CxGlobalBuffer(CFile& file, int fixed);
    virtual ~CxGlobalBuffer();
    CxGlobalBuffer(const CxGlobalBuffer&) = delete;
    CxGlobalBuffer& operator=(const CxGlobalBuffer&) = delete;

    // null for size 0 or without memory.
    uint8_t* Create(uint32_t size, int fixed, int zeroInit);
    // The whole file; null when it cannot be opened or read (cause kept) or is empty
    // (no cause). Files of 4 GB or more are refused as invalid.
    uint8_t* Create(const std::string& path, int fixed);
    uint8_t* Create(CFile& file, int fixed);
    void Delete();
    // Hands the block to the caller; null when empty.
    std::unique_ptr<uint8_t[]> Detach();

    uint8_t* GetBuffer() const { return m_data.get(); }
    uint32_t GetSize() const { return m_size; }
    int GetLastError() const { return m_cause; }
    // "None", "Generic", "File Not Found", ... for causes 0..14; "None" for others.
    static const char* GetErrorMessage(int cause);

private:
    std::unique_ptr<uint8_t[]> m_data;
    uint32_t m_size = 0;
    int m_cause = 0;
};
