// The editor program playing the demo song in-process, with the synthetic singers installed
// into the test's machine root: every track rendered behind the synthesis progress dialog and
// played on the capture device (non-silent audio of about the song's length, the player's
// notices moving the score window's cursor), one track synthesized while playing, play on the
// null device stopped by the Stop command, and the song's tracks rendered at 44,100, 48,000
// and 96,000 Hz into WAVE files of the song's length, and the song exported as one WAVE file;
// a song of many phrases with rests between them exported whole, every phrase sung.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <cmath>
#include <fstream>
#include <set>
#include <thread>

#include "seqlib/audio/WaveFile.h"
#include "seqlib/model/ByteOrder.h"
#include "seqlib/model/CsqEvent.h"
#include "tests/editor/app/EditorDemoFixture.h"
#include "tests/support/PhraseSong.h"

namespace {

class EditorPlaysDemo : public cxtest::EditorOnDemoSong {
protected:
    // Plays on the capture device until the end notice has stopped play, recording where the
    // cursor stood after each step; false after five minutes of wall clock.
    bool PlayToTheEnd(CScoreWnd& score, std::set<uint32_t>& cursors)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (score.IsPlaying()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            if (m_capture->IsOpen()) m_capture->Advance(20);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QApplication::processEvents();
            cursors.insert(score.GetRuler().m_cursorClock);
        }
        return true;
    }
    // Frames played, and the loudest sample.
    std::pair<size_t, int> Played() const
    {
        const std::vector<uint8_t> bytes = m_capture->Played();
        int loudest = 0;
        for (size_t i = 0; i + 2 <= bytes.size(); i += 2) {
            loudest = std::max(loudest, std::abs(static_cast<int16_t>(ReadLe16(&bytes[i]))));
        }
        return {bytes.size() / 4, loudest};
    }
};

// The song's length in milliseconds and its track count.
std::pair<uint32_t, int> SongOf(CScoreWnd& score)
{
    CSequence* song = score.GetSequence();
    return {score.ClockToMs(score.SequenceEnd()), song->GetObjectCount()};
}

TEST_F(EditorPlaysDemo, AfterSynthesisEveryTrackIsRenderedAndTheSongPlaysWithTheCursorFollowing)
{
    CScoreWnd* score = Start();
    ASSERT_NE(score, nullptr);
    const auto [songMs, tracks] = SongOf(*score);
    ASSERT_GT(tracks, 0);
    ASSERT_GT(songMs, 10000u);
    for (int i = 0; i < tracks; ++i) score->SetTrackPlayMode(i, 0);
    // Play starts at the cursor, which an opened song puts on the last lead-in measure.
    const double playedSongMs = double(songMs) - score->ClockToMs(score->GetRuler().m_cursorClock);

    ASSERT_TRUE(score->OnCommand(CScoreWnd::kCmdPlay));
    ASSERT_TRUE(score->IsPlaying()) << (Boxes().empty() ? "" : Boxes().back());
    CPlaybackManager& manager = m_app->GetPlaybackManager();
    ASSERT_EQ(manager.GetTrackWaveCount(), tracks);
    for (int i = 0; i < tracks; ++i) EXPECT_EQ(manager.IsTrackSynthesized(i), 1) << i;
    EXPECT_EQ(manager.GetPlayMethod(), 0);

    std::set<uint32_t> cursors;
    ASSERT_TRUE(PlayToTheEnd(*score, cursors));
    const auto [frames, loudest] = Played();
    EXPECT_GT(loudest, 1000) << "the singer sings";
    const double seconds = double(frames) / 44100.0;
    EXPECT_GT(seconds, playedSongMs / 1000.0 * 0.9);
    EXPECT_LT(seconds, playedSongMs / 1000.0 + 3.0);
    EXPECT_GT(cursors.size(), 20u) << "the position notices move the cursor";
    EXPECT_GE(score->GetRuler().m_cursorClock, score->SequenceEnd() - 480)
        << "the end notice leaves the cursor at the end";
    EXPECT_FALSE(score->GetFollow());
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
}

