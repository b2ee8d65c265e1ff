#include "support/SoundCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <limits>
#include <numbers>
#include <sstream>

#include "support/VoiceAnalysis.h"

namespace cxtest::sound {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSungDb = -50.0;       // a frame above this is sung
constexpr double kVowelRangeDb = 6.0;   // a vowel frame lies within this of the held level

uint32_t Le32(const char* p)
{
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

uint16_t Le16(const char* p)
{
    return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8);
}

double Median(std::vector<double> v)
{
    if (v.empty()) return kNaN;
    const auto mid = v.begin() + long(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty()) return kNaN;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Runs of consecutive flagged frames become one finding each, at the run's first frame, with
// the largest value of the run.
std::vector<Finding> Runs(const std::vector<double>& values, const std::vector<bool>& flagged, double frameSeconds,
                          const char* what, const char* unit)
{
    std::vector<Finding> out;
    for (size_t i = 0; i < flagged.size(); ++i) {
        if (!flagged[i]) continue;
        size_t j = i;
        double worst = values[i];
        while (j + 1 < flagged.size() && flagged[j + 1]) worst = std::max(worst, values[++j]);
        std::ostringstream line;
        line.precision(3);
        line << std::fixed << double(i) * frameSeconds << " s: " << what << " " << std::setprecision(1) << worst
             << " " << unit << " (" << (j - i + 1) << " frame" << (j > i ? "s" : "") << ")";
        out.push_back({double(i) * frameSeconds, worst, line.str()});
        i = j;
    }
    return out;
}

// Zero crossings per sample of the stretch.
double CrossingRate(const int16_t* x, size_t n)
{
    size_t crossings = 0;
    for (size_t i = 1; i < n; ++i) crossings += (x[i - 1] < 0) != (x[i] < 0);
    return n > 1 ? double(crossings) / double(n - 1) : 0.0;
}

// Normalised autocorrelation r(lag) = sum x[i] x[i+lag] / sqrt(sum x[i]^2 sum x[i+lag]^2).
double Autocorrelation(const int16_t* x, size_t n, size_t lag)
{
    double sum = 0.0, e0 = 0.0, e1 = 0.0;
    for (size_t i = 0; i + lag < n; ++i) {
        sum += double(x[i]) * x[i + lag];
        e0 += double(x[i]) * x[i];
        e1 += double(x[i + lag]) * x[i + lag];
    }
    return e0 > 0.0 && e1 > 0.0 ? sum / std::sqrt(e0 * e1) : 0.0;
}

// The window of the difference curve at this rate: twice the longest lag, a power of two.
size_t PitchWindow(double rate, double lowest)
{
    size_t window = 2048;
    while (window / 2 < size_t(rate / lowest) + 2) window *= 2;
    return window;
}

// 10 ms frames of the note: levels from its start to its end.
std::vector<double> NoteFrames(const Wave& wave, const Note& note, double frameSeconds)
{
    return FrameLevelsDb(wave, frameSeconds, note.start, note.end);
}

// The stretch of the held vowel: from the onset to the end of the last 10 ms frame within 6 dB
// of the held level (seconds); empty (end <= start) when there is none.
struct Stretch {
    double start = 0.0;
    double end = 0.0;
};

Stretch HeldVowel(const Wave& wave, const Note& note)
{
    const double held = HeldLevelDb(wave, note);
    const std::vector<double> levels = NoteFrames(wave, note, 0.010);
    Stretch s{note.start + VowelOnsetMs(wave, note) / 1000.0, note.start};
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] >= held - kVowelRangeDb) s.end = note.start + double(i + 1) * 0.010;
    }
    return s;
}

