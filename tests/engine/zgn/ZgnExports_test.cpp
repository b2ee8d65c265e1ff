// The engine library through its twelve exports, loaded at run time as the synthesis driver
// loads it: the slot states, the slot table's limits, the output capacities, the flush, the
// refused settings, and the same samples for the same song in every run and on threads at once.
#include "engine/synth/Resampler.h"
#include "tools/cxsing/ScoreRenderer.h"
#include "tools/nrpnwriter/NrpnWriter.h"
#include "tests/engine/zgn/ZgnLibrary.h"
#include "tests/support/PhraseSong.h"

#include <algorithm>
#include <dlfcn.h>
#include <sstream>
#include <thread>

namespace cx::test {
namespace {

enum State { kEmpty = 1, kCreated, kConfigured, kRunning };

// A slot brought into the state; its handle.
int32_t Into(ZgnApi& zgn, State state)
{
    const int32_t h = zgn.Create();
    if (state >= kConfigured) {
        EXPECT_EQ(zgn.SetStaticSetting(h, ZgnLibraryTest::SettingFor(44100)), 0);
    }
    if (state == kRunning) {
        EXPECT_EQ(zgn.Start(h), 0);
    }
    if (state == kEmpty) {
        EXPECT_EQ(zgn.Delete(h), 0);
    }
    return h;
}

struct ExportCase {
    const char* name;
    int32_t (*call)(ZgnApi&, int32_t);
    int32_t inState[4];  // results in states empty, created, configured, running
};

const ExportCase kMatrix[] = {
    {"Delete", [](ZgnApi& z, int32_t h) { return z.Delete(h); }, {-2, 0, 0, 0}},
    {"SetStaticSetting", [](ZgnApi& z, int32_t h) { return z.SetStaticSetting(h, ZgnLibraryTest::SettingFor(48000)); },
     {-2, 0, 0, -1}},
    {"SetDynamicSetting",
     [](ZgnApi& z, int32_t h) {
         return z.SetDynamicSetting(h, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 80, 64, 64, 64, 64);
     },
     {-2, -1, -1, 0}},
    {"Start", [](ZgnApi& z, int32_t h) { return z.Start(h); }, {-2, -1, 0, -1}},
    {"Stop", [](ZgnApi& z, int32_t h) { return z.Stop(h); }, {-2, -1, -1, 0}},
    {"Reset", [](ZgnApi& z, int32_t h) { return z.Reset(h); }, {-2, -1, -1, 0}},
    {"DoStepSynthesis",
     [](ZgnApi& z, int32_t h) {
         int16_t samples[256];
         ZGNStepBuffer out{256, samples};
         return z.DoStepSynthesis(h, 0, nullptr, &out);
     },
     {-2, -1, -1, 0}},
    {"SetPreSynthTime", [](ZgnApi& z, int32_t h) { return z.SetPreSynthTime(h, 100); }, {-2, 0, 0, -1}},
    {"GetPreSynthTime",
     [](ZgnApi& z, int32_t h) {
         int32_t ms = -7;
         const int32_t r = z.GetPreSynthTime(h, &ms);
         return r == 0 && ms != 0 ? 99 : r;
     },
     {-2, 0, 0, 0}},
};

TEST_F(ZgnLibraryTest, EveryExportAnswersByTheSlotState)
{
    for (const ExportCase& c : kMatrix) {
        for (State s : {kEmpty, kCreated, kConfigured, kRunning}) {
            const int32_t h = Into(zgn, s);
            ASSERT_EQ(h, 0) << c.name;
            EXPECT_EQ(c.call(zgn, h), c.inState[s - 1]) << c.name << " in state " << s;
            zgn.Delete(h);
        }
    }
    // Handles outside the table are bad handles everywhere.
    for (const ExportCase& c : kMatrix)
        for (int32_t h : {-1, 16, 1000})
            EXPECT_EQ(c.call(zgn, h), -2) << c.name << " handle " << h;
}

TEST_F(ZgnLibraryTest, SixteenSlotsThenMinusOneAndTheFreedSlotIsReused)
{
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(zgn.Create(), i);
    EXPECT_EQ(zgn.Create(), -1);
    EXPECT_EQ(zgn.Delete(3), 0);
    EXPECT_EQ(zgn.Delete(3), -2);
    EXPECT_EQ(zgn.Create(), 3);
    EXPECT_EQ(zgn.Create(), -1);
}

TEST_F(ZgnLibraryTest, CapacityOfTheOutputIsCheckedPerRate)
{
    struct Case {
        int32_t rate, capacity, result;
    } const cases[] = {
        {44100, 255, -1}, {44100, 257, -1}, {44100, 256, 0}, {48000, 440, -1},
        {48000, 441, 0},  {96000, 557, -1}, {96000, 558, 0},
    };
    std::vector<int16_t> samples;
    for (const Case& c : cases) {
        const int32_t h = Running(c.rate);
        int32_t delivered = -1;
        EXPECT_EQ(Step(h, c.capacity, samples, delivered), c.result) << c.rate << " / " << c.capacity;
        if (c.result == 0 && c.rate == 44100) {
            EXPECT_EQ(delivered, 256);
        }
        EXPECT_EQ(zgn.Delete(h), 0);
    }
}

TEST_F(ZgnLibraryTest, WithoutNotesEveryStepIsSilence)
{
    for (int32_t rate : {44100, 48000}) {
        const int32_t h = Running(rate);
        std::vector<int16_t> samples;
        int32_t total = 0;
        for (int step = 0; step < 40; ++step) {
            int32_t delivered = 0;
            ASSERT_EQ(Step(h, rate == 44100 ? 256 : 1024, samples, delivered), 0) << step;
            ASSERT_TRUE(std::all_of(samples.begin(), samples.begin() + delivered, [](int16_t s) { return s == 0; }))
                << rate << " step " << step;
            total += delivered;
        }
        // 40 steps of 256 samples: 10240 input samples, 23 whole blocks of 441 at 48 kHz.
        EXPECT_EQ(total, rate == 44100 ? 40 * 256 : 23 * 480) << rate;
        EXPECT_EQ(zgn.Stop(h), 0);
        EXPECT_EQ(zgn.Delete(h), 0);
    }
}

TEST_F(ZgnLibraryTest, FlushGivesNothingAt44100AndTheTailOtherwise)
{
    const int32_t direct = Running(44100);
    int16_t samples[2048];
    ZGNStepBuffer out{256, samples};
    EXPECT_EQ(zgn.DoStepSynthesis(direct, -1, nullptr, &out), 0);
    EXPECT_EQ(out.count, 0);

    const int32_t converted = Running(96000);
    std::vector<int16_t> buffer;
    int32_t delivered = 0;
    int32_t total = 0;
    for (int step = 0; step < 3; ++step) {
        ASSERT_EQ(Step(converted, 2048, buffer, delivered), 0);
        total += delivered;
    }
    int32_t tail = 0;
    for (int i = 0; i < 8; ++i) {
        ZGNStepBuffer flush{2048, samples};
        ASSERT_EQ(zgn.DoStepSynthesis(converted, -1, nullptr, &flush), 0);
        if (flush.count == 0)
            break;
        tail += flush.count;
    }
    // 768 input samples are 1671 output samples and what lies in the filters: what the steps
    // did not deliver, the flushes do.
    CResampler reference;
    reference.Init(44100.0f, 96000.0f);
    EXPECT_GT(tail, 0);
    EXPECT_EQ(total + tail, 768 * 960 / 441 + reference.Latency());
    // A finished converter refuses further steps until the slot is set up again.
    EXPECT_EQ(Step(converted, 2048, buffer, delivered), -1);
}

TEST_F(ZgnLibraryTest, RefusedRateOrBlockSizeLeavesTheSlotCreated)
{
    struct Case {
        int32_t rate, block;
    } const cases[] = {{22050, 256}, {8000, 256}, {44100, 512}, {48000, 128}};
    for (const Case& c : cases) {
        const int32_t h = zgn.Create();
        ASSERT_EQ(zgn.SetStaticSetting(h, SettingFor(44100)), 0);
        EXPECT_EQ(zgn.SetStaticSetting(h, SettingFor(c.rate, c.block)), -1) << c.rate << " " << c.block;
        EXPECT_EQ(zgn.Start(h), -1) << "a refused setting leaves the slot unconfigured";
        EXPECT_EQ(zgn.SetStaticSetting(h, SettingFor(44100)), 0);
        EXPECT_EQ(zgn.Start(h), 0);
        EXPECT_EQ(zgn.Delete(h), 0);
    }
    const int32_t h = zgn.Create();
    EXPECT_EQ(zgn.SetPreSynthTime(h, -1), -1);
    int32_t ms = -1;
    EXPECT_EQ(zgn.GetPreSynthTime(h, &ms), 0);
    EXPECT_EQ(ms, 0);
}

TEST_F(ZgnLibraryTest, DeleteStopsARunningInstanceAndResetKeepsTheHandle)
{
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(zgn.Create(), i);
    const int32_t h = Running(44100);
    ASSERT_EQ(h, 5);
    std::vector<int16_t> samples;
    int32_t delivered = 0;
    ASSERT_EQ(Step(h, 256, samples, delivered), 0);
    EXPECT_EQ(zgn.Reset(h), 0);
    EXPECT_EQ(Step(h, 256, samples, delivered), 0) << "the handle runs on after the reset";
    EXPECT_EQ(zgn.Delete(h), 0);
    EXPECT_EQ(zgn.Start(h), -2);
    EXPECT_EQ(zgn.Create(), 5);
}

TEST_F(ZgnLibraryTest, OnlyTheTwelveExportsAreVisibleAndTheVersionedNameIsTheSameLibrary)
{
    DynamicLibrary versioned;
    ASSERT_TRUE(versioned.Load("ZGN1_1.dll")) << versioned.Error();
    ZgnApi second;
    ASSERT_TRUE(second.Bind(versioned));
    EXPECT_EQ(reinterpret_cast<void*>(second.Create), reinterpret_cast<void*>(zgn.Create));
    // Nothing of the engine's own classes or helpers leaks out.
    for (const char* hidden : {"_ZN2cx17SetReadDbHostModeEb", "_ZN2cx12CSynthEngine4StopEv"})
        EXPECT_EQ(library.Symbol(hidden), nullptr) << hidden;
    EXPECT_EQ(zgn.SetVSTiMode(), 0);
    EXPECT_EQ(zgn.OnProcessDetach(), 0);
}

// One sung note sent as the sequence library sends it: silence before its onset (the vowel may
// start up to 100 ms early), sound while it is sung, well under full scale (harmonics read from
// the units' normalised amplitudes once clipped every sample), at every output rate.
TEST_F(ZgnLibraryTest, ANoteSentAsNrpnIsSung)
{
    for (int32_t rate : {44100, 48000}) {
        const int32_t h = Running(rate);
        cx::nrpn::NoteGroup note;
        note.delay = 500;
        note.duration = 600;
        note.note = 60;
        note.phonemes = {{"a", 64}};
        cx::nrpn::NrpnWriter writer(0);
        const std::vector<ZGNStepEvent> events = writer.Note(note).Take();
        std::vector<int16_t> samples(2048);
        int peakBefore = 0;
        int peakDuring = 0;
        // 300 steps: 1.74 s, the note from 0.5 s to 1.1 s.
        for (int step = 0; step < 300; ++step) {
            ZGNStepBuffer out{rate == 44100 ? 256 : 2048, samples.data()};
            const bool first = step == 0;
            ASSERT_EQ(zgn.DoStepSynthesis(h, first ? int32_t(events.size()) : 0, first ? events.data() : nullptr, &out),
                      0)
                << step;
            int peak = 0;
            for (int32_t i = 0; i < out.count; ++i)
                peak = std::max(peak, std::abs(int(samples[size_t(i)])));
            const double t = step * 256.0 / 44100.0;
            if (t < 0.4)
                peakBefore = std::max(peakBefore, peak);
            if (t > 0.6 && t < 1.0)
                peakDuring = std::max(peakDuring, peak);
        }
        EXPECT_EQ(peakBefore, 0) << rate;
        EXPECT_GT(peakDuring, 300) << rate;
        EXPECT_LT(peakDuring, 16000) << rate;
        EXPECT_EQ(zgn.Stop(h), 0);
        EXPECT_EQ(zgn.Delete(h), 0);
    }
}

TEST_F(ZgnLibraryTest, ASongGivesTheSameSamplesInEveryRunAndOnThreadsAtOnce)
{
    // A phrase of voiceless consonants (noise drawn with random phases) and vowels (sinusoids
    // that start at random phases).
    std::istringstream text(cxtest::PhraseSong::WithRests({}).ScoreText());
    Score score;
    std::string error;
    ASSERT_TRUE(ReadScore(text, score, error)) << error;
    const ScoreStream stream(score);
    const ScoreRenderer renderer(zgn);
    for (int32_t rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        std::vector<int16_t> first, again;
        ASSERT_TRUE(renderer.Render(stream, rate, first, error)) << error;
        ASSERT_GT(std::count_if(first.begin(), first.end(), [](int16_t s) { return std::abs(s) > 300; }), 10000);
        // Once more in this process, after other instances have drawn.
        ASSERT_TRUE(renderer.Render(stream, rate, again, error)) << error;
        EXPECT_TRUE(again == first);
    }
    // Two instances, each alone, then restarted and both at once on threads of their own. (A
    // slot's decoder keeps its delay cap for the life of the library: each is its own reference.)
    int32_t handles[2];
    std::vector<int16_t> alone[2], together[2];
    for (int k = 0; k < 2; ++k) {
        handles[k] = Running();
        ASSERT_TRUE(renderer.Sing(handles[k], stream, 44100, alone[k], error)) << error;
        ASSERT_EQ(zgn.Stop(handles[k]), 0);
        ASSERT_EQ(zgn.Start(handles[k]), 0);
    }
    bool ok[2] = {false, false};
    std::string errors[2];
    std::thread threads[2];
    for (int k = 0; k < 2; ++k)
        threads[k] = std::thread([&, k] { ok[k] = renderer.Sing(handles[k], stream, 44100, together[k], errors[k]); });
    for (int k = 0; k < 2; ++k) {
        threads[k].join();
        ASSERT_TRUE(ok[k]) << errors[k];
        EXPECT_TRUE(together[k] == alone[k]) << "instance " << k;
        EXPECT_EQ(zgn.Delete(handles[k]), 0);
    }
}

}  // namespace
}  // namespace cx::test
