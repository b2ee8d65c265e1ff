/*
 * Holds a curve of one value either as a table of {time, value} points over 0..1 or as a sample
 * array read by position, and gives it setup, stored-body reading, evaluation, editing and
 * morphing. Configure is the common path: it empties the arrays, stores the parameters, sizes the
 * points or samples with defaults and sets the default mark. The editing calls and ReadBody clear
 * that mark. Capacities grow in kBlockStep blocks. The two morphs build their result in a
 * destination, through a temporary copy when it aliases an input, and a MarkWritten guard clears
 * the destination's mark on every return.
 */
#include "engine/db/Envelope.h"

#include "engine/db/EnvelopeBody.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace cx {

// Truncates toward zero: 3.7 gives 3 and -3.7 gives -3.
int WholePart(double x)
{
    if (std::isnan(x))
        return 0;
    // The range tests come before the cast because converting a double outside the int range is
    // undefined behaviour; 1e12 gives INT_MAX.
    if (x >= 2147483647.0)
        return INT_MAX;
    if (x <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(x);
}

namespace {
// Linear blend from x (w = 0) to y (w = 1); x = 2, y = 6, w = 0.25 gives 3.
double Mix(double x, double y, double w) { return x + (y - x) * w; }
}  // namespace

CEnvelope::CEnvelope() : CChunk(ChunkTag("ENV ")) {}

CEnvelope::CEnvelope(int kind) : CEnvelope() { SetupForKind(kind); }

CEnvelope::~CEnvelope() = default;

// Kinds 0 and 6 give a table over -200..200, kinds 3 and 7 a sample array over the same range, and
// kinds 8 to 10 a table over 0..100000. Kinds 1, 2, 4 and 5 leave the envelope as it is, and any
// other kind is kChunkOutOfRange. The count of 1 becomes two points for a table and one sample for
// an array.
int CEnvelope::SetupForKind(int kind)
{
    switch (kind) {
    case 0:
    case 6:
        return Configure(kTable, 1, 1, -200.0f, 200.0f, 0.0f, 1, 0, 0);
    case 3:
    case 7:
        return Configure(kSampleArray, 1, 1, -200.0f, 200.0f, 0.0f, 1, 0, 0);
    case 8:
    case 9:
    case 10:
        return Configure(kTable, 1, 1, 0.0f, 100000.0f, 0.0f, 1, 0, 0);
    case 1:
    case 2:
    case 4:
    case 5:
        return kChunkOk;
    default:
        return kChunkOutOfRange;
    }
}

// A morph writes its destination on every path it takes.
class CEnvelope::MarkWritten {
public:
    explicit MarkWritten(CEnvelope& envelope) : m_envelope(envelope) {}
    // Runs after any Configure inside the morph has set the mark, so the destination never reports
    // configured defaults once the morph returns.
    ~MarkWritten() { m_envelope.defaultMark_ = false; }
    MarkWritten(const MarkWritten&) = delete;
    MarkWritten& operator=(const MarkWritten&) = delete;

private:
    CEnvelope& m_envelope;
};

// Sets the mark only as the last step, because Reset and Clear both clear it on the way.
int CEnvelope::Configure(int representation, int valueMode, int interpolation, float minimum, float maximum,
                         float defaultValue, int32_t count, int32_t evenlySpaced, int32_t holdAtMinimum)
{
    // Clear(1) keeps the reserved memory and the capacity counters for the new layout.
    if (!points_.empty() || !samples_.empty())
        Clear(1);
    SetParameters(representation, valueMode, interpolation, minimum, maximum, defaultValue, evenlySpaced,
                  holdAtMinimum);
    // A negative count is taken as 0. A sample array then gets between 1 and kMaxSamples samples,
    // and a table gets at least two points.
    int32_t n = std::max<int32_t>(count, 0);
    if (IsSampleArray()) {
        n = std::clamp<int32_t>(n, 1, kMaxSamples);
        if (sampleCapacity_ < n)
            sampleCapacity_ = BlockCapacity(n);
        samples_.reserve(static_cast<size_t>(sampleCapacity_));
        samples_.resize(static_cast<size_t>(n));
        points_.clear();
        // Reset fills every sample with defaultValue_ and leaves the length set by the resize.
        Reset();
    } else {
        n = std::max<int32_t>(n, 2);
        if (pointCapacity_ < n)
            pointCapacity_ = BlockCapacity(n);
        points_.reserve(static_cast<size_t>(pointCapacity_));
        // All points start at time 1.0 and only the first is moved to 0, so a table that is not
        // evenly spaced has every inner point stacked at time 1.0. With evenlySpaced and n = 5 the
        // times become 0, 0.25, 0.5, 0.75, 1.
        points_.assign(static_cast<size_t>(n), EnvelopePoint{1.0, defaultValue_});
        points_[0].time = 0.0;
        if (evenlySpaced && n > 2)
            for (int32_t i = 1; i < n; ++i)
                points_[static_cast<size_t>(i)].time = static_cast<double>(i) / (n - 1);
    }
    defaultMark_ = true;
    return kChunkOk;
}

// A nonzero keep empties the arrays but keeps their memory and recorded capacities for refilling.
// Zero asks the vectors to release memory and zeroes both capacity counters.
int CEnvelope::Clear(int keep)
{
    defaultMark_ = false;
    points_.clear();
    samples_.clear();
    if (!keep) {
        points_.shrink_to_fit();
        samples_.shrink_to_fit();
        pointCapacity_ = 0;
        sampleCapacity_ = 0;
    }
    return kChunkOk;
}

// A table is cut back to its two end points, so any inner points are discarded. A sample array
// keeps its length.
int CEnvelope::Reset()
{
    defaultMark_ = false;
    if (IsSampleArray()) {
        std::fill(samples_.begin(), samples_.end(), defaultValue_);
        return kChunkOk;
    }
    // Integer envelopes round their reset default: (int)(default + 0.5).
    const float d = valueMode_ == 2 ? std::trunc(defaultValue_ + 0.5f) : defaultValue_;
    // In integer mode a default of 2.4 resets to trunc(2.9) = 2 and 2.6 resets to 3, but -2.6
    // gives trunc(-2.1) = -2.
    pointCapacity_ = std::max(pointCapacity_, kBlockStep);
    points_.reserve(static_cast<size_t>(pointCapacity_));
    points_.assign({EnvelopePoint{0.0, d}, EnvelopePoint{1.0, d}});
    return kChunkOk;
}

int CEnvelope::ReadBody(CChunkStream& stream)
{
    EnvelopeBody body;
    // A failed read returns before Clear, so the envelope keeps its previous contents.
    if (int rc = body.Read(stream); rc != kChunkOk)
        return rc;
    // Clear(0) releases the old arrays before Configure sizes new ones.
    Clear(0);
    const int rep = body.IsTable() ? kTable : kSampleArray;
    if (rep == kSampleArray) {
        const size_t count = body.SampleCount();
        // An oversized count is reported as kChunkCorrupt here instead of being silently clamped
        // by Configure.
        if (count > static_cast<size_t>(kMaxSamples))
            return kChunkCorrupt;
        Configure(rep, body.ValueMode(), body.Interpolation(), body.minimum, body.maximum, body.defaultValue,
                  static_cast<int32_t>(count), body.EvenlySpaced(), body.HoldAtMinimum());
        if (body.IsConstant()) {
            // Only sample 0 takes the stored value, passed through SetValueAt's clamping. The
            // other samples keep the default that Configure wrote.
            if (count > 0)
                SetValueAt(0.0, body.Sample(0));
        } else {
            // Non-constant samples are copied raw, without clamping.
            for (size_t i = 0; i < count; ++i)
                samples_[i] = body.Sample(i);
        }
        // Configure set the mark, and the raw copy does not clear it, so it is cleared here.
        defaultMark_ = false;
        return kChunkOk;
    }
    if (body.IsConstant()) {
        Configure(rep, body.ValueMode(), body.Interpolation(), body.minimum, body.maximum, body.defaultValue, 0,
                  body.EvenlySpaced(), body.HoldAtMinimum());
        // Both end points take the one stored value only when the data holds at least one sample
        // width. Otherwise they keep the default.
        if (body.data.size() >= body.Width()) {
            SetValueAt(0.0, body.Sample(0));
            SetValueAt(1.0, body.Sample(0));
        }
        defaultMark_ = false;
        return kChunkOk;
    }
    const size_t count = body.TableCount();
    // When the stored count is below 2, Configure still makes two points, and the points not
    // written keep their configured time and default.
    Configure(rep, body.ValueMode(), body.Interpolation(), body.minimum, body.maximum, body.defaultValue,
              static_cast<int32_t>(count), body.EvenlySpaced(), body.HoldAtMinimum());
    // Stored times and values are kept as they are (no clamping, no sorting).
    for (size_t i = 0; i < count; ++i)
        points_[i] = EnvelopePoint{body.TableTime(i, count), body.TableValue(i, count)};
    defaultMark_ = false;
    return kChunkOk;
}

// The minimum is tested first, so a minimum above the maximum yields the maximum. A NaN fails both
// comparisons and comes back unchanged.
float CEnvelope::Clamp(float v) const
{
    if (v < minimum_)
        v = minimum_;
    if (v > maximum_)
        v = maximum_;
    return v;
}

// Here t is a sample position, not a 0..1 time. A NaN t fails every comparison below and returns
// the last sample.
double CEnvelope::SampleValueAt(double t) const
{
    const int32_t n = sampleCount();
    if (n < 1)
        return 0.0;
    if (t <= 0.0)
        return samples_[0];
    if (t < n - 1) {
        // With interpolation_ 1, t = 2.25 gives samples[2] + 0.25 * (samples[3] - samples[2]).
        if (interpolation_ == 1) {
            const int32_t i = WholePart(t);
            const int32_t j = std::min(i + 1, n - 1);
            return samples_[static_cast<size_t>(i)] +
                   (t - i) * (samples_[static_cast<size_t>(j)] - samples_[static_cast<size_t>(i)]);
        }
        // Nearest sample: t = 2.6 reads index 3. Because t < n - 1, the index is at most n - 1.
        return samples_[static_cast<size_t>(WholePart(t + 0.5))];
    }
    // Beyond the last sample by half a position or more: the default.
    if (t + 0.5 >= n)
        return defaultValue_;
    // With n = 4, t = 3.2 still reads samples[3], while t = 3.5 reads the default.
    return samples_[static_cast<size_t>(n - 1)];
}

// Assumes the times ascend. Setting hi to mid + 1 keeps point mid in the window, because the
// caller's scan needs the first point later than t. For example, lo = 1 and hi = 20 with t before
// point 10 gives hi = 11.
void CEnvelope::NarrowSearch(double t, int32_t& lo, int32_t& hi) const
{
    while (hi - lo > 4) {
        const int32_t mid = (lo + hi) / 2;
        if (t >= points_[static_cast<size_t>(mid)].time)
            lo = mid;
        else
            hi = mid + 1;
    }
}

// Times at or below 0 read the first value, and times at or above 1 read the last value whatever
// that point's time is.
double CEnvelope::TableValueAt(double t) const
{
    const int32_t n = pointCount();
    if (n < 1)
        return 0.0;
    if (t <= 0.0)
        return points_[0].value;
    if (t >= 1.0 || n < 2)
        return points_[static_cast<size_t>(n - 1)].value;
    if (evenlySpaced_) {
        // The time of point 1 is taken as the step. With n = 5 and a step of 0.25, t = 0.6 gives q
        // = 2.4, so the value lies 0.4 of the way from point 2 to point 3.
        const double q = t / points_[1].time;
        int32_t i = std::max(WholePart(q), 0);
        if (i >= n - 1)
            return points_[static_cast<size_t>(n - 1)].value;
        const EnvelopePoint& p = points_[static_cast<size_t>(i)];
        const EnvelopePoint& next = points_[static_cast<size_t>(i) + 1];
        // Any interpolation other than 1 holds the earlier point's value across the segment.
        if (interpolation_ != 1)
            return p.value;
        if (t == p.time)
            return p.value;
        // No ramp is drawn toward or away from a value at or below the minimum. The segment holds
        // p when next is at the floor, and jumps to next when p is at the floor.
        if (holdAtMinimum_) {
            if (next.value <= minimum_)
                return p.value;
            if (p.value <= minimum_)
                return next.value;
        }
        return p.value + (next.value - p.value) * (q - i);
    }
    // The scan starts at point 1 because each hit is interpolated against the point before it.
    int32_t lo = 1, hi = n;
    NarrowSearch(t, lo, hi);
    for (int32_t i = lo; i < hi; ++i) {
        const EnvelopePoint& p = points_[static_cast<size_t>(i)];
        if (t < p.time) {
            const EnvelopePoint& prev = points_[static_cast<size_t>(i) - 1];
            if (interpolation_ != 1)
                return prev.value;
            return prev.value + (t - prev.time) * (p.value - prev.value) / (p.time - prev.time);
        }
    }
    // Reached when no point's time exceeds t.
    return points_[static_cast<size_t>(n - 1)].value;
}

double CEnvelope::ValueAt(double t) const
{
    if (representation_ == kPointList)
        return 0.0;  // a point list is read through its points, never sampled
    return IsSampleArray() ? SampleValueAt(t) : TableValueAt(t);
}

// Ignores interpolation_ and evenlySpaced_, which lets the morphs read the other envelope at any
// time. When the times ascend, a repeated time never becomes a zero-width segment, because the
// strict less-than skips it.
double CEnvelope::LinearAt(double t) const
{
    const size_t n = points_.size();
    if (n == 0)
        return 0.0;
    if (t <= points_[0].time)
        return points_[0].value;
    for (size_t i = 1; i < n; ++i) {
        if (t < points_[i].time) {
            const EnvelopePoint& a = points_[i - 1];
            const EnvelopePoint& b = points_[i];
            return a.value + (t - a.time) * (b.value - a.value) / (b.time - a.time);
        }
    }
    return points_[n - 1].value;
}

// Grows only past the recorded capacity, to the next block boundary strictly above the current
// size, or to needed if that is larger.
void CEnvelope::GrowPoints(size_t needed)
{
    if (static_cast<int32_t>(needed) > pointCapacity_) {
        pointCapacity_ = (static_cast<int32_t>(points_.size()) / kBlockStep + 1) * kBlockStep;
        pointCapacity_ = std::max<int32_t>(pointCapacity_, static_cast<int32_t>(needed));
        points_.reserve(static_cast<size_t>(pointCapacity_));
    }
}

// index must be at most the current point count.
void CEnvelope::InsertPoint(size_t index, double t, float v)
{
    GrowPoints(points_.size() + 1);
    points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(index), EnvelopePoint{t, v});
}

