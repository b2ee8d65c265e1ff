/*
 * Turns a curve of break points, each a clock and a value, into NRPN groups written into a
 * CArdelMidiBuffer. Each kind attaches points from its icon or list, and may change how a value
 * becomes NRPN data bytes. The curve is written every point (OutputParam), thinned by the verify_
 * tests in file mode (Thin), or sampled at a fixed clock step with interpolation (Sample, the
 * Linear outputs). Point times come from PointTimes on a copy of the caller's realtime info,
 * points before the presend time are skipped, and each output raises the buffer's end to the last
 * point.
 */
#include "seqlib/midi/KXOutBreakPoint.h"

#include <algorithm>

#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconVibrato.h"

namespace {

constexpr int kRecords = 2;  // the last processed point and the one before it
// Flag in stBPData marking a processed point that was written.
constexpr uint32_t kWritten = 1;
// Break-point flag that keeps a dynamics point out of IsTargetBP.
constexpr uint16_t kDrawOnly = 0x8000;

// 18 ids are known: 48–52, 64–67, 80–83, 96–99 and 112. Any other voice control gets spacing -1 in
// RulesOf.
bool KnownVoiceControl(int id)
{
    return (id >= 48 && id <= 52) || (id >= 64 && id <= 67) || (id >= 80 && id <= 83) || (id >= 96 && id <= 99) ||
           id == 112;
}

}  // namespace

CxKXOutBreakPoint::~CxKXOutBreakPoint() = default;

void CxKXOutBreakPoint::DetachObject()
{
    // shrink_to_fit releases the storage as well as the points.
    m_points.clear();
    m_points.shrink_to_fit();
}

void CxKXOutBreakPoint::WriteNextNPRNEvents(CArdelNrpnComposer& composer, int value)
{
    composer.WriteNextNPRNEvents(value);
}

int CxKXOutBreakPoint::IsTargetBP(const tagBreakPoint& /*point*/) const
{
    return 1;
}

int CxKXOutBreakPoint::AttachBreakPointList(const CBreakPointList* list)
{
    m_points.clear();
    if (list) {
        m_points.assign(list->begin(), list->end());
    }
    return 1;
}

int CxKXOutBreakPoint::AttachBreakPointList(const std::vector<tagBreakPoint>& points)
{
    m_points = points;
    return 1;
}

// ---- rules --------------------------------------------------------------------------------

CxKXOutBreakPoint::Rules CxKXOutBreakPoint::RulesOf(int controlId) const
{
    // Rules depend on m_group alone; controlId matters only for voice control. An unknown control
    // there gets spacing -1, so it never passes the position or next-value tests.
    switch (m_group) {
    case kArdelGroupPitchBend: return {8192, 128, 16, false};
    case kArdelGroupVoiceControl: return {64, 4, KnownVoiceControl(controlId) ? 31 : -1, false};
    case kArdelGroupDynamics: return {72, 4, 31, false};
    case kArdelGroupBendSensitivity: return {0, 1, 0, true};
    default: return {64, 4, 31, false};
    }
}

int CxKXOutBreakPoint::Spacing(int controlId) const
{
    return RulesOf(controlId).spacing;
}

// A value is a landmark when it is 0, the group's centre or its top (16383 for pitch bend, else
// 127). Landmarks are written unmerged, and every value is a landmark for bend sensitivity.
// Example for dynamics: 72 is a landmark, 73 is not.
int CxKXOutBreakPoint::verify_Value(int value) const
{
    const Rules r = RulesOf(0);
    if (r.everyValueLandmark) {
        return 1;
    }
    const int top = m_group == kArdelGroupPitchBend ? 16383 : 127;
    return value == 0 || value == r.centre || value == top ? 1 : 0;
}

// Rounds down to a multiple of the merge step. Example: pitch bend 8300 / 128 × 128 = 8192, and
// dynamics 75 becomes 72.
int CxKXOutBreakPoint::VerticalMerge(int value) const
{
    const int step = RulesOf(0).mergeStep;
    return step > 1 ? value / step * step : value;
}

// Passes once at least spacing time units have gone since the last write. A time before the last
// write fails.
int CxKXOutBreakPoint::verify_Pos(uint32_t time, uint32_t lastWrite, int controlId) const
{
    const int spacing = Spacing(controlId);
    if (spacing < 0) {
        return 0;
    }
    return time >= lastWrite && time - lastWrite >= static_cast<uint32_t>(spacing) ? 1 : 0;
}

