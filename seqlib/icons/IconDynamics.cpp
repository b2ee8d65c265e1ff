/*
 * Implements the dynamics icons (a dynamics mark, a crescendo or a decrescendo): each holds a
 * start and end dynamics value plus a break-point curve whose clocks are on the curve scale and
 * are placed against the icon's start and length. Values are read from preset or parameter
 * sections, written back, copied from other icons, or taken from and put into dynamics records.
 * Export turns the curve into absolute break points, and trimming rebuilds the curve from such an
 * export and rescales it to the new length.
 */
#include "seqlib/icons/IconDynamics.h"

#include <algorithm>
#include <array>

#include "seqlib/model/TypedFile.h"

namespace {

// Thresholds in descending order; ScanThresholdIndex depends on this order.
constexpr std::array<int, CIconDynamics::kThresholdCount> kThresholds = {113, 97, 81, 65, 49, 33, 17, 0};

}  // namespace

// Marks are absolute levels (200 becomes 127), while crescendo and decrescendo values are signed
// offsets (-200 becomes -127); any other articulation passes through unchanged.
int CIconDynamics::NormalizeValue(int value) const
{
    switch (GetArticulation()) {
    case kDynamicsMark: return std::clamp(value, 0, 127);
    case kCrescendo:
    case kDecrescendo: return std::clamp(value, -127, 127);
    default: return value;
    }
}

int CIconDynamics::SetStartDynamics(int value)
{
    switch (GetArticulation()) {
    // A mark has a single level, so start and end are always set together.
    case kDynamicsMark:
        if (value < 0 || value > 127) {
            return 0;
        }
        m_startDynamics = m_endDynamics = value;
        return 1;
    case kCrescendo:
    case kDecrescendo: m_startDynamics = value; return 1;
    default: return 0;
    }
}

int CIconDynamics::SetEndDynamics(int value)
{
    switch (GetArticulation()) {
    // Delegates so that a mark's start and end never differ.
    case kDynamicsMark: return SetStartDynamics(value);
    case kCrescendo:
    case kDecrescendo:
        if (value < -127 || value > 127) {
            return 0;
        }
        m_endDynamics = value;
        return 1;
    default: return 0;
    }
}

// Both are added and then clamped, so 100 and +40 export as 127.
int CIconDynamics::CalcExportDynamics(int base, int delta)
{
    return std::clamp(base + delta, 0, 127);
}

// Returns the first index whose threshold the value reaches, e.g. 70 gives index 3 (65). Values
// below 0 reach no entry and also fall to the last index.
int CIconDynamics::ScanThresholdIndex(int value)
{
    for (int i = 0; i < kThresholdCount; ++i) {
        if (value >= kThresholds[i]) {
            return i;
        }
    }
    return kThresholdCount - 1;
}

int CIconDynamics::GetThreshold(int index)
{
    return index >= 0 && index < kThresholdCount ? kThresholds[index] : -1;
}

int CIconDynamics::ReadPresetParameter(CxTypedFile* file, const char* section)
{
    ReadParameterSection(file, section);
    // A mark is always one tick long, whatever the preset says.
    if (GetArticulation() == kDynamicsMark) {
        SetLength(1);
    }
    m_startDynamics = NormalizeValue(ReadInt(file, section, "StartDyn", 0));
    m_endDynamics = NormalizeValue(ReadInt(file, section, "EndDyn", 0));
    // Emptied first: reading a preset into an icon that already has a curve must not double it.
    m_curve.clear();
    ReadCurve(file, section, "DynBPNum", "DynBPX", "DynBPY", m_curve);
    for (tagBreakPoint& p : m_curve) {
        p.value = static_cast<int16_t>(NormalizeValue(p.value));
    }
    return 1;
}

int CIconDynamics::ReadDynamicsSection(CxTypedFile* file, const char* section)
{
    m_startDynamics = NormalizeValue(ReadInt(file, section, "StartDyn", 0));
    m_endDynamics = NormalizeValue(ReadInt(file, section, "EndDyn", 0));
    m_curve.clear();
    ReadCurve(file, section, "DynBPNum", "DynBPX", "DynBPY", m_curve);
    return 1;
}

int CIconDynamics::LoadPreset(const char* path)
{
    return CIconObject::LoadPreset(path);
}

// The dynamics fields are read only after the base parameters succeed.
int CIconDynamics::ConstructParameter(CxTypedFile* file, const char* section)
{
    return CIconObject::ConstructParameter(file, section) ? ReadDynamicsSection(file, section) : 0;
}

int CIconDynamics::DescribeParameter(CxTypedFile* file, const char* section) const
{
    if (!CIconObject::DescribeParameter(file, section)) {
        return 0;
    }
    WriteInt(file, section, "StartDyn", m_startDynamics);
    WriteInt(file, section, "EndDyn", m_endDynamics);
    WriteCurve(file, section, "DynBPNum", "DynBPX", "DynBPY", m_curve);
    return 1;
}

