/*
 * Stores bytes in a vector of owned blocks, each recording its used count and its start offset in
 * the whole array. Restart keeps those starts cumulative after every change to a block's size or
 * place, and Locate relies on them to map an offset to a block, helped by the m_cur hint. The
 * protected At operations do the byte work without touching the position. The public operations
 * wrap them, advance m_pos and call OnBytesChanged whenever bytes changed. Create must succeed
 * before anything can be written, because WriteAt and InsertAt need at least one block to exist.
 */
#include "seqlib/model/ExtendBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "seqlib/model/File.h"

CExtendBuffer::CExtendBuffer(uint32_t blockSize, int allocFlags)
{
    CExtendBuffer::Create(blockSize, allocFlags);
}

CExtendBuffer::~CExtendBuffer() = default;

int CExtendBuffer::Create(uint32_t blockSize, int allocFlags)
{
    // A second Create never replaces existing blocks, and a zero block size could never hold a
    // byte.
    if (!m_blocks.empty() || blockSize == 0) {
        return 0;
    }
    m_blockSize = blockSize;
    m_allocFlags = allocFlags;
    auto head = CreateBlock();
    if (!head || !InsertBlock(0, std::move(head))) {
        // A zero block size marks the buffer as not created, so a later Create can try again.
        m_blockSize = 0;
        return 0;
    }
    m_pos = m_prevPos = 0;
    return 1;
}

std::unique_ptr<CxShortBuff> CExtendBuffer::CreateBlock() const
{
    auto block = std::unique_ptr<CxShortBuff>(new (std::nothrow) CxShortBuff);
    if (!block) {
        return nullptr;
    }
    // If the data allocation fails, returning nullptr frees the block struct through its
    // unique_ptr.
    block->data.reset(new (std::nothrow) uint8_t[m_blockSize]);
    if (!block->data) {
        return nullptr;
    }
    block->capacity = m_blockSize;
    return block;
}

bool CExtendBuffer::InsertBlock(size_t at, std::unique_ptr<CxShortBuff> block)
{
    // Only the vector's own growth can throw here; that failure becomes false so that nothing
    // escapes to the caller.
    try {
        m_blocks.insert(m_blocks.begin() + static_cast<ptrdiff_t>(at), std::move(block));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The new block and every block after it get new indices and starts.
    Restart(at);
    return true;
}

void CExtendBuffer::RemoveBlock(size_t at)
{
    m_blocks.erase(m_blocks.begin() + static_cast<ptrdiff_t>(at));
    Restart(at);
}

void CExtendBuffer::Restart(size_t from)
{
    // A block's start is the previous block's start plus its used count. For example, used counts
    // 8, 0, 5 give starts 0, 8, 8.
    uint32_t start = 0;
    if (from > 0 && from <= m_blocks.size()) {
        const CxShortBuff& prev = *m_blocks[from - 1];
        start = prev.start + prev.used;
    }
    for (size_t i = from; i < m_blocks.size(); ++i) {
        m_blocks[i]->index = static_cast<int32_t>(i);
        m_blocks[i]->start = start;
        start += m_blocks[i]->used;
    }
}

void CExtendBuffer::RemoveAll()
{
    m_blocks.clear();
    m_pos = m_prevPos = 0;
    m_cur = 0;
}

uint32_t CExtendBuffer::GetSize() const
{
    if (m_blocks.empty()) {
        return 0;
    }
    // Because starts are cumulative, the size is simply where the tail block ends.
    const CxShortBuff& tail = *m_blocks.back();
    return tail.start + tail.used;
}

size_t CExtendBuffer::Locate(uint32_t offset) const
{
    if (m_blocks.empty()) {
        return 0;
    }
    auto holds = [&](size_t i) {
        const CxShortBuff& b = *m_blocks[i];
        return b.start <= offset && offset < b.start + b.used;
    };
    // Sequential access stays in the hinted block or steps to its neighbour.
    if (m_cur < m_blocks.size()) {
        // A read or write that continues from the last one usually falls in the same block or the
        // next.
        if (holds(m_cur)) {
            return m_cur;
        }
        if (m_cur + 1 < m_blocks.size() && holds(m_cur + 1)) {
            return ++m_cur;
        }
    }
    // Offsets at or past the end resolve to the tail, which is where appends and inserts at the
    // end go.
    if (offset >= GetSize()) {
        return m_cur = m_blocks.size() - 1;
    }
    // Last block whose start is at or before the offset; empty blocks never hold a byte.
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), offset,
                               [](uint32_t off, const std::unique_ptr<CxShortBuff>& b) {
                                   return off < b->start;
                               });
    // The first block starts at 0 and offset is below the size here, so upper_bound never returns
    // begin and i is at least 0.
    size_t i = static_cast<size_t>(it - m_blocks.begin()) - 1;
    while (!holds(i) && i + 1 < m_blocks.size()) {
        ++i;
    }
    return m_cur = i;
}

