/*
 * Holds an envelope as values on a fixed time grid and implements reading, evaluation, copying and
 * morphing for it. ReadBody decodes the stored body with EnvelopeBody, passes its parameters
 * through Configure and keeps only the values. GridTime supplies every time, so ValueAt, GetPoint
 * and the morphs rely on pointCount_ alone to choose between the two-point grid and the fine one.
 * Configure sets the count and overwrites the first two values with the default, so it must run
 * before values are written. The morph and fill operations copy their inputs first, because the
 * destination may be one of them.
 */
#include "engine/db/EnvelopeTable.h"

#include "engine/db/Envelope.h"
#include "engine/db/EnvelopeBody.h"

#include <algorithm>
#include <cmath>

namespace cx {

namespace {
constexpr double kFineStep = 1.0 / 735.0;  // 0.0013605442176870747
}

CEnvelopeTable::CEnvelopeTable() : CChunk(ChunkTag("ENV ")) {}

CEnvelopeTable::~CEnvelopeTable() = default;

double CEnvelopeTable::GridTime(int32_t i) const
{
    // With two points, any index above 0 maps to time 1, so indices past the end are not rejected
    // here.
    if (pointCount_ == 2)
        return i <= 0 ? 0.0 : 1.0;
    return i * kFineStep;
}

int CEnvelopeTable::Configure(int representation, int valueMode, int interpolation, float minimum, float maximum,
                              float defaultValue, int32_t count, int32_t evenlySpaced, int32_t holdAtMinimum)
{
    // Counts below 2 become 2, so the table always keeps both grid ends; a refused count leaves
    // every field as it was.
    const int32_t n = std::max<int32_t>(count, 2);
    if (n > kMaxValues)
        return kChunkOutOfRange;
    SetParameters(representation, valueMode, interpolation, minimum, maximum, defaultValue, evenlySpaced,
                  holdAtMinimum);
    pointCount_ = n;
    // BlockCapacity(736) = (735 / 25 + 1) * 25 = 750 and BlockCapacity(2) = 25; the capacity only
    // grows here, and only Clear with keep 0 lowers it.
    pointCapacity_ = std::max(pointCapacity_, BlockCapacity(n));
    // Only the first two values are set; with a larger count, the remaining slots keep whatever
    // the table held before.
    values_[0] = values_[1] = defaultValue_;
    return kChunkOk;
}

int CEnvelopeTable::Clear(int keep)
{
    // With a count of 0, ValueAt gives 0 and GetPoint reports zeros until Reset or Configure runs.
    pointCount_ = 0;
    if (!keep)
        pointCapacity_ = 0;
    return kChunkOk;
}

int CEnvelopeTable::Reset()
{
    // Restores the two-point grid without touching the stored values.
    pointCount_ = 2;
    return kChunkOk;
}

int CEnvelopeTable::ReadBody(CChunkStream& stream)
{
    EnvelopeBody body;
    if (int rc = body.Read(stream); rc != kChunkOk)
        return rc;
    const size_t count = body.TableCount();
    // Counts of 0 and 1 pass, and Configure raises them to 2 with both values at the default;
    // 4-byte data of 5888 bytes gives 736 entries and is accepted.
    if (count > 2 && count != static_cast<size_t>(kMaxValues))
        return kChunkCorrupt;
    Configure(body.IsTable() ? 3 : 2, body.ValueMode(), body.Interpolation(), body.minimum, body.maximum,
              body.defaultValue, static_cast<int32_t>(count), body.EvenlySpaced(), body.HoldAtMinimum());
    // Only the values are kept: the times are those of the grid.
    for (size_t i = 0; i < count; ++i)
        values_[i] = body.TableValue(i, count);
    return kChunkOk;
}

double CEnvelopeTable::ValueOn(const Values& values, int32_t n, double t)
{
    if (n < 1)
        return 0.0;
    const double step = n == 2 ? 1.0 : kFineStep;
    const double q = t / step;
    // Clamping keeps i a valid index for times past the grid; those times then return the last
    // value.
    const int32_t i = std::clamp(WholePart(q), 0, n - 1);
    if (t <= 0.0)
        return values[0];
    if (t == i * step || i == n - 1)
        return values[static_cast<size_t>(i)];
    // Interpolates linearly between points i and i + 1 by the fraction q - i; i + 1 exists because
    // i < n - 1 here. For i = 367 and q = 367.5, the result lies halfway between values 367 and
    // 368.
    return values[static_cast<size_t>(i)] +
           (values[static_cast<size_t>(i) + 1] - values[static_cast<size_t>(i)]) * (q - i);
}

double CEnvelopeTable::ValueAt(double t) const { return ValueOn(values_, pointCount_, t); }

int CEnvelopeTable::GetPoint(int32_t i, double* time, float* value) const
{
    // Out-of-range indices still return kChunkOk, with zeros written through whichever pointers
    // are given.
    const bool inside = i >= 0 && i < pointCount_;
    if (time)
        *time = inside ? GridTime(i) : 0.0;
    if (value)
        *value = inside ? values_[static_cast<size_t>(i)] : 0.0f;
    return kChunkOk;
}

int CEnvelopeTable::CopyTo(CEnvelopeTable& destination) const
{
    if (&destination == this)
        return kChunkOk;
    destination.Configure(representation_, valueMode_, interpolation_, minimum_, maximum_, defaultValue_,
                          pointCount_, evenlySpaced_, holdAtMinimum_);
    destination.pointCount_ = pointCount_;
    std::copy_n(values_.begin(), pointCount_, destination.values_.begin());
    return kChunkOk;
}

int CEnvelopeTable::MorphOnGrid(const CEnvelopeTable& b, CEnvelopeTable& destination, float weightA, float weightB,
                                const CEnvelope* map) const
{
    // Each map point pairs a time of this table (its time) with a time of b (its value), and at
    // least one segment is needed.
    if (!map || map->IsSampleArray() || map->pointCount() < 2)
        return kEnvelopeNoMap;
    if (!evenlySpaced_ || !b.evenlySpaced_)
        return kEnvelopeNotEvenlySpaced;
    // The destination may be this table or b: morph from copies of their values.
    const Values a = values_;
    const Values bValues = b.values_;
    const int32_t na = pointCount_, nb = b.pointCount_;
    // Configure overwrites values 0 and 1 of the destination, which is why the copies above come
    // first. The destination takes this table's count and is marked evenly spaced.
    destination.Configure(representation_, valueMode_, interpolation_, minimum_, maximum_, defaultValue_, pointCount_,
                          1, holdAtMinimum_);
    const double step = destination.GridTime(1);
    const int32_t last = destination.pointCount_ - 1;
    for (int32_t k = 0; k + 1 < map->pointCount(); ++k) {
        const EnvelopePoint& p = map->Point(k);
        const EnvelopePoint& q = map->Point(k + 1);
        // A segment's output times are the weighted mix of its two source times. A segment whose
        // output does not increase writes nothing.
        const double o0 = weightA * p.time + weightB * p.value;
        const double o1 = weightA * q.time + weightB * q.value;
        if (!(o1 > o0))
            continue;
        // The 1e-8 margins let a grid point lying on either end of the segment count as inside it.
        // Indices stay within 1..last, so point 0 is never written here.
        const int64_t first = std::max<int64_t>(int64_t{WholePart(o0 / step - 1e-8)} + 1, 1);
        const int64_t end = std::min<int64_t>(WholePart(o1 / step + 1e-8), last);
        for (int64_t j = first; j <= end; ++j) {
            // For o0 = 0.2, o1 = 0.6 and grid time 0.3, r is 0.25, so a and b are each read a
            // quarter of the way along their own spans.
            const double r = (destination.GridTime(static_cast<int32_t>(j)) - o0) / (o1 - o0);
            const double v = weightA * ValueOn(a, na, p.time + r * (q.time - p.time)) +
                             weightB * ValueOn(bValues, nb, p.value + r * (q.value - p.value));
            destination.values_[static_cast<size_t>(j)] = static_cast<float>(v);
        }
    }
    return kChunkOk;
}

int CEnvelopeTable::MorphEnvelopesWarped(const CEnvelopeTable&, CEnvelopeTable&, float, float, const CEnvelope*,
                                         double) const
{
    return kChunkOk;
}

int CEnvelopeTable::FillEnvelope(const CEnvelope& source, CEnvelopeTable& destination) const
{
    const Values templ = values_;
    const int32_t count = pointCount_;
    destination.Configure(3, valueMode_, interpolation_, minimum_, maximum_, defaultValue_, count, 1, holdAtMinimum_);
    const int32_t n = destination.pointCount_;
    // The ends are copied from the template directly; only interior grid points go through the
    // source envelope.
    destination.values_[0] = templ[0];
    // std::max handles a count of 0 by reading template value 0 instead of index -1.
    destination.values_[static_cast<size_t>(n - 1)] = templ[static_cast<size_t>(std::max(count, 1) - 1)];
    // The same cursor goes to every InterpolateFrom call, in increasing time order, so the source
    // can carry its position from one grid point to the next.
    int32_t cursor = 0;
    for (int32_t i = 1; i < n - 1; ++i)
        destination.values_[static_cast<size_t>(i)] =
            static_cast<float>(ValueOn(templ, count, source.InterpolateFrom(destination.GridTime(i), cursor)));
    return kChunkOk;
}

int ZeroStub4(const CEnvelopeTable&, const CEnvelopeTable&, CEnvelopeTable&, float) { return kChunkOk; }

}  // namespace cx
