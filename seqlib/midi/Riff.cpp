/*
 * Reads and writes chunked files through a CFile, with m_stack holding the chunks currently
 * entered or being written. Reading: FindFirstChunk and FindNextChunk walk the children of the top
 * of the stack, Descend pushes a matching child and Ascend pops it, seeking past its data.
 * Writing: CreateChunk appends a header with a zero size and pushes the chunk, AddData appends
 * bytes and adds their count to every open chunk, and CloseChunk pops the top and patches its size
 * field. Every I/O failure goes through Failed or DoFileException into m_error, m_errno and
 * m_errorText instead of being thrown.
 */
#include "seqlib/midi/Riff.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/MessageBox.h"
#include "seqlib/model/ByteOrder.h"
#include "seqlib/model/ExtendBuffer.h"

namespace {

uint32_t Swap32(uint32_t v)
{
    // Reverses the four bytes, e.g. 0x11223344 becomes 0x44332211.
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

}  // namespace

CxRiff::CxRiff() = default;

CxRiff::CxRiff(const std::string& path)
{
    // A failed open is only recorded in the error state; IsOpen then reports 0.
    Open(path, CFile::modeReadWrite);
}

CxRiff::CxRiff(CFile* file) : m_file(file) {}

CxRiff::~CxRiff()
{
    Close();
}

int CxRiff::Open(const std::string& path, unsigned mode)
{
    auto file = std::make_unique<CFile>();
    int cause = 0;
    // On failure the current file, owned or not, is left as it was.
    if (!file->Open(path, mode, &cause)) {
        DoFileException(cause);
        return 0;
    }
    m_ownFile = std::move(file);
    m_file = m_ownFile.get();
    m_stack.clear();
    return 1;
}

int CxRiff::Close()
{
    // A file handed in by the caller is neither closed nor dropped; only a file this object opened
    // is closed.
    if (!m_ownFile) {
        return 0;
    }
    m_ownFile->Close();
    m_ownFile.reset();
    m_file = nullptr;
    m_stack.clear();
    return 1;
}

int CxRiff::IsOpen() const
{
    return m_file && m_file->IsOpen() ? 1 : 0;
}

int CxRiff::Remove(const std::string& path)
{
    return std::remove(path.c_str()) == 0 ? 1 : 0;
}

int CxRiff::Rename(const std::string& from, const std::string& to)
{
    return std::rename(from.c_str(), to.c_str()) == 0 ? 1 : 0;
}

bool CxRiff::Failed()
{
    // Uses the file's own last cause when it has one, otherwise the generic cause.
    DoFileException(m_file && m_file->GetLastCause() ? m_file->GetLastCause() : CFile::genericException,
                    m_file ? m_file->GetLastErrno() : 0);
    return true;
}

int CxRiff::Seek(int64_t offset, int from)
{
    if (!IsOpen() || m_file->Seek(offset, from) < 0) {
        Failed();
        return 0;
    }
    return 1;
}

int64_t CxRiff::GetPosition() const
{
    return m_file ? m_file->GetPosition() : -1;
}

uint32_t CxRiff::Read(void* buffer, uint32_t n)
{
    if (!IsOpen()) {
        Failed();
        return 0;
    }
    uint32_t got = m_file->Read(buffer, n);
    // A short read is not an error; only reading nothing of a nonzero request while the file
    // reports a cause is.
    if (got == 0 && n && m_file->GetLastCause()) {
        Failed();
    }
    return got;
}

uint32_t CxRiff::Read(CExtendBuffer& buffer, uint32_t n)
{
    if (!IsOpen()) {
        Failed();
        return 0;
    }
    int cause = 0;
    uint32_t got = buffer.Load(m_file, n, &cause);
    if (cause) {
        DoFileException(cause);
    }
    return got;
}

int CxRiff::Write(const void* buffer, uint32_t n)
{
    if (!IsOpen() || !m_file->Write(buffer, n)) {
        Failed();
        return 0;
    }
    return 1;
}

uint32_t CxRiff::EncodeSize(uint32_t size) const
{
    // Used both for sizes read and sizes written, so a big-endian subclass round-trips its own
    // files.
    return BigEndianSizes() ? Swap32(size) : size;
}

uint32_t CxRiff::RegionStart() const
{
    return m_stack.empty() ? 0 : m_stack.back().position;
}

uint32_t CxRiff::RegionEnd() const
{
    if (m_stack.empty()) {
        const int64_t length = m_file ? m_file->GetLength() : 0;
        // With nothing entered the region is the whole file, capped at 32 bits.
        return static_cast<uint32_t>(std::clamp<int64_t>(length, 0, 0xFFFFFFFF));
    }
    const CHUNK_INFO& top = m_stack.back();
    // Clamped so a chunk near the 4 GiB limit cannot wrap to a small end.
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{top.position} + top.size, 0xFFFFFFFF));
}

