/*
 * Keeps a time-ordered list of (time, value) points and evaluates it by holding the earlier value
 * or by a straight line between neighbours. Insert keeps the order and overwrites a point at an
 * equal time; Append adds at the end unchecked.
 */
#include "engine/plan/BreakpointCurve.h"

namespace cx {

void CBreakpointCurve::SettleMode()
{
    // Unset modes become linear on first use; Clear makes them unset again.
    if (m_mode == kUnset)
        m_mode = kLinear;
    if (m_secondMode == kUnset)
        m_secondMode = kLinear;
}

CCurvePoint* CBreakpointCurve::FindAtOrBefore(double time)
{
    SettleMode();
    return m_points.FindAtOrBefore(time, [](const CCurvePoint& p) { return p.time; });
}

void CBreakpointCurve::Insert(double time, float value)
{
    SettleMode();
    auto point = std::make_unique<CCurvePoint>(time, value);
    CCurvePoint* at = m_points.Count() == 0 ? nullptr : FindAtOrBefore(time);
    if (m_points.Count() == 0) {
        // An empty list, or a time before every point, puts the new point first.
        m_points.InsertBefore(std::move(point), nullptr, false);
    } else if (at == nullptr) {
        m_points.InsertBefore(std::move(point), m_points.First(), false);
    } else if (at->time == time) {
        at->value = value;
        return;
    } else {
        m_points.InsertAfter(std::move(point), at, false);
    }
}

void CBreakpointCurve::Append(std::unique_ptr<CCurvePoint> point)
{
    if (point == nullptr)
        return;
    SettleMode();
    // No ordering check: the caller must append in increasing time, or searches and CountInRange
    // go wrong.
    m_points.InsertBefore(std::move(point), nullptr, false);
}

double CBreakpointCurve::ValueAt(double time)
{
    SettleMode();
    CCurvePoint* p = FindAtOrBefore(time);
    // Before the first point the first value holds; an empty curve gives 0.
    if (p == nullptr)
        return m_points.First() != nullptr ? m_points.First()->value : 0.0;
    // A next point at most kReachTolerance past the time counts as reached, and evaluation starts
    // from it.
    if (CCurvePoint* next = p->Next(); next != nullptr && next->time <= time + kReachTolerance)
        p = next;
    CCurvePoint* n = p->Next();
    if (n == nullptr)
        return p->value;
    if (m_mode == kHold)
        return p->value;
    // Any mode other than hold or linear, or two points at the same time, gives 0.
    if (m_mode != kLinear || n->time == p->time)
        return 0.0;
    // Line through p and n: v(t) = slope * t + (p.value - slope * p.time).
    const double slope = (double(n->value) - double(p->value)) / (n->time - p->time);
    // Example: points (0, 1) and (2, 5) give slope 2; at time 1 the result is 2*1 + (1 - 0) = 3.
    return slope * time + (double(p->value) - slope * p->time);
}

int32_t CBreakpointCurve::CountInRange(double t0, double t1) const
{
    if (t1 < t0)
        return 0;
    int32_t count = 0;
    // Both ends are inclusive; the loop stops at the first point past t1, relying on the order.
    for (const CCurvePoint* p = m_points.First(); p != nullptr && p->time <= t1; p = p->Next())
        if (p->time >= t0)
            ++count;
    return count;
}

int CBreakpointCurve::RemoveAfter(double time)
{
    if (m_points.Count() < 2)
        return 0;
    CCurvePoint* p = FindAtOrBefore(time);
    // The point at or before the time is kept; a time before the first point removes nothing.
    if (p != nullptr)
        while (p->Next() != nullptr)
            m_points.Remove(m_points.Last());
    return m_points.Count() == 0 ? 1 : 0;
}

int CBreakpointCurve::RemoveBefore(double time)
{
    if (m_points.Count() < 2)
        return 0;
    CCurvePoint* p = FindAtOrBefore(time);
    if (p != nullptr)
        while (p->Previous() != nullptr)
            m_points.Remove(m_points.First());
    return m_points.Count() == 0 ? 1 : 0;
}

void CBreakpointCurve::Remove(CCurvePoint* point)
{
    m_points.Remove(point);
}

void CBreakpointCurve::Clear()
{
    m_points.Clear();
    m_mode = kUnset;
    m_secondMode = kUnset;
}

void CBreakpointCurve::CopyTo(CBreakpointCurve& target) const
{
    target.m_mode = m_mode;
    target.m_secondMode = m_secondMode;
    // The target is not cleared: copies are appended after any points it already holds.
    for (const CCurvePoint* p = m_points.First(); p != nullptr; p = p->Next())
        target.m_points.InsertBefore(std::make_unique<CCurvePoint>(p->time, p->value), nullptr, false);
}

}  // namespace cx