// Integer mode truncates toward zero here (2.9 becomes 2, -2.9 becomes -2), whereas Reset rounds.
int CEnvelope::SetValueAt(double t, float value)
{
    defaultMark_ = false;
    float v = Clamp(value);
    if (valueMode_ == 2)
        v = std::trunc(v);
    if (!IsSampleArray()) {
        if (t == kWholeEnvelopeTime) {
            // Reset leaves exactly two points, so the whole table becomes a flat line at v.
            Reset();
            points_[0].value = points_[1].value = v;
            return kChunkOk;
        }
        const int32_t n = pointCount();
        // With fewer than two points, or a NaN time, the call is ignored and still reports
        // kChunkOk.
        if (n < 2 || std::isnan(t))
            return kChunkOk;
        if (t <= 0.0) {
            points_[0].value = v;
            return kChunkOk;
        }
        // t at or above 1 rewrites the last point's value, even when that point's time is not 1.
        if (t >= 1.0) {
            points_[static_cast<size_t>(n - 1)].value = v;
            return kChunkOk;
        }
        const double secondLast = points_[static_cast<size_t>(n - 2)].time;
        // A time at least 1e-8 past the second-last point is inserted just before the last point.
        if (t >= secondLast + 1e-8) {
            InsertPoint(static_cast<size_t>(n - 1), t, v);
            evenlySpaced_ = 0;
            return kChunkOk;
        }
        int32_t lo, hi;
        if (t > secondLast) {
            lo = n - 2;
            hi = n;
        } else if (evenlySpaced_) {
            // The window of three points starting at the estimated index absorbs rounding in t /
            // step. The evenly spaced flag is dropped on this path whether the write inserts a
            // point or overwrites one.
            const int32_t i = WholePart(t / points_[1].time);
            if (i >= n - 1) {
                lo = n - 2;
                hi = n;
            } else if (i < 1) {
                lo = 1;
                hi = 5;
            } else {
                lo = i;
                hi = i + 3;
            }
            evenlySpaced_ = 0;
        } else {
            lo = 1;
            hi = n;
            NarrowSearch(t, lo, hi);
        }
        // Keeping lo at least 1 lets the scan read point k - 1.
        lo = std::max(lo, 1);
        hi = std::min(hi, n);
        // With points at 0, 0.5 and 1, t = 0.25 leaves the window at [1, 3), and i = 1 inserts a
        // new point at index 1. A time that matches no gap and no point writes nothing.
        for (int32_t i = lo; i < hi; ++i) {
            const size_t k = static_cast<size_t>(i);
            if (points_[k - 1].time < t && t < points_[k].time) {
                InsertPoint(k, t, v);
                return kChunkOk;
            }
            if (t == points_[k].time) {
                points_[k].value = v;
                return kChunkOk;
            }
        }
        return kChunkOk;
    }

    const int32_t n = sampleCount();
    if (t == kWholeEnvelopeTime) {
        std::fill(samples_.begin(), samples_.end(), v);
        return kChunkOk;
    }
    // Unlike the table, the sample array answers a NaN time with kEnvelopeRefused.
    if (std::isnan(t))
        return kEnvelopeRefused;
    if (n > 0 && t <= 0.0) {
        samples_[0] = v;
    } else if (n > 0 && t < n - 1) {
        // t = 1.6 writes sample 2.
        samples_[static_cast<size_t>(WholePart(t + 0.5))] = v;
    } else if (n > 0 && t == n - 1) {
        samples_[static_cast<size_t>(n - 1)] = v;
    } else {
        // Beyond the end: the array grows up to sample (int)(t + 0.5), within its bound.
        const double position = t <= 0.0 ? 0.0 : t + 0.5;
        // When the array is empty and t is at or below 0, position is 0. Otherwise position is t +
        // 0.5, so with n = 4, t = 3.2 gives index 3 and only rewrites the last sample.
        if (position >= kMaxSamples)
            return kEnvelopeRefused;
        const int32_t i = WholePart(position);
        if (i + 1 > sampleCapacity_) {
            sampleCapacity_ = (i / kBlockStep + 1) * kBlockStep;
            samples_.reserve(static_cast<size_t>(sampleCapacity_));
        }
        // New samples between the old end and i start at 0, not at the default: with n = 4 and t =
        // 6.3, samples 4 and 5 become 0 and sample 6 becomes v.
        samples_.resize(static_cast<size_t>(i) + 1, 0.0f);
        samples_[static_cast<size_t>(i)] = v;
    }
    return kChunkOk;
}

