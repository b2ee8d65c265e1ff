// CFrameArray: a region's in-memory list of spectral frames in time order, with the latest
// frame time and the frame period. It owns its frames. The capacity is kept explicitly, so
// appending (growth steps of 1000) and inserting (steps of 10) may be mixed freely.
// Used by one thread at a time. Operations answer 0; a null frame is refused with 1.
#pragma once

#include "engine/db/SmsFrame.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace cx {

class CFrameArray {
public:
    static constexpr double kTimeTolerance = 1e-8;

    CFrameArray();
    virtual ~CFrameArray();
    CFrameArray(const CFrameArray&) = delete;
    CFrameArray& operator=(const CFrameArray&) = delete;

    // Inserts in time order; frames within the tolerance of the new time stay ahead of it.
    virtual int InsertFrame(std::unique_ptr<CSmsFrame> frame);
    // Appends at the end (frames already in time order).
    int AppendFrame(std::unique_ptr<CSmsFrame> frame);
    // Deletes every frame; the capacity goes back to 0.
    void ClearFrames();

    int32_t FrameCount() const { return frameCount; }
    int32_t Capacity() const { return static_cast<int32_t>(slots_.size()); }
    CSmsFrame* FrameAt(int32_t i) const
    {
        return i >= 0 && i < frameCount ? slots_[static_cast<size_t>(i)].get() : nullptr;
    }

    int32_t frameCount = 0;
    double latestTime = 0.0;
    double framePeriod = -1.0;
    int32_t word1 = 0;
    int32_t word2 = 1;

private:
    void Place(std::unique_ptr<CSmsFrame> frame, int32_t position, int32_t growStep);

    std::vector<std::unique_ptr<CSmsFrame>> slots_;  // size() is the capacity
};

}  // namespace cx