// Passes when the value and the last written value are not on the same side of the centre, or one
// of them sits at it. With no write yet, lastValue is -1, which counts as below the centre. For
// landmark groups, any change passes.
int CxKXOutBreakPoint::verify_Reverse(int value, int lastValue) const
{
    const Rules r = RulesOf(0);
    if (r.everyValueLandmark) {
        return value != lastValue ? 1 : 0;
    }
    const int c = r.centre;
    const bool bothBelow = value < c && lastValue < c;
    const bool bothAbove = value > c && lastValue > c;
    const bool bothCentre = value == c && lastValue == c;
    return bothBelow || bothAbove || bothCentre ? 0 : 1;
}

// data[0] is the last processed point and data[1] the one before. A -1 value means the record is
// unset, so nothing passes until two points are recorded. Passes at a turn: 80, 70, then 75 is a
// valley at 70.
int CxKXOutBreakPoint::verify_Return(const stBPData* data, int value) const
{
    const int last = data[0].value;
    const int before = data[1].value;
    if (last < 0 || before < 0) {
        return 0;
    }
    return (before > last && value > last) || (before < last && value < last) ? 1 : 0;
}

// The final point always passes. Any other point passes when the next one comes at least spacing
// later.
int CxKXOutBreakPoint::verify_NextValue(uint32_t time, uint32_t nextTime, int isLast, int controlId) const
{
    if (isLast) {
        return 1;
    }
    const int spacing = Spacing(controlId);
    if (spacing < 0) {
        return 0;
    }
    return nextTime >= time && nextTime - time >= static_cast<uint32_t>(spacing) ? 1 : 0;
}

int CxKXOutBreakPoint::verify_LastValue(int value, int lastValue) const
{
    return std::abs(value - lastValue) >= 1 ? 1 : 0;
}

void CxKXOutBreakPoint::BreakPointInitialize(stBPData* data, int n)
{
    for (int i = 0; i < n; ++i) {
        data[i] = {0, -1, 0};
    }
}

// Shifts the last record back one place before storing this point, keeping the pair verify_Return
// reads.
void CxKXOutBreakPoint::BreakPointUpdate(stBPData* data, uint32_t time, int value, int written)
{
    data[1] = data[0];
    data[0] = {time, static_cast<int16_t>(value), written ? kWritten : 0};
}

// ---- output -------------------------------------------------------------------------------

std::vector<uint32_t> CxKXOutBreakPoint::PointTimes(const std::vector<tagBreakPoint>& points,
                                                    const tagArdelMidiRealtimeInfo& info) const
{
    // A copy of the running info: the caller's clock must not move with the curve.
    tagArdelMidiRealtimeInfo clock = info;
    CArdelMidiClock::ResetRealTimeInfo(clock);
    std::vector<uint32_t> times;
    times.reserve(points.size());
    for (const tagBreakPoint& p : points) {
        CArdelMidiClock::UpdateRealTimeInfo(clock, p.clock);
        times.push_back(clock.time);
    }
    return times;
}

// Uses the last point even when it was skipped for being before the presend time.
void CxKXOutBreakPoint::RaiseEnd(CArdelMidiBuffer* buffer, const std::vector<tagBreakPoint>& points,
                                 const std::vector<uint32_t>& times) const
{
    if (!points.empty()) {
        buffer->RaiseEnd(points.back().clock, times.back());
    }
}

// The composer is cleared each time, so a group holds only the start events and one value. It goes
// out at `time` with the buffer's presend time.
int CxKXOutBreakPoint::WriteAt(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info, uint32_t time,
                               int value)
{
    m_composer.Clear();
    m_composer.WriteStartNPRNEvents(info.channel, m_group, buffer->GetPresendTime());
    WriteNextNPRNEvents(m_composer, value);
    return buffer->WriteGroup(info, time, buffer->GetPresendTime(), m_composer.GetData(), m_composer.GetSize());
}

// Written at info.time, not at a time derived from the point's clock.
int CxKXOutBreakPoint::WriteEvent(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info,
                                  const tagBreakPoint& point)
{
    return buffer ? WriteAt(buffer, info, info.time, point.value) : 0;
}

// Writes every point at or after the presend time, with no thinning.
int CxKXOutBreakPoint::OutputParam(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info)
{
    if (!buffer) {
        return 0;
    }
    const std::vector<uint32_t> times = PointTimes(m_points, info);
    for (size_t i = 0; i < m_points.size(); ++i) {
        if (times[i] >= buffer->GetPresendTime()) {
            WriteAt(buffer, info, times[i], m_points[i].value);
        }
    }
    RaiseEnd(buffer, m_points, times);
    return 1;
}

