// The playback manager singing the synthetic singer through the engine library, on the capture
// device: rendering tracks at every rate, the Play road with a rendered and a live track, loop
// and region, stop, seek and region changes landing on the right samples, the end notice,
// mixdown levels and refusals, and the synthesis progress dialog's results and Cancel.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QProgressBar>
#include <QLabel>
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "editor/app/AppSettingGroups.h"
#include "editor/app/AudioTempFolder.h"
#include "editor/app/PlaybackManager.h"
#include "editor/app/PlaybackStartup.h"
#include "editor/app/SynthesisProgressDlg.h"
#include "editor/controls/TempFileName.h"
#include "platform/CaptureWaveOut.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/midi/ArdelMidiFile.h"
#include "seqlib/model/ByteOrder.h"
#include "tests/engine/synth/SingerPlayers.h"
#include "tests/seqlib/midi/SongFixture.h"
#include "voicedb/TestApplication.h"

namespace {

// The message id the manager posts into the notice queue; Notices() drops every other message and
// keeps only these.
constexpr uint32_t kNotify = CPlaybackManager::kPlayNotifyMessage;

// The demo song's track: four sung notes of half a second from song measure 1 (1920 ticks of
// pre-measure at 120 bpm), encoded for the engine.
CArdelMidiBuffer* DemoTrack(int transpose = 0)
{
    // The fixture builds a sequence with a time map; the track is added before its notes.
    cxtest::SongFixture song;
    CSequenceObject* track = song.AddTrack();
    const char* vowels[] = {"a", "i", "e", "o"};
    // Note k starts at 1920 + 480k ticks and lasts 440, so at 120 bpm the four notes begin at 2.0,
    // 2.5, 3.0 and 3.5 s with a short gap before the next beat. Their pitches are 60, 62, 64 and
    // 66 plus transpose.
    for (int k = 0; k < 4; ++k) {
        song.Note(track, {.tick = 1920 + 480u * k, .length = 440, .note = 60 + 2 * k + transpose, .dynamics = 80,
                          .lyric = {{"a", {{vowels[k], 0}}}}});
    }
    CxArdelMidiFile encoder;
    // The encoder runs with no expression database set.
    encoder.m_expressionDB = nullptr;
    // The map's address goes into the encode call, so it is held in a named local that lives until
    // the call returns.
    const CSequenceTimeMap map = song.TimeMap();
    return encoder.EncodeSequenceTrack({track, &map});
}

class PlaybackTest : public cx::test::PlayerTest {
protected:
    // The application is started once for the whole suite and stopped after its last test.
    static void SetUpTestSuite() { cxtest::StartApplication(); }
    static void TearDownTestSuite() { cxtest::StopApplication(); }

    void SetUp() override
    {
        PlayerTest::SetUp();
        // The old cache variable is saved and then pointed under Root(), so the audio temp folder
        // and its files land in this test's root. TearDown puts it back, and an empty saved value
        // means it was unset.
        const char* cache = std::getenv("XDG_CACHE_HOME");
        m_previousCache = cache ? cache : "";
        ::setenv("XDG_CACHE_HOME", (Root() / "cache").c_str(), 1);
        // The temp folder must exist before any track wave can open a temp file.
        ASSERT_FALSE(CreateAudioTempFolder().empty());
        // Every message box is recorded and answered with OK, so a box never waits for a user. The
        // mutex guards the list, because Boxes() reads it while the handler may be appending. The
        // old handler is kept so TearDown can restore it.
        m_previousBox = cx::SetMessageBoxHandler([this](const std::string& text, const std::string&, uint32_t) {
            std::lock_guard lock(m_boxMutex);
            m_boxes.push_back(text);
            return cx::IDOK;
        });
        // The capture device must be in the list before the manager is built from it.
        m_devices.Add(m_capture);
        manager = std::make_unique<CPlaybackManager>(m_devices);
        manager->ResetDefaults();
        // The engine posts its play notices into m_notices, which Notices() drains.
        ASSERT_TRUE(manager->OpenEngine(&m_notices));
        ASSERT_EQ(manager->SetOutputMode(0), 1);
        manager->SetAudioDeviceName("Capture");
    }
    void TearDown() override
    {
        // The engine is closed before the manager is destroyed. The temp folder and the cache
        // variable are reset after that.
        if (manager) {
            manager->CloseEngine();
            manager.reset();
        }
        SetAudioTempFolder({});
        if (m_previousCache.empty()) {
            ::unsetenv("XDG_CACHE_HOME");
        } else {
            ::setenv("XDG_CACHE_HOME", m_previousCache.c_str(), 1);
        }
        cx::SetMessageBoxHandler(m_previousBox);
        PlayerTest::TearDown();
    }

