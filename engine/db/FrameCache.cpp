/*
 * Loads a region's frames lazily through the region's reader and frees them behind a sliding
 * window. Count asks the region for the stored frame count once, on first use, and sizes the slot
 * vector. GetFrame reads a missing slot and then frees the two slots just outside the window
 * around it. GetFramesAt turns a time into a pair of neighbouring frames and a blend weight.
 */
#include "engine/db/FrameCache.h"

#include "engine/db/SmsRegion.h"

#include <algorithm>

namespace cx {

CFrameCache::CFrameCache(int32_t keep, int32_t window, uint32_t tag)
    : keepCount(keep), windowHalfWidth(window), ownerTag(tag)
{
}

CFrameCache::~CFrameCache() = default;

int32_t CFrameCache::LoadedCount() const
{
    return static_cast<int32_t>(std::count_if(frames.begin(), frames.end(), [](const auto& f) { return f != nullptr; }));
}

void CFrameCache::Count(CChunkStream& stream, CSmsRegion& region)
{
    // frameCount starts at -1, so the count is read only once. A negative count from the region
    // becomes 0, so every later request gives null.
    if (frameCount >= 0)
        return;
    // The region bounds its stored count by the bytes its chunk holds.
    frameCount = std::max<int32_t>(region.ReadFrameCount(stream), 0);
    frames.resize(static_cast<size_t>(frameCount));
}

void CFrameCache::Release(int32_t index)
{
    if (index >= 0 && index < frameCount)
        frames[static_cast<size_t>(index)].reset();
}

CSmsFrame* CFrameCache::GetFrame(CChunkStream& stream, CSmsRegion& region, int32_t index)
{
    Count(stream, region);
    if (index == -2)
        index = frameCount - 1;
    if (index < 0 || index >= frameCount)
        return nullptr;
    auto& slot = frames[static_cast<size_t>(index)];
    if (slot)
        return slot.get();
    auto frame = std::make_unique<CSmsFrame>(ownerTag);
    region.ReadFrameAt(stream, index, *frame);
    slot = std::move(frame);
    CSmsFrame* result = slot.get();
    // With keepCount 10, windowHalfWidth 2 and index 20, slots 17 and 23 are freed. Frames below
    // keepCount are never freed, and a negative keepCount frees nothing. Only those two slots go,
    // so frames left behind by a jump stay loaded until a later read lands exactly one window away
    // from them.
    if (keepCount >= 0 && index >= keepCount) {
        const int32_t behind = index - windowHalfWidth - 1;
        if (behind >= keepCount)
            Release(behind);
        Release(index + windowHalfWidth + 1);
    }
    return result;
}

int CFrameCache::GetFramesAt(CChunkStream& stream, CSmsRegion& region, double t, CSmsFrame** frameA,
                             CSmsFrame** frameB, float* weight)
{
    Count(stream, region);
    const double e = 1e-8;
    const double period = region.framePeriod;
    const int32_t n = frameCount;
    CSmsFrame* a = nullptr;
    CSmsFrame* b = nullptr;
    float w = 0.0f;
    // A period of 0 or below (a region never given one) cannot place a time: frame 0 stands.
    if (period > 0.0 && t >= e && n != 1 && t < (n - 1) * period - e) {
        // Adding e before truncating stops a time on a frame boundary from dropping to the
        // previous frame through rounding. With period 0.01 and t = 0.125, i is 12 and the weight
        // is 0.5.
        const int32_t i = static_cast<int32_t>((t + e) / period);
        a = GetFrame(stream, region, i);
        b = GetFrame(stream, region, i + 1);
        // The frame B read may have released nothing of A (A lies inside B's window).
        if (!b)
            b = a;
        w = static_cast<float>(std::clamp((t - i * period) / period, 0.0, 1.0));
    } else {
        // Times below e, single-frame regions and regions without a period use frame 0. Times at
        // or past the last period use the last frame, with weight 0.
        a = GetFrame(stream, region, (t < e || n == 1 || period <= 0.0) ? 0 : n - 1);
        b = a;
    }
    if (frameA)
        *frameA = a;
    if (frameB)
        *frameB = b;
    if (weight)
        *weight = w;
    return 0;
}

}  // namespace cx
