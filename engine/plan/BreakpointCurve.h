// CBreakpointCurve: a time-ordered list of break points (seconds, float value) read as a step
// (hold) or linear function of time. The planner's 34 parameter curves, the control curve set
// and the shapes of segment records are such curves. The curve owns its points; a search
// cursor makes steadily advancing reads cheap. One thread. Nothing fails: reading an empty curve
// gives 0.0.
#pragma once

#include "engine/plan/LinkedChain.h"

#include <cstdint>
#include <memory>

namespace cx {

class CCurvePoint : public ChainLinks<CCurvePoint> {
public:
    CCurvePoint() = default;
    CCurvePoint(double pointTime, float pointValue) : time(pointTime), value(pointValue) {}
    virtual ~CCurvePoint() = default;

    double time = 0.0;
    float value = 0.0f;
};

class CBreakpointCurve {
public:
    static constexpr int32_t kUnset = -1;
    static constexpr int32_t kHold = 0;
    static constexpr int32_t kLinear = 1;
    // A point less than this after the asked time counts as reached.
    static constexpr double kReachTolerance = 1e-8;

    CBreakpointCurve() = default;
    virtual ~CBreakpointCurve() = default;
    CBreakpointCurve(const CBreakpointCurve&) = delete;
    CBreakpointCurve& operator=(const CBreakpointCurve&) = delete;

    // Adds a point, or replaces the value of the point at exactly that time.
    void Insert(double time, float value);
    // Links a made point after the last one; the caller keeps the time order.
    void Append(std::unique_ptr<CCurvePoint> point);
    double ValueAt(double time);
    // The last point at or before the time, or null; moves the search cursor near it.
    CCurvePoint* FindAtOrBefore(double time);
    // Points with t0 <= time <= t1 (0 when t1 < t0).
    int32_t CountInRange(double t0, double t1) const;
    // Drop every point after (before) the point found for the time; 1 when no point is left.
    int RemoveAfter(double time);
    int RemoveBefore(double time);
    void Remove(CCurvePoint* point);
    // Removes every point; both modes back to unset, cursors cleared.
    void Clear();
    // Appends copies of this curve's points to target, which takes both modes.
    void CopyTo(CBreakpointCurve& target) const;

    CCurvePoint* SeekFirst() { return m_points.SeekFirst(); }
    CCurvePoint* SeekLast() { return m_points.SeekLast(); }
    CCurvePoint* GetCurrent() const { return m_points.GetCurrent(); }
    CCurvePoint* First() const { return m_points.First(); }
    CCurvePoint* Last() const { return m_points.Last(); }
    int32_t Count() const { return m_points.Count(); }

    void SetMode(int32_t mode) { m_mode = mode; }
    int32_t Mode() const { return m_mode; }
    void SetSecondMode(int32_t mode) { m_secondMode = mode; }
    int32_t SecondMode() const { return m_secondMode; }

private:
    // An unset mode becomes linear at the first operation on the points.
    void SettleMode();

    LinkedChain<CCurvePoint> m_points;
    // The search cursor lives in the chain's second cursor, which removal clears.
    int32_t m_mode = kUnset;
    int32_t m_secondMode = kUnset;
};

}  // namespace cx
