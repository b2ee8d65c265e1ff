// The vibrato icon: a start depth and start rate (0..127) and depth and rate curves over the
// icon's length (positions in 1/10000 of it), exported as song-tick lists for the engine and
// the break-point output, and cut at its tail when its note gets shorter. End depth and end
// rate ride along in the records only. One thread at a time; setters refuse values out of
// range with 0, values read from files are clamped.
#pragma once

#include <vector>

#include "seqlib/icons/IconExpression.h"

class TRUX_API CIconVibrato : public CIconExpression {
public:
    using CIconExpression::ConstructParameter;
    using CIconExpression::DescribeParameter;

    CIconVibrato(int status, int articulation, int variation) : CIconExpression(status, articulation, variation) {}
    explicit CIconVibrato(const CIconVibrato* src) : CIconVibrato(*src) {}

    int IsContinuance() const override { return 1; }
    int LoadPreset(const char* path) override;
    int ConstructParameter(CxTypedFile* file, const char* section) override;
    int DescribeParameter(CxTypedFile* file, const char* section) const override;
    int ReplaceParameter(const CIconObject* src) override;
    int TrimIconTail(uint32_t ticks) override;
    int DescribeUserExpression(CxTypedFile* file) const override;

    int GetStartDepth() const { return m_startDepth; }
    int GetStartRate() const { return m_startRate; }
    int GetEndDepth() const { return 0; }
    int GetEndRate() const { return 0; }
    int SetStartDepth(int value);
    int SetStartRate(int value);
    int SetEndDepth(int) { return 0; }
    int SetEndRate(int) { return 0; }
    static int NormalizeDepth(int value);
    static int NormalizeRate(int value);
    CBreakPointList* GetDepthBPList() { return &m_depthCurve; }
    CBreakPointList* GetRateBPList() { return &m_rateCurve; }
    const CBreakPointList* GetDepthBPList() const { return &m_depthCurve; }
    const CBreakPointList* GetRateBPList() const { return &m_rateCurve; }

    // (clock, start, 0x8000) then every curve point at its song tick; the size of out.
    int ExportDepthBreakPoint(CBreakPointList* out, uint32_t clock) const;
    int ExportRateBreakPoint(CBreakPointList* out, uint32_t clock) const;
    // out replaced by the same points.
    int NormalizeDepthBreakPointArray(uint32_t clock, std::vector<tagBreakPoint>& out) const;
    int NormalizeRateBreakPointArray(uint32_t clock, std::vector<tagBreakPoint>& out) const;

    int ConstructParameter(const tagVibratoIconObject* record);
    int ConstructBreakPoint(const tagVibratoIconObject* record);
    int DescribeParameter(tagVibratoIconObject* record) const;

protected:
    CIconVibrato(const CIconVibrato&) = default;
    int ReadPresetParameter(CxTypedFile* file, const char* section) override;
    int WriteVibratoKeys(CxTypedFile* file, const char* section) const;

private:
    int Export(CBreakPointList* out, uint32_t clock, int start, const CBreakPointList& curve) const;
    int Normalize(uint32_t clock, std::vector<tagBreakPoint>& out, int start, const CBreakPointList& curve) const;
    static void TrimCurveTail(CBreakPointList& curve, int start, uint32_t length, uint32_t ticks);

    int m_startDepth = 0;
    int m_endDepth = 0;
    int m_startRate = 0;
    int m_endRate = 0;
    CBreakPointList m_depthCurve;
    CBreakPointList m_rateCurve;
};