// The spectral shape of `n` samples from `at`: their energy in broad bands up to 8 kHz (dB),
// relative to their energy in all of them, so that a change of level alone leaves it as it is
// and a change of sound (a vowel into a nasal, a fricative's noise, a plosive's burst) does not.
std::vector<double> BandShapeDb(const Wave& wave, size_t at, size_t n)
{
    static constexpr double kEdgesHz[] = {0.0, 400.0, 800.0, 1200.0, 1800.0, 2600.0, 3600.0, 5000.0, 8000.0};
    constexpr size_t kBands = std::size(kEdgesHz) - 1;
    std::vector<double> x(n), cosine(n), sine(n);
    for (size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
        x[i] = hann * wave.samples[at + i];
        cosine[i] = std::cos(2.0 * std::numbers::pi * double(i) / double(n));
        sine[i] = std::sin(2.0 * std::numbers::pi * double(i) / double(n));
    }
    // |X_k|^2 of X_k = sum x[i] e^{-j 2 pi k i / n}, bin k at k rate / n Hz.
    std::vector<double> energy(kBands, 1e-3);
    for (size_t k = 0; k <= n / 2; ++k) {
        const double f = double(k) * wave.rate / double(n);
        const size_t band = size_t(std::upper_bound(std::begin(kEdgesHz), std::end(kEdgesHz), f) - std::begin(kEdgesHz)) - 1;
        if (band >= kBands) break;
        double re = 0.0, im = 0.0;
        for (size_t i = 0, m = 0; i < n; ++i, m = (m + k) % n) {
            re += x[i] * cosine[m];
            im -= x[i] * sine[m];
        }
        energy[band] += re * re + im * im;
    }
    double total = 0.0;
    for (double e : energy) total += e;
    std::vector<double> shape;
    for (double e : energy) shape.push_back(10.0 * std::log10(e / total));
    return shape;
}

// RMS difference of two spectral shapes, dB.
double ShapeDistanceDb(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / double(a.size()));
}

}  // namespace

size_t Wave::At(double seconds) const
{
    if (samples.empty() || seconds <= 0.0) return 0;
    return std::min(samples.size() - 1, size_t(seconds * rate + 0.5));
}

Wave ReadWave(const std::filesystem::path& path)
{
    Wave wave;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return wave;
    uint16_t channels = 0, bits = 0, format = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const std::string tag = bytes.substr(at, 4);
        const size_t size = Le32(bytes.data() + at + 4);
        const size_t body = at + 8;
        const size_t avail = std::min(size, bytes.size() - body);
        if (tag == "fmt " && avail >= 16) {
            format = Le16(bytes.data() + body);
            channels = Le16(bytes.data() + body + 2);
            wave.rate = Le32(bytes.data() + body + 4);
            bits = Le16(bytes.data() + body + 14);
        } else if (tag == "data" && format == 1 && bits == 16 && channels > 0) {
            const size_t frame = 2u * channels;
            for (size_t i = 0; i + frame <= avail; i += frame) {
                wave.samples.push_back(int16_t(Le16(bytes.data() + body + i)));
            }
        }
        at = body + size + (size & 1);
    }
    return wave;
}

double LevelDb(const int16_t* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) sum += double(x[i]) * x[i];
    const double rms = n > 0 ? std::sqrt(sum / double(n)) / 32768.0 : 0.0;
    return rms > 1e-6 ? 20.0 * std::log10(rms) : kSilentDb;
}

std::vector<double> FrameLevelsDb(const Wave& wave, double frameSeconds, double from, double to)
{
    std::vector<double> levels;
    const size_t frame = std::max<size_t>(1, size_t(frameSeconds * wave.rate + 0.5));
    const size_t end = to < 0.0 ? wave.samples.size() : std::min(wave.samples.size(), size_t(to * wave.rate + 0.5));
    for (size_t at = size_t(std::max(0.0, from) * wave.rate + 0.5); at + frame <= end; at += frame) {
        levels.push_back(LevelDb(wave.samples.data() + at, frame));
    }
    return levels;
}

size_t ClippedSamples(const Wave& wave, int at)
{
    return size_t(std::count_if(wave.samples.begin(), wave.samples.end(), [at](int16_t s) { return std::abs(int(s)) >= at; }));
}

double PitchHz(const Wave& wave, double seconds, double lowest, double highest)
{
    constexpr double kFirstDip = 0.15;    // an ordinary tracker takes the first dip under this
    constexpr double kClearPeriod = 0.35; // else the deepest dip, if it is at least this clear
    const size_t longest = size_t(wave.rate / lowest) + 1;
    const size_t shortest = std::max<size_t>(2, size_t(wave.rate / highest));
    const std::vector<double> d =
        cx::test::DifferenceCurve(wave.samples, wave.At(seconds), longest, PitchWindow(wave.rate, lowest));
    if (d.size() <= longest) return 0.0;
    size_t best = 0;
    for (size_t lag = shortest; lag <= longest && best == 0; ++lag) {
        if (d[lag] < kFirstDip) {
            while (lag + 1 <= longest && d[lag + 1] < d[lag]) ++lag;
            best = lag;
        }
    }
    if (best == 0) {
        best = shortest;
        for (size_t lag = shortest; lag <= longest; ++lag) {
            if (d[lag] < d[best]) best = lag;
        }
        if (d[best] > kClearPeriod) return 0.0;
    }
    return wave.rate / cx::test::RefineDip(d, best);
}

