// CChunkArray ("ARR "): a chunk that holds named child chunks and owns them. Children are read
// with the array, or, with the lazy flag, left in the file as placeholders that the write side
// copies from a source stream. Writing supports packed storage (one chunk) and directory
// storage (changed children also kept in files of their own). One thread per tree.
// Failures: kChunkCorrupt for bytes that do not form the array (children read so far stay),
// kChunkFailed for a placeholder without a source or a child file that cannot be written.
#pragma once

#include "engine/db/Chunk.h"

#include <memory>
#include <vector>

namespace cx {

inline constexpr uint32_t kTagArray = ChunkTag("ARR ");

class CChunkArray : public CChunk {
public:
    explicit CChunkArray(uint32_t tag = kTagArray, int ownsChildren = 1, int capacity = 0,
                         int growStep = 4);
    ~CChunkArray() override;

    int Read(CChunkStream& stream) override;
    int Write(CChunkStream& stream) override;
    int Save(int flag) override;
    int IsRemoved() const override;
    int NeedsWrite() const override;

    // Appends the child (its parent becomes this array); its index, or -1 when no room.
    virtual int AddChild(std::unique_ptr<CChunk> child);
    // Deletes the child at index; kChunkOutOfRange outside 0..count-1.
    virtual int RemoveChildAt(int index);

    // Reads the child that the placeholder at index stands for from the stream it was read from
    // and puts it in the placeholder's place (name kept). The child, or null with result set
    // (kChunkOutOfRange for a bad index, kChunkCorrupt for bytes that do not form a chunk,
    // kChunkFailed for an unregistered tag). A child that is no placeholder is returned as is.
    CChunk* LoadChildAt(int index, CChunkStream& stream, int* result = nullptr);

    int IndexOf(const CChunk* child) const;
    CChunk* FindChildByName(const char* text) const;
    // Clears the slot and hands the child to the caller.
    std::unique_ptr<CChunk> DetachChildAt(int index);
    void SetCapacity(int n);

    int Count() const { return static_cast<int>(children_.size()); }
    CChunk* ChildAt(int index) const;
    int GrowStep() const { return growStep_; }

    uint32_t storageMode = 0;
    uint32_t lazy = 0;

private:
    // True when a child not marked removed, or one of its descendants, is a placeholder.
    bool HoldsPlaceholders() const;
    // Writes changed children to their own files; those that could not be written are listed.
    int WriteChildFiles(std::vector<const CChunk*>& failed);

    std::vector<std::unique_ptr<CChunk>> children_;
    int growStep_;
};

}  // namespace cx
