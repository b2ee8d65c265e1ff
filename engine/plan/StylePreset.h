// The singing-style preset: 33 tuning values of the note planner selected by a voice's singing
// style number (styles 0 to 4 each have their own values; every other number shares one set).
// A value object; any thread. Select cannot fail.
#pragma once

#include <cstdint>

namespace cx {

class CStylePreset {
public:
    static constexpr int kValueCount = 33;

    CStylePreset() { Select(0); }

    // Loads the values of the style (the shared set for numbers outside 0..4); 0. The caller
    // keeps the style number in `style`.
    int Select(int32_t styleNumber);
    // Value n (1..33, in the order of the members below); 0.0 for other numbers.
    double Value(int n) const;

    int32_t style = 0;

    double AttackEndDeviation = 0.0;
    double DecayEndDeviation = 0.0;
    double SustainDeviation = 0.0;
    double DecayDip = 0.0;
    double DecayDipRange = 0.0;
    double FirstAttackLength = 0.0;
    double FirstAttackLengthRange = 0.0;
    double AttackLength = 0.0;
    double AttackLengthRange = 0.0;
    double DecayLength = 0.0;
    double DecayLengthRange = 0.0;
    double MinDecayLength = 0.0;
    double TransitionLength = 0.0;
    double TransitionLengthRange = 0.0;
    double ApproachDrop = 0.0;
    double ApproachDropRange = 0.0;
    double OnsetDrop = 0.0;
    double OnsetDropRange = 0.0;
    double ApproachLeadTime = 0.0;
    double GlideDip = 0.0;
    double GlideDipRange = 0.0;
    double GlideExponent = 0.0;
    double ReleaseDrop = 0.0;
    double ReleaseDropRange = 0.0;
    double ReleaseDropTime = 0.0;
    double ReleaseFall = 0.0;
    double ReleaseFallTime = 0.0;
    double RisingShift = 0.0;
    double FallingShift = 0.0;
    double ContourOnsetDip = 0.0;
    double ContourReleaseDip = 0.0;
    double ContourVelocityOffset = 0.0;
    double OnsetShift = 0.0;

private:
    double* Slot(int n);
};

}  // namespace cx