std::vector<double> HarmonicLevelsDb(const Wave& wave, double seconds, double f0, int count)
{
    const size_t n = size_t(0.093 * wave.rate);
    const size_t centre = wave.At(seconds);
    if (f0 <= 0.0 || centre < n / 2 || centre + n / 2 > wave.samples.size()) return {};
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(n - 1));
        x[i] = hann * wave.samples[centre - n / 2 + i];
    }
    // |X(f)| = |sum x[i] e^{-j 2 pi f i / rate}|, at the peak near each harmonic.
    auto magnitude = [&](double f) {
        const double w = 2.0 * std::numbers::pi * f / wave.rate;
        double re = 0.0, im = 0.0;
        for (size_t i = 0; i < n; ++i) {
            re += x[i] * std::cos(w * double(i));
            im -= x[i] * std::sin(w * double(i));
        }
        return std::sqrt(re * re + im * im);
    };
    std::vector<double> levels;
    for (int k = 1; k <= count && k * f0 < wave.rate / 2.0; ++k) {
        const double centreHz = k * f0, reach = 0.03 * centreHz;
        const double step = std::max(1.0, reach / 20.0);
        double peak = 0.0;
        for (double f = centreHz - reach; f <= centreHz + reach; f += step) peak = std::max(peak, magnitude(f));
        levels.push_back(peak > 0.0 ? 20.0 * std::log10(peak) : kSilentDb);
    }
    if (levels.empty()) return levels;
    const double strongest = *std::max_element(levels.begin(), levels.end());
    for (double& l : levels) l -= strongest;
    return levels;
}

std::vector<Finding> Blasts(const Wave& wave, double overDb)
{
    constexpr double kFrame = 0.020;
    constexpr long kReach = 50;  // frames in one second
    const std::vector<double> levels = FrameLevelsDb(wave, kFrame);
    std::vector<double> over(levels.size(), 0.0);
    std::vector<bool> flagged(levels.size(), false);
    for (size_t i = 0; i < levels.size(); ++i) {
        if (levels[i] <= kSungDb) continue;
        std::vector<double> around;
        const long from = std::max(0L, long(i) - kReach), to = std::min(long(levels.size()) - 1, long(i) + kReach);
        for (long j = from; j <= to; ++j) {
            if (levels[size_t(j)] > kSungDb) around.push_back(levels[size_t(j)]);
        }
        over[i] = levels[i] - Median(around);
        flagged[i] = over[i] > overDb;
    }
    return Runs(over, flagged, kFrame, "blast", "dB over the median of the second around it");
}

std::vector<Finding> Pops(const Wave& wave, double overDb)
{
    constexpr double kFrame = 0.010;
    constexpr size_t kApart = 3;  // 30 ms
    constexpr double kSoundingDb = -40.0;
    const std::vector<double> levels = FrameLevelsDb(wave, kFrame);
    std::vector<double> over(levels.size(), 0.0);
    std::vector<bool> flagged(levels.size(), false);
    for (size_t i = kApart; i + kApart < levels.size(); ++i) {
        const double before = levels[i - kApart], after = levels[i + kApart];
        if (levels[i] <= kSoundingDb || before <= kSoundingDb || after <= kSoundingDb) continue;
        over[i] = levels[i] - std::max(before, after);
        flagged[i] = over[i] > overDb;
    }
    return Runs(over, flagged, kFrame, "pop", "dB over the frames 30 ms before and after");
}

