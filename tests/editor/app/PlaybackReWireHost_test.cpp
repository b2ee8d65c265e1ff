// The editor, headless on the demo song, against the ReWire device loaded by the command-line
// host in another process: the editor renders its tracks, writes its own device file and sends
// it through the front panel, and the device's "loaded" notice (11028) marks the tracks sent.
// The editor's Play starts the host, a seek in the editor locates it back, and each rendered
// track's channel file holds the editor's rendered samples (value / 32767 at unity gain) at the
// host's positions before and after the locate; in master mode channels 0 and 1 carry the sum.
// The host tempo import brings the host's tempo changes into the master track as one undo step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

#include "editor/app/HostTempoIntervalDlg.h"
#include "editor/app/MixerWnd.h"
#include "editor/app/ReWireDeviceFile.h"
#include "seqlib/model/MasterTrack.h"
#include "support/PeerProcess.h"
#include "tests/device/HostPeer.h"
#include "tests/editor/app/EditorDemoFixture.h"

#if defined(REWIREHOST_PATH) && defined(DEVICE_LIBRARY_PATH)

namespace {

using cxtest::PeerProcess;

struct HostCase {
    const char* name;
    uint32_t rate;
    bool freewheel;
    int outputMode;
};

void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }

std::vector<int16_t> ReadPcmWave(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<int16_t> samples(b.size() > 44 ? (b.size() - 44) / 2 : 0);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(b[44 + 2 * i] | (b[45 + 2 * i] << 8));
    return samples;
}

