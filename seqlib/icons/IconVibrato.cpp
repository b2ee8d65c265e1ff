/*
 * Keeps a vibrato icon's start depth and rate with their two curves and moves them between section
 * files, transfer records and break-point lists. Curve points hold positions scaled to kCurveScale
 * over the icon's length; Export places them with PlaceOf from a given clock, and TrimCurveTail
 * rescales them when the length shrinks. ReadPresetParameter and WriteVibratoKeys use the same key
 * names, so a written section reads back to the same values after clamping.
 */
#include "seqlib/icons/IconVibrato.h"

#include <algorithm>

#include "seqlib/model/TypedFile.h"

int CIconVibrato::NormalizeDepth(int value)
{
    return std::clamp(value, 0, 127);
}

int CIconVibrato::NormalizeRate(int value)
{
    return std::clamp(value, 0, 127);
}

int CIconVibrato::SetStartDepth(int value)
{
    // Unlike NormalizeDepth, an out-of-range value is refused and the old value kept, so 128
    // returns 0 instead of becoming 127.
    if (value < 0 || value > 127) {
        return 0;
    }
    m_startDepth = value;
    return 1;
}

int CIconVibrato::SetStartRate(int value)
{
    if (value < 0 || value > 127) {
        return 0;
    }
    m_startRate = value;
    return 1;
}

int CIconVibrato::ReadPresetParameter(CxTypedFile* file, const char* section)
{
    ReadParameterSection(file, section);
    // Start values are clamped, so a stored 200 reads as 127; each curve is cleared before
    // ReadCurve so it holds only what this section gives.
    m_startDepth = NormalizeDepth(ReadInt(file, section, "StartDepth", 0));
    m_depthCurve.clear();
    ReadCurve(file, section, "DepthBPNum", "DepthBPX", "DepthBPY", m_depthCurve);
    m_startRate = NormalizeRate(ReadInt(file, section, "StartRate", 0));
    m_rateCurve.clear();
    ReadCurve(file, section, "RateBPNum", "RateBPX", "RateBPY", m_rateCurve);
    return 1;
}

int CIconVibrato::WriteVibratoKeys(CxTypedFile* file, const char* section) const
{
    WriteInt(file, section, "StartDepth", m_startDepth);
    WriteCurve(file, section, "DepthBPNum", "DepthBPX", "DepthBPY", m_depthCurve);
    WriteInt(file, section, "StartRate", m_startRate);
    WriteCurve(file, section, "RateBPNum", "RateBPX", "RateBPY", m_rateCurve);
    return 1;
}

int CIconVibrato::LoadPreset(const char* path)
{
    return CIconObject::LoadPreset(path);
}

int CIconVibrato::ConstructParameter(CxTypedFile* file, const char* section)
{
    // The vibrato keys are read only after the expression part succeeded.
    return CIconExpression::ConstructParameter(file, section) ? ReadPresetParameter(file, section) : 0;
}

int CIconVibrato::DescribeParameter(CxTypedFile* file, const char* section) const
{
    return CIconExpression::DescribeParameter(file, section) ? WriteVibratoKeys(file, section) : 0;
}

int CIconVibrato::DescribeUserExpression(CxTypedFile* file) const
{
    // User expressions keep the vibrato keys in the fixed section "Parameter", whatever section
    // the expression part used.
    return CIconExpression::DescribeUserExpression(file) ? WriteVibratoKeys(file, "Parameter") : 0;
}

int CIconVibrato::ReplaceParameter(const CIconObject* src)
{
    if (!CIconExpression::ReplaceParameter(src)) {
        return 0;
    }
    // The variation follows any src; depth, rate and curves are copied only from another vibrato
    // icon.
    SetVariation(src->GetVariation());
    if (const auto* v = dynamic_cast<const CIconVibrato*>(src)) {
        m_startDepth = v->m_startDepth;
        m_endDepth = v->m_endDepth;
        m_startRate = v->m_startRate;
        m_endRate = v->m_endRate;
        m_depthCurve = v->m_depthCurve;
        m_rateCurve = v->m_rateCurve;
    }
    return 1;
}

int CIconVibrato::Export(CBreakPointList* out, uint32_t clock, int start, const CBreakPointList& curve) const
{
    if (!out) {
        return 0;
    }
    // The first point carries the start value at the given clock and is marked output only; curve
    // points follow in curve order. The returned count is the size of the whole list, including
    // points out held before.
    out->push_back({clock, static_cast<int16_t>(start), kBreakPointOutputOnly});
    for (const tagBreakPoint& p : curve) {
        out->push_back({PlaceOf(p, clock), p.value, p.flags});
    }
    return static_cast<int>(out->size());
}