// Clamps but, unlike SetValueAt, never truncates in integer mode. A table point keeps its time.
// The mark is cleared even when an out-of-range index is ignored.
int CEnvelope::SetValueAtIndex(int32_t i, float value)
{
    defaultMark_ = false;
    const float v = Clamp(value);
    if (i < 0 || i >= Count())
        return kChunkOk;
    if (IsSampleArray())
        samples_[static_cast<size_t>(i)] = v;
    else
        points_[static_cast<size_t>(i)].value = v;
    return kChunkOk;
}

float CEnvelope::GetValueAtIndex(int32_t i) const
{
    if (i < 0 || i >= Count())
        return 0.0f;
    return IsSampleArray() ? samples_[static_cast<size_t>(i)] : points_[static_cast<size_t>(i)].value;
}

// Uses the same ranges of t as SampleValueAt, but inside the array it returns the sample at the
// caller's index i. It returns 0 for a table or for an i outside the array.
float CEnvelope::SampleAt(double t, int32_t i) const
{
    const int32_t n = sampleCount();
    if (!IsSampleArray() || n < 1)
        return 0.0f;
    if (t <= 0.0)
        return samples_[0];
    if (t < n - 1)
        return i >= 0 && i < n ? samples_[static_cast<size_t>(i)] : 0.0f;
    if (t + 0.5 >= n)
        return defaultValue_;
    return samples_[static_cast<size_t>(n - 1)];
}

