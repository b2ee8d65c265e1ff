// Hands an icon's curve to the break-point curve editor and takes it back. Icons keep their
// curves as {position in ten-thousandths of the icon's length, value}; the editor works in ticks,
// with a fixed-time mark (flag 0x8000) on the point that holds the curve's end or start value.
// Pure functions; any thread.
#pragma once

#include <cstdint>

#include "editor/score/BPEditGraphWnd.h"
#include "seqlib/model/EventRecords.h"
#include "seqlib/model/SequenceObject.h"

class CIconDynamics;

inline constexpr uint16_t kFixedTimePoint = 0x8000;
// Curves of icons shorter than this cannot be edited.
inline constexpr uint32_t kMinCurveLength = 3;

// The editor's range record: crescendos edit offsets from the start dynamics (-127..127), vibrato
// curves plain values (0..127).
tagBPEditGraphParams CrescendoGraphRange(tagTimeSignature signature, uint32_t length, int startDynamics);
tagBPEditGraphParams VibratoGraphRange(tagTimeSignature signature, uint32_t length);

// Crescendo and decrescendo: the stored points, then the end dynamics at the length (fixed).
CBreakPointList CrescendoToEditor(const CIconDynamics& icon);
void CrescendoFromEditor(CIconDynamics& icon, const CBreakPointList& edited);

// Vibrato depth or rate: the start value at 0 (fixed), then the stored points.
CBreakPointList VibratoToEditor(const CBreakPointList& stored, int startValue, uint32_t length);
// Refills stored from the edited points; returns the new start value (the first point's).
int VibratoFromEditor(CBreakPointList& stored, const CBreakPointList& edited, uint32_t length);