int CIconVibrato::ExportDepthBreakPoint(CBreakPointList* out, uint32_t clock) const
{
    return Export(out, clock, m_startDepth, m_depthCurve);
}

int CIconVibrato::ExportRateBreakPoint(CBreakPointList* out, uint32_t clock) const
{
    return Export(out, clock, m_startRate, m_rateCurve);
}

int CIconVibrato::Normalize(uint32_t clock, std::vector<tagBreakPoint>& out, int start,
                            const CBreakPointList& curve) const
{
    CBreakPointList points;
    // A temporary list is filled so that out receives exactly the exported points and nothing left
    // from before.
    Export(&points, clock, start, curve);
    out.assign(points.begin(), points.end());
    return static_cast<int>(out.size());
}

int CIconVibrato::NormalizeDepthBreakPointArray(uint32_t clock, std::vector<tagBreakPoint>& out) const
{
    return Normalize(clock, out, m_startDepth, m_depthCurve);
}

int CIconVibrato::NormalizeRateBreakPointArray(uint32_t clock, std::vector<tagBreakPoint>& out) const
{
    return Normalize(clock, out, m_startRate, m_rateCurve);
}

void CIconVibrato::TrimCurveTail(CBreakPointList& curve, int start, uint32_t length, uint32_t ticks)
{
    CBreakPointList points;
    // The curve is expanded to ticks over the old length with the start value as an anchor at tick
    // 0, then rescaled over the new length: with length 480 a point at 2500 lies at tick 120, and
    // after a cut to 240 ticks it becomes 120 * 10000 / 240 = 5000.
    points.push_back({0, static_cast<int16_t>(start), kBreakPointOutputOnly});
    for (const tagBreakPoint& p : curve) {
        points.push_back({static_cast<uint32_t>(MulDiv(p.clock, length, kCurveScale)), p.value, p.flags});
    }
    TrimBreakPointListTail(points, ticks);
    if (!points.empty()) {
        // The anchor is dropped again, since the start value is kept in its own field.
        points.pop_front();  // the start point
    }
    for (tagBreakPoint& p : points) {
        p.clock = static_cast<uint32_t>(MulDiv(p.clock, kCurveScale, ticks));
    }
    curve = std::move(points);
}

int CIconVibrato::TrimIconTail(uint32_t ticks)
{
    // A cut of 0 would leave an icon without length and curve positions without a scale.
    if (ticks == 0) {
        return 0;
    }
    // Both curves are rescaled with the old length before SetLength changes it; swapping these
    // steps would scale by the new length.
    TrimCurveTail(m_depthCurve, m_startDepth, GetLength(), ticks);
    TrimCurveTail(m_rateCurve, m_startRate, GetLength(), ticks);
    SetLength(ticks);
    return 1;
}

int CIconVibrato::ConstructBreakPoint(const tagVibratoIconObject* record)
{
    if (!record) {
        return 0;
    }
    // Only the curves come from here; ConstructParameter sets the scalar fields before calling it.
    FromArray(m_depthCurve, record->depthPoints);
    FromArray(m_rateCurve, record->ratePoints);
    return 1;
}

int CIconVibrato::ConstructParameter(const tagVibratoIconObject* record)
{
    if (!CIconExpression::ConstructParameter(record)) {
        return 0;
    }
    SetLength(record->length);
    m_startDepth = record->startDepth;
    // End depth and end rate are stored though GetEndDepth and GetEndRate answer 0, so they pass
    // back out through DescribeParameter unchanged.
    m_endDepth = record->endDepth;
    m_startRate = record->startRate;
    m_endRate = record->endRate;
    return ConstructBreakPoint(record);
}

int CIconVibrato::DescribeParameter(tagVibratoIconObject* record) const
{
    if (!CIconExpression::DescribeParameter(record)) {
        return 0;
    }
    record->length = GetLength();
    // Narrowed to the record's 16-bit fields; values set by the checked setters or by clamping fit
    // in 0..127.
    record->startDepth = static_cast<uint16_t>(m_startDepth);
    record->endDepth = static_cast<uint16_t>(m_endDepth);
    record->startRate = static_cast<uint16_t>(m_startRate);
    record->endRate = static_cast<uint16_t>(m_endRate);
    record->depthPoints = ToArray(m_depthCurve);
    record->ratePoints = ToArray(m_rateCurve);
    return 1;
}