// cursor carries the upper index of the last segment found, so that calls with rising t resume the
// scan there. The scan never looks back, so t must not fall before that segment.
double CEnvelope::InterpolateFrom(double t, int32_t& cursor) const
{
    const int32_t n = pointCount();
    for (int32_t i = std::max(cursor, 1); i < n; ++i) {
        const EnvelopePoint& p = points_[static_cast<size_t>(i)];
        if (t < p.time) {
            const EnvelopePoint& prev = points_[static_cast<size_t>(i) - 1];
            cursor = i;
            return prev.value + (p.value - prev.value) * (t - prev.time) / (p.time - prev.time);
        }
    }
    // Returns 0, not the last value, once t reaches the last point's time, and then cursor is left
    // unchanged.
    return 0.0;
}

int CEnvelope::MeanValue(double t1, double t2, float& out) const
{
    // The literal 1 signals a failed request: reversed bounds, a sample array, fewer than two
    // points, or a window that starts at or after the last point.
    if (t2 < t1)
        return 1;
    if (t1 == t2) {
        out = static_cast<float>(ValueAt(t1));
        return kChunkOk;
    }
    const size_t n = points_.size();
    if (IsSampleArray() || n < 2)
        return 1;
    if (!(points_[n - 1].time > t1))
        return 1;
    // Time past the last point is left out of both the integral and the length it is divided by.
    const double upper = std::min(t2, points_[n - 1].time);
    double integral = 0.0;
    for (size_t k = 0; k + 1 < n; ++k) {
        const EnvelopePoint& p = points_[k];
        const EnvelopePoint& q = points_[k + 1];
        const double a = std::max(t1, p.time);
        const double b = std::min(upper, q.time);
        // Because a >= p.time, b <= q.time and b > a, the segment has positive width, so the slope
        // never divides by zero.
        if (!(b > a))
            continue;
        if (interpolation_ == 1) {
            // Trapezoid over [a, b] of the line through p and q.
            const double slope = (q.value - p.value) / (q.time - p.time);
            const double fa = p.value + (a - p.time) * slope;
            const double fb = p.value + (b - p.time) * slope;
            // With points (0, 0) and (1, 10) over [0.2, 0.6], fa = 2 and fb = 6 give 0.5 * 8 * 0.4
            // = 1.6, and the mean is 1.6 / 0.4 = 4.
            integral += 0.5 * (fa + fb) * (b - a);
        } else {
            integral += p.value * (b - a);
        }
    }
    out = static_cast<float>(integral / (upper - t1));
    return kChunkOk;
}