// Outside file mode every point from the presend time is written. In file mode a point is a
// candidate when any test passes, and is then written only if its merged value differs from the
// last written one. Comparisons use the merged value while the written value is the point's own.
// Example for dynamics: after 72 is written, 74 merges to 72 and is skipped.
int CxKXOutBreakPoint::Thin(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info,
                            const std::vector<tagBreakPoint>& points, int controlId)
{
    const std::vector<uint32_t> times = PointTimes(points, info);
    const uint32_t presend = buffer->GetPresendTime();
    const bool file = buffer->GetMode() == CArdelMidiBuffer::kFileMode;
    int lastValue = -1;
    uint32_t lastWrite = 0;
    stBPData data[kRecords];
    BreakPointInitialize(data, kRecords);
    for (size_t i = 0; i < points.size(); ++i) {
        const uint32_t t = times[i];
        if (t < presend) {
            continue;
        }
        const int own = points[i].value;
        if (!file) {
            WriteAt(buffer, info, t, own);
            continue;
        }
        const int v = verify_Value(own) ? own : VerticalMerge(own);
        const bool isLast = i + 1 == points.size();
        const bool candidate = verify_Pos(t, lastWrite, controlId) || verify_Reverse(v, lastValue) ||
                               verify_Return(data, v) ||
                               verify_NextValue(t, isLast ? t : times[i + 1], isLast, controlId) || verify_Value(own);
        const bool written = candidate && verify_LastValue(v, lastValue);
        if (written) {
            WriteAt(buffer, info, t, own);
            lastValue = v;
            lastWrite = t;
        }
        // Unwritten points are recorded too, so verify_Return follows the shape of the whole
        // merged curve.
        BreakPointUpdate(data, t, v, written);
    }
    RaiseEnd(buffer, points, times);
    return 1;
}

int CxKXOutBreakPoint::OutputParamInterbal(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info,
                                           int controlId)
{
    return buffer ? Thin(buffer, info, m_points, controlId) : 0;
}

// A resolution of 0 or less returns the points unchanged. Otherwise it samples every resolution
// clocks from the first clock to the last, interpolating between the first point of the latest
// tick at or before t and the point after that tick. Example: points (0, 0) and (120, 60) at
// resolution 40 give 0, 20, 40 and 60.
std::vector<tagBreakPoint> CxKXOutBreakPoint::Sample(int resolution) const
{
    std::vector<tagBreakPoint> samples;
    if (m_points.empty()) {
        return samples;
    }
    if (resolution <= 0) {
        return m_points;
    }
    const uint64_t first = m_points.front().clock;
    const uint64_t last = m_points.back().clock;
    size_t left = 0;
    for (uint64_t t = first; t <= last; t += static_cast<uint64_t>(resolution)) {
        // left: the earliest point of the latest tick at or before t.
        while (left + 1 < m_points.size() && m_points[left + 1].clock <= t) {
            ++left;
        }
        size_t from = left;
        while (from > 0 && m_points[from - 1].clock == m_points[from].clock) {
            --from;
        }
        size_t right = left + 1;
        const tagBreakPoint& a = m_points[from];
        int value = a.value;
        if (t != a.clock && right < m_points.size() && m_points[right].clock > a.clock) {
            const tagBreakPoint& b = m_points[right];
            value = a.value + CIconObject::MulDiv(int64_t{b.value} - a.value, static_cast<int64_t>(t - a.clock),
                                                  int64_t{b.clock} - a.clock);
        }
        samples.push_back({static_cast<uint32_t>(t), static_cast<int16_t>(value), 0});
    }
    return samples;
}

// Writes each sample from the presend time. If the step stops short of the last point's clock,
// that point is then written when its value differs from the last one written, or when nothing was
// written. Example: points at clocks 0 and 100 with step 30 sample 0, 30, 60 and 90, and the point
// at 100 follows.
int CxKXOutBreakPoint::OutputParamLinear(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info,
                                         int resolution)
{
    if (!buffer || m_points.empty()) {
        return 0;
    }
    const std::vector<tagBreakPoint> samples = Sample(resolution);
    const std::vector<uint32_t> times = PointTimes(samples, info);
    const uint32_t presend = buffer->GetPresendTime();
    int lastWritten = -1;
    bool wrote = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (times[i] >= presend) {
            WriteAt(buffer, info, times[i], samples[i].value);
            lastWritten = samples[i].value;
            wrote = true;
        }
    }
    const tagBreakPoint& end = m_points.back();
    std::vector<uint32_t> endTime = PointTimes({end}, info);
    if (samples.back().clock < end.clock && (!wrote || end.value != lastWritten) && endTime[0] >= presend) {
        WriteAt(buffer, info, endTime[0], end.value);
    }
    buffer->RaiseEnd(end.clock, endTime[0]);
    return 1;
}

