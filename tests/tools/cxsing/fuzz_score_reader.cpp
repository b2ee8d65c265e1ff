// Fuzz target: the command-line singer's score text, as a user writes it. A score that is read
// holds only what the engine can sing (keys, ordered notes that do not overlap, lengths and an
// end within the limits), and its stream stays as long as the score.
#include "tools/cxsing/Score.h"
#include "tools/cxsing/ScoreStream.h"

#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    cx::Score score;
    std::string error;
    if (!cx::ReadScore(in, score, error)) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    for (size_t i = 0; i < score.notes.size(); ++i) {
        const cx::ScoreNote& n = score.notes[i];
        if (n.key < 0 || n.key > 127 || n.start < 0.0 || n.length <= 0.0 ||
            score.Ms(n.length) > cx::Score::kMaxNoteMs || score.EndMs(n) > cx::Score::kMaxScoreMs) {
            __builtin_trap();
        }
        if (i > 0 && score.EndMs(score.notes[i - 1]) > score.StartMs(n) + 1.0) __builtin_trap();
    }
    const std::vector<std::string> phonemes = {"a", "i", "M", "e", "o", "s", "t", "k"};
    cx::CheckSinger(score, &phonemes);
    const cx::ScoreStream stream(score);
    constexpr double kTailMs = 800.0;
    const uint64_t steps = stream.StepCount(kTailMs);
    const double stepMs = cx::ScoreStream::kStepSamples * 1000.0 / cx::ScoreStream::kStepRate;
    if (double(steps) > (cx::Score::kMaxScoreMs + kTailMs) / stepMs + 2.0) __builtin_trap();
    stream.EventsOfStep(0);
    stream.EventsOfStep(steps);
    return 0;
}