class EditorOnReWireHost : public cxtest::EditorOnDemoSong {
protected:
    // Runs the editor's event loop until the test holds; false after ms.
    static bool Pump(const std::function<bool()>& done, int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    static std::vector<std::string> HostArguments(const std::filesystem::path& folder, uint32_t rate, bool freewheel)
    {
        std::vector<std::string> arguments = {"run", DEVICE_LIBRARY_PATH, "--rate", std::to_string(rate)};
        if (!folder.empty()) arguments.insert(arguments.end(), {"--wav", folder.string()});
        if (freewheel) arguments.push_back("--freewheel");
        return arguments;
    }
    // The editor on the demo song with its front panel connected to the device the host opened,
    // in that ReWire output mode, once the host's rate has arrived; every track at unity gain.
    CScoreWnd* StartOnHost(PeerProcess& host, int outputMode, uint32_t rate)
    {
        if (host.Ask("open") != "open 1") return nullptr;
        CScoreWnd* score = Start();
        if (score == nullptr) return nullptr;
        EXPECT_EQ(host.Ask("waitconnected 5000"), "connected 1");
        CMixerWnd* mixer = m_app->GetMainFrame()->GetMixer();
        if (mixer == nullptr) return nullptr;
        mixer->OnOutputCommand(outputMode == 1 ? ID_OUTPUT_REWIRE_MASTER : ID_OUTPUT_REWIRE_ALL);
        CPlaybackManager& manager = m_app->GetPlaybackManager();
        EXPECT_EQ(manager.GetOutputMode(), outputMode);
        EXPECT_TRUE(Pump([&] { return manager.GetHostSampleRate() == int(rate); }, 10000))
            << "the host's rate reaches the editor";
        manager.SetMasterVolume(0);
        manager.SetMasterPanStep(0);
        for (int i = 0; i < score->GetSequence()->GetObjectCount(); ++i) {
            manager.SetTrackVolume(i, 0);
            manager.SetTrackPan(i, 0);
            manager.SetTrackMute(i, 0);
        }
        return score;
    }
    // The song's tempo map in the host's units, as a "tempomap" line.
    static std::string HostTempoMap(CScoreWnd& score)
    {
        std::vector<tagTempoMap> map;
        score.GetSequence()->GetMasterTrack()->GetTempoMap(map);
        std::string line = "tempomap";
        for (const tagDeviceTempo& t : CReWireDeviceFile::TempoList(map)) {
            line += " " + std::to_string(t.position) + " " + std::to_string(t.tempo);
        }
        return line;
    }
    static std::vector<std::pair<uint32_t, uint32_t>> TempoMapOf(CScoreWnd& score)
    {
        std::vector<tagTempoMap> map;
        score.GetSequence()->GetMasterTrack()->GetTempoMap(map);
        std::vector<std::pair<uint32_t, uint32_t>> list;
        for (const tagTempoMap& t : map) list.emplace_back(t.startClock, t.tempo);
        return list;
    }
};

class EditorPlaysOnReWireHost : public EditorOnReWireHost, public ::testing::WithParamInterface<HostCase> {};

TEST_P(EditorPlaysOnReWireHost, EachRenderedTrackReachesItsChannelAtTheHostsPositions)
{
    const HostCase& c = GetParam();
    const auto folder = Root() / "waves";
    std::filesystem::create_directories(folder);
    PeerProcess host(REWIREHOST_PATH, HostArguments(folder, c.rate, c.freewheel));
    CScoreWnd* score = StartOnHost(host, c.outputMode, c.rate);
    ASSERT_NE(score, nullptr) << LastBox();
    CPlaybackManager& manager = m_app->GetPlaybackManager();
    const int tracks = score->GetSequence()->GetObjectCount();
    ASSERT_GT(tracks, 0);
    for (int i = 0; i < tracks; ++i) score->SetTrackPlayMode(i, 0);
    host.WriteLine(HostTempoMap(*score));

    // "Synth/ReWire Prep.": the tracks are rendered at the host's rate and the device file sent.
    ASSERT_TRUE(manager.NeedsDeviceFile(1));
    ASSERT_TRUE(score->OnCommand(CScoreWnd::kCmdSynthesize));
    for (int i = 0; i < tracks; ++i) ASSERT_EQ(manager.IsTrackSynthesized(i), 1) << i << " " << LastBox();
    ASSERT_TRUE(Pump([&] { return manager.NeedsDeviceFile(1) == 0; }, 60000)) << "the device reports the file loaded";

    // A seek in the editor places the host on the cursor (the last lead-in measure); the editor's
    // Play starts it there; a seek while playing locates it back.
    const uint32_t rate = c.rate;
    std::vector<std::string> events;
    // The last locate the host printed, -1 for none.
    const auto locatedTo = [&] {
        long long position = -1;
        for (const std::string& line : events) {
            if (line.rfind("event locate ", 0) == 0) position = std::stoll(line.substr(13));
        }
        return position;
    };
    const uint32_t startClock = score->GetRuler().m_cursorClock;
    ASSERT_GT(startClock, 0u);
    score->GetRuler().m_seekClock = startClock;
    score->SeekToCursor();
    uint64_t reached = 0;
    ASSERT_TRUE(Pump([&] { return (reached = cxtest::HostSample(host, &events)) > 0 && locatedTo() > 0; }, 20000));
    const uint64_t start = reached;
    EXPECT_NEAR(double(start), double(score->ClockToMs(startClock)) * rate / 1000, rate / 1000.0 + 1);
    const uint64_t firstStretch = start + uint64_t(rate) * (c.freewheel ? 8 : 3);
    const uint64_t end = start + uint64_t(rate) * (c.freewheel ? 20 : 5);
    ASSERT_TRUE(score->OnCommand(CScoreWnd::kCmdPlay));
    ASSERT_TRUE(score->IsPlaying()) << LastBox();
    ASSERT_TRUE(Pump([&] { return cxtest::HostSample(host) >= firstStretch; }, 60000));
    // Back to a beat about the middle of what was played.
    const uint32_t locateClock = score->MsToClock(uint32_t((start + firstStretch) / 2 * 1000 / rate)) / 480 * 480;
    events.clear();
    score->GetRuler().m_seekClock = locateClock;
    score->SeekToCursor();
    ASSERT_TRUE(Pump([&] { return (reached = cxtest::HostSample(host, &events)) >= end && locatedTo() >= 0; }, 60000))
        << reached;
    EXPECT_NEAR(double(locatedTo()), double(locateClock) * 32, 32.0);
    ASSERT_TRUE(score->OnCommand(CScoreWnd::kCmdStop));
    EXPECT_FALSE(score->IsPlaying());
    EXPECT_EQ(cxtest::AskHost(host, "close"), "close 1");
    host.CloseInput();
    EXPECT_EQ(host.Wait(20000), 0);

    // Host sample n of each channel against sample n of the editor's rendered track.
    std::vector<std::vector<int16_t>> rendered;
    for (int i = 0; i < tracks; ++i) {
        const CWaveFile& wave = manager.GetTrackWave(i)->GetWaveFile();
        WAVEFORMATEX format{};
        wave.GetWaveFormat(format);
        EXPECT_EQ(format.nSamplesPerSec, rate) << "track " << i << " is rendered at the host's rate";
        rendered.push_back(ReadPcmWave(wave.GetFilePath()));
    }
    const auto expected = [&](int track, size_t n) {
        const auto& w = rendered[size_t(track)];
        return n < w.size() ? float(w[n] / 32767.0) : 0.0f;
    };
    // The first sample the locate put the host on: what lies before it was written before.
    const uint64_t locateSample = uint64_t(score->ClockToMs(locateClock)) * rate / 1000;
    const auto left = cxtest::ReadFloatWave(folder / "channel-00.wav");
    const auto right = cxtest::ReadFloatWave(folder / "channel-01.wav");
    ASSERT_GE(left.size(), end);
    int loud = 0;
    std::ostringstream faults;
    int faultCount = 0;
    const auto fault = [&](int channel, size_t n, float got, float want) {
        if (faultCount++ < 8) {
            faults << " [channel " << channel << " sample " << n << (n < locateSample ? " (before" : " (after")
                   << " the locate): " << got << " for " << want << "]";
        }
    };
    std::vector<float> sum(left.size(), 0.0f);
    for (int i = 0; i < tracks; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "channel-%02d.wav", i + 2);
        const auto channel = cxtest::ReadFloatWave(folder / name);
        ASSERT_EQ(channel.size(), left.size());
        for (size_t n = 0; n < channel.size(); ++n) {
            const float want = expected(i, n);
            loud += std::abs(want) > 0.03f;
            sum[n] += want * 1.0f;
            const float wantHere = c.outputMode == 1 ? 0.0f : want;
            if (channel[n] != wantHere) fault(i + 2, n, channel[n], wantHere);
        }
    }
    for (size_t n = 0; n < left.size(); ++n) {
        const float want = c.outputMode == 1 ? sum[n] : 0.0f;
        if (left[n] != want) fault(0, n, left[n], want);
        if (right[n] != want) fault(1, n, right[n], want);
    }
    EXPECT_GT(loud, int(rate)) << "the rendered tracks sing within what the host played";
    EXPECT_EQ(faultCount, 0) << faults.str();
    EXPECT_TRUE(Boxes().empty()) << LastBox();
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorPlaysOnReWireHost,
    ::testing::Values(HostCase{"Freewheel44100", 44100, true, 2}, HostCase{"Freewheel48000", 48000, true, 2},
                      HostCase{"MasterMix44100", 44100, true, 1}, HostCase{"RealTime44100", 44100, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorOnReWireHost, TheHostsTempoChangesArriveInTheMasterTrackAsOneUndoStep)
{
    PeerProcess host(REWIREHOST_PATH, HostArguments({}, 44100, true));
    CScoreWnd* score = StartOnHost(host, 2, 44100);
    ASSERT_NE(score, nullptr) << LastBox();
    const auto before = TempoMapOf(*score);
    ASSERT_FALSE(before.empty());
    // 120 bpm, 90 from beat 4, 150 from beat 8 (host ticks: 15,360 a quarter note); the scan ends
    // at the end marker, beat 10.
    host.WriteLine("tempomap 0 120000 61440 90000 122880 150000");
    score->GetRuler().SetRegion(0, 4800);
    score->GetRuler().ShowEndMarker(true);

    // The interval dialog: a quarter note.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<CHostTempoIntervalDlg*>(QApplication::activeModalWidget())) {
            dialog->List()->setCurrentIndex(0);
            dialog->OnOK();
        }
    });
    answer.start();
    ASSERT_TRUE(score->OnCommand(CScoreWnd::kCmdHostTempo));
    answer.stop();

    // The scan's records replace the song's tempos from its first to its last record.
    std::vector<std::pair<uint32_t, uint32_t>> expected = {{0, 500000}, {1920, 666666}, {3840, 400000}};
    for (const auto& change : before) {
        if (change.first > 3840) expected.push_back(change);
    }
    EXPECT_EQ(TempoMapOf(*score), expected);
    ASSERT_EQ(score->Undo(), 1);
    EXPECT_EQ(TempoMapOf(*score), before) << "one undo step takes the whole import back";
    EXPECT_EQ(cxtest::AskHost(host, "close"), "close 1");
    host.CloseInput();
    EXPECT_EQ(host.Wait(20000), 0);
    EXPECT_TRUE(Boxes().empty()) << LastBox();
}


}  // namespace

#endif

