/*
 * Turns a Score into time-stamped batches of NRPN events: one batch for the singer change at time
 * 0 and one note group per note, each scheduled presend milliseconds before its note, then sorted
 * by sample. Add converts a send time into a 44,100 Hz sample position and stamps each event with
 * its offset inside its 256-sample step. EventsOfStep finds a step's batches by binary search,
 * which relies on that sort.
 */
#include "tools/cxsing/ScoreStream.h"

#include "tools/nrpnwriter/NrpnWriter.h"

#include <algorithm>
#include <cmath>

namespace cx {

namespace {

constexpr int kGroupProgram = 0x53;
constexpr int kGroupLanguage = 0x60;

// A vibrato starts 40% into its note and lasts to the end (shares of 127).
constexpr int kVibratoStart = 51;
constexpr int kVibratoShare = 127 - kVibratoStart;
// The expression database that serves the attack and vibrato items.
constexpr int kExpressionBank = 0;
constexpr int kExpressionProgram = 0;

// Notes closer than this are one legato line.
constexpr double kLegatoMs = 1.0;

}  // namespace

ScoreStream::ScoreStream(const Score& score, uint32_t presendMs)
{
    // The singer change takes effect at the start: the language (bank) group, then the program.
    nrpn::NrpnWriter singer(0);
    singer.Value(kGroupLanguage, 0, score.bank).Value(kGroupProgram, 0, score.program);
    Add(0.0, singer.Take());

    const std::vector<ScoreNote>& notes = score.notes;
    for (size_t i = 0; i < notes.size(); ++i) {
        const ScoreNote& n = notes[i];
        const double start = std::round(score.StartMs(n));
        const double end = std::round(score.EndMs(n));
        // Head and tail compare unrounded times with the 1 ms tolerance; a note with rests on both
        // sides gets location 3.
        const bool head = i == 0 || score.EndMs(notes[i - 1]) < score.StartMs(n) - kLegatoMs;
        const bool tail = i + 1 == notes.size() || score.StartMs(notes[i + 1]) > score.EndMs(n) + kLegatoMs;
        nrpn::NoteGroup group;
        // With a 2000 ms presend, a note at 5000 ms is sent at 3000 ms with delay 2000, and a note
        // at 1200 ms is sent at 0 with delay 1200.
        const double send = std::max(0.0, start - presendMs);
        group.delay = int(start - send);
        group.note = n.key;
        // Rounding start and end separately can add up to 1 ms to the length ReadScore checked;
        // min holds it to kMaxNoteMs.
        group.duration = int(std::min(end - start, Score::kMaxNoteMs));
        group.location = (head ? 1 : 0) | (tail ? 2 : 0);
        if (n.attack != 0)
            group.attack = nrpn::Icon{kExpressionBank, kExpressionProgram, n.attack, 64, 64};
        if (n.vibrato != 0)
            group.vibrato = nrpn::Icon{kExpressionBank, kExpressionProgram, n.vibrato, kVibratoShare, kVibratoStart};
        for (const std::string& p : n.phonemes)
            group.phonemes.push_back({p, 64});
        nrpn::NrpnWriter writer(0);
        writer.Note(group);
        Add(send, writer.Take());
        endMs_ = std::max(endMs_, end);
    }
    // The stable sort keeps the singer batch ahead of any note batch that is also sent at sample
    // 0.
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.sample < b.sample; });
}

void ScoreStream::Add(double sendMs, std::vector<ZGNStepEvent> events)
{
    // Milliseconds to samples truncated, as the driver counts them.
    const uint64_t sample = uint64_t(sendMs * kStepRate / 1000.0);
    for (ZGNStepEvent& e : events)
        e.time = uint32_t(sample % kStepSamples);
    entries_.push_back({sample, std::move(events)});
}

std::vector<ZGNStepEvent> ScoreStream::EventsOfStep(uint64_t step) const
{
    std::vector<ZGNStepEvent> out;
    const auto first = std::lower_bound(entries_.begin(), entries_.end(), step * kStepSamples,
                                        [](const Entry& e, uint64_t sample) { return e.sample < sample; });
    for (auto e = first; e != entries_.end() && e->sample / kStepSamples == step; ++e)
        out.insert(out.end(), e->events.begin(), e->events.end());
    return out;
}

uint64_t ScoreStream::StepCount(double tailMs) const
{
    // An end at 3000 ms plus an 800 ms tail is 167,580 samples, or 654.6 steps, rounded up to 655.
    return uint64_t(std::ceil((endMs_ + tailMs) * kStepRate / 1000.0 / kStepSamples));
}

}  // namespace cx
