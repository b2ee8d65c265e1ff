// CFrameCache: reads a region's stored frames from the database file one at a time, on demand.
// Frames below the keep threshold stay loaded once read; later ones are kept only within a
// small window around the last requested index, so a forward or backward walk reads each frame
// once and long units cost little memory. It owns every frame it holds; the frames it hands out
// stay its own. One thread (the engine instance's). Failures: an index outside the region, or a
// region without stored frames, gives null; a frame whose bytes cannot be read stays empty.
#pragma once

#include "engine/db/ChunkStream.h"
#include "engine/db/SmsFrame.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace cx {

class CSmsRegion;

class CFrameCache {
public:
    CFrameCache(int32_t keepCount, int32_t windowHalfWidth, uint32_t ownerTag);
    ~CFrameCache();
    CFrameCache(const CFrameCache&) = delete;
    CFrameCache& operator=(const CFrameCache&) = delete;

    // Frame index of the region (-2: the last), or null.
    CSmsFrame* GetFrame(CChunkStream& stream, CSmsRegion& region, int32_t index);
    // The frames around time t (seconds from the region's start) and the weight of frame B.
    int GetFramesAt(CChunkStream& stream, CSmsRegion& region, double t, CSmsFrame** frameA,
                    CSmsFrame** frameB, float* weight);

    // Stored frames of the region (-1 before first use).
    int32_t FrameCount() const { return frameCount; }
    bool IsLoaded(int32_t index) const
    {
        return index >= 0 && index < static_cast<int32_t>(frames.size()) && frames[static_cast<size_t>(index)];
    }
    int32_t LoadedCount() const;

    int32_t keepCount;
    int32_t windowHalfWidth;
    uint32_t ownerTag;

private:
    void Count(CChunkStream& stream, CSmsRegion& region);
    void Release(int32_t index);

    std::vector<std::unique_ptr<CSmsFrame>> frames;
    int32_t frameCount = -1;
};

}  // namespace cx
