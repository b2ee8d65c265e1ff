/*
 * Fills the preset's 33 named values from a constant table that has one row per value and one
 * column per style. Slot maps value number n to the address of its member, so Select and Value can
 * walk the members by number. The table rows and the Slot array must both follow the member order,
 * because Select copies row n-1 into slot n.
 */
#include "engine/plan/StylePreset.h"

#include <array>
#include <cstddef>

namespace cx {

namespace {

// Columns 0 to 4 belong to styles 0 to 4, and column 5 serves every other style number.
constexpr int kStyles = 6;  // styles 0..4, then the set for every other number

// kTable[n - 1][style column] for value n.
constexpr std::array<std::array<double, kStyles>, CStylePreset::kValueCount> kTable{{
    {20, 20, 20, 20, 20, 20},               // AttackEndDeviation
    {20, 20, 20, 20, 20, 20},               // DecayEndDeviation
    {20, 20, 20, 20, 20, 20},               // SustainDeviation
    {25, 25, 50, 25, 25, 25},               // DecayDip
    {20, 20, 20, 20, 20, 20},               // DecayDipRange
    {0.3, 0.1, 0.1, 0.3, 0.3, 0.1},         // FirstAttackLength
    {0.04, 0.04, 0.04, 0.04, 0.04, 0.04},   // FirstAttackLengthRange
    {0.1, 0.07, 0.05, 0.1, 0.2, 0.04},      // AttackLength
    {0.01, 0.01, 0.01, 0.01, 0.01, 0.01},   // AttackLengthRange
    {0.14, 0.14, 0.14, 0.14, 0.14, 0.14},   // DecayLength
    {0.05, 0.05, 0.05, 0.05, 0.05, 0.05},   // DecayLengthRange
    {0.05, 0.05, 0.05, 0.05, 0.05, 0.05},   // MinDecayLength
    {0.13, 0.1, 0.06, 0.25, 0.3, 0.13},     // TransitionLength
    {0.03, 0.02, 0.01, 0.05, 0.1, 0.03},    // TransitionLengthRange
    {150, 150, 150, 250, 200, 150},         // ApproachDrop
    {30, 30, 30, 30, 30, 30},               // ApproachDropRange
    {50, 50, 50, 170, 150, 50},             // OnsetDrop
    {30, 30, 30, 30, 30, 30},               // OnsetDropRange
    {0.05, 0.2, 0.2, 0.2, 0.2, 0.2},        // ApproachLeadTime
    {80, 170, 400, 30, 30, 30},             // GlideDip
    {20, 20, 20, 20, 20, 20},               // GlideDipRange
    {0.7, 0.7, 0.7, 0.7, 0.7, 0.7},         // GlideExponent
    {20, 20, 20, 30, 20, 20},               // ReleaseDrop
    {10, 10, 10, 10, 10, 10},               // ReleaseDropRange
    {0.2, 0.2, 0.2, 0.2, 0.2, 0.2},         // ReleaseDropTime
    {50, 50, 50, 50, 50, 50},               // ReleaseFall
    {0.5, 0.5, 0.5, 0.5, 0.5, 0.5},         // ReleaseFallTime
    {0, 0, 0, 1, 1, 1},                     // RisingShift
    {0, 0, 0, 1, 1, 1},                     // FallingShift
    {0.15, 0.35, 0.35, 0.15, 0.15, 0.15},   // ContourOnsetDip
    {0.35, 0.25, 0.25, 0.35, 0.35, 0.25},   // ContourReleaseDip
    {0, 0.4, 0.5, -0.5, -0.8, 0},           // ContourVelocityOffset
    {0, 0, 0, 0, 0, 0},                     // OnsetShift
}};

}  // namespace

double* CStylePreset::Slot(int n)
{
    // The array is rebuilt on each call and points into this object. Its order defines the value
    // numbers.
    double* const slots[kValueCount] = {
        &AttackEndDeviation, &DecayEndDeviation, &SustainDeviation, &DecayDip, &DecayDipRange,
        &FirstAttackLength, &FirstAttackLengthRange, &AttackLength, &AttackLengthRange,
        &DecayLength, &DecayLengthRange, &MinDecayLength, &TransitionLength,
        &TransitionLengthRange, &ApproachDrop, &ApproachDropRange, &OnsetDrop, &OnsetDropRange,
        &ApproachLeadTime, &GlideDip, &GlideDipRange, &GlideExponent, &ReleaseDrop,
        &ReleaseDropRange, &ReleaseDropTime, &ReleaseFall, &ReleaseFallTime, &RisingShift,
        &FallingShift, &ContourOnsetDip, &ContourReleaseDip, &ContourVelocityOffset, &OnsetShift,
    };
    // Numbers outside 1..33, such as 0 or 34, give null.
    return n >= 1 && n <= kValueCount ? slots[n - 1] : nullptr;
}

int CStylePreset::Select(int32_t styleNumber)
{
    // Example: styles 7 and -1 both use column 5. Style 2 uses column 2, so Select(2) sets
    // DecayDip to 50 and GlideDip to 400.
    const std::size_t column = styleNumber >= 0 && styleNumber <= 4 ? static_cast<size_t>(styleNumber) : kStyles - 1;
    for (int n = 1; n <= kValueCount; ++n) {
        *Slot(n) = kTable[static_cast<std::size_t>(n - 1)][column];
    }
    // The style member is left unchanged.
    return 0;
}

double CStylePreset::Value(int n) const
{
    // Slot is non-const, so a const_cast is needed, but the slot is only read here.
    const double* slot = const_cast<CStylePreset*>(this)->Slot(n);
    // A 0.0 returned for an out-of-range number cannot be told apart from a stored 0.0 such as
    // OnsetShift.
    return slot != nullptr ? *slot : 0.0;
}

}  // namespace cx
