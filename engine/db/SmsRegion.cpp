/*
 * Reads a region chunk: a fixed head of length and flag bytes, then optional parts each gated by a
 * flag or mask bit, then either the stored frames at once or only where they start. ReadBody first
 * drops every parsed and cached piece of state, so a re-read never mixes with the old one. Later
 * access to stored frames goes through ReadFrameCount, which caches the count and the first
 * frame's offset. SeekStoredFrame extends that offset list as needed, and ReadFrameAt joins the
 * two within the region's own bytes. The frame cache is built on first use and keeps the content
 * mask of that first call.
 */
#include "engine/db/SmsRegion.h"

#include <cmath>

namespace cx {

namespace {
constexpr uint32_t kEnvelopeTag = ChunkTag("ENV ");
}

CSmsRegion::CSmsRegion() : CChunk(kTagRegion) {}

CSmsRegion::CSmsRegion(uint32_t tag) : CChunk(kTagRegion), ownerTag(tag) {}

CSmsRegion::~CSmsRegion() = default;

// Only the presence of a file decides the result; no bytes are written here.
int CSmsRegion::WriteBody(CChunkStream& stream) { return stream.HasFile() ? kChunkOk : kChunkFailed; }

int CSmsRegion::ReadBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    // A stale storedCount_ or frameOffsets_ from an earlier read would send ReadFrameCount and
    // SeekStoredFrame to the old layout, so both are reset with the rest.
    ClearFrames();
    cache_.reset();
    storedCount_ = -1;
    frameOffsets_.clear();
    storedFramesStart = 0;
    envelope.reset();
    records.clear();

    double length = 0.0;
    if (!stream.ReadF64(length) || !stream.ReadU8(flags1) || !stream.ReadU8(flags2))
        return kChunkCorrupt;
    // A length that is not a finite span would poison the track's time index.
    if (!std::isfinite(length) || length < 0.0)
        return kChunkCorrupt;
    latestTime = length;
    if (flags2 & RGN_EXTENDED) {
        if (!stream.ReadU32(extendedMask))
            return kChunkCorrupt;
        // Mask bits 0 to 7 each gate one word, in bit order; e.g. a mask of 0x5 reads words 0 and
        // 2 and leaves word 1 as it was, since ReadBody does not clear these fields.
        for (int bit = 0; bit < 8; ++bit)
            if ((extendedMask & (1u << bit)) && !stream.ReadU32(extendedWords[size_t(bit)]))
                return kChunkCorrupt;
        if ((extendedMask & 0x100) && !stream.ReadF64(extendedDouble1))
            return kChunkCorrupt;
        if ((extendedMask & 0x200) && !stream.ReadF64(extendedDouble2))
            return kChunkCorrupt;
        if ((extendedMask & 0x400) && stream.ReadBytes(block80.data(), block80.size()) != block80.size())
            return kChunkCorrupt;
        if ((extendedMask & 0x800) && stream.ReadBytes(block160.data(), block160.size()) != block160.size())
            return kChunkCorrupt;
        if ((extendedMask & 0x1000) && stream.ReadBytes(block28.data(), block28.size()) != block28.size())
            return kChunkCorrupt;
    }
    if ((flags2 & RGN_BYTE_A) && !stream.ReadU8(byteA))
        return kChunkCorrupt;
    if ((flags2 & RGN_WORD_B) && !stream.ReadI32(wordB))
        return kChunkCorrupt;
    if (flags2 & RGN_RECORDS) {
        uint32_t k = 0;
        // Each record is 16 bytes, so k is refused when the bytes left cannot hold k records, and
        // k * 16 then cannot exceed them.
        if (!stream.ReadU32(k) || k > stream.Left() / 16)
            return kChunkCorrupt;
        records.resize(size_t(k) * 16);
        if (stream.ReadBytes(records.data(), records.size()) != records.size())
            return kChunkCorrupt;
    }
    if (!stream.ReadU8(flags3))
        return kChunkCorrupt;
    if (flags3 & RGN_ENVELOPE) {
        uint32_t tag = 0, size = 0;
        // Any tag other than "ENV " makes the region corrupt rather than being skipped.
        if (PeekChunkHeader(stream, tag, size) != kChunkOk || tag != kEnvelopeTag)
            return kChunkCorrupt;
        envelope = std::make_unique<CEnvelope>();
        if (envelope->Read(stream) != kChunkOk)
            return kChunkCorrupt;
    }
    if (flags2 & RGN_STORED_FRAMES) {
        // The position is kept even when the frames are not read now, so on-demand reads can find
        // the count word later; a zero content mask defers all frame reading.
        storedFramesStart = stream.Position();
        if (stream.contentMask != 0) {
            const double length0 = latestTime;
            const int rc = ReadFrames(stream, 0.0);
            if (rc != kChunkOk)
                return rc;
            // Whatever reading the frames left in latestTime, the region ends no earlier than its
            // stored length.
            latestTime = std::max(latestTime, length0);
        }
    }
    return kChunkOk;
}