    // A new track wave with the demo stream and the play mode.
    CTrackWave* AddDemoTrack(int mode, int transpose = 0)
    {
        // Waves take indices in the order they are added, so the first AddDemoTrack is track 0,
        // the next track 1, and so on.
        CTrackWave* wave = manager->CreateTrackWave();
        manager->AddTrackWave(wave);
        wave->SetMidiBuffer(DemoTrack(transpose));
        wave->SetPlayMode(mode);
        return wave;
    }

    // A rendered track from a mono 44.1 kHz file holding the samples.
    CTrackWave* AddFileTrack(const std::string& name, const std::vector<int16_t>& samples)
    {
        const auto path = Root() / name;
        // Any earlier file of that name is removed first, so the temp file starts empty.
        std::filesystem::remove(path);
        auto* wave = new CTrackWave;
        EXPECT_TRUE(wave->OpenTempFile(path.c_str()));
        CWaveFile& file = wave->GetWaveFile();
        // The format is one channel of 16-bit samples: 2 bytes a frame and 44100 × 2 = 88200 bytes
        // a second.
        const WAVEFORMATEX mono{1, 1, 44100, 88200, 2, 16, 0};
        EXPECT_EQ(file.SetWaveFormat(mono), 1);
        // Each signed sample is appended as its 16-bit pattern.
        for (int16_t s : samples) file.AppendSample(static_cast<uint16_t>(s));
        file.Flush();
        // The track has a file but no stream, so it is marked as played after synthesis and
        // already synthesized. The manager then plays or mixes the file as it stands.
        wave->SetPlayMode(kPlayAfterSynthesis);
        wave->SetSynthesized();
        manager->AddTrackWave(wave);
        return wave;
    }

    // The notices so far; the end notice goes back to the manager, as the score window does.
    std::vector<std::pair<uint32_t, intptr_t>> Notices()
    {
        cx::ThreadMessage m;
        // Peek with true removes each message from the queue. m_seen keeps growing across calls,
        // so the return value holds every notice since SetUp.
        while (m_notices.Peek(m, true)) {
            if (m.message != kNotify) continue;
            m_seen.emplace_back(static_cast<uint32_t>(m.wParam), m.lParam);
            // The end notice must reach OnPlayNotify for the manager to leave the playing state.
            manager->OnPlayNotify(static_cast<int>(m.wParam), static_cast<uint32_t>(m.lParam));
        }
        return m_seen;
    }