// Fills the list instead of a buffer, and runs of equal sample values keep only their first
// sample. Returns 0 with an empty list when there are no points.
int CxKXOutBreakPoint::OutputParamLinear(CBreakPointList* list, int resolution)
{
    if (!list) {
        return 0;
    }
    list->clear();
    if (m_points.empty()) {
        return 0;
    }
    for (const tagBreakPoint& s : Sample(resolution)) {
        if (list->empty() || list->back().value != s.value) {
            list->push_back({s.clock, s.value, 0});
        }
    }
    const tagBreakPoint& end = m_points.back();
    if (list->back().clock < end.clock && list->back().value != end.value) {
        list->push_back({end.clock, end.value, 0});
    }
    return 1;
}

// The true last point is added to the samples when it is later and has another value, so thinning
// can still keep the curve's end.
int CxKXOutBreakPoint::OutputParamLinearInterbal(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info,
                                                 int resolution, int controlId)
{
    if (!buffer || m_points.empty()) {
        return 0;
    }
    std::vector<tagBreakPoint> samples = Sample(resolution);
    const tagBreakPoint& end = m_points.back();
    if (samples.back().clock < end.clock && samples.back().value != end.value) {
        samples.push_back(end);
    }
    Thin(buffer, info, samples, controlId);
    std::vector<uint32_t> endTime = PointTimes({end}, info);
    buffer->RaiseEnd(end.clock, endTime[0]);
    return 1;
}

// ---- kinds --------------------------------------------------------------------------------

int CxKXOutDynamics::AttachObject(const CIconDynamics* icon, uint32_t tick, int startDynamics)
{
    if (!icon) {
        return 0;
    }
    std::vector<tagBreakPoint> points;
    icon->NormalizeBreakPointArray(tick, points, startDynamics);
    return AttachBreakPointList(points);
}

// Draw-only points are not targets; every other point is.
int CxKXOutDynamics::IsTargetBP(const tagBreakPoint& point) const
{
    return (point.flags & kDrawOnly) ? 0 : 1;
}

// Dynamics are always thinned. With controlId 0 the default rules apply, and outside file mode
// Thin writes every point.
int CxKXOutDynamics::OutputParam(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info)
{
    return OutputParamInterbal(buffer, info, 0);
}

int CxKXOutDynamics::OutputParamLinear(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info,
                                       int resolution)
{
    // In file mode a step of 1 to 29 clocks is raised to 30. A step of 0 or less still means the
    // points as they are.
    if (buffer && buffer->GetMode() == CArdelMidiBuffer::kFileMode && resolution >= 1 && resolution < 30) {
        resolution = 30;
    }
    return CxKXOutBreakPoint::OutputParamLinear(buffer, info, resolution);
}

int CxKXOutVibrato::AttachObject(const CIconVibrato* icon, uint32_t tick)
{
    if (!icon) {
        return 0;
    }
    std::vector<tagBreakPoint> points;
    // The group decides whether the icon's rate curve or depth curve is used.
    if (GetGroup() == kArdelGroupVibratoRate) {
        icon->NormalizeRateBreakPointArray(tick, points);
    } else {
        icon->NormalizeDepthBreakPointArray(tick, points);
    }
    return AttachBreakPointList(points);
}

int CxKXOutPitchBend::AttachObject(const CBreakPointList* list)
{
    std::vector<tagBreakPoint> points;
    if (list) {
        points.assign(list->begin(), list->end());
    }
    for (tagBreakPoint& p : points) {
        // Values are offset to the 0..16383 range centred on 8192. Example: -8192 gives 0, 0 gives
        // 8192, and 9000 is clamped to 16383.
        p.value = static_cast<int16_t>(std::clamp(p.value + 8192, 0, 16383));
    }
    return AttachBreakPointList(points);
}

void CxKXOutPitchBend::WriteNextNPRNEvents(CArdelNrpnComposer& composer, int value)
{
    // Splits the 14-bit value into MSB and LSB. Example: 8192 gives 64 and 0.
    composer.WriteNextNPRNEvents((value >> 7) & 0x7F, value & 0x7F);
}

void CxKXOutPitchBendSens::WriteNextNPRNEvents(CArdelNrpnComposer& composer, int value)
{
    composer.WriteNextNPRNEvents(value, 0);
}

bool CxKXOutVoiceControl::IsKnownControl(int controlId)
{
    return KnownVoiceControl(controlId);
}

int CxKXOutVoiceControl::AttachObject(const CBreakPointList* list, int controlId)
{
    m_controlId = controlId;
    return AttachBreakPointList(list);
}

void CxKXOutVoiceControl::WriteNextNPRNEvents(CArdelNrpnComposer& composer, int value)
{
    // The control id is written first, then its value.
    composer.WriteNextNPRNEvents(m_controlId);
    composer.WriteNextNPRNEvents(value);
}