int CEnvelope::SetValues(const float* values, int32_t n)
{
    // A null array or negative n changes nothing.
    if (!values || n < 0)
        return kChunkOk;
    // The reconfigure keeps every parameter and forces even spacing. With n = 0, a table keeps two
    // default points and a sample array keeps one default sample.
    Configure(representation_, valueMode_, interpolation_, minimum_, maximum_, defaultValue_, n, 1, holdAtMinimum_);
    if (IsSampleArray()) {
        for (int32_t i = 0; i < n && i < sampleCount(); ++i)
            samples_[static_cast<size_t>(i)] = values[i];
    } else if (n == 1) {
        // A single value fills both ends, which gives a flat table. In the loop below, values are
        // stored raw without clamping, at times i / (n - 1).
        points_[0].value = points_[1].value = values[0];
    } else {
        for (int32_t i = 0; i < n; ++i)
            points_[static_cast<size_t>(i)] = EnvelopePoint{static_cast<double>(i) / (n - 1), values[i]};
    }
    evenlySpaced_ = 1;
    defaultMark_ = false;
    return kChunkOk;
}

int CEnvelope::CopyTo(CEnvelope& destination) const
{
    if (&destination == this)
        return kChunkOk;
    // Memory is kept only when the representation does not change.
    destination.Clear(destination.representation_ == representation_ ? 1 : 0);
    const bool samples = IsSampleArray();
    destination.Configure(representation_, valueMode_, interpolation_, minimum_, maximum_, defaultValue_, Count(),
                          samples ? 0 : evenlySpaced_, samples ? 0 : holdAtMinimum_);
    if (samples) {
        destination.samples_ = samples_;
        destination.sampleCapacity_ = std::max(destination.sampleCapacity_, sampleCount());
    } else if (!points_.empty()) {
        // The whole point array replaces Configure's layout, times included. A source with no
        // points leaves the destination with its two configured default points.
        destination.points_ = points_;
    }
    // The copy holds the configured defaults exactly when the source does.
    destination.defaultMark_ = defaultMark_;
    return kChunkOk;
}