TEST_F(EditorPlaysDemo, WithSynthesisTheFirstTrackSingsWhilePlaying)
{
    CScoreWnd* score = Start();
    ASSERT_NE(score, nullptr);
    const auto [songMs, tracks] = SongOf(*score);
    score->SetTrackPlayMode(0, 1);
    for (int i = 1; i < tracks; ++i) score->SetTrackPlayMode(i, 0);
    const double playedSongMs = double(songMs) - score->ClockToMs(score->GetRuler().m_cursorClock);
    ASSERT_TRUE(score->OnCommand(CScoreWnd::kCmdPlay));
    ASSERT_TRUE(score->IsPlaying()) << (Boxes().empty() ? "" : Boxes().back());
    CPlaybackManager& manager = m_app->GetPlaybackManager();
    EXPECT_EQ(manager.GetPlayMethod(), 1);
    EXPECT_EQ(manager.GetRealtimeTrackMask(), 1u);
    EXPECT_EQ(manager.GetLeadTime(), 2000u) << "the default pre-send time";

    std::set<uint32_t> cursors;
    ASSERT_TRUE(PlayToTheEnd(*score, cursors));
    const auto [frames, loudest] = Played();
    EXPECT_GT(loudest, 1000);
    EXPECT_GT(double(frames) / 44100.0, playedSongMs / 1000.0 * 0.9);
    EXPECT_GT(cursors.size(), 20u);
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
}

TEST_F(EditorPlaysDemo, ThePreparationForPlayGivesThePlayerThePresendTimeAsItsLeadTime)
{
    // The live synthesis must start as far ahead as the streams were sent ahead (the default
    // 2,000 ms is checked while playing with synthesis).
    std::ofstream(m_env.settingsPath) << "[Audio]\nAudioOut=Capture\n[ArdelMidi]\nPresend=800\n";
    CScoreWnd* score = Start();
    ASSERT_NE(score, nullptr) << (Boxes().empty() ? "" : Boxes().back());
    CPlaybackManager& manager = m_app->GetPlaybackManager();
    manager.SetLeadTime(0);
    ASSERT_TRUE(score->PrepareAudio(false));
    EXPECT_EQ(manager.GetLeadTime(), 0u) << "a mixdown plays nothing live";
    ASSERT_TRUE(score->PrepareAudio(true));
    EXPECT_EQ(manager.GetLeadTime(), 800u);
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
}

TEST_F(EditorPlaysDemo, OnTheNullDeviceTheCursorMovesUntilStop)
{
    Device(cx::NullWaveOut::kDefaultName);
    CScoreWnd* score = Start();
    ASSERT_NE(score, nullptr);
    const int tracks = SongOf(*score).second;
    for (int i = 0; i < tracks; ++i) score->SetTrackPlayMode(i, 0);
    ASSERT_TRUE(score->OnCommand(CScoreWnd::kCmdPlay));
    ASSERT_TRUE(score->IsPlaying());
    const uint32_t start = score->GetRuler().m_cursorClock;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (score->GetRuler().m_cursorClock < start + 1920 && std::chrono::steady_clock::now() < limit) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_GE(score->GetRuler().m_cursorClock, start + 1920) << "a bar in real time";
    ASSERT_TRUE(score->OnCommand(CScoreWnd::kCmdStop));
    EXPECT_FALSE(score->IsPlaying());
    EXPECT_EQ(m_capture->OpenCount(), 0u);
}

