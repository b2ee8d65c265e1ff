#include "tools/mksinger/SingerBuilder.h"

#include "engine/db/ChunkStream.h"
#include "engine/db/Resonance.h"
#include "engine/db/SmsFrame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>

namespace cx::singer {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A small deterministic generator (the same sequence on every machine).
class Lcg {
public:
    explicit Lcg(uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
    // Uniform in [-1, 1).
    double Next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return double(state_ >> 8) / double(1u << 23) - 1.0;
    }

private:
    uint32_t state_;
};

double SmoothStep(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// The model's parameters at one instant.
struct State {
    FormantSet formants{};
    double voiceGain = 0.0;  // dB added to the voice level; -120 silent
    double noiseDb = -120.0;
    double noiseCentre = 3000.0;
    double noiseWidth = 6000.0;
};

// The level of two sounds' mix, weighted (1 - w, w), in dB.
double PowerMix(double a, double b, double w)
{
    return 10.0 * std::log10((1.0 - w) * std::pow(10.0, a / 10.0) + w * std::pow(10.0, b / 10.0));
}

State Mix(const State& a, const State& b, double w)
{
    State s;
    for (size_t i = 0; i < s.formants.size(); ++i) {
        // Formant frequencies move on a logarithmic scale, as the ear hears them.
        s.formants[i].frequency = std::exp(std::log(a.formants[i].frequency) * (1.0 - w) +
                                           std::log(b.formants[i].frequency) * w);
        s.formants[i].bandwidth = a.formants[i].bandwidth + (b.formants[i].bandwidth - a.formants[i].bandwidth) * w;
        s.formants[i].gain = a.formants[i].gain + (b.formants[i].gain - a.formants[i].gain) * w;
    }
    // Two sounds' voice and noise add as power: a vowel sounds on until the consonant closes
    // it, and a fricative's noise is there as soon as it begins, rather than each level moving
    // half-way to or from silence in dB.
    s.voiceGain = PowerMix(a.voiceGain, b.voiceGain, w);
    s.noiseDb = PowerMix(a.noiseDb, b.noiseDb, w);
    s.noiseCentre = a.noiseCentre + (b.noiseCentre - a.noiseCentre) * w;
    s.noiseWidth = a.noiseWidth + (b.noiseWidth - a.noiseWidth) * w;
    return s;
}

State StateOf(const PhonemeModel& p, double progress)
{
    State s;
    s.formants = StationaryTarget(p, progress);
    s.voiceGain = p.voiceGain;
    s.noiseDb = p.noiseDb;
    s.noiseCentre = p.noiseCentre > 0.0 ? p.noiseCentre : 3000.0;
    s.noiseWidth = p.noiseWidth > 0.0 ? p.noiseWidth : 6000.0;
    return s;
}

// A path of states over time, eased between its key points.
struct Path {
    std::vector<std::pair<double, State>> points;
    State At(double t) const
    {
        if (t <= points.front().first)
            return points.front().second;
        for (size_t i = 1; i < points.size(); ++i)
            if (t <= points[i].first) {
                const double span = points[i].first - points[i - 1].first;
                const double w = span > 0.0 ? SmoothStep((t - points[i - 1].first) / span) : 1.0;
                return Mix(points[i - 1].second, points[i].second, w);
            }
        return points.back().second;
    }
};

// Slow pitch and level movement so that a held note does not sound frozen.
struct Drift {
    double phase1, phase2, phase3;
    std::vector<double> jitter;
    Drift(uint32_t seed, size_t frames)
    {
        Lcg r(seed);
        phase1 = (r.Next() + 1.0) * kPi;
        phase2 = (r.Next() + 1.0) * kPi;
        phase3 = (r.Next() + 1.0) * kPi;
        double smooth = 0.0;
        for (size_t i = 0; i < frames; ++i) {
            smooth = smooth * 0.6 + r.Next() * 0.4;
            jitter.push_back(smooth);
        }
    }
    double Cents(double t, size_t k) const
    {
        return 6.0 * std::sin(2.0 * kPi * 0.9 * t + phase1) + 3.0 * std::sin(2.0 * kPi * 2.3 * t + phase2) +
               2.0 * (k < jitter.size() ? jitter[k] : 0.0);
    }
    double Level(double t, size_t k) const
    {
        return 0.4 * std::sin(2.0 * kPi * 0.6 * t + phase3) + 0.3 * std::sin(2.0 * kPi * 1.7 * t + phase1) +
               0.15 * (k < jitter.size() ? jitter[k] : 0.0);
    }
};

// Excitation: gain + slopeDepth (e^(slope f) - 1) dB, a tilt of about -12 dB at 4 kHz.
constexpr float kSlopeDepth = 20.0f;
constexpr float kSlope = -0.00025f;
// The glottal source's own low, broad resonance: it carries the fundamental and the low
// harmonics, which the formant peaks alone leave 20-40 dB down wherever the first formant lies
// an octave or more above the sung pitch.
constexpr ddbw::FrameDesc::Resonance kGlottalResonance = {150.0, -10.0, 500.0};

// The first formant is at least this many times the pitch wide. An envelope analysed from a
// voice is no sharper than its harmonics are apart; and the model's resonances fall off as
// 1 / (1 + (2 df / B)^2), so a narrower first formant gives a harmonic on it and one between
// two harmonics levels up to 25 dB apart: where the formant sweeps across the harmonics in a
// join the level would pop or step, and a join into a vowel whose formant meets a harmonic
// would swell into a blast. (Much wider, the first two formants of back vowels would merge.)
// The floor stops at the formant's own frequency: a first formant under the fundamental ("i" at
// high keys) crosses no harmonic, and wider than its frequency it would be no peak but a tilt
// that merges with the glottal resonance, so the vowel would lose its first formant.
// It stops at kFirstFormantWidthLimit too: much wider, an open vowel's first formant stands no
// longer over its sides and merges with the second (at the top key, "a" at 880 Hz).
constexpr double kFirstFormantWidthPerPitch = 0.9;
constexpr double kFirstFormantWidthLimit = 440.0;

double FirstFormantWidth(const Formant& fm, double f0)
{
    return std::max(fm.bandwidth, std::min({kFirstFormantWidthPerPitch * f0, fm.frequency, kFirstFormantWidthLimit}));
}

// A frame as the engine reads it from the bytes written: the data are measured with the engine's
// own model, so they keep the conventions it relies on.
std::unique_ptr<CSmsFrame> ReadBack(const ddbw::FrameDesc& f)
{
    ddbw::ByteWriter w;
    ddbw::WriteFrame(w, f);
    const std::unique_ptr<FILE, int (*)(FILE*)> file(fmemopen(w.bytes.data(), w.bytes.size(), "rb"), &std::fclose);
    auto frame = std::make_unique<CSmsFrame>();
    if (!file)
        throw std::runtime_error("mksinger: a voice frame does not read back");
    CChunkStream stream(file.get(), 0);
    if (frame->Read(stream) != kChunkOk)
        throw std::runtime_error("mksinger: a voice frame does not read back");
    return frame;
}

// The set-0 peak level of a frame as the engine reads it (dB).
double StoredPeakLevel(const ddbw::FrameDesc& f)
{
    float level = 0.0f;
    if (ReadBack(f)->PeakWaveLevel(&level, 0) != FRM_OK)
        throw std::runtime_error("mksinger: a voice frame has no peak level");
    return level;
}

// Moves the frame's resonances (its formants and the excitation's own) by one gain so that its
// peak level, the peak of one period of its harmonics, equals its excitation gain. The engine
// sets levels at unit joins by comparing a frame's peak level with a timbre model's gain; the
// model alone puts the peak off the gain by as much as the formants meet the harmonics (most
// vowels 2-9 dB over it; "i" and the nasals at the top key, their first formant under the
// fundamental, 3-12 dB under it): joins around such sounds would be moved by that difference,
// and the held vowels next to them ramp to meet it.
// The excitation's own tilt does not move with them, so where the resonances carry only part of
// the peak (a high pitch above the first formant) a gain step moves the peak less: the steps
// follow the measured ratio (secant steps).
void LevelPeakToGain(ddbw::FrameDesc& f)
{
    double ratio = 1.0, lastOffset = 0.0, lastStep = 0.0;
    for (int step = 0; step < 16; ++step) {
        const double offset = StoredPeakLevel(f) - f.excitation->gain;
        if (std::abs(offset) < 0.01)
            return;
        if (step > 0)
            ratio = std::clamp((lastOffset - offset) / lastStep, 0.1, 1.5);
        lastOffset = offset;
        lastStep = offset / ratio;
        for (ddbw::FrameDesc::Resonance& r : f.resonances)
            r.gain -= lastStep;
        if (f.excitation->resonance)
            f.excitation->resonance->gain -= lastStep;
    }
}

// One "EpR" frame: pitch, the harmonics' amplitudes from the formant envelope, and the model
// itself (excitation and resonances) for the engine to evaluate.
ddbw::FrameDesc EpRFrame(const State& s, double time, double pitchCents, double levelDb)
{
    ddbw::FrameDesc f;
    f.time = time;
    f.pitchCents = float(pitchCents);
    const double gain = kVoiceLevel + s.voiceGain + levelDb;
    f.excitation = ddbw::FrameDesc::Excitation{float(gain), kSlopeDepth, kSlope, kGlottalResonance};
    const double f0 = 440.0 * std::exp2(pitchCents / 1200.0);
    for (size_t i = 0; i < s.formants.size(); ++i) {
        const Formant& fm = s.formants[i];
        const double bandwidth = i == 0 ? FirstFormantWidth(fm, f0) : fm.bandwidth;
        f.resonances.push_back({fm.frequency, fm.gain, bandwidth});
    }
    LevelPeakToGain(f);
    if (s.voiceGain > -60.0) {
        // The harmonics sample the model as the engine evaluates it.
        const std::unique_ptr<CSmsFrame> model = ReadBack(f);
        const int count = std::clamp(int(kHarmonicLimit / f0), 1, 48);
        std::vector<float> levels;
        double top = -1e9;
        for (int h = 1; h <= count; ++h) {
            float level = 0.0f, phase = 0.0f;
            model->EvaluateModel(float(h * f0), 22050.0f, &level, &phase, 0, nullptr);
            levels.push_back(level);
            top = std::max(top, double(level));
        }
        f.sinusoidBytes = true;
        f.amplitudeLevel = float(top);
        for (int h = 0; h < count; ++h) {
            f.frequencies.push_back(float(h + 1));  // multiples of the pitch
            f.amplitudes.push_back(std::max(levels[size_t(h)] - float(top), -100.0f));
        }
    }
    return f;
}

// One "RES" frame: the residual envelope of breath and frication.
ddbw::FrameDesc ResFrame(const State& s, double time, double pitchCents, double levelDb, double burstDb)
{
    ddbw::FrameDesc f;
    f.time = time;
    f.pitchCents = float(pitchCents);
    f.residualLevel = 0.0f;
    const double voice = kVoiceLevel + s.voiceGain + levelDb;
    const double noise = std::max(s.noiseDb, burstDb);
    for (int k = 0; k < kResidualBins; ++k) {
        const double hz = 22050.0 * k / (kResidualBins - 1);
        const double d = (hz - s.noiseCentre) / std::max(s.noiseWidth, 1.0);
        const double frication = noise - 12.0 * d * d;
        const double breath = voice - 34.0 - 1.5 * hz / 1000.0;  // aspiration under the voice
        const double power = std::pow(10.0, frication / 10.0) + std::pow(10.0, breath / 10.0);
        f.residualEnvelope.push_back(float(std::clamp(10.0 * std::log10(power), -120.0, 0.0)));
    }
    return f;
}

ddbw::RegionDesc MakeRegion(double length)
{
    ddbw::RegionDesc r;
    r.length = length;
    return r;
}

ddbw::TrackDesc MakeTrack(uint32_t index, double period = kFramePeriod)
{
    ddbw::TrackDesc t;
    t.index = index;
    t.framePeriod = period;
    return t;
}

// Renders the path over region boundaries into an entry's "EpR" and "RES" tracks.
void RenderTracks(ddbw::EntryDesc& e, const Path& path, const std::vector<double>& regionLengths,
                  double pitchKey, uint32_t seed, double period, double burstTime = -1.0, double burstDb = -120.0)
{
    ddbw::TrackDesc epr = MakeTrack(0, period), res = MakeTrack(1, period);
    double total = 0.0;
    for (double l : regionLengths)
        total += l;
    const Drift drift(seed, size_t(total / period) + 4);
    double start = 0.0;
    size_t k = 0;
    for (double length : regionLengths) {
        ddbw::RegionDesc re = MakeRegion(length), rr = MakeRegion(length);
        const int frames = std::max(2, int(std::ceil(length / period - 1e-9)) + 1);
        for (int i = 0; i < frames; ++i, ++k) {
            const double local = std::min(i * period, length);
            const double t = start + local;
            const State s = path.At(t);
            const double cents = pitchKey + drift.Cents(t, k);
            const double level = drift.Level(t, k);
            double burst = -120.0;
            if (burstTime >= 0.0 && t >= burstTime - 0.004)
                burst = burstDb - std::max(0.0, t - burstTime) / 0.012 * 20.0;
            re.frames.push_back(EpRFrame(s, local, cents, level));
            rr.frames.push_back(ResFrame(s, local, cents, level, burst));
        }
        epr.regions.push_back(std::move(re));
        res.regions.push_back(std::move(rr));
        start += length;
    }
    e.epr = std::move(epr);
    e.res = std::move(res);
}

// A phoneme's share of an articulation: a consonant's two shares (one in the articulation into
// it, one in the articulation out of it) make its length; a vowel's share is the movement of
// its formants toward or away from its neighbour, the vowel's own sound for the most part.
double Half(const PhonemeModel& p)
{
    switch (p.manner) {
    case Manner::Vowel:
    case Manner::Approximant:
    case Manner::Nasal:
    case Manner::Syllable:
        return 0.03;
    case Manner::Plosive:
        return 0.025;
    case Manner::Fricative:
    case Manner::Affricate:
        return 0.035;
    case Manner::Tap:
        return 0.015;
    case Manner::Silence:
        return 0.05;
    case Manner::Breath:
        return 0.08;
    }
    return 0.03;
}

// After silence the planner's timing table moves the boundary of these syllables'
// articulations by their onset times, so that the consonant they hold that long is sung before
// the note; 0 for every other pair.
double TimedOnset(const PhonemeModel& first, const PhonemeModel& syllable)
{
    static const std::pair<const char*, double> kOnsets[] = {{"ma", 0.1624}, {"ga", 0.087}, {"da", 0.029},
                                                             {"ba", 0.0928}, {"4a", 0.087}, {"ja", 0.0986}};
    if (first.manner != Manner::Silence)
        return 0.0;
    for (const auto& [name, seconds] : kOnsets)
        if (syllable.name == name)
            return seconds;
    return 0.0;
}

// How long a syllable's consonant sounds before it is released into the vowel.
double OnsetHold(const PhonemeModel& syllable)
{
    switch (syllable.onsetManner) {
    case Manner::Nasal:
        return 0.06;
    case Manner::Plosive:
    case Manner::Affricate:
        return 0.045;
    case Manner::Tap:
        return 0.02;
    default:
        return 0.04;
    }
}

// The consonant-to-vowel glide of a syllable, and the vowel that follows it in the unit.
constexpr double kSyllableGlide = 0.04;
constexpr double kSyllableVowel = 0.02;

// Where a syllable's articulation reaches its consonant and releases it. The release falls on
// the articulation's boundary (which the planner puts on the beat) once the planner has moved
// the boundary by the pair's timed onset.
struct SyllableTiming {
    double reach = 0.0, release = 0.0;
};

SyllableTiming SyllableTimes(const PhonemeModel& first, const PhonemeModel& syllable)
{
    const double timed = TimedOnset(first, syllable);
    if (timed > 0.0)
        return {Half(first) + std::min(0.02, timed / 2.0), Half(first) + timed};
    return {Half(first), Half(first) + OnsetHold(syllable)};
}

uint32_t Seed(int a, int b, size_t key) { return uint32_t(a * 7919 + b * 104729 + int(key) * 1299709 + 17); }

std::string Numbered(const char* prefix, size_t n)
{
    std::string name(prefix);
    name.append(std::to_string(n));
    return name;
}

ddbw::UnitDesc StationaryUnit(const Inventory& inv, int index)
{
    const PhonemeModel& p = inv.phonemes[size_t(index)];
    ddbw::UnitDesc u;
    u.list = 4;
    u.style = "normal";
    u.key = uint32_t(index);
    const double length = StationaryLength(p);
    Path path;
    const int steps = 8;
    for (int i = 0; i <= steps; ++i)
        path.points.push_back({length * i / steps, StateOf(p, double(i) / steps)});
    for (size_t k = 0; k < kPitchKeys.size(); ++k) {
        ddbw::EntryDesc e;
        e.name = Numbered("k", k);
        e.key = kPitchKeys[k];
        e.value = length;
        e.defaultRegion = 0;
        RenderTracks(e, path, {length}, kPitchKeys[k], Seed(index, index, k), kFramePeriod);
        u.entries.push_back(std::move(e));
    }
    return u;
}

ddbw::UnitDesc ArticulationUnit(const Inventory& inv, int a, int b)
{
    const PhonemeModel& p = inv.phonemes[size_t(a)];
    const PhonemeModel& q = inv.phonemes[size_t(b)];
    ddbw::UnitDesc u;
    u.list = 0;
    u.style = p.name;
    u.key = uint32_t(b);
    const auto [first, second] = ArticulationParts(p, q);
    const double total = first + second;
    Path path;
    double burstTime = -1.0, burstDb = -120.0;
    if (q.manner == Manner::Syllable) {
        // The previous phoneme, the syllable's consonant, then its vowel.
        const PhonemeModel* onset = inv.Find(q.onset);
        const PhonemeModel* nucleus = inv.Find(q.nucleus);
        const State c = StateOf(*onset, 0.0);
        // The consonant is held until its release, then the vowel follows.
        const auto [reach, release] = SyllableTimes(p, q);
        path.points = {{0.0, StateOf(p, 1.0)},
                       {Half(p) * 0.3, StateOf(p, 1.0)},
                       {reach, c},
                       {release, c},
                       {release + kSyllableGlide, StateOf(*nucleus, 0.0)},
                       {total, StateOf(*nucleus, 0.0)}};
        if (onset->manner == Manner::Plosive || onset->manner == Manner::Affricate) {
            burstTime = release;
            burstDb = std::max(onset->noiseDb, -50.0) + 6.0;
        }
    } else {
        path.points = {{0.0, StateOf(p, 1.0)},
                       {first * 0.3, StateOf(p, 1.0)},
                       {first + second * 0.7, StateOf(q, 0.0)},
                       {total, StateOf(q, 0.0)}};
        if (p.manner == Manner::Plosive || p.manner == Manner::Affricate) {
            // The release: a short burst of the plosive's noise at the boundary.
            burstTime = first;
            burstDb = std::max(p.noiseDb, -50.0) + 6.0;
        }
    }
    for (size_t k = 0; k < kPitchKeys.size(); ++k) {
        ddbw::EntryDesc e;
        e.name = Numbered("k", k);
        e.key = kPitchKeys[k];
        e.value = total;
        e.defaultRegion = 0;
        RenderTracks(e, path, {first, second}, kPitchKeys[k], Seed(a, b, k), kArticulationPeriod, burstTime,
                     burstDb);
        u.entries.push_back(std::move(e));
    }
    return u;
}

// A timbre item: the phoneme's stationary frame, keyed by pitch, dynamics or opening.
ddbw::FrameDesc TimbreFrame(const PhonemeModel& p, double cents, double dynamicsDb, double opening)
{
    State s = StateOf(p, 0.0);
    s.formants[0].frequency *= opening;
    ddbw::FrameDesc f = EpRFrame(s, 0.0, cents, dynamicsDb);
    f.dynamics = float(std::clamp(64.0 + dynamicsDb * 4.0, 0.0, 127.0));
    f.opening = float(std::clamp(64.0 + (opening - 1.0) * 640.0, 0.0, 127.0));
    return f;
}

ddbw::TimbreModelDesc TimbreModel(const PhonemeModel& p)
{
    ddbw::TimbreModelDesc m;
    m.phoneme = p.name;
    for (float key : kPitchKeys)
        m.items[0].push_back(TimbreFrame(p, key, 0.0, 1.0));
    static constexpr double kDynamics[] = {-12.0, 0.0, 6.0};  // soft, normal, loud
    for (double d : kDynamics)
        m.items[1].push_back(TimbreFrame(p, kPitchKeys[1], d, 1.0));
    static constexpr double kOpening[] = {0.9, 1.0, 1.1};
    for (double o : kOpening)
        m.items[2].push_back(TimbreFrame(p, kPitchKeys[1], 0.0, o));
    return m;
}

std::string KeywordHeader(const std::string& name, const std::string& language)
{
    return "# Synthetic singer\nName = \"" + name + "\"\nSamplingRate = 44100\nLanguage = \"" + language + "\"\n";
}

void FillDictionary(ddbw::DdbDesc& desc, const Inventory& inv)
{
    for (const PhonemeModel& p : inv.phonemes) {
        ddbw::PhonemeDesc ps;
        ps.name = p.name;
        ps.attribute8 = p.HasTimbre() ? 0 : 1;
        ps.attribute = uint32_t(p.manner);
        desc.phonemes.push_back(ps);
    }
    for (const auto& [name, members] : inv.groups)
        desc.groups.push_back({name, members});
}

// --- expression contours ---

struct Contour {
    double length = 0.0;
    // Pitch offset (cents) and level (dB) at time t.
    std::function<double(double)> cents, level;
};

ddbw::FrameDesc ContourFrame(double time, double cents, double levelDb)
{
    ddbw::FrameDesc f;
    f.time = time;
    f.pitchCents = float(cents);
    f.excitation = ddbw::FrameDesc::Excitation{float(kVoiceLevel + levelDb), kSlopeDepth, kSlope, std::nullopt};
    f.dynamics = float(std::clamp(64.0 + levelDb * 2.0, 0.0, 127.0));
    return f;
}

// An "EpR" track of consecutive regions, each given by its contour, the pitch added.
ddbw::TrackDesc ContourTrack(const std::vector<Contour>& regions, double basePitch)
{
    ddbw::TrackDesc t = MakeTrack(0);
    for (const Contour& c : regions) {
        ddbw::RegionDesc r = MakeRegion(c.length);
        const int frames = std::max(2, int(std::ceil(c.length / kFramePeriod - 1e-9)) + 1);
        for (int i = 0; i < frames; ++i) {
            const double local = std::min(i * kFramePeriod, c.length);
            r.frames.push_back(ContourFrame(local, basePitch + c.cents(local), c.level(local)));
        }
        t.regions.push_back(std::move(r));
    }
    return t;
}

// A sung attack (item 1 normal, 2 accent, 3 scoop, 4 from above) while the level swells. Normal
// rises 100 cents with a slight overshoot; the accent is quicker and bursts above the note's
// level; the scoop slides up from 300 cents below without overshoot; the fourth falls into the
// note from 150 cents above.
Contour Attack(int item)
{
    switch (item) {
    case 2: {
        const double length = 0.15;
        return {length,
                [=](double t) {
                    const double x = t / length;
                    return -60.0 * std::exp(-5.0 * x) * std::cos(kPi * x * 1.2);
                },
                [=](double t) {
                    const double x = t / length;
                    return -24.0 * std::exp(-9.0 * x) + 3.0 * x * std::exp(1.0 - 3.0 * x);
                }};
    }
    case 3: {
        const double length = 0.4;
        return {length, [=](double t) { return -300.0 * (1.0 - SmoothStep(t / length)); },
                [=](double t) { return -20.0 * (1.0 - SmoothStep(t / length * 1.5)); }};
    }
    case 4: {
        const double length = 0.4;
        return {length, [=](double t) { return 150.0 * (1.0 - SmoothStep(t / length)); },
                [=](double t) { return -20.0 * (1.0 - SmoothStep(t / length * 1.5)); }};
    }
    default: {
        const double length = 0.25;
        return {length,
                [=](double t) {
                    const double x = t / length;
                    return -100.0 * std::exp(-5.0 * x) * std::cos(kPi * x * 1.2);
                },
                [=](double t) { return -30.0 * (1.0 - SmoothStep(t / length * 1.2)); }};
    }
    }
}

// A release: the level falls away, the pitch sags (or falls off).
Contour Release(bool fall)
{
    const double length = fall ? 0.4 : 0.3;
    return {length, [=](double t) { return (fall ? -300.0 : -50.0) * SmoothStep(t / length); },
            [=](double t) { return -40.0 * SmoothStep(t / length); }};
}

// A note-to-note transition from k1 to k2 (cents, relative to the start) with a slight
// overshoot past the target and a small level dip at the middle.
Contour Transition(double span, bool portamento)
{
    const double length = (portamento ? 0.3 : 0.12) + std::fabs(span) / 1200.0 * 0.1;
    return {length,
            [=](double t) {
                // Arrives at 70% of the length, passes the target by 8% of the span, settles.
                const double x = t / length;
                const double overshoot = 0.08 * std::sin(kPi * std::clamp((x - 0.55) / 0.45, 0.0, 1.0));
                return span * (SmoothStep(x / 0.7) + overshoot);
            },
            [=](double t) { return -2.0 * std::sin(kPi * t / length); }};
}

// A vibrato: an onset whose depth grows, then a sustain of whole cycles.
std::vector<Contour> Vibrato(double rate, double depth)
{
    const double onset = 0.3;
    const double sustain = std::round(rate * 1.0) / rate;
    return {{onset, [=](double t) { return depth * (t / onset) * std::sin(2.0 * kPi * rate * t); },
             [](double) { return 0.0; }},
            {sustain,
             [=](double t) { return depth * std::sin(2.0 * kPi * rate * (t + onset)); },
             [=](double t) { return 0.6 * std::sin(2.0 * kPi * rate * (t + onset)); }}};
}

}  // namespace

FormantSet StationaryTarget(const PhonemeModel& p, double progress)
{
    if (p.start[0].frequency == p.end[0].frequency && p.start[1].frequency == p.end[1].frequency)
        return p.start;
    const double w = SmoothStep((progress - 0.4) / 0.6);
    FormantSet f{};
    for (size_t i = 0; i < f.size(); ++i) {
        f[i].frequency = std::exp(std::log(p.start[i].frequency) * (1.0 - w) + std::log(p.end[i].frequency) * w);
        f[i].bandwidth = p.start[i].bandwidth + (p.end[i].bandwidth - p.start[i].bandwidth) * w;
        f[i].gain = p.start[i].gain + (p.end[i].gain - p.start[i].gain) * w;
    }
    return f;
}

double StationaryLength(const PhonemeModel& p)
{
    return p.IsVowelLike() || p.manner == Manner::Syllable ? 0.4 : 0.2;
}

namespace {

constexpr double kClusterShare = 0.7;

bool IsObstruent(const PhonemeModel& p)
{
    return p.manner == Manner::Plosive || p.manner == Manner::Fricative || p.manner == Manner::Affricate;
}

}  // namespace

std::pair<double, double> ArticulationParts(const PhonemeModel& a, const PhonemeModel& b)
{
    if (b.manner == Manner::Syllable) {
        // The consonant and its way into the vowel: after the boundary where the planner moves
        // the boundary over it, before it elsewhere.
        const double timed = TimedOnset(a, b);
        return timed > 0.0 ? std::pair{Half(a), timed + kSyllableGlide + kSyllableVowel}
                           : std::pair{Half(a) + OnsetHold(b), kSyllableGlide + kSyllableVowel};
    }
    // Consonants in a cluster are shorter than alone ("fifth", "next").
    if (IsObstruent(a) && IsObstruent(b))
        return {kClusterShare * Half(a), kClusterShare * Half(b)};
    return {Half(a), Half(b)};
}

ddbw::DdbDesc BuildVoiceDesc(const Inventory& inv, const std::string& name)
{
    ddbw::DdbDesc desc;
    desc.version = "1.0.0";
    desc.secondText = name;
    desc.keywordText = KeywordHeader(name, inv.language);
    FillDictionary(desc, inv);
    for (const PhonemeModel& p : inv.phonemes)
        if (p.HasTimbre())
            desc.timbre.push_back(TimbreModel(p));
    for (int i = 0; i < int(inv.phonemes.size()); ++i)
        desc.units.push_back(StationaryUnit(inv, i));
    for (const auto& [a, b] : ArticulationPairs(inv))
        desc.units.push_back(ArticulationUnit(inv, a, b));
    // A variant's articulations send the reader on to those of the phoneme it stands for.
    for (const AliasPair& p : AliasPairs(inv)) {
        ddbw::UnitDesc u;
        u.list = 0;
        u.style = inv.phonemes[size_t(p.first)].name;
        u.key = uint32_t(p.second);
        u.redirect = 1;
        u.redirectPhoneme = uint32_t(p.firstTarget);
        u.redirectKey = uint32_t(p.secondTarget);
        desc.units.push_back(std::move(u));
    }
    return desc;
}

Inventory ExpressionInventory()
{
    Inventory inv = JapaneseInventory();
    for (const PhonemeModel& p : EnglishInventory().phonemes)
        if (inv.IndexOf(p.name) < 0 && p.aliasOf.empty())
            inv.phonemes.push_back(p);
    inv.groups.clear();
    return inv;
}

const std::vector<ExpressionItem>& ExpressionItems()
{
    static const std::vector<ExpressionItem> items = {
        {2, 1, "normal", "Normal Attack"}, {2, 2, "accent", "Accent"},
        {2, 3, "scoop", "Scoop"}, {2, 4, "above", "From Above"},
        {3, 1, "normal", "Normal Transition"}, {3, 2, "portamento", "Portamento"},
        {4, 1, "normal", "Normal Release"}, {4, 2, "fall", "Fall"},
        {5, 1, "normal", "Normal Vibrato", 5.5, 50.0}, {5, 2, "deep", "Deep Vibrato", 5.2, 80.0},
        {5, 3, "fast", "Fast Vibrato", 7.0, 35.0}, {5, 4, "slow", "Slow Vibrato", 4.2, 60.0},
    };
    return items;
}

ddbw::DdbDesc BuildExpressionDesc()
{
    const Inventory inv = ExpressionInventory();
    ddbw::DdbDesc desc;
    desc.version = "1.0.0";
    desc.secondText = "Cantorix Expression";
    desc.keywordText = KeywordHeader("Cantorix Expression", "japanese");
    FillDictionary(desc, inv);
    for (int index = 0; index < int(inv.phonemes.size()); ++index) {
        if (!inv.phonemes[size_t(index)].IsVowelLike())
            continue;
        for (const ExpressionItem& item : ExpressionItems()) {
            ddbw::UnitDesc u;
            u.style = item.name;
            u.key = uint32_t(index);
            const bool alt = item.number == 2;
            if (item.category == 2 || item.category == 4) {
                u.list = item.category == 2 ? 1 : 3;
                const Contour c = item.category == 2 ? Attack(item.number) : Release(alt);
                for (size_t k = 0; k < kExpressionKeys.size(); ++k) {
                    ddbw::EntryDesc e;
                    e.name = Numbered("k", k);
                    e.key = kExpressionKeys[k];
                    e.value = c.length;
                    e.defaultRegion = 0;
                    e.epr = ContourTrack({c}, kExpressionKeys[k]);
                    u.entries.push_back(std::move(e));
                }
            } else if (item.category == 3) {
                u.list = 2;
                static constexpr double kSpans[] = {-1200, -700, -500, -300, -200, -100, 0,
                                                    100,   200,  300,  500,  700,  1200};
                size_t n = 0;
                for (float middle : kExpressionKeys)
                    for (double span : kSpans) {
                        ddbw::EntryDesc e;
                        e.name = Numbered("t", n++);
                        e.key = float(middle - span / 2.0);
                        e.secondKey = float(middle + span / 2.0);
                        const Contour c = Transition(span, alt);
                        e.value = c.length;
                        e.defaultRegion = 0;
                        e.epr = ContourTrack({c}, e.key);
                        u.entries.push_back(std::move(e));
                    }
            } else {
                u.list = 5;
                const double rate = item.vibratoRate, depth = item.vibratoDepth;
                const std::vector<Contour> regions = Vibrato(rate, depth);
                for (size_t k = 0; k < kExpressionKeys.size(); ++k) {
                    ddbw::EntryDesc e;
                    e.name = Numbered("k", k);
                    e.key = kExpressionKeys[k];
                    e.value = rate;
                    e.defaultRegion = 1;
                    e.epr = ContourTrack(regions, kExpressionKeys[k]);
                    // Sample 0 the onset (key byte 0), sample 1 the sustain (key byte 1): the
                    // value is the pitch key, field 1 the length in seconds (a double's bits),
                    // words 1 to 4 the rate (Hz), depth (cents), region index and the part's
                    // level, the excitation gain its frames move about (dB) (float bits).
                    for (int s = 0; s < 2; ++s) {
                        ddbw::VibratoSampleDesc vs;
                        vs.mask = 0x1FFF;
                        vs.keyByte = uint8_t(s);
                        vs.value = kExpressionKeys[k];
                        vs.field1 = std::bit_cast<uint64_t>(regions[size_t(s)].length);
                        vs.words[0] = std::bit_cast<uint32_t>(float(rate));
                        vs.words[1] = std::bit_cast<uint32_t>(float(depth));
                        vs.words[2] = std::bit_cast<uint32_t>(float(s));
                        vs.words[3] = std::bit_cast<uint32_t>(float(kVoiceLevel));
                        e.samples.push_back(vs);
                    }
                    u.entries.push_back(std::move(e));
                }
            }
            desc.units.push_back(std::move(u));
        }
    }
    return desc;
}

std::string VoiceParameterText(const std::string& voiceName)
{
    static const char* kParameters[] = {
        "Harmonics", "Noise", "Brightness", "Clearness", "Gender Factor", "Resonance1 Frequency",
        "Resonance1 Band Width", "Resonance1 Amplitude", "Resonance2 Frequency", "Resonance2 Band Width",
        "Resonance2 Amplitude", "Resonance3 Frequency", "Resonance3 Band Width", "Resonance3 Amplitude",
        "Resonance4 Frequency", "Resonance4 Band Width", "Resonance4 Amplitude",
    };
    std::string text = "\"ID\" = \"CANTORIX VOICE\"\r\n\"FORMAT\" = \"1.0.0.0\"\r\n\"VOICENAME\" = \"" + voiceName + "\"\r\n";
    for (const char* p : kParameters)
        text += std::string("\"") + p + "\" = \"64\"\r\n";
    return text;
}

std::string ExpressionInfoText()
{
    static const char* kSections[] = {"", "", "NOTEATTACK", "NOTETRANSITION", "NOTERELEASE", "VIBRATO"};
    std::string text = "\"VOICENAME\" = \"Cantorix Expression\"\r\n[Common]\r\n\"Name\" = \"Cantorix Expression\"\r\n";
    for (int category = 2; category <= 5; ++category) {
        text += std::string("[") + kSections[category] + "]\r\n";
        int position = 1;
        for (const ExpressionItem& item : ExpressionItems())
            if (item.category == category)
                text += std::to_string(position++) + "," + std::to_string(item.number) + ",\"" + item.name + "\",\"" +
                        PresetName(item) + "\",\"" + item.caption + "\",\"Cantorix\",\"Cantorix\",0\r\n";
    }
    return text;
}

std::string PresetName(const ExpressionItem& item)
{
    static const char* kKinds[] = {"", "", "attack", "transition", "release", "vibrato"};
    return std::string(kKinds[std::clamp(item.category, 2, 5)]) + "_" + item.name + ".aic";
}

std::string PictureName(const ExpressionItem& item)
{
    const std::string preset = PresetName(item);
    return preset.substr(0, preset.rfind('.')) + ".png";
}

std::string ItemPresetText(const ExpressionItem& item)
{
    // A section text as the icon database reads it: the articulation, caption and button
    // picture, then the length in ticks and the kind's own keys at their middle values.
    static const char* kArticulations[] = {"", "", "NoteAttack", "NoteTransition", "NoteRelease", "Vibrato"};
    std::string text = std::string("[Common]\r\nArticulation = ") + kArticulations[std::clamp(item.category, 2, 5)] +
                       "\r\nCaption = " + item.caption + "\r\nButton = " + PictureName(item) +
                       "\r\n\r\n[Parameter]\r\n";
    if (item.category == 5)
        return text + "Length = 480\r\nStartDepth = 64\r\nStartRate = 64\r\n";
    text += "Length = 240\r\nDuration = 64\r\n";
    if (item.category == 2 || item.category == 4)
        text += "Depth = 64\r\n";
    return text;
}

}  // namespace cx::singer
