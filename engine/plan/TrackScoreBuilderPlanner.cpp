// Stand-in for the note planner until it is built: no pitch line and no onset moves, only the
// shaping slot that every event refreshes. The note planner's own source replaces this file.
#include "engine/plan/TrackScoreBuilder.h"

namespace cx {

int CTrackScoreBuilder::PlanNote(CSynthEvent* event)
{
    if (started == 0 || CurveSet() == nullptr || event == nullptr)
        return kFail;
    curves[kSlotShape].Insert(0.0, 1.0f);
    return kDone;
}

}  // namespace cx
