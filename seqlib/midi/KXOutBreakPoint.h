// Break-point output: turns one curve (a track's control list, or the curve of a dynamics or
// vibrato icon placed at a tick) into NRPN groups of the engine stream, one group per emitted
// point. A curve goes out point for point (thinned by perceptual rules in a MIDI file, so the
// file does not fill with redundant controller messages) or sampled every so many ticks with
// linear interpolation; the sampling can also fill a break-point list. Each object owns a copy
// of the points it was given; the encoder makes one per curve on its stack. One thread at a
// time; results are 1 / 0.
#pragma once

#include <cstdint>
#include <vector>

#include "seqlib/midi/ArdelMidiBuffer.h"
#include "seqlib/model/SequenceObject.h"

class CIconDynamics;
class CIconVibrato;

// What the thinning pass remembers of a point.
struct stBPData {
    uint32_t time;   // ms
    int16_t value;   // after merging; -1 = none yet
    uint32_t flags;  // bit 0: the point was written
};

class TRUX_API CxKXOutBreakPoint {
public:
    explicit CxKXOutBreakPoint(int group = 0) : m_group(group) {}
    virtual ~CxKXOutBreakPoint();
    CxKXOutBreakPoint(const CxKXOutBreakPoint&) = delete;
    CxKXOutBreakPoint& operator=(const CxKXOutBreakPoint&) = delete;

    // Frees the points.
    virtual void DetachObject();
    // Appends the value parameters of one group (the base: one 7-bit parameter).
    virtual void WriteNextNPRNEvents(CArdelNrpnComposer& composer, int value);
    // Whether a point is one the engine should get; the base takes every point.
    virtual int IsTargetBP(const tagBreakPoint& point) const;

    // Copies the points (an empty or null list gives 0 points and succeeds).
    int AttachBreakPointList(const CBreakPointList* list);
    int AttachBreakPointList(const std::vector<tagBreakPoint>& points);

    // Every point from the presend time on, unchanged.
    virtual int OutputParam(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info);
    // Point for point, thinned in a file-mode buffer.
    int OutputParamInterbal(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info, int controlId);
    // Sampled every resolution ticks; 0 for a curve without points.
    virtual int OutputParamLinear(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info, int resolution);
    // The same sampling into a list (emptied first); equal neighbours are not repeated.
    int OutputParamLinear(CBreakPointList* list, int resolution);
    // Sampled, then thinned.
    int OutputParamLinearInterbal(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info, int resolution,
                                  int controlId);
    // One group for a point at the info's time.
    int WriteEvent(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info, const tagBreakPoint& point);

    // ---- the thinning rules of the object's group ----
    int verify_Value(int value) const;                       // a landmark value
    int VerticalMerge(int value) const;                      // value on the merge grid
    int verify_Pos(uint32_t time, uint32_t lastWrite, int controlId) const;  // spaced enough
    int verify_Reverse(int value, int lastValue) const;      // crossed the centre
    int verify_Return(const stBPData* data, int value) const;  // the last point turned
    int verify_NextValue(uint32_t time, uint32_t nextTime, int isLast, int controlId) const;
    int verify_LastValue(int value, int lastValue) const;    // differs from the last written
    static void BreakPointInitialize(stBPData* data, int n);
    static void BreakPointUpdate(stBPData* data, uint32_t time, int value, int written);

    int GetGroup() const { return m_group; }
    const std::vector<tagBreakPoint>& GetPoints() const { return m_points; }

protected:
    void SetGroup(int group) { m_group = group; }

private:
    struct Rules {
        int centre;
        int mergeStep;   // 1: no merging
        int spacing;     // ms; 0 always far enough, -1 never
        bool everyValueLandmark;
    };
    Rules RulesOf(int controlId) const;
    int Spacing(int controlId) const;
    // The ms of every point, as a pass over the running info gives them.
    std::vector<uint32_t> PointTimes(const std::vector<tagBreakPoint>& points, const tagArdelMidiRealtimeInfo& info) const;
    int Thin(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info, const std::vector<tagBreakPoint>& points,
             int controlId);
    // Samples every resolution ticks from the first point to the last.
    std::vector<tagBreakPoint> Sample(int resolution) const;
    void RaiseEnd(CArdelMidiBuffer* buffer, const std::vector<tagBreakPoint>& points,
                  const std::vector<uint32_t>& times) const;
    int WriteAt(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info, uint32_t time, int value);

    std::vector<tagBreakPoint> m_points;
    int m_group;
    CArdelNrpnComposer m_composer;
};

// Dynamics (0x63): a dynamics icon's curve from the dynamics in force, or a track's list.
class TRUX_API CxKXOutDynamics : public CxKXOutBreakPoint {
public:
    CxKXOutDynamics() : CxKXOutBreakPoint(kArdelGroupDynamics) {}
    int AttachObject(const CIconDynamics* icon, uint32_t tick, int startDynamics);
    int AttachObject(const CBreakPointList* list) { return AttachBreakPointList(list); }
    // Points flagged bit 15 are drawn only.
    int IsTargetBP(const tagBreakPoint& point) const override;
    // Thinned, with no control id.
    int OutputParam(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info) override;
    // A MIDI file gets no finer steps than 30 ticks.
    int OutputParamLinear(CArdelMidiBuffer* buffer, const tagArdelMidiRealtimeInfo& info, int resolution) override;
    using CxKXOutBreakPoint::OutputParamLinear;
};

// Vibrato depth (0x65) or rate (0x64) of a vibrato icon placed at a tick.
class TRUX_API CxKXOutVibrato : public CxKXOutBreakPoint {
public:
    explicit CxKXOutVibrato(int group = kArdelGroupVibratoDepth) : CxKXOutBreakPoint(group) {}
    // The depth or the rate curve, by the object's group.
    int AttachObject(const CIconVibrato* icon, uint32_t tick);
};

class TRUX_API CxKXOutTremoloDepth : public CxKXOutBreakPoint {
public:
    CxKXOutTremoloDepth() : CxKXOutBreakPoint(kArdelGroupTremoloDepth) {}
    int AttachObject(const CBreakPointList* list) { return AttachBreakPointList(list); }
};

// Pitch bend (0x54): values -8192..8191 go out centred on 8192 as 14 bits.
class TRUX_API CxKXOutPitchBend : public CxKXOutBreakPoint {
public:
    CxKXOutPitchBend() : CxKXOutBreakPoint(kArdelGroupPitchBend) {}
    int AttachObject(const CBreakPointList* list);
    void WriteNextNPRNEvents(CArdelNrpnComposer& composer, int value) override;
};

class TRUX_API CxKXOutPitchBendSens : public CxKXOutBreakPoint {
public:
    CxKXOutPitchBendSens() : CxKXOutBreakPoint(kArdelGroupBendSensitivity) {}
    int AttachObject(const CBreakPointList* list) { return AttachBreakPointList(list); }
    void WriteNextNPRNEvents(CArdelNrpnComposer& composer, int value) override;
};

// One voice-control curve (0x55) with its control id.
class TRUX_API CxKXOutVoiceControl : public CxKXOutBreakPoint {
public:
    CxKXOutVoiceControl() : CxKXOutBreakPoint(kArdelGroupVoiceControl) {}
    int AttachObject(const CBreakPointList* list, int controlId);
    void WriteNextNPRNEvents(CArdelNrpnComposer& composer, int value) override;
    int GetControlId() const { return m_controlId; }
    // The ids the engine knows: 48-52, 64-67, 80-83, 96-99, 112.
    static bool IsKnownControl(int controlId);

private:
    int m_controlId = 0;
};
