// The sound tests' fixture: one machine root for the whole suite with the synthetic singers
// installed, and songs sung once per process and kept: tracks of Standard MIDI Files as cxrender
// sings them (through the song renderer, in this process), and scores as the cxsing program
// sings them, each with its notes in seconds of the WAVE file. Every test of the suite `Sound`
// runs in one process, so the demo song is rendered once for all of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/SoundCheck.h"

namespace cxtest::sound {

struct Sung {
    std::string name;
    Wave wave;
    std::vector<Note> notes;
};

class Sound : public ::testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    // Track `track` of the song file as cxrender sings it at `rate`.
    static const Sung& SongTrack(const std::filesystem::path& song, size_t track, uint32_t rate = 44100);
    // A score in cxsing's text form, sung by the cxsing program at `rate`; `name` names it in
    // reports and must be unique for each text.
    static const Sung& Score(const std::string& name, const std::string& text, uint32_t rate = 44100);
    // The demo song's tracks (0 Japanese verse, 1 English verse) and the shipped phrases
    // ("saita", "sing-a-song"), as the README's main command sings them.
    static const Sung& Demo(size_t track, uint32_t rate = 44100);
    static const Sung& Phrase(const std::string& name, uint32_t rate = 44100);
    // The demo's tracks and both phrases.
    static std::vector<const Sung*> Shipped(uint32_t rate = 44100);
    // A folder of the suite's own for songs a test writes.
    static std::filesystem::path Scratch();
};

}  // namespace cxtest::sound
