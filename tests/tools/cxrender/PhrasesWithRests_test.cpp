// A song of many phrases with rests of several lengths between them, written as a Standard MIDI
// File and sung to its end by the cxrender program: every note sounds, every rest is silent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "seqlib/audio/WaveFile.h"
#include "support/RunProgram.h"
#include "tests/support/PhraseSong.h"
#include "tests/tools/cxrender/RenderFixture.h"

namespace {

namespace fs = std::filesystem;

class PhrasesWithRests : public cxtest::RenderMachine {};

TEST_F(PhrasesWithRests, EveryPhraseIsSungAndEveryRestIsSilent)
{
    InstallSingers();
    const cxtest::PhraseSong song = cxtest::PhraseSong::WithRests({1, 2, 3, 4});
    const fs::path file = Root() / "phrases.mid";
    const std::vector<uint8_t> bytes = song.Smf();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    const fs::path out = Root() / "out";
    const cxtest::ToolRun run = cxtest::RunProgram("cxrender", {"-o", out.string(), file.string()}, true);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    // The song starts after a lead-in of whole measures, which the program tells.
    const size_t said = run.out.find("lead-in of ");
    ASSERT_NE(said, std::string::npos) << run.out;
    const double leadInMs = std::stod(run.out.substr(said + 11)) * 1000.0;

    CWaveFile wave(8192);
    ASSERT_TRUE(wave.Open((out / "01-Track-1.wav").string())) << run.out;
    std::vector<int16_t> samples;
    uint32_t left = 0, right = 0;
    for (uint32_t i = 0; i < wave.GetTotalSamples() && wave.ReadSample(left, right); ++i)
        samples.push_back(static_cast<int16_t>(left));
    EXPECT_EQ(song.Faults(samples.data(), samples.size(), 44100.0, leadInMs), "");
}

}  // namespace
