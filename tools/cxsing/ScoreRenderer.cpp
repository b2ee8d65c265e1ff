/*
 * Turns a ScoreStream into mono 16-bit samples by feeding it step by step to one engine instance.
 * Render checks the rate, takes an instance through the Instance wrapper, applies the static
 * setting and starts it, hands over to Sing, then stops it. Sing also serves callers that run
 * instances of their own. Every early return leaves deleting the instance to the wrapper's
 * destructor.
 */
#include "tools/cxsing/ScoreRenderer.h"

namespace cx {

namespace {

// A step delivers exactly 256 samples at 44,100 Hz (the capacity must say so) and about 960 at
// 96,000 Hz.
constexpr int32_t kCapacity = 2048;
// Any rate other than 44,100 Hz gets the larger buffer, since its steps do not come to exactly 256
// samples.
int32_t CapacityAt(int32_t rate)
{
    return rate == 44100 ? ScoreStream::kStepSamples : kCapacity;
}
// The converter's tail comes in a few deliveries; more means it never ends.
constexpr int kMaxFlushes = 64;

// Deletes the instance however the render ends (a running one is stopped first by the export).
class Instance {
public:
    explicit Instance(const ZgnApi& zgn) : zgn_(zgn), handle_(zgn.Create()) {}
    ~Instance()
    {
        // A failed Create leaves a negative handle, which Render reports and which is never passed
        // to Delete.
        if (handle_ >= 0)
            zgn_.Delete(handle_);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    int32_t Handle() const { return handle_; }

private:
    const ZgnApi& zgn_;
    int32_t handle_;
};

}  // namespace

bool ScoreRenderer::Render(const ScoreStream& stream, int32_t rate, std::vector<int16_t>& samples,
                           std::string& error, double tailMs) const
{
    samples.clear();
    if (rate != 44100 && rate != 48000 && rate != 96000) {
        error = "the rate must be 44100, 48000 or 96000 Hz";
        return false;
    }
    Instance instance(zgn_);
    const int32_t h = instance.Handle();
    if (h < 0) {
        error = "the engine has no free instance";
        return false;
    }
    ZGNStaticSetting setting{};
    setting.sampleRate = rate;
    setting.blockSize = ScoreStream::kStepSamples;
    setting.name = "";
    setting.flag = 1;
    if (zgn_.SetStaticSetting(h, setting) != 0) {
        error = "the engine could not load the singers (are they installed? tools/install-system.sh installs them)";
        return false;
    }
    if (zgn_.Start(h) != 0) {
        error = "the engine refused to start";
        return false;
    }
    if (!Sing(h, stream, rate, samples, error, tailMs))
        return false;
    if (zgn_.Stop(h) != 0) {
        error = "the engine refused to stop";
        return false;
    }
    return true;
}

bool ScoreRenderer::Sing(int32_t h, const ScoreStream& stream, int32_t rate, std::vector<int16_t>& samples,
                         std::string& error, double tailMs) const
{
    samples.clear();
    std::vector<int16_t> block(kCapacity);
    const uint64_t steps = stream.StepCount(tailMs);
    // The reserve is the step count scaled to the output rate, plus room for the tail. For
    // example, 655 steps at 48,000 Hz give 655 × 256 × 48000 / 44100 ≈ 182,509 samples, plus 4096.
    samples.reserve(size_t(double(steps) * ScoreStream::kStepSamples * rate / ScoreStream::kStepRate) + 4096);
    for (uint64_t step = 0; step < steps; ++step) {
        const std::vector<ZGNStepEvent> events = stream.EventsOfStep(step);
        ZGNStepBuffer out{CapacityAt(rate), block.data()};
        // An empty step passes null rather than a pointer into an empty vector. out.count tells
        // how much of block was filled.
        const int32_t r = zgn_.DoStepSynthesis(h, int32_t(events.size()), events.empty() ? nullptr : events.data(), &out);
        if (r != 0) {
            error = "the engine failed at step " + std::to_string(step) + " (" + std::to_string(r) + ")";
            return false;
        }
        samples.insert(samples.end(), block.begin(), block.begin() + out.count);
    }
    // What the rate converter still holds.
    for (int i = 0; i < kMaxFlushes; ++i) {
        ZGNStepBuffer out{kCapacity, block.data()};
        // A count of -1 with no events asks for the held samples. The loop ends on a nonzero
        // result, an empty delivery or the kMaxFlushes cap, and Sing still returns true.
        if (zgn_.DoStepSynthesis(h, -1, nullptr, &out) != 0 || out.count <= 0)
            break;
        samples.insert(samples.end(), block.begin(), block.begin() + out.count);
    }
    return true;
}

}  // namespace cx