uint32_t CExtendBuffer::Seek(int64_t offset, int origin)
{
    int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = m_pos; break;
    case 2: base = GetSize(); break;
    default: return m_pos;
    }
    // The position 30 with Seek(-50, 1) gives -20, which is clamped to 0. SeekTo then clamps
    // anything past the end to GetSize.
    int64_t target = std::max<int64_t>(0, base + offset);
    return SeekTo(static_cast<uint32_t>(std::min<int64_t>(target, UINT32_MAX)));
}

uint32_t CExtendBuffer::SeekTo(uint32_t offset)
{
    // The old position is kept so that SeekToPrev can return to it.
    m_prevPos = m_pos;
    m_pos = std::min(offset, GetSize());
    return m_pos;
}

void CExtendBuffer::SeekToPrev()
{
    // Bytes may have been removed since, so the saved position is clamped to the current size.
    m_pos = std::min(m_prevPos, GetSize());
}

uint32_t CExtendBuffer::ReadAt(uint32_t offset, void* dst, uint32_t n) const
{
    uint32_t size = GetSize();
    if (offset >= size || n == 0) {
        return 0;
    }
    // After this clamp, n is the number of bytes actually available, so the loops below stop at
    // the end.
    n = std::min(n, size - offset);
    auto* out = static_cast<uint8_t*>(dst);
    uint32_t done = 0;
    size_t i = Locate(offset);
    {
        // Most reads lie inside one block.
        const CxShortBuff& b = *m_blocks[i];
        const uint32_t in = offset - b.start;
        // If the whole range lies in this block, a single copy is enough.
        if (n <= b.used - in) {
            std::memcpy(out, b.data.get() + in, n);
            return n;
        }
    }
    // With block size 4 and blocks [0,4) and [4,8), ReadAt(3, buf, 3) copies 1 byte from block 0
    // and 2 bytes from block 1, and leaves m_cur at 1.
    while (done < n && i < m_blocks.size()) {
        const CxShortBuff& b = *m_blocks[i];
        uint32_t in = offset + done - b.start;
        uint32_t k = std::min(n - done, b.used - in);
        std::memcpy(out + done, b.data.get() + in, k);
        done += k;
        ++i;
    }
    if (i > 0) {
        m_cur = i - 1;
    }
    return done;
}

uint32_t CExtendBuffer::OverwriteAt(uint32_t offset, const void* src, uint32_t n)
{
    uint32_t size = GetSize();
    if (offset >= size || n == 0) {
        return 0;
    }
    n = std::min(n, size - offset);
    auto* in = static_cast<const uint8_t*>(src);
    uint32_t done = 0;
    size_t i = Locate(offset);
    while (done < n && i < m_blocks.size()) {
        CxShortBuff& b = *m_blocks[i];
        uint32_t at = offset + done - b.start;
        // Each block gives at most its own bytes after the offset, so the copy moves across block
        // boundaries without ever growing the array.
        uint32_t k = std::min(n - done, b.used - at);
        std::memcpy(b.data.get() + at, in + done, k);
        done += k;
        ++i;
    }
    return done;
}

