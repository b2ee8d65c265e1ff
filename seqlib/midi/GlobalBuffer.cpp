/*
 * Holds one owned block of bytes, either allocated at a given size or filled with a whole file.
 * Every Create first frees the current block, so a failed Create leaves the object empty. The file
 * Creates record a cause in m_cause, and Detach hands the block over and leaves the object empty.
 */
#include "seqlib/midi/GlobalBuffer.h"

#include <cstring>
#include <new>

#include "seqlib/model/File.h"

CxGlobalBuffer::CxGlobalBuffer(uint32_t size, int fixed, int zeroInit)
{
    Create(size, fixed, zeroInit);
}

CxGlobalBuffer::CxGlobalBuffer(const std::string& path, int fixed)
{
    Create(path, fixed);
}

CxGlobalBuffer::CxGlobalBuffer(CFile& file, int fixed)
{
    Create(file, fixed);
}

CxGlobalBuffer::~CxGlobalBuffer() = default;

uint8_t* CxGlobalBuffer::Create(uint32_t size, int /*fixed*/, int zeroInit)
{
    Delete();
    if (size == 0) {
        return nullptr;
    }
    // With zeroInit the array is value-initialised to zeros. Allocation failure yields null and a
    // size of 0 instead of throwing.
    m_data.reset(zeroInit ? new (std::nothrow) uint8_t[size]() : new (std::nothrow) uint8_t[size]);
    m_size = m_data ? size : 0;
    return m_data.get();
}

uint8_t* CxGlobalBuffer::Create(const std::string& path, int fixed)
{
    Delete();
    m_cause = CFile::none;
    CFile file;
    if (!file.Open(path, CFile::modeRead, &m_cause)) {
        return nullptr;
    }
    return Create(file, fixed);
}

uint8_t* CxGlobalBuffer::Create(CFile& file, int fixed)
{
    Delete();
    m_cause = CFile::none;
    // A negative length or one above 32 bits is invalid. An empty file returns null with cause
    // none.
    const int64_t length = file.GetLength();
    if (length < 0) {
        m_cause = CFile::invalidFile;
        return nullptr;
    }
    if (length > 0xFFFFFFFF) {
        m_cause = CFile::invalidFile;
        return nullptr;
    }
    if (length == 0) {
        return nullptr;
    }
    if (file.Seek(0, 0) < 0 || !Create(static_cast<uint32_t>(length), fixed, 0)) {
        // A failed seek or allocation takes the file's cause when it has one, else a generic
        // cause.
        m_cause = file.GetLastCause() ? file.GetLastCause() : CFile::genericException;
        Delete();
        return nullptr;
    }
    // A short read frees the block and takes the file's cause, else end of file, so a partial file
    // is never returned.
    uint32_t got = file.Read(m_data.get(), m_size);
    if (got != m_size) {
        m_cause = file.GetLastCause() ? file.GetLastCause() : CFile::endOfFile;
        Delete();
        return nullptr;
    }
    return m_data.get();
}

void CxGlobalBuffer::Delete()
{
    m_data.reset();
    m_size = 0;
}

std::unique_ptr<uint8_t[]> CxGlobalBuffer::Detach()
{
    // The size is cleared before the move so the object never reports bytes it no longer owns.
    m_size = 0;
    return std::move(m_data);
}

const char* CxGlobalBuffer::GetErrorMessage(int cause)
{
    static const char* const names[] = {
        "None", "Generic", "File Not Found", "Bad Path", "Too Many Open Files", "Access Denied",
        "Invalid File", "Remove Current Dir", "Directory Full", "Bad Seek", "Hard IO Error",
        "Sharing Violation", "Lock Violation", "Disk Full", "End Of File",
    };
    // Causes outside 0..14 map to "None" instead of reading past the table.
    return cause >= 0 && cause <= 14 ? names[cause] : names[0];
}
