// Sings a score stream through the engine library's exports, as the synthesis driver does
// offline: one instance created, given its static setting (the rate, 256-sample steps) and
// started; every step fed its events and its output collected; the rate converter's tail
// flushed; the instance stopped and deleted, whatever happened. The bound exports are
// borrowed and must stay loaded. One thread at a time; failures come back as a text.
#pragma once

#include "tools/cxsing/ScoreStream.h"
#include "tools/cxsing/ZgnApi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cx {

class ScoreRenderer {
public:
    static constexpr double kDefaultTailMs = 800.0;  // the release after the last note

    explicit ScoreRenderer(const ZgnApi& zgn) : zgn_(zgn) {}

    // Mono 16-bit samples at `rate` (44100, 48000 or 96000); false with `error`.
    bool Render(const ScoreStream& stream, int32_t rate, std::vector<int16_t>& samples, std::string& error,
                double tailMs = kDefaultTailMs) const;
    // The same on an instance of the caller's, configured for `rate` and started: the caller
    // creates, starts, stops and deletes it (instances of their own may sing on threads at once).
    bool Sing(int32_t handle, const ScoreStream& stream, int32_t rate, std::vector<int16_t>& samples,
              std::string& error, double tailMs = kDefaultTailMs) const;

private:
    const ZgnApi& zgn_;
};

}  // namespace cx