TEST_F(EditorPlaysDemo, TheTracksRenderIntoWaveFilesOfTheSongsLengthAtEveryRate)
{
    CScoreWnd* score = Start();
    ASSERT_NE(score, nullptr);
    const auto [songMs, tracks] = SongOf(*score);
    for (int i = 0; i < tracks; ++i) score->SetTrackPlayMode(i, 0);
    CPlaybackManager& manager = m_app->GetPlaybackManager();
    ASSERT_TRUE(score->PrepareAudio(false));
    for (uint32_t rate : {44100u, 48000u, 96000u}) {
        SCOPED_TRACE(rate);
        ASSERT_EQ(manager.SetSampleRate(rate), 1);
        manager.InvalidateTrackWaves(-1);
        ASSERT_TRUE(score->EncodeTracks());
        double longest = 0;
        for (int i = 0; i < tracks; ++i) {
            ASSERT_EQ(manager.SynthesizeTrack(i, nullptr, 0), 1);
            CTrackWave* wave = manager.GetTrackWave(i);
            WAVEFORMATEX format{};
            wave->GetWaveFile().GetWaveFormat(format);
            EXPECT_EQ(format.nSamplesPerSec, rate);
            // Each track lasts as long as its stream (to the last block of 256 samples).
            const double frames = wave->GetWaveFile().GetTotalSamples();
            const double expected = double(wave->GetMidiBuffer()->GetEndTimePosition()) * rate / 1000.0;
            EXPECT_LE(std::abs(frames - expected), 256.0 * rate / 44100.0 + 1) << i;
            longest = std::max(longest, frames / rate);
        }
        // The longest track is the song.
        EXPECT_GT(longest, songMs / 1000.0 * 0.95);
        EXPECT_LT(longest, songMs / 1000.0 + 3.0);
    }
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
}

TEST_F(EditorPlaysDemo, TheWaveExportRendersBehindTheDialogAndMixesTheWholeSong)
{
    CScoreWnd* score = Start();
    ASSERT_NE(score, nullptr);
    const auto [songMs, tracks] = SongOf(*score);
    for (int i = 0; i < tracks; ++i) score->SetTrackPlayMode(i, 0);
    const std::string path = (Root() / "song.wav").string();
    ASSERT_EQ(score->ExportWaveFile(path), 1) << (Boxes().empty() ? "" : Boxes().back());
    CPlaybackManager& manager = m_app->GetPlaybackManager();
    for (int i = 0; i < tracks; ++i) EXPECT_EQ(manager.IsTrackSynthesized(i), 1) << i;

    CWaveFile wave;
    ASSERT_EQ(wave.Open(path), 1);
    WAVEFORMATEX format{};
    wave.GetWaveFormat(format);
    EXPECT_EQ(format.nSamplesPerSec, 44100u);
    const double seconds = double(wave.GetTotalSamples()) / format.nSamplesPerSec;
    EXPECT_GT(seconds, songMs / 1000.0 * 0.95);
    EXPECT_LT(seconds, songMs / 1000.0 + 3.0);
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
}

TEST_F(EditorPlaysDemo, ASongOfPhrasesWithRestsIsExportedWhole)
{
    // A plain Standard MIDI File, which the editor converts as it opens it.
    const cxtest::PhraseSong song = cxtest::PhraseSong::WithRests({1, 2, 3, 4});
    const std::string file = (Root() / "phrases.mid").string();
    const std::vector<uint8_t> bytes = song.Smf();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    CScoreWnd* score = Start(file);
    ASSERT_NE(score, nullptr);
    CSequence* sequence = score->GetSequence();
    ASSERT_EQ(sequence->GetObjectCount(), 1);
    score->SetTrackPlayMode(0, 0);
    const std::string path = (Root() / "song.wav").string();
    ASSERT_EQ(score->ExportWaveFile(path), 1) << (Boxes().empty() ? "" : Boxes().back());

    CWaveFile wave;
    ASSERT_EQ(wave.Open(path), 1);
    std::vector<int16_t> samples;
    uint32_t left = 0, right = 0;
    for (uint32_t i = 0; i < wave.GetTotalSamples() && wave.ReadSample(left, right); ++i)
        samples.push_back(static_cast<int16_t>(left));
    // The song lies where the editor put its first note.
    CCsqEventAnote note;
    note.Attach(sequence->GetHeadObject());
    ASSERT_EQ(note.GetNext(), kEventNote);
    const double offsetMs = score->ClockToMs(note.GetPosition()) - song.Ms(song.notes[0].startBeat);
    EXPECT_EQ(song.Faults(samples.data(), samples.size(), 44100.0, offsetMs), "");
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
}

}  // namespace