uint32_t CExtendBuffer::WriteAt(uint32_t offset, const void* src, uint32_t n)
{
    if (m_blocks.empty()) {
        return 0;
    }
    uint32_t size = GetSize();
    // An offset past the end writes at the end, so no gap is ever left.
    offset = std::min(offset, size);
    // Existing bytes are overwritten in place first; only what goes beyond the end needs new room.
    uint32_t done = OverwriteAt(offset, src, n);
    auto* in = static_cast<const uint8_t*>(src);
    // The rest extends the tail and then appends blocks.
    while (done < n) {
        CxShortBuff* tail = m_blocks.back().get();
        // A full tail gets a new empty block after it. If that fails, the count written so far is
        // returned.
        if (tail->used == tail->capacity) {
            auto block = CreateBlock();
            if (!block || !InsertBlock(m_blocks.size(), std::move(block))) {
                break;
            }
            tail = m_blocks.back().get();
        }
        uint32_t k = std::min(n - done, tail->capacity - tail->used);
        std::memcpy(tail->data.get() + tail->used, in + done, k);
        tail->used += k;
        done += k;
    }
    return done;
}

uint32_t CExtendBuffer::InsertAt(uint32_t offset, const void* src, uint32_t n)
{
    if (m_blocks.empty() || n == 0) {
        return 0;
    }
    offset = std::min(offset, GetSize());
    size_t bi = Locate(offset);
    uint32_t at = offset - m_blocks[bi]->start;
    // At the very start of a block the bytes go to the end of the previous one.
    if (at == 0 && bi > 0) {
        --bi;
        at = m_blocks[bi]->used;
    }
    auto* in = static_cast<const uint8_t*>(src);
    uint32_t done = 0;
    while (done < n) {
        CxShortBuff* b = m_blocks[bi].get();
        uint32_t rest = n - done;
        // If everything that is left fits in the block's spare room, the block's bytes after the
        // insertion point are shifted right and the new bytes go into the gap.
        if (rest <= b->capacity - b->used) {
            std::memmove(b->data.get() + at + rest, b->data.get() + at, b->used - at);
            std::memcpy(b->data.get() + at, in + done, rest);
            b->used += rest;
            done += rest;
            Restart(bi);
            break;
        }
        // Split: the block's bytes after the insertion point move to a new block after it,
        // the block fills up with inserted bytes, and the rest goes on in the new block.
        auto fresh = CreateBlock();
        if (!fresh) {
            break;
        }
        // Capacity 8, used 6, inserting 5 bytes at 2: the 4 trailing bytes move to a new block, 5
        // inserted bytes follow the first 2, used becomes 7, and the moved bytes come right after.
        uint32_t tailBytes = b->used - at;
        std::memcpy(fresh->data.get(), b->data.get() + at, tailBytes);
        fresh->used = tailBytes;
        b->used = at;
        // A failed insertion destroys the new block, but b's bytes were only copied out, so
        // restoring the used count undoes the split.
        if (!InsertBlock(bi + 1, std::move(fresh))) {
            b->used = at + tailBytes;  // nothing moved yet: the copy is still in place
            break;
        }
        uint32_t k = std::min(rest, b->capacity - b->used);
        std::memcpy(b->data.get() + b->used, in + done, k);
        b->used += k;
        done += k;
        // InsertBlock computed the new block's start while b's used count was still short, so the
        // starts are recomputed from b on.
        Restart(bi);
        // The next pass starts at offset 0 of the block that holds the moved bytes, so further
        // inserted bytes go in front of them.
        ++bi;
        at = 0;
    }
    // A failed split can leave bi at the last index or past it, so it is clamped to keep the hint
    // in range.
    m_cur = std::min(bi, m_blocks.size() - 1);
    return done;
}

uint32_t CExtendBuffer::RemoveAt(uint32_t offset, uint32_t n)
{
    uint32_t size = GetSize();
    if (offset >= size || n == 0) {
        return 0;
    }
    n = std::min(n, size - offset);
    uint32_t done = 0;
    size_t bi = Locate(offset);
    uint32_t at = offset - m_blocks[bi]->start;
    while (done < n && bi < m_blocks.size()) {
        CxShortBuff* b = m_blocks[bi].get();
        // Each pass removes only what lies in the current block; later passes start at that
        // block's first byte.
        uint32_t k = std::min(n - done, b->used - at);
        std::memmove(b->data.get() + at, b->data.get() + at + k, b->used - at - k);
        b->used -= k;
        done += k;
        // An emptied block is dropped so the chain does not collect empty blocks, but the last one
        // stays so that writes still have a block. Without ++bi, the next block slides into index
        // bi.
        if (b->used == 0 && m_blocks.size() > 1) {
            RemoveBlock(bi);
        } else {
            Restart(bi);
            ++bi;
        }
        at = 0;
    }
    m_cur = std::min(bi, m_blocks.size() - 1);
    return done;
}

