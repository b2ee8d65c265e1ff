// The demo song sung end to end by the synthetic singers: read from examples/, its lyrics
// converted, every track encoded and rendered through the synthesis driver into WAVE files and
// a mixdown. In the middle half of every note the sung pitch (by autocorrelation) is the note's
// within 30 cents, and the vowel held there never steps by more than 12 dB between 20 ms frames.
// The song also plays live through the driver's threads to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/CaptureWaveOut.h"
#include "support/AutocorrelationPitch.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/audio/WaveFile.h"
#include "seqlib/midi/ArdelMidiBuffer.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/PhoneticDic.h"
#include "seqlib/model/SequenceObject.h"
#include "tests/tools/cxrender/RenderFixture.h"
#include "tools/cxrender/SongRenderer.h"

namespace {

namespace fs = std::filesystem;
using cx::render::SongRenderer;

constexpr double kRate = 44100.0;

std::vector<int16_t> ReadMono(const fs::path& path)
{
    CWaveFile file(8192);
    std::vector<int16_t> out;
    if (!file.Open(path.string())) return out;
    file.SeekSample(0, 0);
    uint32_t left = 0, right = 0;
    for (uint32_t i = 0; i < file.GetTotalSamples() && file.ReadSample(left, right); ++i) {
        out.push_back(static_cast<int16_t>(left));
    }
    return out;
}

// The phonetic symbols of each note of the track, in order.
std::vector<std::vector<std::string>> NotePhonemes(CSequenceObject* track)
{
    std::vector<std::vector<std::string>> out;
    CCsqEventAnote view;
    view.Attach(track);
    while (view.GetNext() == kEventNote) {
        out.emplace_back();
        if (const CLyricObject* lyric = track->LookupLyricObject(view.GetLyricHandle())) {
            for (int e = 0; e < lyric->GetElementCount(); ++e) {
                for (int i = 0; i < lyric->GetElementAt(e)->GetPhonemeCharaCount(); ++i) {
                    out.back().push_back(lyric->GetElementAt(e)->GetPhonemeChara(i));
                }
            }
        }
    }
    return out;
}

double LevelDb(const int16_t* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) sum += double(x[i]) * x[i];
    return 10.0 * std::log10(sum / double(n) / (32768.0 * 32768.0) + 1e-12);
}

class DemoSong : public cxtest::RenderMachine {
protected:
    void SetUp() override
    {
        RenderMachine::SetUp();
        InstallSingers();
    }
};