int CIconDynamics::ReplaceParameter(const CIconObject* src)
{
    if (!CIconObject::ReplaceParameter(src)) {
        return 0;
    }
    // Articulation and variation are always copied, but the dynamics fields only when the source
    // is itself a dynamics icon.
    SetArticulationField(src->GetArticulation());
    SetVariation(src->GetVariation());
    if (const auto* d = dynamic_cast<const CIconDynamics*>(src)) {
        m_startDynamics = d->m_startDynamics;
        m_endDynamics = d->m_endDynamics;
        m_curve = d->m_curve;
    }
    return 1;
}

int CIconDynamics::ExportBreakPoint(CBreakPointList* out, uint32_t clock) const
{
    if (!out) {
        return 0;
    }
    // The result is the start point, then every curve point, then the end point. The returned
    // count includes anything that was already in out.
    out->push_back({clock, static_cast<int16_t>(m_startDynamics), kBreakPointOutputOnly});
    for (const tagBreakPoint& p : m_curve) {
        out->push_back({PlaceOf(p, clock), p.value, p.flags});
    }
    out->push_back({clock + GetLength(), static_cast<int16_t>(m_endDynamics), kBreakPointOutputOnly});
    return static_cast<int>(out->size());
}

int CIconDynamics::NormalizeBreakPointArray(uint32_t clock, std::vector<tagBreakPoint>& out, int dynamics) const
{
    // A leading point at the icon's start is added unless the first curve point already lies after
    // clock zero, in which case it takes that point's flags.
    if (m_curve.empty() || m_curve.front().clock >= 1) {
        out.push_back({clock, static_cast<int16_t>(dynamics), m_curve.empty() ? uint16_t{0} : m_curve.front().flags});
    }
    for (const tagBreakPoint& p : m_curve) {
        // Curve values are offsets from the given dynamics, so 64 and +20 give 84.
        out.push_back({PlaceOf(p, clock), static_cast<int16_t>(CalcExportDynamics(dynamics, p.value)), p.flags});
    }
    out.push_back({clock + GetLength(), static_cast<int16_t>(CalcExportDynamics(dynamics, m_endDynamics)),
                   kBreakPointOutputOnly});
    return static_cast<int>(out.size());
}

int CIconDynamics::TrimIconHead(uint32_t ticks)
{
    // Cutting the whole icon (or nothing) away leaves no length to scale the curve by.
    if (ticks == 0 || ticks >= GetLength()) {
        return 0;
    }
    // The export at clock 0 includes the start and end points so that the trimming sees the whole
    // shape. Those two points are dropped afterwards, and the rest are rescaled to the shortened
    // length.
    CBreakPointList points;
    ExportBreakPoint(&points, 0);
    TrimBreakPointListHead(points, ticks);
    if (points.size() < 2) {
        return 0;
    }
    points.pop_front();
    points.pop_back();
    const uint32_t length = GetLength() - ticks;
    for (tagBreakPoint& p : points) {
        p.clock = static_cast<uint32_t>(MulDiv(p.clock, kCurveScale, length));
    }
    m_curve = std::move(points);
    SetLength(length);
    return 1;
}

// ticks is the length that is kept, not the amount that is cut.
int CIconDynamics::TrimIconTail(uint32_t ticks)
{
    if (ticks == 0) {
        return 0;
    }
    CBreakPointList points;
    ExportBreakPoint(&points, 0);
    TrimBreakPointListTail(points, ticks);
    if (points.size() < 2) {
        return 0;
    }
    // The value at the cut becomes the new end dynamics.
    const int16_t last = points.back().value;
    points.pop_front();
    points.pop_back();
    for (tagBreakPoint& p : points) {
        p.clock = static_cast<uint32_t>(MulDiv(p.clock, kCurveScale, ticks));
    }
    m_curve = std::move(points);
    m_endDynamics = last;
    SetLength(ticks);
    return 1;
}

int CIconDynamics::ConstructBreakPoint(const tagDynamicsIconObject* record)
{
    if (!record) {
        return 0;
    }
    FromArray(m_curve, record->points);
    return 1;
}

// Header, length and levels are set first, and then the curve is rebuilt from the record's points.
int CIconDynamics::ConstructParameter(const tagDynamicsIconObject* record)
{
    if (!record || !CIconObject::ConstructParameter(&record->header)) {
        return 0;
    }
    SetLength(record->length);
    m_startDynamics = record->startDynamics;
    m_endDynamics = record->endDynamics;
    return ConstructBreakPoint(record);
}

int CIconDynamics::DescribeParameter(tagDynamicsIconObject* record) const
{
    if (!record || !CIconObject::DescribeParameter(&record->header)) {
        return 0;
    }
    record->length = GetLength();
    record->startDynamics = m_startDynamics;
    record->endDynamics = m_endDynamics;
    record->points = ToArray(m_curve);
    return 1;
}
