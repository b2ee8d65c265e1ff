/*
 * Converts icon curves between the icon's stored form and the break-point editor's form. Positions
 * are scaled by the icon length to ticks and back through CIconObject::MulDiv. One extra fixed
 * point carries the end dynamics (crescendo) or the start value (vibrato), and the matching
 * FromEditor function strips it off again. Both halves of a round trip must use the same length,
 * or the points shift.
 */
#include "editor/app/IconCurveHandOver.h"

#include <algorithm>

#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconObject.h"

namespace {

// Packs the numerator into the low 16 bits and the note length for the denominator into the high
// 16 bits.
uint32_t Beats(tagTimeSignature signature)
{
    const uint32_t clocksPerBeat = CSequenceObject::CalcNoteLength(signature.denominator, 0, 0);
    return signature.numerator | clocksPerBeat << 16;
}

// position (0..10000) -> ticks of the icon, to the nearest tick
uint32_t ToTicks(uint32_t position, uint32_t length)
{
    return static_cast<uint32_t>(std::max(0, CIconObject::MulDiv(position, length, kCurveScale)));
}

// ticks -> position (0..10000), to the nearest ten-thousandth
uint32_t ToPosition(uint32_t ticks, uint32_t length)
{
    // A zero length would divide by zero in MulDiv, so every point lands at position 0 instead.
    if (length == 0) return 0;
    return static_cast<uint32_t>(std::clamp<int32_t>(CIconObject::MulDiv(ticks, kCurveScale, length), 0,
                                                     static_cast<int32_t>(kCurveScale)));
}

tagBreakPoint Point(uint32_t clock, int value, uint16_t flags = 0)
{
    return {clock, static_cast<int16_t>(value), flags};
}

}  // namespace

tagBPEditGraphParams CrescendoGraphRange(tagTimeSignature signature, uint32_t length, int startDynamics)
{
    return {Beats(signature), length, -127, 0, 127, 1, startDynamics, 127 - startDynamics, -startDynamics};
}

tagBPEditGraphParams VibratoGraphRange(tagTimeSignature signature, uint32_t length)
{
    return {Beats(signature), length, 0, 64, 127, 0, 0, 0, 0};
}

CBreakPointList CrescendoToEditor(const CIconDynamics& icon)
{
    const uint32_t length = icon.GetLength();
    CBreakPointList points;
    for (const tagBreakPoint& p : *icon.GetDynamicsBPList()) {
        // A stored point is kept at least one tick before the fixed end point. For length 480,
        // position 10000 gives 480 ticks, which becomes 479. A zero length puts every point at 0.
        points.push_back(Point(std::min(ToTicks(p.clock, length), length ? length - 1 : 0), p.value));
    }
    points.push_back(Point(length, icon.GetEndDynamics(), kFixedTimePoint));
    return points;
}

void CrescendoFromEditor(CIconDynamics& icon, const CBreakPointList& edited)
{
    const uint32_t length = icon.GetLength();
    CBreakPointList& stored = *icon.GetDynamicsBPList();
    stored.clear();
    // Stored is already cleared here, so an empty edit leaves no points and the end dynamics
    // untouched.
    if (edited.empty()) return;
    // Every point but the last is copied back; the last is the fixed end point, whose tick is
    // dropped. For length 480, tick 240 becomes position 5000.
    for (auto p = edited.begin(); std::next(p) != edited.end(); ++p) {
        stored.push_back(Point(ToPosition(p->clock, length), p->value));
    }
    icon.SetEndDynamics(edited.back().value);
}

CBreakPointList VibratoToEditor(const CBreakPointList& stored, int startValue, uint32_t length)
{
    CBreakPointList points;
    points.push_back(Point(0, startValue, kFixedTimePoint));
    // A stored point is kept at tick 1 or later, so none shares tick 0 with the fixed start point.
    for (const tagBreakPoint& p : stored) points.push_back(Point(std::max(1u, ToTicks(p.clock, length)), p.value));
    return points;
}

int VibratoFromEditor(CBreakPointList& stored, const CBreakPointList& edited, uint32_t length)
{
    stored.clear();
    if (edited.empty()) return 0;
    // The first point is the fixed start value; it is returned rather than stored. An empty edit
    // clears the curve and returns 0.
    for (auto p = std::next(edited.begin()); p != edited.end(); ++p) {
        stored.push_back(Point(ToPosition(p->clock, length), p->value));
    }
    return edited.front().value;
}