int CEnvelope::MorphEnvelopes(const CEnvelope& b, CEnvelope& destination, float factor,
                              const CEnvelope* weight) const
{
    // Every return path below passes through this guard, including the early ones.
    const MarkWritten written(destination);
    const CEnvelope& a = *this;
    if (a.representation_ != b.representation_)
        return kChunkOk;
    // Writing into a destination that is also an input would change that input mid-morph, so the
    // work goes to a copy of the destination that is then copied back.
    if (&destination == &a || &destination == &b || &destination == weight) {
        CEnvelope out;
        destination.CopyTo(out);
        const int rc = MorphEnvelopes(b, out, factor, weight);
        out.CopyTo(destination);
        return rc;
    }
    // The weight envelope is read at a table time or at a sample index i, as each branch passes.
    auto w = [&](double x) { return weight ? weight->ValueAt(x) : static_cast<double>(factor); };
    const bool samples = a.IsSampleArray();
    if (a.Count() == 0) {
        // The destination is not reconfigured here. Only the values at its ends are set to a's
        // default.
        destination.SetValueAt(0.0, a.defaultValue_);
        destination.SetValueAt(1.0, a.defaultValue_);
        return kChunkOk;
    }
    if (b.Count() == 0) {
        if (samples) {
            // The destination keeps its layout, and a's values scaled by (1 - w) are written into
            // it at a's indices or times.
            for (int32_t i = 0; i < a.sampleCount(); ++i)
                destination.SetValueAtIndex(i, static_cast<float>((1.0 - w(i)) * a.Sample(i)));
        } else {
            for (const EnvelopePoint& p : a.points_)
                destination.SetValueAt(p.time, static_cast<float>((1.0 - w(p.time)) * p.value));
        }
        return kChunkOk;
    }
    if (!weight) {
        // Tables with the same count and the same step are blended point by point at a's times.
        // This is tested before the factor shortcuts below.
        if (!samples && a.pointCount() == b.pointCount() && a.evenlySpaced_ && b.evenlySpaced_ &&
            a.points_[1].time == b.points_[1].time) {
            destination.Configure(a.representation_, a.valueMode_, a.interpolation_, a.minimum_, a.maximum_,
                                  a.defaultValue_, a.pointCount(), 1, a.holdAtMinimum_);
            for (size_t i = 0; i < a.points_.size(); ++i)
                destination.points_[i] = EnvelopePoint{
                    a.points_[i].time, static_cast<float>(Mix(a.points_[i].value, b.points_[i].value, factor))};
            return kChunkOk;
        }
        if (factor <= 0.0f)
            return a.CopyTo(destination);
        if (factor >= 1.0f)
            return b.CopyTo(destination);
        if (a.Count() == 2) {
            if (b.Count() == 2) {
                destination.Configure(a.representation_, a.valueMode_, a.interpolation_, a.minimum_, a.maximum_,
                                      a.defaultValue_, 2, samples ? 0 : a.evenlySpaced_, a.holdAtMinimum_);
                for (int32_t i = 0; i < 2; ++i) {
                    const float v = static_cast<float>(Mix(a.GetValueAtIndex(i), b.GetValueAtIndex(i), factor));
                    if (samples)
                        destination.samples_[static_cast<size_t>(i)] = v;
                    else
                        destination.points_[static_cast<size_t>(i)] = EnvelopePoint{a.points_[i].time, v};
                }
                return kChunkOk;
            }
            // A two-entry a is treated as a straight line, read at each of b's positions and
            // blended into b's copied values.
            b.CopyTo(destination);
            if (samples) {
                const double n = destination.sampleCount();
                for (size_t i = 0; i < destination.samples_.size(); ++i) {
                    // Position i maps to i / n, so with four samples a's line is read at 0, 0.25,
                    // 0.5 and 0.75.
                    const double line = a.samples_[0] + (a.samples_[1] - a.samples_[0]) * (i / n);
                    destination.samples_[i] = static_cast<float>(Mix(line, destination.samples_[i], factor));
                }
            } else {
                const EnvelopePoint& p0 = a.points_[0];
                const EnvelopePoint& p1 = a.points_[1];
                for (EnvelopePoint& p : destination.points_) {
                    const double line = p0.value + (p1.value - p0.value) * (p.time - p0.time) / (p1.time - p0.time);
                    p.value = static_cast<float>(Mix(line, p.value, factor));
                }
            }
            return kChunkOk;
        }
    }
    if (samples) {
        const int32_t na = a.sampleCount(), nb = b.sampleCount();
        // The result takes the longer length.
        const int32_t n = std::max(na, nb);
        destination.Configure(kSampleArray, a.valueMode_, a.interpolation_, a.minimum_, a.maximum_, a.defaultValue_, n,
                              0, 0);
        const bool aLonger = na >= nb;
        const CEnvelope& shorter = aLonger ? b : a;
        const int32_t ns = shorter.sampleCount();
        for (int32_t i = 0; i < destination.sampleCount(); ++i) {
            double x, y;
            if (na == nb) {
                x = a.Sample(i);
                y = b.Sample(i);
            } else {
                // The shorter array is read at the same relative position.
                const double pos = i * (static_cast<double>(ns) / n);
                // With na = 8 and nb = 4, i = 5 gives pos = 2.5, which reads b halfway between its
                // samples 2 and 3.
                const int32_t k = std::min(WholePart(pos), ns - 1);
                const int32_t k2 = std::min(k + 1, ns - 1);
                const double s = shorter.Sample(k) + (pos - k) * (shorter.Sample(k2) - shorter.Sample(k));
                x = aLonger ? a.Sample(i) : s;
                y = aLonger ? s : b.Sample(i);
            }
            destination.samples_[static_cast<size_t>(i)] = static_cast<float>(Mix(x, y, w(i)));
        }
        return kChunkOk;
    }
    // Starts from two points, so each later SetValueAt inserts a point in time order and clamps
    // its value.
    destination.Configure(a.representation_, a.valueMode_, a.interpolation_, a.minimum_, a.maximum_, a.defaultValue_,
                          2, 0, a.holdAtMinimum_);
    destination.SetValueAt(0.0, static_cast<float>(Mix(a.ValueAt(0.0), b.ValueAt(0.0), w(0.0))));
    size_t ia = 1, ib = 1;
    const size_t na = a.points_.size(), nb = b.points_.size();
    // Merges both point lists in time order from index 1, since time 0 is already written. Each
    // point is blended with the other envelope's line at its time, and a time shared by both lists
    // is taken once.
    while (ia < na || ib < nb) {
        double t, v;
        if (ia < na && (ib >= nb || a.points_[ia].time <= b.points_[ib].time)) {
            t = a.points_[ia].time;
            v = Mix(a.points_[ia].value, b.LinearAt(t), w(t));
            if (ib < nb && b.points_[ib].time == t)
                ++ib;
            ++ia;
        } else {
            t = b.points_[ib].time;
            v = Mix(a.LinearAt(t), b.points_[ib].value, w(t));
            ++ib;
        }
        destination.SetValueAt(t, static_cast<float>(v));
        // A time of 1 or more writes the last point, so nothing after it could change the result.
        if (t >= 1.0)
            break;
    }
    return kChunkOk;
}