uint32_t CExtendBuffer::Read(void* dst, uint32_t n)
{
    uint32_t got = ReadAt(m_pos, dst, n);
    // A read never changes the bytes, so the hook is not called.
    m_pos += got;
    return got;
}

uint32_t CExtendBuffer::Write(const void* src, uint32_t n)
{
    uint32_t put = WriteAt(m_pos, src, n);
    m_pos += put;
    if (put) {
        OnBytesChanged();
    }
    return put;
}

uint32_t CExtendBuffer::Append(const void* src, uint32_t n)
{
    // Append seeks to the end through SeekTo, so SeekToPrev can return to where the position was
    // before.
    SeekTo(GetSize());
    return Write(src, n);
}

uint32_t CExtendBuffer::Insert(const void* src, uint32_t n)
{
    uint32_t put = InsertAt(m_pos, src, n);
    m_pos += put;
    if (put) {
        OnBytesChanged();
    }
    return put;
}

uint32_t CExtendBuffer::Remove(uint32_t n)
{
    uint32_t gone = RemoveAt(m_pos, n);
    // The position stays at the removal point. It is clamped only when the removal reached the
    // end.
    m_pos = std::min(m_pos, GetSize());
    if (gone) {
        OnBytesChanged();
    }
    return gone;
}

uint32_t CExtendBuffer::Load(CFile* file, uint32_t n, int* error)
{
    if (!file || m_blocks.empty()) {
        if (error) {
            *error = CFile::invalidFile;
        }
        return 0;
    }
    // A count above 0x7FFFFFFF means everything from the file's position to its end, capped at
    // 0x7FFFFFFF.
    if (n > 0x7FFFFFFF) {
        int64_t rest = file->GetLength() - file->GetPosition();
        n = rest > 0 ? static_cast<uint32_t>(std::min<int64_t>(rest, 0x7FFFFFFF)) : 0;
    }
    // Read in block-sized steps so a lying count never allocates beyond what the file holds.
    std::vector<uint8_t> chunk(std::min<uint32_t>(n, std::max<uint32_t>(m_blockSize, 1)));
    uint32_t loaded = 0;
    while (loaded < n) {
        uint32_t want = std::min<uint32_t>(n - loaded, static_cast<uint32_t>(chunk.size()));
        uint32_t got = file->Read(chunk.data(), want);
        // Nothing read while the file reports a cause is an error. Nothing read without one is the
        // end of the file, and stops the loop.
        if (file->GetLastCause() != CFile::none && got == 0) {
            if (error) {
                *error = file->GetLastCause();
            }
            return 0;
        }
        if (got == 0) {
            break;
        }
        // Loaded bytes overwrite from the position on and extend the array; they are not inserted.
        uint32_t put = WriteAt(m_pos, chunk.data(), got);
        m_pos += put;
        loaded += put;
        // Fewer bytes placed than read means no memory was left for a new block.
        if (put < got) {
            break;
        }
    }
    if (loaded) {
        OnBytesChanged();
    }
    return loaded;
}

uint32_t CExtendBuffer::Save(CFile* file, int* error)
{
    if (!file) {
        if (error) {
            *error = CFile::invalidFile;
        }
        return 0;
    }
    uint32_t written = 0;
    for (const auto& b : m_blocks) {
        // CFile::Write reports only success or failure, so each block counts fully or not at all,
        // and the result is the bytes from the blocks written before the failure.
        if (b->used && !file->Write(b->data.get(), b->used)) {
            if (error) {
                *error = file->GetLastCause();
            }
            return written;
        }
        written += b->used;
    }
    return written;
}