int CSmsRegion::ReadFrames(CChunkStream& stream, double timeOffset)
{
    if (!stream.HasFile())
        return kChunkFailed;
    ClearFrames();
    uint32_t count = 0;
    // A count the remaining bytes cannot hold is refused before anything is allocated.
    if (!stream.ReadU32(count) || count > stream.Left() / kMinFrameBytes)
        return kChunkCorrupt;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t tag = 0, size = 0;
        if (PeekChunkHeader(stream, tag, size) != kChunkOk || tag != kTagFrame)
            return kChunkCorrupt;
        auto frame = std::make_unique<CSmsFrame>(ownerTag);
        if (frame->Read(stream) != kChunkOk)
            return kChunkCorrupt;
        // ReadBody passes 0, which leaves the stored times unchanged.
        frame->time -= timeOffset;
        if (stream.keepOpen)
            frame->Free(0x7FFFFF7, 0);
        AppendFrame(std::move(frame));
    }
    // Otherwise the handle is set to null.
    fileHandle = stream.keepOpen ? stream.File() : nullptr;
    return kChunkOk;
}

int32_t CSmsRegion::ReadFrameCount(CChunkStream& stream)
{
    if (!(flags2 & RGN_STORED_FRAMES) || storedFramesStart <= 0 || !stream.HasFile())
        return -1;
    if (storedCount_ >= 0) {
        // The stream is left just past the count word, where the first uncached call also leaves
        // it, so callers see the same position either way.
        stream.Seek(storedFramesStart + 4);
        return storedCount_;
    }
    // Frames lie inside the region's chunk: nothing past its end is trusted.
    ChunkLimit limit(stream, FileOffset() + Size());
    uint32_t count = 0;
    if (!stream.Seek(storedFramesStart) || !stream.ReadU32(count))
        return -1;
    if (count > stream.Left() / kMinFrameBytes)
        return -1;
    storedCount_ = static_cast<int32_t>(count);
    // The first frame begins right after the count word; SeekStoredFrame grows this list from
    // here, so it needs a successful ReadFrameCount first.
    frameOffsets_.assign(1, stream.Position());
    return storedCount_;
}

bool CSmsRegion::SeekStoredFrame(CChunkStream& stream, int32_t index)
{
    // Offsets of frames already passed are remembered, so a walk never skips from the start.
    while (static_cast<int32_t>(frameOffsets_.size()) <= index) {
        if (!stream.Seek(frameOffsets_.back()))
            return false;
        uint32_t tag = 0, size = 0;
        if (PeekChunkHeader(stream, tag, size) != kChunkOk || tag != kTagFrame)
            return false;
        // A frame chunk's size gives the next frame's offset; e.g. offsets {100} and a 40-byte
        // frame give {100, 140}.
        frameOffsets_.push_back(frameOffsets_.back() + size);
    }
    return stream.Seek(frameOffsets_[static_cast<size_t>(index)]);
}

int CSmsRegion::ReadFrameAt(CChunkStream& stream, int32_t index, CSmsFrame& frame)
{
    const int32_t count = ReadFrameCount(stream);
    if (count <= 0)
        return 0;
    // With 5 stored frames, -2 reads index 4.
    if (index == -2)
        index = count - 1;
    if (index < 0 || index >= count)
        return 0;
    ChunkLimit limit(stream, FileOffset() + Size());
    if (!SeekStoredFrame(stream, index))
        return 0;
    uint32_t tag = 0, size = 0;
    if (PeekChunkHeader(stream, tag, size) == kChunkOk && tag == kTagFrame)
        frame.Read(stream);
    return 0;
}

CSmsFrame* CSmsRegion::GetFrame(CChunkStream& stream, int32_t index, uint32_t contentMask)
{
    // The bits 0x70000000 are always added to the mask; a later call's contentMask is not used
    // once the cache exists.
    if (!cache_)
        cache_ = std::make_unique<CFrameCache>(kCacheKeep, kCacheWindow, contentMask | 0x70000000u);
    return cache_->GetFrame(stream, *this, index);
}

int CSmsRegion::GetFramesAt(CChunkStream& stream, double time, CSmsFrame** frameA, CSmsFrame** frameB,
                            float* weight, uint32_t contentMask)
{
    if (!cache_)
        cache_ = std::make_unique<CFrameCache>(kCacheKeep, kCacheWindow, contentMask | 0x70000000u);
    return cache_->GetFramesAt(stream, *this, time, frameA, frameB, weight);
}

}  // namespace cx