std::vector<Finding> StepPeriodicNoise(const Wave& wave, double stepSamples, double overMedian)
{
    constexpr double kFrame = 0.010;
    constexpr double kNoiseDb = -55.0;
    constexpr double kNoisyCrossings = 0.10;  // zero crossings per sample of a hiss, not a vowel
    constexpr double kPeriodic = 0.35;        // d' under this away from the step: a voice
    constexpr size_t kMinFrames = 3;          // 30 ms
    constexpr size_t kLowLag = 200, kHighLag = 300;
    const size_t frame = size_t(kFrame * wave.rate + 0.5);
    const size_t frames = wave.samples.size() / frame;
    const size_t longest = size_t(wave.rate / 70.0) + 1, shortest = size_t(wave.rate / 1000.0);
    const size_t window = PitchWindow(wave.rate, 70.0);
    auto nearStep = [&](size_t lag) {
        const double multiple = double(lag) / stepSamples;
        return std::abs(multiple - std::round(multiple)) * stepSamples < 2.0 && multiple > 0.5;
    };
    // A frame is voiceless when it sounds, hisses and has no period other than the step's.
    auto voiceless = [&](size_t f) {
        const int16_t* x = wave.samples.data() + f * frame;
        if (LevelDb(x, frame) <= kNoiseDb || CrossingRate(x, frame) < kNoisyCrossings) return false;
        const std::vector<double> d = cx::test::DifferenceCurve(wave.samples, f * frame + frame / 2, longest, window);
        if (d.size() <= longest) return true;
        for (size_t lag = shortest; lag <= longest; ++lag)
            if (!nearStep(lag) && d[lag] < kPeriodic) return false;
        return true;
    };
    // A voiced fricative can hide its voice under its noise in every frame, yet over the whole
    // stretch it repeats at its period (which may lie near half the step) at least half as well
    // as at the step; noise that only the step repeats does not.
    auto voiced = [&](const int16_t* x, size_t n, double atStep) {
        for (size_t lag = shortest; lag <= longest; ++lag)
            if (!nearStep(lag) && Autocorrelation(x, n, lag) >= 0.5 * atStep) return true;
        return false;
    };
    std::vector<Finding> out;
    for (size_t f = 0; f < frames;) {
        if (!voiceless(f)) {
            ++f;
            continue;
        }
        size_t g = f;
        while (g < frames && voiceless(g)) ++g;
        if (g - f >= kMinFrames) {
            const int16_t* x = wave.samples.data() + f * frame;
            const size_t n = (g - f) * frame;
            std::vector<double> r;
            for (size_t lag = kLowLag; lag <= kHighLag; ++lag) r.push_back(Autocorrelation(x, n, lag));
            const double atStep = std::max(Autocorrelation(x, n, size_t(std::floor(stepSamples))),
                                           Autocorrelation(x, n, size_t(std::ceil(stepSamples))));
            const double excess = atStep - Median(r);
            if (excess >= overMedian && !voiced(x, n, atStep)) {
                std::ostringstream line;
                line.precision(3);
                line << std::fixed << double(f) * kFrame << " s: noise repeating with the step, r = " << atStep
                     << " (" << excess << " over the median at lags 200-300) over " << (g - f) * 10 << " ms";
                out.push_back({double(f) * kFrame, excess, line.str()});
            }
        }
        f = g;
    }
    return out;
}

double HeldLevelDb(const Wave& wave, const Note& note)
{
    return Percentile(NoteFrames(wave, note, 0.020), 0.8);
}

double VowelOnsetMs(const Wave& wave, const Note& note)
{
    constexpr size_t kTail = 6;    // the previous vowel may ring 60 ms into the note
    constexpr size_t kSteady = 3;  // the vowel has arrived when 30 ms in a row are
    const double held = HeldLevelDb(wave, note);
    if (std::isnan(held)) return kNaN;
    const std::vector<double> levels = NoteFrames(wave, note, 0.010);
    const auto vowel = [&](size_t i) { return levels[i] >= held - kVowelRangeDb; };
    size_t under = 0;
    while (under < std::min(kTail, levels.size()) && vowel(under)) ++under;
    if (under == std::min(kTail, levels.size())) return 0.0;
    for (size_t k = under; k + kSteady <= levels.size(); ++k) {
        bool steady = true;
        for (size_t j = k; j < k + kSteady; ++j) steady = steady && vowel(j);
        if (steady) return 10.0 * double(k);
    }
    return 10.0 * double(levels.size());
}

double VowelHoldMs(const Wave& wave, const Note& note)
{
    const double held = HeldLevelDb(wave, note);
    const std::vector<double> levels = NoteFrames(wave, note, 0.010);
    return 10.0 * double(std::count_if(levels.begin(), levels.end(), [&](double l) { return l >= held - kVowelRangeDb; }));
}

double OnsetDipDb(const Wave& wave, const Note& note)
{
    const double held = HeldLevelDb(wave, note);
    const double onset = VowelOnsetMs(wave, note);
    if (std::isnan(held) || std::isnan(onset)) return kNaN;
    const std::vector<double> levels =
        FrameLevelsDb(wave, 0.020, note.start - 0.150, note.start + std::max(0.020, onset / 1000.0));
    if (levels.empty()) return kNaN;
    return held - *std::min_element(levels.begin(), levels.end());
}

