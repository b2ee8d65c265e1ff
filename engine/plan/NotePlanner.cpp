/*
 * Plans one note's pitch and contour curves in the track score builder. PlanNote runs a NotePass
 * over a note event: the pass takes the next shape from the builder's ring, may shift the onset by
 * the interval from the previous note, reshapes the previous note and shapes the new one from the
 * style preset, then writes pitch and contour points. The pitch points are either an approach from
 * silence or a glide from the previous note, followed by the attack, decay, sustain and release
 * drop. The contour points are an onset dip, a release dip and a velocity lift. Every jittered
 * value comes from a fixed table stepped by the builder's jitter counter, so the same sequence of
 * calls always gives the same curves. Event times are in ms, while shapes and curves are in
 * seconds.
 */
#include "engine/plan/NotePlanner.h"

#include "engine/plan/StylePreset.h"
#include "engine/plan/SynthEvent.h"
#include "engine/plan/TrackScoreBuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cx {

namespace {

// The bounds of every table value; the smallest and largest entries past the first four are set
// exactly to them.
constexpr float kJitterMin = -0.913167f;
constexpr float kJitterMax = 0.994422f;

// Zero-mean noise with a standard deviation near 0.363: sums of four uniform draws of a seeded
// xorshift, scaled and kept within the bounds; the first four entries and the extremes are
// fixed so that the table is the same on every build.
constexpr std::array<float, kJitterEntries> MakeJitterTable()
{
    std::array<float, kJitterEntries> table{};
    // Fixed seed, so the generated table is the same on every build.
    uint32_t state = 60u * 2654435761u;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    for (float& value : table) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k)
            sum += double(next() >> 8) / double(1u << 24);
        const double x = (sum - 2.0) * 0.6287;
        value = float(std::clamp(x, double(kJitterMin), double(kJitterMax)));
    }
    table[0] = 0.2285f;
    table[1] = -0.0785f;
    table[2] = 0.31f;
    table[3] = -0.3468f;
    // The search starts after the four fixed entries, so they are never replaced; on ties the
    // first index wins.
    size_t lowest = 4, highest = 4;
    for (size_t i = 4; i < table.size(); ++i) {
        if (table[i] < table[lowest])
            lowest = i;
        if (table[i] > table[highest])
            highest = i;
    }
    table[lowest] = kJitterMin;
    table[highest] = kJitterMax;
    return table;
}

// Built at compile time.
constexpr std::array<float, kJitterEntries> kJitterTable = MakeJitterTable();

constexpr double kPi = std::numbers::pi;
// Parts shorter than these thresholds keep only a share of their pitch deviation.
constexpr double kShortSustain = 0.15;
// The reciprocal of kShortSustain, so a part of length L below 0.15 s keeps L / 0.15 of its
// deviation; for example, 0.075 s keeps half.
constexpr double kShortFactor = 6.666666666666667;

double Ratio(double numerator, double denominator)
{
    // A non-positive denominator gives 1, so scaling by it leaves lengths unchanged.
    return denominator > 0.0 ? numerator / denominator : 1.0;
}

double SinSquared(double x)
{
    const double s = std::sin(x);
    return s * s;
}

double CosSquared(double x)
{
    const double c = std::cos(x);
    return c * c;
}

// Every length of a shape (its parts and the note's length) times factor.
void ScaleLengths(CNoteShape& shape, double factor)
{
    // The start and the pitch offsets are not scaled.
    shape.attack *= factor;
    shape.decay *= factor;
    shape.sustain *= factor;
    shape.transition *= factor;
    shape.length *= factor;
}

double AttackEnd(const CNoteShape& s)
{
    return s.start + s.attack;
}

double DecayEnd(const CNoteShape& s)
{
    return s.start + s.attack + s.decay;
}

double SustainEnd(const CNoteShape& s)
{
    return s.start + s.attack + s.decay + s.sustain;
}

double End(const CNoteShape& s)
{
    return s.start + s.length;
}

// Deviations of short decay and sustain parts shrink towards the part before them.
void ShrinkShortParts(CNoteShape& shape, double decayLimit, double decayFactor)
{
    // Example with a limit of 0.25 and a factor of 4: a 0.1 s decay keeps 0.4 of its rise from the
    // attack offset and 0.4 of its dip.
    if (shape.decay > 0.0 && shape.decay < decayLimit) {
        const double share = shape.decay * decayFactor;
        shape.decayOffset = float(shape.attackOffset + (shape.decayOffset - shape.attackOffset) * share);
        shape.decayDip = float(shape.decayDip * share);
    }
    // The sustain is measured against the decay offset after that offset has shrunk.
    if (shape.sustain > 0.0 && shape.sustain < kShortSustain)
        shape.sustainOffset =
            float(shape.decayOffset + (shape.sustainOffset - shape.decayOffset) * shape.sustain * kShortFactor);
}

