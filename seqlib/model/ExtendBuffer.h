// A growable byte array held as a chain of fixed-capacity blocks, with a read/write position.
// Insertions and removals move bytes only inside one or two blocks, so long arrays stay cheap
// to edit in the middle. The buffer owns its blocks. One thread at a time. Failures (no memory,
// a file error) are reported by counts and 0 results; nothing throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "seqlib/model/SeqObject.h"

class CFile;

// One block of a CExtendBuffer; owned by it.
struct CxShortBuff {
    std::unique_ptr<uint8_t[]> data;
    uint32_t capacity = 0;
    uint32_t used = 0;
    uint32_t start = 0;  // offset in the whole buffer of its first byte
    int32_t index = -1;  // place in the chain, -1 until chained
};

class TRUX_API CExtendBuffer : public CObject {
public:
    // Allocation flag that asks for the ordinary heap (the only allocator used here).
    static constexpr int kHeap = -1;

    CExtendBuffer() = default;
    CExtendBuffer(uint32_t blockSize, int allocFlags);
    ~CExtendBuffer() override;
    CExtendBuffer(const CExtendBuffer&) = delete;
    CExtendBuffer& operator=(const CExtendBuffer&) = delete;

    // 0 when already created, for blockSize 0, or without memory; else one empty block, 1.
    int Create(uint32_t blockSize, int allocFlags);

    uint32_t GetSize() const;
    uint32_t GetIndex() const { return m_pos; }
    int IsTop() const { return m_pos == 0; }
    int IsBottom() const { return m_pos == GetSize(); }
    uint32_t GetBlockSize() const { return m_blockSize; }
    size_t GetBlockCount() const { return m_blocks.size(); }

    // origin 0 begin, 1 position, 2 end; other origins move nothing. Negative results become 0.
    uint32_t Seek(int64_t offset, int origin);
    uint32_t SeekTo(uint32_t offset);
    void SeekToPrev();

    uint32_t Read(void* dst, uint32_t n);
    uint32_t Write(const void* src, uint32_t n);
    uint32_t Append(const void* src, uint32_t n);
    uint32_t Insert(const void* src, uint32_t n);
    uint32_t Remove(uint32_t n);

    // n above 0x7FFFFFFF reads the rest of the file. A file error puts its cause in *error and
    // returns 0.
    uint32_t Load(CFile* file, uint32_t n, int* error);
    // Bytes written; on a file error the cause goes to *error.
    uint32_t Save(CFile* file, int* error);

protected:
    // Called after the public operations changed the bytes; derived buffers drop what they
    // derived from them.
    virtual void OnBytesChanged() {}

    void RemoveAll();
    // Internal forms that leave the position alone and call no hook.
    uint32_t ReadAt(uint32_t offset, void* dst, uint32_t n) const;
    uint32_t OverwriteAt(uint32_t offset, const void* src, uint32_t n);
    uint32_t InsertAt(uint32_t offset, const void* src, uint32_t n);
    uint32_t RemoveAt(uint32_t offset, uint32_t n);
    uint32_t WriteAt(uint32_t offset, const void* src, uint32_t n);  // may extend
    void TraceBuffChain(std::string&) const {}

private:
    std::unique_ptr<CxShortBuff> CreateBlock() const;
    bool InsertBlock(size_t at, std::unique_ptr<CxShortBuff> block);
    void RemoveBlock(size_t at);
    void Restart(size_t from);  // recompute index and start from block `from` on
    size_t Locate(uint32_t offset) const;  // block holding offset; the tail for the end

    int m_allocFlags = kHeap;
    uint32_t m_blockSize = 0;
    uint32_t m_pos = 0;
    uint32_t m_prevPos = 0;
    std::vector<std::unique_ptr<CxShortBuff>> m_blocks;
    mutable size_t m_cur = 0;  // hint: the block last located
};