    // Advances the capture device until the predicate holds (false after 60 s of wall clock).
    template <class Until>
    bool Advance(Until until, uint32_t stepMs = 10)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!until()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            // The device only consumes audio while it is open. Once play stops and closes it, the
            // loop just waits on the predicate.
            if (m_capture->IsOpen()) m_capture->Advance(stepMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Plays the next pending block once the worker has queued it; false when the device closed.
    bool PlayBlock()
    {
        // This waits up to 5 s for the worker to queue one block. It is false when no block came
        // or the device was closed.
        if (!m_capture->WaitForPending(1, 5000)) return false;
        return m_capture->PlayNextBlock();
    }

    // The left channel of every played block, block by block.
    std::vector<std::vector<int16_t>> LeftBlocks() const
    {
        std::vector<std::vector<int16_t>> out;
        for (const auto& block : m_capture->Blocks()) {
            std::vector<int16_t> left;
            // Each stereo 16-bit frame is 4 bytes, and its first two little-endian bytes are the
            // left sample.
            for (size_t i = 0; i + 4 <= block.size(); i += 4) left.push_back(static_cast<int16_t>(ReadLe16(&block[i])));
            out.push_back(std::move(left));
        }
        return out;
    }

    std::vector<std::string> Boxes()
    {
        std::lock_guard lock(m_boxMutex);
        return m_boxes;
    }

    std::unique_ptr<CPlaybackManager> manager;
    std::shared_ptr<cx::CaptureWaveOut> m_capture = std::make_shared<cx::CaptureWaveOut>("Capture");
    cx::WaveOutDevices m_devices;
    cx::ThreadMessageQueue m_notices;
    std::vector<std::pair<uint32_t, intptr_t>> m_seen;
    std::mutex m_boxMutex;
    std::vector<std::string> m_boxes;
    cx::MessageBoxHandler m_previousBox;
    std::string m_previousCache;
};

// A ramp that never reaches 0, so that a frame's value names its position.
int16_t RampAt(uint32_t frame)
{
    // Values run from 1 to 30000, so a zero in the output can only be silence. For example, frame
    // 44100 (1 s) reads 1 + 14100 = 14101.
    return static_cast<int16_t>(1 + frame % 30000);
}

std::vector<int16_t> Ramp(uint32_t frames)
{
    std::vector<int16_t> v(frames);
    for (uint32_t i = 0; i < frames; ++i) v[i] = RampAt(i);
    return v;
}

TEST_F(PlaybackTest, RenderedTracksHoldTheSongAtEveryRateAndARenderedTrackIsNotRenderedAgain)
{
    // Each rate adds a fresh track and removes all tracks at the end, so the new track is always
    // index 0.
    for (uint32_t rate : {44100u, 48000u, 96000u}) {
        SCOPED_TRACE(rate);
        ASSERT_EQ(manager->SetSampleRate(rate), 1);
        CTrackWave* wave = AddDemoTrack(kPlayAfterSynthesis);
        const uint32_t endMs = wave->GetMidiBuffer()->GetEndTimePosition();
        ASSERT_GT(endMs, 4000u);
        // With -1 the question covers all tracks. It answers 0 while the only track is unrendered
        // and 1 once it is rendered.
        EXPECT_EQ(manager->IsTrackSynthesized(-1), 0);
        int calls = 0;
        // Each progress call adds one to the counter that the context value points at.
        auto count = [](uint32_t, uint32_t, uintptr_t c) {
            ++*reinterpret_cast<int*>(c);
            return 1;
        };
        ASSERT_EQ(manager->SynthesizeTrack(0, count, reinterpret_cast<uintptr_t>(&calls)), 1);
        EXPECT_GT(calls, 50);
        EXPECT_EQ(manager->IsTrackSynthesized(0), 1);
        EXPECT_EQ(manager->IsTrackSynthesized(-1), 1);
        WAVEFORMATEX format{};
        wave->GetWaveFile().GetWaveFormat(format);
        EXPECT_EQ(format.nSamplesPerSec, rate);
        const double expected = double(endMs) * rate / 1000.0;
        // The allowed error is one 256-sample block, scaled to the rate, plus 1. At 96 kHz that is
        // 256 × 96000 / 44100 ≈ 557 frames plus 1.
        EXPECT_LE(std::abs(double(wave->GetWaveFile().GetTotalSamples()) - expected), 256.0 * rate / 44100.0 + 1);

        calls = 0;
        // A track already rendered returns success without making any progress calls.
        ASSERT_EQ(manager->SynthesizeTrack(0, count, reinterpret_cast<uintptr_t>(&calls)), 1);
        EXPECT_EQ(calls, 0) << "already rendered";
        const std::string path = wave->GetFilePath();
        // Removing the waves also deletes their temp files.
        manager->RemoveAllTrackWaves();
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PlaybackTest, ARenderedAndALiveTrackPlayTogetherAndTheLiveOneIsReachedBySequenceIndex)
{
    // Track 0 is rendered beforehand. Track 1 is sung live, 5 semitones higher.
    CTrackWave* rendered = AddDemoTrack(kPlayAfterSynthesis);
    AddDemoTrack(kPlayWithSynthesis, 5);
    ASSERT_EQ(manager->SynthesizeTrack(0, nullptr, 0), 1);
    EXPECT_EQ(manager->GetPlayMethodForTracks().method, 1);
    ASSERT_EQ(manager->Play(0, 0), 1);
    EXPECT_TRUE(manager->IsPlaying());
    EXPECT_EQ(manager->GetPlayMethod(), 1);
    CRtSynthesis& rts = manager->GetSynthesizer();
    // The rendered track reaches the synthesizer as a wave file. The live track at sequence index
    // 1 becomes the synthesizer's track 0, and mask bit 1 (value 2) marks it.
    EXPECT_EQ(rts.GetRegisteredTrackCount(), 1);
    EXPECT_EQ(rts.GetTrack(0), &rendered->GetWaveFile());
    EXPECT_EQ(manager->GetRealtimeTrackMask(), 2u);
    EXPECT_EQ(rts.GetTrackCount(), 1);
    EXPECT_EQ(rts.RTS_GetArdelMidiBuffer(0), manager->GetTrackWave(1)->GetMidiBuffer());
    EXPECT_DOUBLE_EQ(rts.GetLeftGain(0), 1.0);

    // 44100 × 4 × 4 bytes is 4 s of stereo 16-bit frames, so the live notes from 2 s on have been
    // played.
    ASSERT_TRUE(Advance([&] { return m_capture->Played().size() > 44100 * 4 * 4; }));  // the song starts at 2 s
    manager->SetTrackVolume(1, -60);
    // The volume in tenths is turned into fader dB and then into an amplitude, 10^(dB × 0.05),
    // which is 10^(dB/20).
    EXPECT_DOUBLE_EQ(rts.GetLeftGain(0), std::pow(10.0, TenthsToFaderDb(-60) * 0.05));
    manager->SetTrackVolume(0, -200);  // the rendered track: its wave file, not the driver
    EXPECT_DOUBLE_EQ(rts.GetLeftGain(0), std::pow(10.0, TenthsToFaderDb(-60) * 0.05));
    EXPECT_DOUBLE_EQ(rendered->GetWaveFile().GetLeftGain(), std::pow(10.0, TenthsToFaderDb(-200) * 0.05));
    manager->SetTrackPan(1, 64);
    // Pan 64 takes the left gain to 0.
    EXPECT_DOUBLE_EQ(rts.GetLeftGain(0), 0.0);
    manager->SetTrackMute(1, 1);
    EXPECT_EQ(rts.GetTrackMute(0), 1);

    // While playing, a second Play and a mixdown are both refused. The first Stop returns 1 and a
    // second Stop returns 0.
    EXPECT_EQ(manager->Play(0, 0), 0) << "already playing";
    EXPECT_EQ(manager->MixDownAll((Root() / "mix.wav").c_str()), 0) << "refused while playing";
    EXPECT_EQ(manager->Stop(0), 1);
    EXPECT_FALSE(manager->IsPlaying());
    EXPECT_EQ(manager->Stop(0), 0);
    const auto played = LeftBlocks();
    bool sound = false;
    for (const auto& block : played) {
        for (int16_t s : block) sound = sound || std::abs(s) > 100;
    }
    EXPECT_TRUE(sound);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PlaybackTest, LoopWithTheStartAtTheRegionEndStartsAtTheRegionStart)
{
    AddDemoTrack(kPlayWithSynthesis);
    // The region runs from 1000 to 2500 ms and play starts at its end. With loop on, play must
    // restart at the region start, so the first position notice falls in [1000, 2500).
    manager->SetPlayRegion(1000, 2500, 2500);
    manager->SetLoop(1, 0);
    ASSERT_EQ(manager->Play(2500, 0), 1);
    ASSERT_TRUE(Advance([&] {
        // This polls the growing notice list until a position notice appears.
        for (const auto& n : Notices()) {
            if (n.first == CPlaybackManager::kPositionCode) return true;
        }
        return false;
    }));
    const auto notices = Notices();
    for (const auto& n : notices) {
        if (n.first != CPlaybackManager::kPositionCode) continue;
        EXPECT_GE(n.second, 1000) << "the first position";
        EXPECT_LT(n.second, 2500) << "the first position";
        break;
    }
    // Still playing past the region end: it loops.
    ASSERT_TRUE(Advance([&] { return m_capture->Played().size() > 4 * 44100 * 3; }));
    EXPECT_TRUE(manager->IsPlaying());
    EXPECT_EQ(manager->Stop(0), 1);
}

TEST_F(PlaybackTest, NothingToPlayOrNoReWireIsReportedAndNothingPlays)
{
    // With both tracks off there is nothing to play. The manager shows one box, plays nothing and
    // reports method -1.
    AddDemoTrack(kPlayModeOff);
    AddDemoTrack(kPlayModeOff);
    EXPECT_EQ(manager->Play(0, 0), 0);
    EXPECT_FALSE(manager->IsPlaying());
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Cannot play start !"});
    EXPECT_EQ(manager->GetPlayMethod(), -1);

    // Track 0 is made playable, so that the missing ReWire panel is the only reason left to
    // refuse.
    manager->SetTrackPlayMode(0, kPlayWithSynthesis);
    // The front-panel library is missing.
    EXPECT_EQ(manager->OpenPanel(nullptr, "/nonexistent/quorl.dll"), 0);
    ASSERT_EQ(manager->SetOutputMode(1), 1);
    EXPECT_EQ(manager->IsReWireMode(), 0) << "no front panel here";
    EXPECT_EQ(manager->Play(0, 0), 0);
    // The refusal is reported as error kind 1 with its own box, and the capture device is never
    // opened.
    EXPECT_EQ(manager->GetPlayErrorKind(), 1);
    EXPECT_EQ(Boxes().back(), "Cannot open ReWire !");
    EXPECT_FALSE(m_capture->IsOpen());
}

TEST_F(PlaybackTest, RenderedPlayStartsSeeksAndEndsOnTheRightSamples)
{
    const uint32_t frames = 44100 * 4;
    AddFileTrack("ramp.wav", Ramp(frames));
    // Every track is a rendered file, so play uses method 0.
    ASSERT_EQ(manager->Play(1000, 0), 1);
    EXPECT_EQ(manager->GetPlayMethod(), 0);
    // The first block with data starts at 1 s.
    std::vector<int16_t> first;
    // Up to six blocks are played. The first block that begins with a non-zero value is the first
    // one carrying the ramp, because silence is 0.
    for (int i = 0; i < 6 && first.empty(); ++i) {
        ASSERT_TRUE(PlayBlock());
        const auto blocks = LeftBlocks();
        if (!blocks.empty() && blocks.back().front() != 0) first = blocks.back();
    }
    ASSERT_FALSE(first.empty());
    // Starting at 1000 ms at 44.1 kHz means frame 44100, value 14101. The last check shows the
    // block runs on without a gap.
    EXPECT_EQ(first.front(), RampAt(44100));
    EXPECT_EQ(first.back(), RampAt(44100 + uint32_t(first.size()) - 1));

    // A seek to 3 s: a later block starts there and the ramp goes on from it.
    manager->SetSongPosition(3000);
    // Only blocks queued after the seek are searched. Index 0 cannot be one of them, so found == 0
    // can mean none.
    const size_t before = LeftBlocks().size();
    size_t found = 0;
    for (int i = 0; i < 6 && !found; ++i) {
        ASSERT_TRUE(PlayBlock());
        const auto blocks = LeftBlocks();
        for (size_t b = before; b < blocks.size(); ++b) {
            if (blocks[b].front() == RampAt(3 * 44100)) found = b;
        }
    }
    ASSERT_NE(found, 0u) << "no block starts at 3 s";
    ASSERT_TRUE(PlayBlock());
    const auto blocks = LeftBlocks();
    ASSERT_GT(blocks.size(), found + 1);
    // The block after the seek block continues the ramp. 3 s is frame 132300, which reads 12301,
    // and the next block starts that many frames plus one block later.
    EXPECT_EQ(blocks[found + 1].front(), RampAt(3 * 44100 + uint32_t(blocks[found].size())));

    // Stop: the device closes and nothing more plays.
    EXPECT_EQ(manager->Stop(0), 1);
    EXPECT_FALSE(m_capture->IsOpen());
    EXPECT_FALSE(manager->IsPlaying());
}

TEST_F(PlaybackTest, ARegionChangeWhilePlayingEndsPlayAtItsEndWithTheEndNotice)
{
    AddFileTrack("ramp.wav", Ramp(44100 * 4));
    ASSERT_EQ(manager->Play(0, 0), 1);
    // The region is cut to end at 500 ms after play has started.
    manager->SetPlayRegion(0, 500, 0);
    // Play to the end notice.
    for (int i = 0; i < 40 && manager->IsPlaying(); ++i) {
        if (m_capture->IsOpen()) m_capture->PlayNextBlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Notices();
    }
    ASSERT_TRUE(Advance([&] {
        Notices();
        return !manager->IsPlaying();
    }));
    size_t sounding = 0;
    int16_t last = 0;
    for (const auto& block : LeftBlocks()) {
        for (int16_t s : block) {
            if (s != 0) {
                ++sounding;
                last = s;
            }
        }
    }
    // 500 ms at 44100 Hz is 22050 frames. The ramp's frame 22049 reads 22050, and nothing non-zero
    // plays after it.
    EXPECT_EQ(sounding, 22050u) << "half a second";
    EXPECT_EQ(last, RampAt(22049));
    bool ended = false;
    for (const auto& n : Notices()) ended = ended || n.first == CPlaybackManager::kEndCode;
    EXPECT_TRUE(ended);
}

TEST_F(PlaybackTest, MixdownUsesTheTrackValuesAndIsRefusedWhileATrackIsNotRendered)
{
    AddFileTrack("a.wav", std::vector<int16_t>(4410, 1000));
    AddFileTrack("b.wav", std::vector<int16_t>(4410, 2000));
    manager->SetTrackVolume(0, -60);  // -6.022445 dB
    // -6.022445 dB is a gain of about 0.5, so the mixed samples should be about 1000 × 0.5 + 2000
    // ≈ 2500.
    const double gain = std::pow(10.0, -6.022445 / 20.0);
    const auto path = Root() / "mix.wav";
    ASSERT_EQ(manager->MixDownAll(path.c_str()), 1);
    {
        CWaveFile mix;
        ASSERT_EQ(mix.Open(path.string()), 1);
        // Whole mixing blocks of 1024 frames, silent after the tracks' end.
        EXPECT_EQ(mix.GetTotalSamples(), 5120u);
        // Reading starts again from the first sample of the mix.
        mix.SeekSample(0, 0);
        for (uint32_t i = 0; i < mix.GetTotalSamples(); ++i) {
            uint32_t left = 0, right = 0;
            ASSERT_TRUE(mix.ReadSample(left, right));
            const double expected = i < 4410 ? 1000 * gain + 2000 : 0.0;
            ASSERT_NEAR(int16_t(left), expected, 1.0) << i;
            ASSERT_NEAR(int16_t(right), expected, 1.0) << i;
        }
    }
    const auto single = Root() / "single.wav";
    // One track can be mixed down alone, here track 1.
    ASSERT_EQ(manager->MixDownTrack(single.c_str(), 1), 1);

    // A third track, "Play After Synthesis" and not rendered: nothing is written.
    AddDemoTrack(kPlayAfterSynthesis);
    // The refused file must not exist afterwards, so a refusal writes nothing.
    const auto refused = Root() / "refused.wav";
    EXPECT_EQ(manager->MixDownAll(refused.c_str()), 0);
    EXPECT_EQ(manager->MixDownTrack(refused.c_str(), 2), 0);
    EXPECT_FALSE(std::filesystem::exists(refused));
    // Muted or off, it is left out.
    manager->SetTrackMute(2, 1);
    EXPECT_EQ(manager->MixDownAll(refused.c_str()), 1);
    manager->SetTrackMute(2, 0);
    manager->SetTrackPlayMode(2, kPlayModeOff);
    EXPECT_EQ(manager->MixDownAll(refused.c_str()), 1);
}

TEST_F(PlaybackTest, ProgressDialogResultsForNothingAndEverythingRendered)
{
    {
        // With no tracks the dialog still closes as Accepted, with the result nothing to render.
        CSynthesisProgressDlg dialog;
        dialog.SetupForPlay(manager.get(), 44100);
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetResult(), CSynthesisProgressDlg::kNothingToRender);
    }
    // The file track already counts as rendered, so the dialog reports kRendered without rendering
    // anything.
    AddFileTrack("a.wav", std::vector<int16_t>(441, 1));
    {
        CSynthesisProgressDlg dialog;
        dialog.SetupForPlay(manager.get(), 44100);
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetResult(), CSynthesisProgressDlg::kRendered);
    }
    {
        CSynthesisProgressDlg dialog;
        dialog.SetupForExport(manager.get(), 1, 44100);
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetResult(), CSynthesisProgressDlg::kRendered);
        // The same dialog is set up again and run directly through RunJob, without exec.
        dialog.SetupForExport(manager.get(), 0, 44100);
        EXPECT_EQ(dialog.RunJob(), 1);
        EXPECT_EQ(dialog.GetResult(), CSynthesisProgressDlg::kNothingToRender);
    }
}