TEST_F(DemoSong, SungPitchFollowsTheNotesAndTheLevelHoldsInsideThem)
{
    SongRenderer renderer;
    ASSERT_TRUE(renderer.Load(CX_DEMO_SONG)) << renderer.Error();
    EXPECT_TRUE(renderer.Warnings().empty());
    const auto& tracks = renderer.Song().Tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].name, "Japanese verse");
    EXPECT_EQ(tracks[0].language, 0);
    EXPECT_EQ(tracks[1].name, "English verse");
    EXPECT_EQ(tracks[1].language, 1);
    for (const auto& t : tracks) {
        EXPECT_EQ(t.notes, 42) << t.name;
        EXPECT_EQ(t.lyrics, 42) << t.name;
        EXPECT_TRUE(t.singerFound) << t.name;
    }

    std::vector<std::pair<int, uint64_t>> progress;
    const fs::path out = Root() / "out";
    ASSERT_TRUE(renderer.Render(out, 44100, [&](int track, uint64_t done, uint64_t total) {
        if (track >= 0) {
            EXPECT_LE(done, total);
        }
        progress.emplace_back(track, done);
        return true;
    })) << renderer.Error();
    ASSERT_EQ(renderer.Tracks().size(), 2u);
    EXPECT_EQ(renderer.Tracks()[0].wave, out / "01-Japanese-verse.wav");
    EXPECT_EQ(renderer.Tracks()[1].wave, out / "02-English-verse.wav");
    EXPECT_EQ(renderer.Mixdown(), out / "mixdown.wav");
    // Progress for each track, never going back, then the mixdown.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), (std::pair<int, uint64_t>{0, 0}));
    EXPECT_EQ(progress.back().first, -1);
    for (size_t i = 1; i < progress.size(); ++i) {
        if (progress[i].first == progress[i - 1].first) {
            EXPECT_GE(progress[i].second, progress[i - 1].second);
        }
    }

    std::vector<std::vector<int16_t>> sung;
    for (size_t k = 0; k < 2; ++k) {
        sung.push_back(ReadMono(renderer.Tracks()[k].wave));
        // The render runs to the stream's end, within one step.
        const double expected = renderer.Stream(k)->GetEndTimePosition() * kRate / 1000.0;
        EXPECT_NEAR(double(sung[k].size()), expected, 256.0) << k;
    }
    // The mixdown is the tracks added.
    const std::vector<int16_t> mix = ReadMono(renderer.Mixdown());
    ASSERT_EQ(mix.size(), std::max(sung[0].size(), sung[1].size()));
    EXPECT_EQ(progress.back().second, mix.size()) << "the mixdown's progress counts its samples";
    for (size_t i = 0; i < mix.size(); i += 997) {
        const int32_t sum = (i < sung[0].size() ? sung[0][i] : 0) + (i < sung[1].size() ? sung[1][i] : 0);
        ASSERT_EQ(mix[i], std::clamp(sum, -32768, 32767)) << i;
    }

    const size_t frame = static_cast<size_t>(kRate * 0.020);
    TrackPosition position = renderer.Song().Sequence()->GetHeadObjectPosition();
    for (size_t k = 0; k < 2; ++k) {
        const std::vector<int16_t>& s = sung[k];
        const std::vector<std::vector<std::string>> phonemes =
            NotePhonemes(renderer.Song().Sequence()->GetNextObject(position));
        ASSERT_EQ(phonemes.size(), tracks[k].sung.size());
        std::ostringstream pitchFaults, levelFaults;
        int voiced = 0, levelled = 0;
        for (size_t n = 0; n < tracks[k].sung.size(); ++n) {
            const cx::render::SongNote& note = tracks[k].sung[n];
            const double start = renderer.Song().TickToMs(note.tick) * kRate / 1000.0;
            const double end = renderer.Song().TickToMs(note.tick + note.length) * kRate / 1000.0;
            ASSERT_LE(end, double(s.size())) << note.lyric;
            // Pitch in the middle half of the note.
            const size_t from = static_cast<size_t>(start + (end - start) / 4);
            const size_t to = static_cast<size_t>(start + 3 * (end - start) / 4);
            const double target = 440.0 * std::pow(2.0, (note.key - 69) / 12.0);
            const double f0 = cxtest::AutocorrelationPitch(s.data() + from, to - from, kRate, target * std::pow(2.0, -7.0 / 12.0),
                                                   target * std::pow(2.0, 7.0 / 12.0));
            const double cents = f0 > 0 ? 1200.0 * std::log2(f0 / target) : 9999.0;
            if (f0 > 0) ++voiced;
            if (std::abs(cents) > 30.0) {
                pitchFaults << " [" << note.lyric << " key " << note.key << ": " << f0 << " Hz, " << cents << " cents]";
            }
            // Level of 20 ms frames through the vowel held in the middle half of the note: from
            // the first to the last frame there within 6 dB of its loudest, so that a dropout or a
            // spike of the sung vowel shows as a step. The consonants around the vowel (closures,
            // frication, a syllable's onset held into its note) are not steps of the held level;
            // nor are a closing consonant of the syllable, or a nasal or two consonants beginning
            // the next, which are sung ahead within the note: such notes are left out.
            const int language = tracks[k].language;
            const std::vector<std::string>& mine = phonemes[n];
            const bool closed = mine.empty() || !CxPhoneticDic::IsVowel(mine.back(), language);
            bool heavyNext = false;
            if (n + 1 < phonemes.size() && !phonemes[n + 1].empty()) {
                const std::vector<std::string>& next = phonemes[n + 1];
                const std::string& onset = next.front();
                heavyNext = onset == "m" || onset == "n" || onset == "N" ||
                            (next.size() > 2 && !CxPhoneticDic::IsVowel(onset, language) &&
                             !CxPhoneticDic::IsVowel(next[1], language));
            }
            if (closed || heavyNext) continue;
            ++levelled;
            std::vector<double> levels;
            for (size_t at = from; at + frame <= to; at += frame) {
                levels.push_back(LevelDb(s.data() + at, frame));
            }
            ASSERT_FALSE(levels.empty()) << note.lyric;
            const double peak = *std::max_element(levels.begin(), levels.end());
            size_t first = 0, last = levels.size() - 1;
            while (levels[first] < peak - 6.0) ++first;
            while (levels[last] < peak - 6.0) --last;
            for (size_t i = first + 1; i <= last; ++i) {
                if (std::abs(levels[i] - levels[i - 1]) > 12.0) {
                    levelFaults << " [" << note.lyric << " at " << (from - static_cast<size_t>(start)) * 1000 / 44100 + i * 20
                                << " ms: " << levels[i - 1] << " -> " << levels[i] << " dB]";
                }
            }
        }
        EXPECT_EQ(voiced, 42) << tracks[k].name;
        EXPECT_GE(levelled, 10) << tracks[k].name;
        EXPECT_EQ(pitchFaults.str(), "") << tracks[k].name;
        EXPECT_EQ(levelFaults.str(), "") << tracks[k].name;
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_F(DemoSong, AMissingEngineIsToldAndNoTrackIsWritten)
{
    cx::WaveOutDevices devices;
    devices.Add(std::make_shared<cx::CaptureWaveOut>());
    SongRenderer renderer(&devices);
    renderer.SetEngineName("NoSuchEngine.dll");
    ASSERT_TRUE(renderer.Load(CX_DEMO_SONG)) << renderer.Error();
    EXPECT_FALSE(renderer.Render(Root() / "out", 44100));
    EXPECT_NE(renderer.Error().find("Cannot open Synthesis Engine !"), std::string::npos) << renderer.Error();
    EXPECT_TRUE(renderer.Tracks().empty());
    EXPECT_TRUE(fs::is_empty(Root() / "out"));
    EXPECT_FALSE(renderer.Play("", 44100));
}

TEST_F(DemoSong, PlaysLiveThroughTheDriverToTheEnd)
{
    auto capture = std::make_shared<cx::CaptureWaveOut>();
    cx::WaveOutDevices devices;
    devices.Add(capture);
    SongRenderer renderer(&devices);
    ASSERT_TRUE(renderer.Load(CX_DEMO_SONG)) << renderer.Error();
    uint64_t last = 0;
    bool backwards = false;
    // The capture device plays only as far as the test moves its clock: 200 ms each poll.
    ASSERT_TRUE(renderer.Play("", 44100, [&](int, uint64_t position, uint64_t total) {
        backwards = backwards || position < last;
        last = position;
        EXPECT_EQ(total, renderer.LengthMs());
        if (capture->IsOpen() && capture->PendingBlocks() > 0) capture->Advance(200);
        return true;
    })) << renderer.Error();
    EXPECT_FALSE(backwards);
    // Stereo frames of the whole song, with both verses sung.
    const std::vector<uint8_t> played = capture->Played();
    const double frames = double(played.size()) / 4.0;
    EXPECT_NEAR(frames, renderer.LengthMs() * kRate / 1000.0, kRate * 0.5);
    auto loudness = [&](double fromMs, double toMs) {
        double sum = 0;
        size_t n = 0;
        for (size_t f = static_cast<size_t>(fromMs * 44.1); f < static_cast<size_t>(toMs * 44.1) && 4 * f + 1 < played.size();
             ++f, ++n) {
            const auto v = static_cast<int16_t>(played[4 * f] | played[4 * f + 1] << 8);
            sum += double(v) * v;
        }
        return n ? std::sqrt(sum / double(n)) : 0.0;
    };
    const auto& song = renderer.Song();
    const auto& ja = song.Tracks()[0].sung;
    const auto& en = song.Tracks()[1].sung;
    EXPECT_GT(loudness(song.TickToMs(ja.front().tick), song.TickToMs(ja.back().tick)), 300.0);
    EXPECT_GT(loudness(song.TickToMs(en.front().tick), song.TickToMs(en.back().tick)), 300.0);
    EXPECT_LT(loudness(0, song.TickToMs(0) - 100), 30.0) << "the lead-in is silent";
}

}  // namespace