// A missing decay or sustain takes the offset of the part before it.
void SettleSustain(CNoteShape& shape)
{
    if (shape.decay == 0.0)
        shape.decayOffset = shape.attackOffset;
    // The sustain takes whatever the length leaves after attack, transition and decay, never less
    // than 0.
    shape.sustain = std::max(shape.length - shape.attack - shape.transition - shape.decay, 0.0);
    if (shape.sustain == 0.0)
        shape.sustainOffset = shape.decayOffset;
}

}  // namespace

// Softer notes lengthen transitions more than louder ones shorten them: velocity 0 gives 2.5, 64
// gives 1 and 127 gives about 0.26.
double VelocityFactor(uint32_t velocity)
{
    const double x = (64.0 - double(velocity)) / 64.0;
    return 1.0 + x * (x >= 0.0 ? 1.5 : 0.75);
}

// Gives read access to the jitter table built at compile time.
const std::array<float, kJitterEntries>& NoteJitterTable()
{
    return kJitterTable;
}

namespace {

// One planning call: the borrowed curves and preset, the note's times and the shapes in play.
class NotePass {
public:
    // PlanNote checks that the preset exists before constructing a pass, since the constructor
    // dereferences it.
    NotePass(CTrackScoreBuilder& builder, CNoteEvent& event)
        : m_builder(builder), m_preset(*builder.Preset()), m_step(double(builder.stepDuration)),
          m_lastPlan(builder.LastPlan()), m_pitch(builder.curves[kSlotPitch]),
          m_contour(builder.curves[kSlotContour]), m_portamento(builder.curves[kSlotFirstVoiceControl + 4]),
          m_event(event)
    {
    }

    void Run();

private:
    // Each call advances the builder's jitter counter, so the number and order of calls determine
    // every later value.
    float J(double base, double amplitude) { return m_builder.Jitter(float(base), float(amplitude)); }
    // Rounds a time to the nearest step index; for example, with a 5 ms step, 0.0124 s gives index
    // 2.
    int64_t Index(double seconds) const { return int64_t(std::trunc(seconds / m_step + 0.5)); }
    double TimeOf(int64_t k) const { return double(k) * m_step; }
    // Points from a at kA up to (not including) b at kB, one per step.
    void Ramp(CBreakpointCurve& curve, double a, int64_t kA, double b, int64_t kB);

    void BeginShape();
    void ShiftOnsetByInterval();
    void RisingInterval(double interval, double ratio);
    void FallingInterval(double interval, double ratio);
    void ShapePrevious();
    void ShapeNew();
    void ApplyOnsetShift();
    void ApproachFromSilence();
    void ConnectToPrevious();
    void DrawGlide(int64_t kA, int64_t kB);
    void DrawBody();
    void DrawSustain();
    void DrawReleaseDrop();
    void DrawContourOnset();
    void DrawContourRelease();

    CTrackScoreBuilder& m_builder;
    const CStylePreset& m_preset;
    double m_step;
    CNotePlan* m_lastPlan;
    CBreakpointCurve& m_pitch;
    CBreakpointCurve& m_contour;
    CBreakpointCurve& m_portamento;
    CNoteEvent& m_event;

