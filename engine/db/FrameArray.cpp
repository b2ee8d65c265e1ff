/*
 * Keeps frames in a vector of owning slots whose size is the capacity, with frameCount marking how
 * many slots are used. InsertFrame finds the time-ordered position and AppendFrame takes the end.
 * Both hand over to Place, which either shifts slots up by one or, when the vector is full, moves
 * everything into a larger vector with the gap left at the position.
 */
#include "engine/db/FrameArray.h"

namespace cx {

CFrameArray::CFrameArray() = default;

CFrameArray::~CFrameArray() = default;

void CFrameArray::ClearFrames()
{
    slots_.clear();
    slots_.shrink_to_fit();
    frameCount = 0;
}

void CFrameArray::Place(std::unique_ptr<CSmsFrame> frame, int32_t position, int32_t growStep)
{
    const double t = frame->time;
    if (frameCount >= Capacity()) {
        // ((count + 1) / step + 1) * step slots, whatever filled the array before.
        const size_t grown = static_cast<size_t>(((frameCount + 1) / growStep + 1) * growStep);
        std::vector<std::unique_ptr<CSmsFrame>> bigger(grown);
        for (int32_t i = 0; i < frameCount; ++i)
            bigger[static_cast<size_t>(i < position ? i : i + 1)] = std::move(slots_[static_cast<size_t>(i)]);
        slots_ = std::move(bigger);
    } else {
        for (int32_t i = frameCount; i > position; --i)
            slots_[static_cast<size_t>(i)] = std::move(slots_[static_cast<size_t>(i - 1)]);
    }
    slots_[static_cast<size_t>(position)] = std::move(frame);
    ++frameCount;
    // latestTime never moves backwards and ignores increases within the tolerance.
    if (latestTime + kTimeTolerance < t)
        latestTime = t;
}

int CFrameArray::InsertFrame(std::unique_ptr<CSmsFrame> frame)
{
    if (!frame)
        return 1;
    const double t = frame->time;
    const double e = kTimeTolerance;
    int32_t position = 0;
    // A time at or after the last frame's, within the tolerance, appends without a search.
    // Otherwise the last frame lies above t + e, so the search below always places the frame
    // before the end.
    if (frameCount == 0 || FrameAt(frameCount - 1)->time - e <= t) {
        position = frameCount;
    } else if (t <= e) {
        position = 0;
    } else {
        // First p whose time is above t + e: bisection while the range is wide, then a scan.
        int32_t lo = 0, hi = frameCount - 1;
        if (frameCount >= 5) {
            // Keeps the invariant that the first frame above t + e lies in lo..hi, narrowing the
            // range to at most four frames for the scan.
            while (hi - lo > 3) {
                const int32_t mid = lo + (hi - lo) / 2;
                if (FrameAt(mid)->time > t + e)
                    hi = mid;
                else
                    lo = mid + 1;
            }
        }
        position = lo;
        while (position < frameCount && FrameAt(position)->time <= t + e)
            ++position;
    }
    Place(std::move(frame), position, 10);
    return 0;
}

int CFrameArray::AppendFrame(std::unique_ptr<CSmsFrame> frame)
{
    if (!frame)
        return 1;
    Place(std::move(frame), frameCount, 1000);
    return 0;
}

}  // namespace cx