int CxRiff::ChunkHasForm(uint32_t id)
{
    return id == kRiff || id == kList ? 1 : 0;
}

int CxRiff::ReadCkHeadAt(uint32_t position, CHUNK_INFO* record)
{
    if (!record || !Seek(position, 0)) {
        return 0;
    }
    uint8_t head[8];
    if (Read(head, 8) != 8) {
        return 0;
    }
    // Position starts right after the 8-byte header.
    CHUNK_INFO r{ReadLe32(head), 0, position + 8, EncodeSize(ReadLe32(head + 4))};
    if (ChunkHasForm(r.id)) {
        uint8_t form[4];
        // A form chunk too small to hold its form type is broken.
        if (r.size < 4 || Read(form, 4) != 4) {
            return 0;
        }
        r.form = ReadLe32(form);
        // For form chunks the form type is taken out of size and position, so both describe only
        // the children.
        r.size -= 4;
        r.position += 4;
    }
    *record = r;
    return 1;
}

int CxRiff::FindFirstChunk(CHUNK_INFO* record)
{
    const uint32_t start = RegionStart();
    // Needs room for a whole 8-byte header inside the region; 64-bit sums keep a large start from
    // wrapping.
    if (uint64_t{start} + 8 > RegionEnd()) {
        return 0;
    }
    return ReadCkHeadAt(start, record);
}

int CxRiff::FindNextChunk(CHUNK_INFO* record)
{
    if (!record) {
        return 0;
    }
    // The next header follows the previous chunk's data directly.
    const uint64_t next = uint64_t{record->position} + record->size;
    if (next + 8 > RegionEnd()) {
        return 0;
    }
    return ReadCkHeadAt(static_cast<uint32_t>(next), record);
}

int CxRiff::Descend(CHUNK_INFO* record, uint32_t id, uint32_t form)
{
    CHUNK_INFO r{};
    for (int ok = FindFirstChunk(&r); ok; ok = FindNextChunk(&r)) {
        // Chunks without a form have form 0, so callers look for them with form 0.
        if (r.id != id || r.form != form) {
            continue;
        }
        // A chunk that claims more than its parent holds is never entered.
        if (uint64_t{r.position} + r.size > RegionEnd()) {
            return 0;
        }
        m_stack.push_back(r);
        if (record) {
            *record = r;
        }
        // On success the file is positioned at the chunk's data (after its form type).
        return Seek(r.position, 0);
    }
    return 0;
}

int CxRiff::Ascend()
{
    if (m_stack.empty()) {
        return 0;
    }
    // The end is read before popping, so the seek lands just past the left chunk's data.
    const uint32_t end = RegionEnd();
    m_stack.pop_back();
    return Seek(end, 0);
}

int CxRiff::CreateChunk(uint32_t id, uint32_t form)
{
    // A new chunk goes at the end of the open chunk's data, or at the end of the file at top
    // level.
    const uint32_t at = RegionEnd();
    const uint32_t header = form ? 12 : 8;
    uint8_t bytes[12];
    WriteLe32(bytes, id);
    WriteLe32(bytes + 4, 0);
    WriteLe32(bytes + 8, form);
    if (!Seek(at, 0) || !Write(bytes, header)) {
        return 0;
    }
    for (CHUNK_INFO& c : m_stack) {
        // The header counts toward every enclosing chunk; the new chunk itself starts at size 0.
        c.size += header;
    }
    m_stack.push_back({id, form, at + header, 0});
    return 1;
}

