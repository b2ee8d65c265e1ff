#include "seqlib/model/SequenceObject.h"

#include <algorithm>

namespace {

constexpr uint32_t kNoteLengths[CSequenceObject::kNoteLengthCount] = {1920, 960, 480, 240, 120, 60, 30, 15};

}  // namespace

uint32_t CSequenceObject::CalcNoteLength(int index, int dotted, int triplet)
{
    if (index < 0 || index >= kNoteLengthCount) {
        return 0;
    }
    uint32_t length = kNoteLengths[index];
    if (dotted) {
        length += length / 2;
    }
    if (triplet) {
        length = length * 2 / 3;
    }
    return length;
}

uint32_t CSequenceObject::CalcMeasureClock(int numerator, int exponent)
{
    if (numerator <= 0) {
        return 0;
    }
    return static_cast<uint32_t>(numerator) * CalcNoteLength(exponent, 0, 0);
}

uint32_t CSequenceObject::MeasureLength(const tagTimeSignature& sig)
{
    return std::max<uint32_t>(1, CalcMeasureClock(sig.numerator, sig.denominator));
}
