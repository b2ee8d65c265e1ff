// The dynamics icons placed on a track: a dynamics mark (articulation 1, a level 0..127 that
// holds from its place on), a crescendo or a decrescendo (2, 3: a curve of offsets -127..127
// from the dynamics in force where the icon starts, over the icon's length). Exports the curve
// as song-tick lists for the engine and the break-point output and cuts it at either end. One
// thread at a time; setters refuse values out of range with 0, file values are clamped.
#pragma once

#include <vector>

#include "seqlib/icons/IconObject.h"

class TRUX_API CIconDynamics : public CIconObject {
public:
    using CIconObject::ConstructParameter;
    using CIconObject::DescribeParameter;

    static constexpr int kThresholdCount = 8;

    CIconDynamics(int status, int articulation, int variation) : CIconObject(status, articulation, variation) {}
    explicit CIconDynamics(const CIconDynamics* src) : CIconDynamics(*src) {}

    int IsContinuance() const override { return GetArticulation() != kDynamicsMark ? 1 : 0; }
    int LoadPreset(const char* path) override;
    int ConstructParameter(CxTypedFile* file, const char* section) override;
    int DescribeParameter(CxTypedFile* file, const char* section) const override;
    int ReplaceParameter(const CIconObject* src) override;
    int TrimIconHead(uint32_t ticks) override;
    int TrimIconTail(uint32_t ticks) override;

    int GetStartDynamics() const { return m_startDynamics; }
    int GetEndDynamics() const { return m_endDynamics; }
    int SetStartDynamics(int value);
    int SetEndDynamics(int value);
    int NormalizeValue(int value) const;
    CBreakPointList* GetDynamicsBPList() { return &m_curve; }
    const CBreakPointList* GetDynamicsBPList() const { return &m_curve; }
    static const char* GetOriginalSingerName() { return "non"; }
    static const char* GetDevelopperName() { return ""; }

    static int GetDefaultDynamics() { return 72; }
    static int CalcExportDynamics(int base, int delta);
    // Index of the first threshold (113, 97, 81, 65, 49, 33, 17, 0) that value reaches.
    static int ScanThresholdIndex(int value);
    static int GetThreshold(int index);

    // (clock, start, 0x8000), the curve at song ticks, (clock + length, end, 0x8000).
    int ExportBreakPoint(CBreakPointList* out, uint32_t clock) const;
    // Appends the engine's levels from the dynamics in force at the icon's start.
    int NormalizeBreakPointArray(uint32_t clock, std::vector<tagBreakPoint>& out, int dynamics) const;

    int ConstructParameter(const tagDynamicsIconObject* record);
    int ConstructBreakPoint(const tagDynamicsIconObject* record);
    int DescribeParameter(tagDynamicsIconObject* record) const;

protected:
    CIconDynamics(const CIconDynamics&) = default;
    int ReadPresetParameter(CxTypedFile* file, const char* section) override;
    int ReadDynamicsSection(CxTypedFile* file, const char* section);

private:
    int m_startDynamics = 0;
    int m_endDynamics = 0;
    CBreakPointList m_curve;
};
