// CSmsRegion ("RGN "): one stretch of a spectral track: its length, flag bytes, optional
// extended fields, records and envelope, and its frames, either read with the region, read on
// demand through its frame cache, or (for a kept-open track file) held as times and positions.
// It owns its frames, frame cache, records and envelope; a kept-open file handle is borrowed.
// One thread. Failures: reads answer kChunkFailed without a file and kChunkCorrupt for bytes
// that do not form a region (a count or length the chunk cannot hold is never allocated).
#pragma once

#include "engine/db/Chunk.h"
#include "engine/db/Envelope.h"
#include "engine/db/FrameArray.h"
#include "engine/db/FrameCache.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace cx {

inline constexpr uint32_t kTagRegion = ChunkTag("RGN ");
inline constexpr uint32_t kTagFrame = ChunkTag("FRM ");

// Bits of the region's second flag byte.
enum : uint8_t {
    RGN_EXTENDED = 0x1,
    RGN_BYTE_A = 0x2,
    RGN_WORD_B = 0x4,
    RGN_RECORDS = 0x8,
    RGN_STORED_FRAMES = 0x80,
};
inline constexpr uint8_t RGN_ENVELOPE = 0x20;  // bit of the third flag byte

class CSmsRegion : public CChunk, public CFrameArray {
public:
    // A stored frame chunk is at least its header and lead word, time and flags.
    static constexpr int64_t kMinFrameBytes = 8 + 16;
    static constexpr int32_t kCacheKeep = 500;
    static constexpr int32_t kCacheWindow = 4;

    CSmsRegion();
    explicit CSmsRegion(uint32_t ownerTag);
    ~CSmsRegion() override;

    int ReadBody(CChunkStream& stream) override;
    // A region's own write stores no body (the header only).
    int WriteBody(CChunkStream& stream) override;

    // Reads the stored frames now (count, then "FRM " chunks), times made relative.
    int ReadFrames(CChunkStream& stream, double timeOffset);

    // On-demand access through the frame cache (made at the first call).
    CSmsFrame* GetFrame(CChunkStream& stream, int32_t index, uint32_t contentMask);
    int GetFramesAt(CChunkStream& stream, double time, CSmsFrame** frameA, CSmsFrame** frameB,
                    float* weight, uint32_t contentMask);
    // -1 without stored frames, else their count (bounded by the bytes the region holds).
    int32_t ReadFrameCount(CChunkStream& stream);
    // Reads stored frame index (-2: the last) into frame; 0 in every case.
    int ReadFrameAt(CChunkStream& stream, int32_t index, CSmsFrame& frame);

    double Length() const { return latestTime; }
    void SetLength(double seconds) { latestTime = seconds; }
    CFrameCache* Cache() const { return cache_.get(); }

    uint8_t flags1 = 7;
    uint8_t flags2 = RGN_EXTENDED;
    uint32_t extendedMask = 0x1FFF;
    std::array<uint32_t, 8> extendedWords{};
    double extendedDouble1 = -1.0;
    double extendedDouble2 = -1.0;
    std::array<uint8_t, 80> block80{};
    std::array<uint8_t, 160> block160{};
    std::array<uint8_t, 28> block28{};
    uint8_t byteA = 0xFF;
    int32_t wordB = -1;
    std::vector<uint8_t> records;  // k records of 16 bytes
    uint8_t flags3 = 0;
    std::unique_ptr<CEnvelope> envelope;
    int64_t storedFramesStart = 0;
    uint32_t ownerTag = 0;
    FILE* fileHandle = nullptr;

private:
    // Positions the stream at stored frame index, using the offsets seen so far.
    bool SeekStoredFrame(CChunkStream& stream, int32_t index);

    std::unique_ptr<CFrameCache> cache_;
    int32_t storedCount_ = -1;
    std::vector<int64_t> frameOffsets_;  // offsets of stored frames 0..k seen so far
};

}  // namespace cx