    double m_t0 = 0.0;
    double m_t1 = 0.0;
    float m_cents = 0.0f;
    bool m_risingShift = false;
    bool m_fallingShift = false;
    bool m_onsetShift = false;
    float m_transitionBase = 0.0f;   // A0
    float m_transitionRange = 0.0f;  // B
    double m_transition = 0.0;       // A: the previous note's transition base for this interval
    double m_timing = 0.0;           // S: > 0 the note comes late, < 0 early
    double m_shift = 0.0;            // V: onset shift, > 0 delays
    bool m_first = false;
    int m_ringIndexAfter = 0;
    CNoteShape* m_new = nullptr;
    CNoteShape* m_previous = nullptr;
    double m_contourEnd = 0.0;  // b: where the onset dip of the contour ends
};

void NotePass::Ramp(CBreakpointCurve& curve, double a, int64_t kA, double b, int64_t kB)
{
    // Nothing is inserted when kB is not after kA. The point at kB is never written, so callers
    // insert the end value themselves when they need it.
    for (int64_t k = kA; k < kB; ++k)
        curve.Insert(TimeOf(k), float(a + (b - a) * double(k - kA) / double(kB - kA)));
}

void NotePass::Run()
{
    m_t0 = m_event.onset * 0.001;
    m_t1 = m_event.end * 0.001;
    // Example: note 72 gives 300 cents.
    m_cents = float((int(m_event.noteNumber) - 69) * 100);
    // A note that starts before the last shaped one empties the shape ring, so no earlier shape is
    // taken as its predecessor.
    if (m_t0 < m_builder.lastShapedStart) {
        m_builder.shapeIndex = 0;
        m_builder.shapesEmpty = 1;
        m_builder.lastShapedStart = 0.0;
    }

    // A set second transition turns off all three onset shifts.
    const bool heldTransition = m_event.secondTransition.item > 0;
    m_risingShift = !heldTransition && m_preset.RisingShift != 0.0;
    m_fallingShift = !heldTransition && m_preset.FallingShift != 0.0;
    m_onsetShift = !heldTransition && m_preset.OnsetShift != 0.0;

    const double factor = VelocityFactor(m_event.velocity);
    m_transitionBase = float(factor * m_preset.TransitionLength);
    m_transitionRange = float(factor * m_preset.TransitionLengthRange);
    m_transition = m_transitionBase;

    // Portamento timing 64 is neutral; the square keeps small settings small.
    const double y = (m_portamento.ValueAt(m_t0) - 64.0) / 64.0;
    // Example: a setting of 96 gives y = 0.5 and S = 0.25, and a setting of 32 gives S = -0.25.
    m_timing = y > 0.0 ? y * y : -(y * y);

    BeginShape();
    ShiftOnsetByInterval();
    // The shift is still computed without the onset-shift setting, so the jitter draws it takes
    // are the same either way.
    if (!m_onsetShift)
        m_shift = 0.0;
    if (!m_first && m_previous != nullptr)
        ShapePrevious();
    ShapeNew();
    if (m_shift != 0.0)
        ApplyOnsetShift();
    ShrinkShortParts(*m_new, 0.25, 4.0);
    // The new shape took ring slot 0, so a pitch point at the note's pitch is seeded at time 0.
    if (m_ringIndexAfter == 1)
        m_pitch.Insert(0.0, m_cents);

    if (m_first)
        ApproachFromSilence();
    else if (m_previous != nullptr)
        ConnectToPrevious();
    DrawBody();
    DrawContourOnset();
    DrawContourRelease();
}

void NotePass::BeginShape()
{
    auto& ring = m_builder.shapes;
    const int32_t index = m_builder.shapeIndex;
    const int32_t size = CTrackScoreBuilder::kShapeRing;
    // The new shape's ring slot is reset to defaults before it is filled.
    m_new = &ring[size_t(index)];
    *m_new = CNoteShape{};
    m_new->event = &m_event;
    m_new->firstStart = m_new->start = m_t0;
    m_new->length = m_t1 - m_t0;
    m_new->pitch = m_cents;
    const bool empty = m_builder.shapesEmpty != 0;
    // The shape two slots on in the ring serves as the previous one, unless the ring is empty.
    m_previous = empty ? nullptr : &ring[size_t((index + 2) % size)];
    // A gap of more than 0.3 s after the previous shape's end makes this the first note of a
    // phrase, even though a previous shape exists.
    m_first = empty || (m_previous != nullptr && m_t0 > End(*m_previous) + 0.3);
    // The index moves on before any drawing, and later steps read m_ringIndexAfter to know which
    // slot the new shape took.
    m_builder.shapeIndex = (index + 1) % size;
    m_builder.shapesEmpty = 0;
    m_ringIndexAfter = m_builder.shapeIndex;
}

void NotePass::ShiftOnsetByInterval()
{
    m_shift = 0.0;
    if (!m_risingShift && !m_fallingShift)
        return;
    const CNoteShape& r = *m_new;
    if (m_first || m_previous == nullptr) {
        // Without a previous note the shift is pure jitter, at most 15% of the note and never more
        // than 45 ms.
        m_shift = J(0.0, std::min(0.15 * r.length, 0.045));
        return;
    }
    const CNoteShape& p = *m_previous;
    const double interval = double(r.pitch) - double(p.pitch);
    const double ratio = Ratio(r.length, p.length);
    // Example: a previous note at 0 cents and a new one at 300 cents take the rising case;
    // intervals within 50 cents only get a small jitter.
    if (interval > 50.0)
        RisingInterval(interval, ratio);
    else if (interval < -50.0)
        FallingInterval(interval, ratio);
    else
        m_shift = 0.8 * J(0.0, std::min(0.05 * (p.length + r.length), 0.03));
}

// Upwards the singer anticipates the onset and, for a longer note, glides in later and longer.
void NotePass::RisingInterval(double interval, double ratio)
{
    if (!m_risingShift)
        return;
    const CNoteShape& r = *m_new;
    const CNoteShape& p = *m_previous;
    const double m = std::min(0.1 * p.length, 0.08);
    const double j = J(0.8, 0.3);
    // The negative shift moves the onset earlier, by up to 10% of the previous note and at most 80
    // ms.
    m_shift = -j * m;
    // Only when the new note is more than 1.6 times as long as the previous one. A near-zero
    // timing is then replaced by a late one, and the glide lengthens to lead. Example: a 750-cent
    // leap gives a lead of at most 0.25 - 0.1 * 0.5 = 0.2 s.
    if (ratio > 1.6) {
        if (std::fabs(m_timing) < 0.007)
            m_timing = J(0.3, 0.1);
        double lead = std::min(r.length / 2.0, 0.25);
        if (interval > 500.0)
            lead = std::min(r.length / 2.0, 0.25 - 0.1 * std::min((interval - 500.0) * 0.002, 1.0));
        m_transition = std::max(m_transition, lead);
    } else if (std::fabs(m_timing) < 0.1) {
        m_timing = std::min(2.5 * j * m, 0.65);
    }
    // Notes under 0.4 s scale the timing by their length; for example, 0.2 s halves it.
    if (r.length < 0.4)
        m_timing *= r.length * 2.5;
    m_shift *= 0.8;
}

// Downwards the onset comes late and the glide shortens; wide leaps shorten it more and damp the
// early pull, mirroring the rising case.
void NotePass::FallingInterval(double interval, double ratio)
{
    if (!m_fallingShift)
        return;
    const CNoteShape& r = *m_new;
    const CNoteShape& p = *m_previous;
    // The positive shift delays the onset, by up to 10% of the new note and at most 80 ms.
    m_shift = J(0.8, 0.3) * std::min(0.1 * r.length, 0.08);
    if (ratio > 1.8) {
        // A near-zero timing becomes a small early one.
        if (std::fabs(m_timing) < 0.1)
            m_timing = -J(0.1, 0.05);
        if (p.length < 0.4)
            m_timing *= p.length * 2.5;
        m_timing = std::max(m_timing, -1.0);
        double lead = std::min(0.2 * p.length, 0.25);
        // For leaps beyond 500 cents after a previous note longer than 1 s, the lead shortens and
        // the early pull weakens by up to 30%, both in full at 1000 cents.
        if (interval < -500.0 && p.length > 1.0) {
            const double wide = std::min((-interval - 500.0) * 0.002, 1.0);
            lead = std::min(lead, 0.25 - 0.1 * wide);
            m_timing *= 1.0 - 0.3 * wide;
        }
        m_transition = std::min(m_transition, lead);
    }
    m_shift *= 0.8;
}

void NotePass::ShapePrevious()
{
    CNoteShape& p = *m_previous;
    // The previous note's transition is drawn again from A, which the interval may have lengthened
    // or shortened.
    p.transition = J(m_transition, m_transitionRange);
    if (p.transition + p.attack > p.length)
        p.transition = p.length - p.attack - p.decay - p.sustain;
    if (Ratio(p.transition, p.length) > 0.7)
        p.transition = 0.7 * p.length;
    // The decay is drawn again only when the previous note already has one. A decay that comes out
    // too short is dropped, and attack and transition scale up to fill the length.
    if (p.decay > 0.0) {
        p.decay = std::max(std::min(double(J(m_preset.DecayLength, m_preset.DecayLengthRange)),
                                    p.length - p.attack - p.transition),
                           0.0);
        if (p.decay < m_preset.MinDecayLength) {
            p.decay = 0.0;
            const double scale = Ratio(p.length, p.attack + p.transition);
            p.attack *= scale;
            p.transition *= scale;
        }
    }
    SettleSustain(p);
}

void NotePass::ShapeNew()
{
    CNoteShape& r = *m_new;
    // The draws run in a fixed order, since each one advances the jitter counter.
    r.attackOffset = J(0.0, m_preset.AttackEndDeviation);
    r.decayOffset = J(0.0, m_preset.DecayEndDeviation);
    r.sustainOffset = J(0.0, m_preset.SustainDeviation);
    r.decayDip = J(m_preset.DecayDip, m_preset.DecayDipRange);
    // The first note of a phrase uses the first-attack settings and, below, gets no decay.
    r.attack = m_first ? J(m_preset.FirstAttackLength, m_preset.FirstAttackLengthRange)
                       : J(m_preset.AttackLength, m_preset.AttackLengthRange);
    // The new note's transition is drawn from A0 and capped at 70% of the note; the
    // interval-adjusted A affects only the previous note.
    r.transition = std::min(double(J(m_transitionBase, m_transitionRange)), 0.7 * r.length);
    // An attack that would overrun the note is trimmed to what the transition leaves.
    if (r.attack + r.transition > r.length)
        r.attack = r.length - r.transition;
    r.decay = std::max(std::min(double(J(m_preset.DecayLength, m_preset.DecayLengthRange)),
                                r.length - r.attack - r.transition),
                       0.0);
    if (m_first)
        r.decay = 0.0;
    if (r.decay > 0.0 && r.decay < m_preset.MinDecayLength) {
        r.decay = 0.0;
        const double scale = Ratio(r.length, r.attack + r.transition);
        r.attack *= scale;
        r.transition *= scale;
    }
    SettleSustain(r);
}

// The onset moves by V: the previous note stretches to meet it, and the event follows.
void NotePass::ApplyOnsetShift()
{
    CNoteShape& r = *m_new;
    const bool connected = !m_first && m_previous != nullptr;
    if (connected)
        ScaleLengths(*m_previous, Ratio(m_shift + m_previous->length, m_previous->length));
    // Example: V = 0.02 on a 0.5 s note moves the start 0.02 s later and scales every part by
    // 0.96, so the note ends where it did.
    const double scale = Ratio(r.length - m_shift, r.length);
    r.start += m_shift;
    ScaleLengths(r, scale);
    m_event.onset = r.start * 1000.0;
    m_event.duration = r.length * 1000.0;
    m_event.end = (r.start + r.length) * 1000.0;
    // The event's message time moves by V too, in ms.
    m_event.messageTime += m_shift * 1000.0;
    if (connected && m_lastPlan != nullptr) {
        CNotePlan& plan = *m_lastPlan;
        plan.nucleusSpan += m_shift;
        plan.end += m_shift;
        // The nucleus end stays at least 0.03000001 s after the plan's start and no later than its
        // start plus the nucleus span.
        plan.nucleusEnd = std::min(std::max(plan.nucleusEnd, plan.start + 0.03000001), plan.start + plan.nucleusSpan);
    }
}

// After silence the pitch comes up from below over the approach lead time.
void NotePass::ApproachFromSilence()
{
    CNoteShape& r = *m_new;
    const double p1 = m_cents - J(m_preset.ApproachDrop, m_preset.ApproachDropRange);
    const double p2 = m_cents - J(m_preset.OnsetDrop, m_preset.OnsetDropRange);
    const double lead = m_preset.ApproachLeadTime;
    const int64_t k0 = Index(r.start - lead);
    const int64_t k1 = Index(r.start);
    const int64_t k2 = Index(AttackEnd(r));
    // Pitch starts at p1 before the onset, ramps to p2 at the onset, then rises to the attack
    // target; DrawBody inserts the point at the attack end.
    m_pitch.Insert(r.start - lead, float(p1));
    Ramp(m_pitch, p1, k0, p2, k1);
    m_pitch.Insert(r.start, float(p2));
    Ramp(m_pitch, p2, k1, double(m_cents) + r.attackOffset, k2);
    // After silence the decay dip is halved.
    r.decayDip /= 2.0f;
}

void NotePass::ConnectToPrevious()
{
    CNoteShape& r = *m_new;
    CNoteShape& p = *m_previous;
    if (m_timing > 1e-8) {
        // Late: the glide ends later and the previous note holds longer.
        const double s = m_timing;
        // The glide delay w is at most 70% of what follows the new note's attack. Example: S =
        // 0.25 and a previous transition of 0.1 s give w = 0.1 s.
        const double w = std::min(2.0 * (p.transition + 0.1) * s, 0.7 * (r.length - r.attack));
        const double scale = Ratio(r.length - w, r.length);
        r.start += w;
        ScaleLengths(r, scale);
        ShrinkShortParts(r, kShortSustain, kShortFactor);
        // With those numbers the previous transition becomes 0.75 * 0.1 + 0.8125 * 0.1 * 0.25,
        // about 0.095 s.
        p.transition = (1.0 - s) * p.transition + (0.9 - 0.35 * s) * w * s;
        p.length += w;
        // The previous note's attack, decay and sustain scale to fill its new length less the
        // transition.
        const double body = Ratio(p.length - p.transition, p.attack + p.sustain + p.decay);
        p.attack *= body;
        p.decay *= body;
        p.sustain *= body;
    } else if (m_timing < -1e-8) {
        // Early: the glide starts inside the previous note, back from its written onset.
        const double s = m_timing;
        // An earlier shift of the previous note is undone first, so the early glide is measured
        // from its first start.
        if (p.start > p.firstStart) {
            ScaleLengths(p, Ratio(p.length + p.start - p.firstStart, p.length));
            p.start = p.firstStart;
        }
        // The glide starts at most 60% of the previous note before the new note's onset.
        const double w = std::min(-2.0 * (r.attack + 0.1) * s, 0.6 * p.length);
        const double scale = Ratio(w + r.length, r.length);
        r.start -= w;
        ScaleLengths(r, scale);
        ScaleLengths(p, Ratio(p.length - w, p.length));
        ShrinkShortParts(p, kShortSustain, kShortFactor);
    }
    // Any remaining overlap is removed by scaling the previous note to end at the new note's
    // start.
    if (End(p) > r.start)
        ScaleLengths(p, Ratio(r.start - p.start, p.length));

    const double held = double(p.pitch) + p.sustainOffset;
    if (p.sustain > 0.0) {
        // The last 0.2 s of the previous sustain ramps from the curve's value to the held pitch.
        const int64_t kA = Index(p.start + p.attack + p.decay + std::max(p.sustain - 0.2, 0.0));
        const int64_t kB = Index(SustainEnd(p));
        Ramp(m_pitch, m_pitch.ValueAt(TimeOf(kA)), kA, held, kB);
        m_pitch.Insert(SustainEnd(p), float(held));
    }
    const int64_t kA = Index(End(p) - p.transition);
    const int64_t kB = Index(AttackEnd(r));
    // Every pitch point from the glide start on is cleared, which removes the previous note's
    // release drop.
    m_pitch.RemoveAfter(TimeOf(kA));
    if (m_event.secondTransition.item > 0) {
        // A set transition plays the glide itself: hold, then jump at the onset.
        m_pitch.Insert(TimeOf(kA), float(held));
        m_pitch.Insert(r.start - m_step, float(held));
        m_pitch.Insert(r.start, m_cents);
        return;
    }
    DrawGlide(kA, kB);
}

// s-shaped glide from the previous pitch with a dip in the middle:
// v(u) = from + (s(u) + 1) / 2 (to - from) - cos^2(u pi / 2) min(10 decay, 1) g,  u in [-1, 1).
void NotePass::DrawGlide(int64_t kA, int64_t kB)
{
    const CNoteShape& r = *m_new;
    const CNoteShape& p = *m_previous;
    // The dip shrinks for intervals under 300 cents; for example, 0 cents keeps 15% and 150 cents
    // keeps 57.5%.
    double dip = J(m_preset.GlideDip, m_preset.GlideDipRange);
    const double distance = std::trunc(std::fabs(double(r.pitch) - double(p.pitch)));
    if (distance < 300.0)
        dip *= 0.15 + 0.85 * distance / 300.0;
    const double from = double(p.pitch) + p.sustainOffset;
    const double to = double(m_cents) + r.attackOffset;
    double exponent = m_preset.GlideExponent;
    const double span = double(kB - kA) * m_step;
    // Under 0.05 s the glide is linear. Between 0.05 s and 0.2 s the exponent blends towards 1 by
    // (0.25 - span) times kShortFactor; for example, a span of 0.15 s moves it two thirds of the
    // way.
    if (span < 0.2)
        exponent = span < 0.05 ? 1.0 : m_preset.GlideExponent + (1.0 - m_preset.GlideExponent) * (0.25 - span) * kShortFactor;
    // A new decay of 0.1 s or more gives the full dip, and no decay gives none.
    const double dipShare = std::min(10.0 * r.decay, 1.0) * dip;
    for (int64_t k = kA; k < kB; ++k) {
        const double u = 2.0 * double(k - kA) / double(kB - kA) - 1.0;
        // The odd power keeps the sign of u, so the glide eases in and out around its midpoint,
        // which is also where the dip is deepest.
        const double s = u >= 0.0 ? std::pow(u, exponent) : -std::pow(-u, exponent);
        m_pitch.Insert(TimeOf(k), float(from + (s + 1.0) / 2.0 * (to - from) - CosSquared(u * kPi / 2.0) * dipShare));
    }
}

void NotePass::DrawBody()
{
    const CNoteShape& r = *m_new;
    const double c = m_cents;
    // The attack end point closes the approach or glide drawn before.
    m_pitch.Insert(AttackEnd(r), float(c + r.attackOffset));
    if (r.decay > 0.0) {
        // Settling with a dip: c + a + (d - a) x - cos^2((2x - 1) pi / 2) dip,  x in [0, 1).
        const int64_t kA = Index(AttackEnd(r));
        const int64_t kB = Index(DecayEnd(r));
        for (int64_t k = kA; k < kB; ++k) {
            // The dip is deepest halfway through the decay, where the cosine argument is 0.
            const double x = double(k - kA) / double(kB - kA);
            m_pitch.Insert(TimeOf(k), float(c + r.attackOffset + (r.decayOffset - r.attackOffset) * x -
                                            CosSquared((2.0 * x - 1.0) * kPi / 2.0) * r.decayDip));
        }
        m_pitch.Insert(DecayEnd(r), float(c + r.decayOffset));
    }
    if (r.sustain > 0.0)
        DrawSustain();
    // Only a sustain longer than 0.15 s gets a release drop.
    if (r.sustain > 0.15)
        DrawReleaseDrop();
}

// A short sustain is one ramp; from 0.3 s the pitch drifts to a new target every 0.2 s.
void NotePass::DrawSustain()
{
    const CNoteShape& r = *m_new;
    const double c = m_cents;
    const int64_t kA = Index(DecayEnd(r));
    const int64_t kB = Index(SustainEnd(r));
    if (r.sustain < 0.3) {
        Ramp(m_pitch, c + r.decayOffset, kA, c + r.sustainOffset, kB);
        m_pitch.Insert(SustainEnd(r), float(c + r.sustainOffset));
        return;
    }
    // Example: a 0.7 s sustain gives 3 pieces. Their ends fall 0.2 s and 0.4 s after the decay
    // end, and the last piece stretches to the sustain end.
    const int64_t pieces = int64_t(std::trunc(5.0 * r.sustain));
    double from = c + r.decayOffset;
    int64_t kFrom = kA;
    for (int64_t i = 0; i < pieces; ++i) {
        // A target is drawn even for the last piece before it is replaced, so the jitter counter
        // advances once per piece.
        double target = c + J(0.0, m_preset.SustainDeviation);
        int64_t kTo = int64_t(std::trunc(0.2 * double(i + 1) / m_step + double(kA) + 0.5));
        if (i == pieces - 1) {
            target = c + r.sustainOffset;
            kTo = kB;
        }
        Ramp(m_pitch, from, kFrom, target, kTo);
        from = target;
        kFrom = kTo;
    }
}

// Near the end of the sustain the pitch sags and then falls off; a connected next note
// replaces this tail with its glide.
void NotePass::DrawReleaseDrop()
{
    const CNoteShape& r = *m_new;
    // Example: a 0.4 s sustain holds 0.35 s before the drop starts.
    const double held = std::max(r.sustain / 2.0, r.sustain - 0.05);
    const double tA = DecayEnd(r) + held;
    const double yA = m_pitch.ValueAt(tA);
    // Later points are cleared so the drop continues from the curve's current value.
    m_pitch.RemoveAfter(tA);
    const double yB = yA - J(m_preset.ReleaseDrop, m_preset.ReleaseDropRange);
    const int64_t kA = Index(tA);
    const int64_t kB = Index(tA + m_preset.ReleaseDropTime);
    Ramp(m_pitch, yA, kA, yB, kB);
    m_pitch.Insert(TimeOf(kB), float(yB));
    const int64_t kC = int64_t(std::trunc(m_preset.ReleaseFallTime / m_step + double(kB)));
    // The fall ramp's end point is not inserted.
    Ramp(m_pitch, yB, kB, yB - m_preset.ReleaseFall, kC);
}

// The contour dips before each onset: a full dip after a pause, a shallower one between close
// notes.
void NotePass::DrawContourOnset()
{
    const double dipDepth = m_preset.ContourOnsetDip;
    // A contour holding only one point gets a point at time 0, set to the dip depth below 0.6.
    const bool seedOnly = m_contour.Count() == 1;
    if (seedOnly)
        m_contour.Insert(0.0, float(0.6 - dipDepth));
    const double firstTime = m_contour.First() != nullptr ? m_contour.First()->time : 0.0;
    const double last = m_builder.lastShapedStart;
    const double t0 = m_t0, t1 = m_t1;
    // The full dip applies when the onset lies more than 0.3 s after the contour's first point, or
    // when the contour was just seeded.
    if (t0 - firstTime > 0.3 || seedOnly) {
        const double a = std::max(t0 - 0.3, 0.0);
        const double b = std::min(t0 + 0.1, (t0 + t1) / 2.0);
        const int64_t kA = Index(a), kB = Index(b);
        for (int64_t k = kA; k < kB; ++k)
            m_contour.Insert(TimeOf(k), float(std::max(
                                            0.6 - 2.0 * dipDepth * SinSquared(kPi / 2.0 * double(kB - k) / double(kB - kA)), 0.0)));
        m_contourEnd = b;
        return;
    }
    // Between close notes the dip starts no earlier than 0.3 s before the onset, and no earlier
    // than 20% of the way from the last shaped start to the onset.
    const double a = std::max(t0 - 0.3, 0.8 * last + 0.2 * t0);
    const double c = std::max(t0 - 0.1, (t0 + last) / 2.0);
    const double b = std::min(t0 + 0.05, (t0 + t1) / 2.0);
    // The depth grows with the dip's span and is capped at 0.3; the bump is deepest at c.
    const double depth = std::min((b - a) * dipDepth * 2.5, 0.3);
    const int64_t kA = Index(a), kC = Index(c), kB = Index(b);
    const double w0 = m_contour.ValueAt(TimeOf(kA));
    m_contour.RemoveAfter(TimeOf(kA));
    for (int64_t k = kA; k < kB; ++k) {
        const double phase = k < kC ? double(k - kA) / double(kC - kA) : double(kB - k) / double(kB - kC);
        m_contour.Insert(TimeOf(k), float(std::max(w0 + double(k - kA) * (0.6 - w0) / double(kB - kA) -
                                                       depth * SinSquared(phase * kPi / 2.0),
                                                   0.0)));
    }
    m_contourEnd = b;
}

void NotePass::DrawContourRelease()
{
    const double t0 = m_t0, t1 = m_t1;
    const double b = m_contourEnd;
    // The release dip spans three quarters of the note (at least 1.2 s), in seconds.
    const double duration = m_event.duration * 0.001;
    const double reach = duration > 1.2 ? 0.75 * duration : 1.2;
    const double e1 = std::min(b + reach, 0.8 * t1 + 0.2 * t0);
    // Spans under 1.2 s keep a proportional share of the release dip, since 0.8333333333333334 is
    // 1 / 1.2; for example, 0.6 s keeps half.
    const double depth = e1 - b < 1.2 ? (e1 - b) * m_preset.ContourReleaseDip * 0.8333333333333334
                                      : m_preset.ContourReleaseDip;
    const int64_t kb = Index(b), kE = Index(e1);
    for (int64_t k = kb; k < kE; ++k)
        m_contour.Insert(TimeOf(k),
                         float(std::max(0.6 - depth * SinSquared(kPi / 2.0 * double(k - kb) / double(kE - kb)), 0.0)));

    // Velocity lifts (or lowers) the contour over the onset.
    const double velocity = double(m_event.velocity);
    // Example: velocity 127 gives about 0.197 and velocity 0 gives -0.6, before the preset offset
    // is added and the result clamped to ±1.
    double y = velocity > 64.0 ? (velocity - 64.0) * 0.003125 : (velocity - 64.0) * 0.009375;
    y = std::clamp(y + m_preset.ContourVelocityOffset, -1.0, 1.0);
    const bool previousCounts = m_ringIndexAfter == 2;
    // A lowering lift starts up to 0.05 s before the onset when the new shape took ring slot 1,
    // bounded by half of shape 0's length.
    const double tS = y < 0.0 && previousCounts ? t0 - std::min(m_builder.shapes[0].length / 2.0, 0.05) : t0;
    const double tE = std::min(t0 + 0.11, t1);
    const int64_t kS = Index(tS), kEnd = Index(tE), kM = Index(0.65 * tS + 0.35 * tE);
    for (int64_t k = kS; k < kEnd; ++k) {
        // x runs from 0 to 1 up to kM and from 1 to 2 after it, so the sine bump peaks 35% into
        // the span and returns to 0.
        const double x = k < kM ? double(k - kS) / double(kM - kS) : 1.0 + double(k - kM) / double(kEnd - kM);
        m_contour.Insert(TimeOf(k), float(std::min(m_contour.ValueAt(TimeOf(k)) + 0.3 * y * std::sin(x * kPi / 2.0), 1.0)));
    }
    // The note's end point takes the contour's first value.
    m_contour.Insert(t1, m_contour.First()->value);
}

}  // namespace

// Jitter draws with the table switched off give the base alone.
float CTrackScoreBuilder::Jitter(float base, float amplitude)
{
    // The counter advances even with the table off, so switching the table on later reads the same
    // entries it would have.
    const float value = jitterTableMode != 0 ? base + amplitude * kJitterTable[jitterCounter % kJitterEntries] : base;
    ++jitterCounter;
    return value;
}

int CTrackScoreBuilder::PlanNote(CSynthEvent* event)
{
    // Also refuses a step that is not positive, or is NaN.
    if (started == 0 || CurveSet() == nullptr || event == nullptr || Preset() == nullptr || !(stepDuration > 0.0f))
        return kFail;
    if (event->kind == CSynthEvent::kNote) {
        auto* note = dynamic_cast<CNoteEvent*>(event);
        if (note == nullptr)
            return kFail;
        NotePass(*this, *note).Run();
        // Set only after the pass, because the pass reads the previous note's start from this
        // field.
        lastShapedStart = note->onset * 0.001;
    }
    // Every call, for a note or any other event, leaves a point of 1 at time 0 in the shape curve.
    curves[kSlotShape].Insert(0.0, 1.0f);
    return kDone;
}

}  // namespace cx