double LongestSilenceMs(const Wave& wave, const Note& note, double belowDb)
{
    size_t run = 0, longest = 0;
    for (double level : NoteFrames(wave, note, 0.010)) {
        run = level < belowDb ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return 10.0 * double(longest);
}

double HeldStepDb(const Wave& wave, const Note& note)
{
    // The held vowel runs between its first and last 20 ms frames that lie within 3 dB of the
    // held level and sound like the vowel: their spectral shape lies within 3 dB of the note's
    // typical shape at that level. The joins into and out of it are not held, nor is a frame
    // that holds a plosive's release or the next note's consonant (sung before its beat) that
    // happens to be as loud; a dip or jump between those frames is, whatever it sounds like.
    // An end frame on a ramp that carries on out of the held range (into a louder or softer
    // next sound) is the join's start, not the vowel's.
    constexpr double kHeldRangeDb = 3.0;
    constexpr double kSameSoundDb = 3.0;
    constexpr double kFrame = 0.020;
    const double held = HeldLevelDb(wave, note);
    const double onset = VowelOnsetMs(wave, note);
    if (std::isnan(held) || std::isnan(onset)) return kNaN;
    const double from = note.start + onset / 1000.0;
    const std::vector<double> levels = FrameLevelsDb(wave, kFrame, from, note.end);
    const size_t frame = std::max<size_t>(1, size_t(kFrame * wave.rate + 0.5));
    const size_t first = size_t(std::max(0.0, from) * wave.rate + 0.5);
    const auto held3 = [&](double level) { return std::abs(level - held) <= kHeldRangeDb; };
    std::vector<std::vector<double>> shapes;
    std::vector<std::vector<double>> heldShapes;
    for (size_t i = 0; i < levels.size(); ++i) {
        shapes.push_back(BandShapeDb(wave, first + i * frame, frame));
        if (held3(levels[i])) heldShapes.push_back(shapes.back());
    }
    if (heldShapes.size() < 2) return kNaN;
    std::vector<double> typical;
    for (size_t b = 0; b < heldShapes.front().size(); ++b) {
        std::vector<double> band;
        for (const auto& shape : heldShapes) band.push_back(shape[b]);
        typical.push_back(Median(band));
    }
    size_t begin = levels.size(), last = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        if (held3(levels[i]) && ShapeDistanceDb(shapes[i], typical) <= kSameSoundDb) {
            begin = std::min(begin, i);
            last = i;
        }
    }
    if (begin >= last) return kNaN;
    // The level of the frame beside frame i (away from the vowel), inside the note or beyond it.
    const auto beside = [&](size_t i, bool after) {
        if (after ? i + 1 < levels.size() : i > 0) return levels[after ? i + 1 : i - 1];
        const size_t at = first + i * frame;
        if (after ? at + 2 * frame > wave.samples.size() : at < frame) return kNaN;
        return LevelDb(wave.samples.data() + (after ? at + frame : at - frame), frame);
    };
    const auto ramp = [&](double outer, double edge, double inner) {
        return !std::isnan(outer) && !held3(outer) && (outer - edge) * (edge - inner) > 0.0;
    };
    if (ramp(beside(begin, false), levels[begin], levels[begin + 1])) ++begin;
    if (begin < last && ramp(beside(last, true), levels[last], levels[last - 1])) --last;
    double step = 0.0;
    for (size_t i = begin; i < last; ++i) step = std::max(step, std::abs(levels[i + 1] - levels[i]));
    return step;
}

double SungPitchHz(const Wave& wave, const Note& note)
{
    const Stretch vowel = HeldVowel(wave, note);
    double from = vowel.start + 0.050, to = vowel.end - 0.050;
    if (to < from) from = to = 0.5 * (vowel.start + vowel.end);
    if (vowel.end <= vowel.start) return 0.0;
    std::vector<double> pitches;
    for (double t = from; t <= to + 1e-9; t += 0.020) {
        const double f0 = PitchHz(wave, t);
        if (f0 > 0.0) pitches.push_back(f0);
    }
    return pitches.empty() ? 0.0 : Median(pitches);
}