int CxRiff::AddData(const void* bytes, uint32_t n)
{
    if (n == 0) {
        return 1;
    }
    // The outermost chunk is always the largest, so checking it keeps every size plus its 4-byte
    // form type within 32 bits.
    if (m_stack.empty() || m_stack.front().size > 0xFFFFFFFF - 4 - n) {
        return 0;
    }
    // Data always goes to the end of the open chunk, also after a child was closed.
    if (!Seek(RegionEnd(), 0) || !Write(bytes, n)) {
        return 0;
    }
    // Sizes grow only after the write succeeded, so they match what is in the file.
    for (CHUNK_INFO& c : m_stack) {
        c.size += n;
    }
    return 1;
}

int CxRiff::AddData(CExtendBuffer& buffer)
{
    if (m_stack.empty()) {
        return 0;
    }
    const uint32_t size = buffer.GetSize();
    if (size == 0) {
        return 1;
    }
    if (m_stack.front().size > 0xFFFFFFFF - 4 - size || !Seek(RegionEnd(), 0)) {
        return 0;
    }
    int cause = 0;
    const uint32_t written = buffer.Save(m_file, &cause);
    // Sizes grow by what was actually written even on a partial save, keeping them true to the
    // file.
    for (CHUNK_INFO& c : m_stack) {
        c.size += written;
    }
    if (cause) {
        DoFileException(cause);
    }
    return written == size ? 1 : 0;
}

int CxRiff::AddData(CFile& source, uint32_t offset, uint32_t length)
{
    if (m_stack.empty()) {
        return 0;
    }
    if (source.Seek(offset, 0) < 0) {
        DoFileException(source.GetLastCause());
        return 0;
    }
    std::vector<uint8_t> piece(4096);
    uint32_t copied = 0;
    while (copied < length) {
        const uint32_t want = std::min<uint32_t>(4096, length - copied);
        const uint32_t got = source.Read(piece.data(), want);
        // Pieces already added stay in the chunk when a later read or write fails; the result is 1
        // only when all length bytes arrived.
        if (got == 0 || !AddData(piece.data(), got)) {
            break;
        }
        copied += got;
    }
    return copied == length ? 1 : 0;
}

int CxRiff::CloseChunk()
{
    if (m_stack.empty()) {
        return 0;
    }
    const CHUNK_INFO top = m_stack.back();
    m_stack.pop_back();
    const uint32_t header = top.form ? 12 : 8;
    uint8_t size[4];
    // A form chunk's stored size includes its form type again, e.g. a LIST with 10 data bytes gets
    // 14.
    WriteLe32(size, EncodeSize(top.size + (top.form ? 4 : 0)));
    // The size field sits 4 bytes into the header: position - 12 + 4 for a form chunk, position -
    // 8 + 4 otherwise.
    return Seek(top.position - header + 4, 0) && Write(size, 4) ? 1 : 0;
}

int CxRiff::GetError(int clear)
{
    const int code = m_error;
    if (clear) {
        m_error = 0;
        m_errno = 0;
        m_errorText.clear();
    }
    return code;
}

void CxRiff::SetError(int code, const std::string& text)
{
    m_error = code;
    m_errno = 0;
    m_errorText = text;
}

void CxRiff::DoFileException(int cause, int err)
{
    m_error = cause;
    m_errno = err;
    // The text is the file class's name for the cause, so earlier text from SetError is replaced.
    m_errorText = CFile::GetCauseName(cause);
}

void CxRiff::ErrorMessageBox()
{
    // Nothing is shown when neither a code nor a text is set.
    if (!m_error && m_errorText.empty()) {
        return;
    }
    std::string text = "'Riff' error !";
    if (!m_errorText.empty()) {
        text += " : " + m_errorText;
    }
    cx::MessageBox(text, "CANTORIX", cx::MB_OK | cx::MB_ICONEXCLAMATION);
    // The error is cleared after it has been shown.
    GetError(1);
}
