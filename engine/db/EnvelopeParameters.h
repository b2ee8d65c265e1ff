// EnvelopeParameters: the parameter fields both "ENV " chunk classes carry (representation,
// value mode, interpolation, bounds, default, the two flags and the point capacity), their
// accessors, and the rule by which Configure bounds them. Plain data owned by its envelope and
// used on the envelope's thread; nothing in it fails.
#pragma once

#include <cstdint>

namespace cx {

class EnvelopeParameters {
public:
    static constexpr int32_t kBlockStep = 25;

    uint8_t representation() const { return representation_; }
    uint8_t valueMode() const { return valueMode_; }
    uint8_t interpolation() const { return interpolation_; }
    float minimum() const { return minimum_; }
    float maximum() const { return maximum_; }
    float defaultValue() const { return defaultValue_; }
    int32_t holdAtMinimum() const { return holdAtMinimum_; }
    int32_t evenlySpaced() const { return evenlySpaced_; }
    int32_t pointCapacity() const { return pointCapacity_; }

protected:
    // Stores the parameters of a Configure call: a maximum below the minimum becomes the
    // minimum, and a default outside the bounds becomes the maximum.
    void SetParameters(int representation, int valueMode, int interpolation, float minimum, float maximum,
                       float defaultValue, int32_t evenlySpaced, int32_t holdAtMinimum)
    {
        representation_ = static_cast<uint8_t>(representation);
        valueMode_ = static_cast<uint8_t>(valueMode);
        interpolation_ = static_cast<uint8_t>(interpolation);
        minimum_ = minimum;
        maximum_ = maximum < minimum ? minimum : maximum;
        defaultValue_ = (minimum_ <= defaultValue && defaultValue <= maximum_) ? defaultValue : maximum_;
        evenlySpaced_ = evenlySpaced;
        holdAtMinimum_ = holdAtMinimum;
    }

    // Capacities grow in whole blocks: the next multiple of the block step above n - 1.
    static int32_t BlockCapacity(int32_t n) { return ((n - 1) / kBlockStep + 1) * kBlockStep; }

    uint8_t representation_ = 3;  // a breakpoint table
    uint8_t valueMode_ = 0;
    uint8_t interpolation_ = 0;
    float minimum_ = 0.0f;
    float defaultValue_ = 0.0f;
    float maximum_ = 0.0f;
    int32_t holdAtMinimum_ = 0;
    int32_t evenlySpaced_ = 0;
    int32_t pointCapacity_ = 0;
};

}  // namespace cx