double FundamentalDb(const Wave& wave, const Note& note)
{
    // The fundamental is the note's: its period is searched within half an octave of the key,
    // where a voice that lost it still repeats.
    const Stretch vowel = HeldVowel(wave, note);
    if (vowel.end <= vowel.start) return kNaN;
    const double middle = 0.5 * (vowel.start + vowel.end);
    const double key = cx::test::KeyFrequency(note.key);
    const cx::test::Period period =
        cx::test::PeriodAt(wave.samples, wave.rate, wave.At(middle), key / std::sqrt(2.0), key * std::sqrt(2.0),
                           PitchWindow(wave.rate, key / std::sqrt(2.0)));
    if (period.lag <= 0.0 || period.difference > 0.35) return kNaN;
    const std::vector<double> levels = HarmonicLevelsDb(wave, middle, wave.rate / period.lag);
    return levels.empty() ? kNaN : levels[0];
}

namespace {

std::string NoteName(const Note& note)
{
    std::ostringstream out;
    out.precision(3);
    out << std::fixed << note.start << " s";
    if (!note.lyric.empty()) out << " \"" << note.lyric << "\"";
    out << " (key " << note.key << ", " << std::setprecision(0) << note.Length() * 1000.0 << " ms)";
    return out.str();
}

Finding NoteFinding(const Note& note, double value, const std::string& what)
{
    std::ostringstream line;
    line.precision(1);
    line << NoteName(note) << ": " << what << " " << std::fixed << value;
    return {note.start, value, line.str()};
}

}  // namespace

std::vector<Finding> PitchErrors(const Wave& wave, const std::vector<Note>& notes, double cents)
{
    std::vector<Finding> out;
    for (const Note& note : notes) {
        const double f0 = SungPitchHz(wave, note);
        const double off = f0 > 0.0 ? cx::test::Cents(f0, cx::test::KeyFrequency(note.key)) : kNaN;
        if (std::isnan(off)) {
            out.push_back(NoteFinding(note, kNaN, "no pitch found; cents"));
        } else if (std::abs(off) > cents) {
            out.push_back(NoteFinding(note, off, "sung off its key by cents"));
        }
    }
    return out;
}

std::vector<Finding> MissingFundamentals(const Wave& wave, const std::vector<Note>& notes, double underDb)
{
    std::vector<Finding> out;
    for (const Note& note : notes) {
        const double h1 = FundamentalDb(wave, note);
        if (!std::isnan(h1) && h1 < -underDb) out.push_back(NoteFinding(note, h1, "fundamental under the strongest harmonic, dB"));
    }
    return out;
}

std::vector<Finding> LateVowels(const Wave& wave, const std::vector<Note>& notes, double lateMs, double minMs)
{
    std::vector<Finding> out;
    for (const Note& note : notes) {
        if (note.Length() * 1000.0 < minMs) continue;
        const double onset = VowelOnsetMs(wave, note);
        if (onset > lateMs) out.push_back(NoteFinding(note, onset, "vowel arrives after ms"));
    }
    return out;
}

double MedianVowelOnsetMs(const Wave& wave, const std::vector<Note>& notes, double minMs)
{
    std::vector<double> onsets;
    for (const Note& note : notes) {
        if (note.Length() * 1000.0 >= minMs) onsets.push_back(VowelOnsetMs(wave, note));
    }
    return Median(onsets);
}

std::vector<Finding> SilencesInNotes(const Wave& wave, const std::vector<Note>& notes, double longestMs)
{
    std::vector<Finding> out;
    for (const Note& note : notes) {
        const double silence = LongestSilenceMs(wave, note);
        if (silence > longestMs) out.push_back(NoteFinding(note, silence, "holds a silence of ms"));
    }
    return out;
}

std::vector<Finding> UnsteadyVowels(const Wave& wave, const std::vector<Note>& notes, double stepDb)
{
    std::vector<Finding> out;
    for (const Note& note : notes) {
        const double step = HeldStepDb(wave, note);
        if (!std::isnan(step) && step > stepDb) out.push_back(NoteFinding(note, step, "held vowel steps by dB"));
    }
    return out;
}

double HeldLevelSpreadDb(const Wave& wave, const std::vector<Note>& notes, double minMs)
{
    std::vector<double> held;
    for (const Note& note : notes) {
        if (note.Length() * 1000.0 >= minMs) held.push_back(HeldLevelDb(wave, note));
    }
    if (held.size() < 2) return kNaN;
    const auto [low, high] = std::minmax_element(held.begin(), held.end());
    return *high - *low;
}

std::string Report(const std::string& title, const std::vector<Finding>& findings)
{
    std::string out;
    for (const Finding& f : findings) out += title + ": " + f.what + "\n";
    return out;
}

}  // namespace cxtest::sound