TEST_F(PlaybackTest, ProgressDialogRendersInTurnAndCancelStopsAtTheSecondOfThree)
{
    // Three live-free tracks transposed by 0, 1 and 2 semitones, all waiting to be rendered.
    for (int k = 0; k < 3; ++k) AddDemoTrack(kPlayAfterSynthesis, k);
    CSynthesisProgressDlg dialog;
    dialog.SetupForPlay(manager.get(), 48000);
    EXPECT_EQ(dialog.PendingTracks(), (std::vector<int>{0, 1, 2}));
    std::vector<int> started;
    // When k is 2, the second track is starting. The Cancel click is queued, so it runs from the
    // event loop after this slot has returned. The third track therefore never starts.
    QObject::connect(&dialog, &CSynthesisProgressDlg::trackStarting, [&](int k, int index) {
        started.push_back(index);
        if (k == 2) QMetaObject::invokeMethod(dialog.CancelButton(), "click", Qt::QueuedConnection);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(dialog.GetResult(), CSynthesisProgressDlg::kCancelled);
    EXPECT_EQ(started, (std::vector<int>{0, 1}));
    // After the cancel the counter and the overall bar stay at 2 of 3.
    EXPECT_EQ(dialog.Counter()->text(), " 2/3");
    EXPECT_EQ(dialog.OverallBar()->value(), 2);
    // Setting the dialog up for play at 48000 Hz also set the manager's rate.
    EXPECT_EQ(manager->GetSampleRate(), 48000u);
    EXPECT_EQ(manager->IsTrackSynthesized(0), 1);
    // Track 1 was stopped part-way, so it does not count as rendered. Track 2 never began, so its
    // file holds no samples.
    EXPECT_EQ(manager->IsTrackSynthesized(1), 0) << "out of date";
    EXPECT_EQ(manager->IsTrackSynthesized(2), 0) << "not rendered";
    EXPECT_EQ(manager->GetTrackWave(2)->GetWaveFile().GetTotalSamples(), 0u);
    EXPECT_GT(dialog.GetCallbackCount(), 50);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(PlaybackTest, StartUpOpensTheEngineWithTheSettingsAndClearsOldTemporaryFiles)
{
    // The fixture's engine is closed first, so each manager below opens its own.
    manager->CloseEngine();
    // The stale file sits in the audio temp folder under the redirected cache and is made 48 hours
    // old. Start-up must remove it.
    const auto folder = Root() / "cache" / "cantorix" / "audiotemp";
    const auto stale = folder / "PQ00000001.wav";
    std::ofstream(stale) << "x";
    std::filesystem::last_write_time(stale, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
    CAppSettingGroups settings;
    // The settings are loaded from the root and then changed: a play wait of 500 and the capture
    // device.
    ASSERT_TRUE(settings.LoadSettings(Root() / "cantorix.ini"));
    tagSystemSettings system;
    settings.GetSystemSettings(system);
    system.playWait = 500;
    settings.SetSystemSettings(system);
    tagAudioSettings audio;
    settings.GetAudioSettings(audio);
    audio.deviceName = "Capture";
    settings.SetAudioSettings(audio);
    // Both engine versions are opened from the same settings, and each must report its own
    // version.
    for (int version : {100, 101}) {
        tagSynthesisSettings synthesis;
        settings.GetSynthesisSettings(synthesis);
        synthesis.engineVersion = static_cast<int16_t>(version);
        settings.SetSynthesisSettings(synthesis);
        CPlaybackManager started(m_devices);
        // Opening from the settings applies them to the manager, which the next checks read back.
        ASSERT_TRUE(OpenSynthesisEngine(settings, started, &m_notices, m_devices, nullptr)) << version;
        EXPECT_EQ(started.GetEngineVersion(), version);
        EXPECT_TRUE(started.IsEngineOpen());
        EXPECT_EQ(started.GetPlayWait(), 500);
        EXPECT_EQ(started.GetAudioDeviceName(), "Capture");
        CloseSynthesisEngine(started);
        EXPECT_FALSE(started.IsEngineOpen());
    }
    // The old temporary file is gone after start-up.
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(Boxes().empty());
}

}  // namespace