int CEnvelope::MorphEnvelopesWarped(const CEnvelope& b, CEnvelope& destination, float weightA, float weightB,
                                    const CEnvelope* map, double gridStep) const
{
    const MarkWritten written(destination);
    const CEnvelope& a = *this;
    // The map's point times lie on a's axis and its values on b's axis. The map is checked before
    // the representations.
    if (!map || map->IsSampleArray() || map->pointCount() < 2)
        return kEnvelopeNoMap;
    if (a.representation_ != b.representation_)
        return kChunkOk;
    if (a.IsSampleArray())
        return kChunkOutOfRange;
    if (&destination == &a || &destination == &b || &destination == map) {
        CEnvelope out;
        destination.CopyTo(out);
        const int rc = MorphEnvelopesWarped(b, out, weightA, weightB, map, gridStep);
        out.CopyTo(destination);
        return rc;
    }
    const bool grid = gridStep > 0.0;
    if (a.Count() == 0) {
        destination.SetValueAt(0.0, 0.0f);
        destination.SetValueAt(1.0, 0.0f);
        return kChunkOk;
    }
    if (b.Count() == 0) {
        for (const EnvelopePoint& p : a.points_) {
            // On a grid, each of a's times snaps to the nearest multiple of gridStep before being
            // written with weight weightA.
            const double t = grid ? std::round(p.time / gridStep) * gridStep : p.time;
            destination.SetValueAt(t, p.value * weightA);
        }
        return kChunkOk;
    }
    // A grid finer than this would only come from a mistaken step; it is refused as no grid.
    const int32_t gridPoints = grid ? WholePart(1.0 / gridStep) : 0;
    // A step of 0.25 gives 4 grid points. A step of 0 or less means no grid.
    if (grid && (gridPoints < 1 || gridPoints > 100000))
        return kChunkOutOfRange;

    destination.Configure(a.representation_, a.valueMode_, a.interpolation_, a.minimum_, a.maximum_, a.defaultValue_,
                          2, 0, a.holdAtMinimum_);
    // With a step of 0.25 this writes 0.25, 0.5, 0.75 and then 1.0, which only rewrites the last
    // value, leaving five points.
    for (int32_t k = 0; k < gridPoints; ++k)
        destination.SetValueAt((k + 1) * gridStep, 0.0f);
    // The ends are weighted sums, not Mix blends, so the weights are not normalised.
    destination.SetValueAt(0.0, static_cast<float>(weightA * a.ValueAt(0.0) + weightB * b.ValueAt(0.0)));
    destination.SetValueAt(1.0, static_cast<float>(weightA * a.ValueAt(1.0) + weightB * b.ValueAt(1.0)));

    // Output points: each point of a or b mapped onto the other's axis through the map segment
    // that holds it, placed at wA * (a-time) + wB * (b-time).
    struct Out {
        double time;
        double value;
    };
    std::vector<Out> out;
    const auto& u = map->points_;
    for (size_t k = 0; k + 1 < u.size(); ++k) {
        const double u0 = u[k].time, u1 = u[k + 1].time, m0 = u[k].value, m1 = u[k + 1].value;
        const double la = u1 - u0, lb = m1 - m0;
        // Map segments that are flat or run backward on either axis are skipped.
        if (!(la > 0.0) || !(lb > 0.0))
            continue;
        for (const EnvelopePoint& p : a.points_) {
            // Points at either end are excluded because the ends are already written. The 1e-8
            // tolerance lets a point on a segment boundary be matched.
            if (p.time < u0 - 1e-8 || p.time > u1 + 1e-8 || p.time <= 0.0 || p.time >= 0.99999999)
                continue;
            const double s = m0 + (p.time - u0) * lb / la;
            if (s >= 0.99999999)
                continue;
            out.push_back({weightA * p.time + weightB * s, weightA * p.value + weightB * b.LinearAt(s)});
        }
        for (const EnvelopePoint& p : b.points_) {
            if (p.time < m0 - 1e-8 || p.time > m1 + 1e-8 || p.time <= 0.0 || p.time >= 0.99999999)
                continue;
            const double t = u0 + (p.time - m0) * la / lb;
            if (t >= 0.99999999)
                continue;
            out.push_back({weightA * t + weightB * p.time, weightA * a.LinearAt(t) + weightB * p.value});
        }
    }
    // A stable sort keeps the pushed order of entries with equal times, so the first of them is
    // the one kept below.
    std::stable_sort(out.begin(), out.end(), [](const Out& x, const Out& y) { return x.time < y.time; });

    int32_t lastIndex = 0;
    double lastValue = destination.points_.empty() ? 0.0 : destination.points_[0].value;
    double lastTime = -1.0;
    for (const Out& o : out) {
        // NaN times and entries within 1e-8 of the last kept time are dropped.
        if (std::isnan(o.time) || o.time - lastTime <= 1e-8)
            continue;
        lastTime = o.time;
        if (!grid) {
            destination.SetValueAt(o.time, static_cast<float>(o.value));
            continue;
        }
        const int32_t last = destination.pointCount() - 1;
        // The grid index is the nearest one, limited to the destination's last point. This assumes
        // point j sits at time j * gridStep.
        const int32_t m = std::clamp(WholePart(o.time / gridStep + 0.5), 0, last);
        // Grid points skipped since the last output are filled along a line. With a step of 0.25,
        // lastIndex 0 and an output of 8 at time 0.5, point 1 becomes the midpoint of the start
        // value and 8, and point 2 becomes 8.
        for (int32_t j = lastIndex + 1; j < m; ++j) {
            const double r = static_cast<double>(j - lastIndex) / (m - lastIndex);
            destination.points_[static_cast<size_t>(j)].value =
                destination.Clamp(static_cast<float>(lastValue + (o.value - lastValue) * r));
        }
        destination.points_[static_cast<size_t>(m)].value = destination.Clamp(static_cast<float>(o.value));
        lastIndex = m;
        lastValue = o.value;
    }
    // Only the grid result is flagged as evenly spaced, because only it has points at equal steps.
    if (grid)
        destination.evenlySpaced_ = 1;
    return kChunkOk;
}

}  // namespace cx
