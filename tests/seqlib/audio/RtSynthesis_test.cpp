// The synthesis driver singing the synthetic singer through libZGN.so loaded by name: the engine
// binding, offline renders at every rate with their lengths and progress, the track gains, the
// chase, and plays with synthesis on the capture device (start, reposition, loop, end notice).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/CaptureWaveOut.h"
#include "support/RecordingPriorities.h"
#include "platform/MessageBox.h"
#include "platform/MessageQueue.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/audio/RtSynthesis.h"
#include "seqlib/model/ByteOrder.h"
#include "tools/nrpnwriter/NrpnWriter.h"
#include "tests/engine/synth/SingerPlayers.h"

namespace {

constexpr uint32_t kNotify = 1224;
constexpr uint16_t kPosition = 1;
constexpr uint16_t kEnd = 3;

// Groups as the encoder stores them: one entry per group, sent at its time (ms).
class Stream {
public:
    Stream() { buffer.Create(CArdelMidiBuffer::kSynthesisMode, 2000, 0); }
    void Add(uint32_t time, const std::vector<ZGNStepEvent>& events)
    {
        std::vector<uint8_t> bytes;
        for (const ZGNStepEvent& e : events) {
            bytes.push_back(static_cast<uint8_t>(e.message));
            bytes.push_back(static_cast<uint8_t>(e.message >> 8));
            bytes.push_back(static_cast<uint8_t>(e.message >> 16));
        }
        ASSERT_TRUE(buffer.AddEvent(time - last, bytes.data(), static_cast<uint32_t>(bytes.size()), time));
        last = time;
    }
    // A sung note of duration ms from moment (ms), sent 500 ms ahead.
    void Note(uint32_t moment, int note, int duration, const char* vowel = "a")
    {
        cx::nrpn::NoteGroup group;
        group.delay = 500;
        group.note = note;
        group.duration = duration;
        group.phonemes = {{vowel, 64}};
        cx::nrpn::NrpnWriter writer(0);
        Add(moment - 500, writer.Note(group).Take());
    }
    void End(uint32_t ms) { buffer.SetEnd(ms, ms); }

    CArdelMidiBuffer buffer;
    uint32_t last = 0;
};

// Two notes: 0.5-1.1 s and 1.2-1.8 s, the song ends at 2 s.
void TwoNotes(Stream& s)
{
    s.Note(500, 60, 600);
    s.Note(1200, 64, 600, "i");
    s.End(2000);
}

struct Notice {
    uint32_t wParam;
    intptr_t lParam;
};

class Notices : public cx::PostTarget {
public:
    bool Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override
    {
        if (message == kNotify) {
            std::lock_guard lock(m_mutex);
            m_list.push_back({static_cast<uint32_t>(wParam), lParam});
        }
        return true;
    }
    std::vector<Notice> List() const
    {
        std::lock_guard lock(m_mutex);
        return m_list;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_list.clear();
    }
    bool Has(uint32_t code) const
    {
        const auto l = List();
        return std::any_of(l.begin(), l.end(), [&](const Notice& n) { return n.wParam == code; });
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Notice> m_list;
};

// Samples of a rendered mono file.
std::vector<int16_t> ReadMono(const std::filesystem::path& path)
{
    CWaveFile file;
    EXPECT_EQ(file.Open(path.string()), 1);
    std::vector<int16_t> out;
    file.SeekSample(0, 0);
    uint32_t left = 0, right = 0;
    for (uint32_t i = 0; i < file.GetTotalSamples() && file.ReadSample(left, right); ++i) {
        out.push_back(static_cast<int16_t>(left));
    }
    return out;
}

// RMS level (dB full scale) of frames of `frame` samples.
std::vector<double> Levels(const std::vector<int16_t>& s, size_t frame)
{
    std::vector<double> out;
    for (size_t at = 0; at + frame <= s.size(); at += frame) {
        double sum = 0;
        for (size_t i = at; i < at + frame; ++i) {
            sum += double(s[i]) * s[i];
        }
        out.push_back(10.0 * std::log10(sum / frame / (32768.0 * 32768.0) + 1e-12));
    }
    return out;
}

class RtSynthesisTest : public cx::test::PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        // The engine's process-wide state lives as long as the process, as in the editor: the
        // drivers' loads and unloads only count references.
        static cx::DynamicLibrary& kept = *new cx::DynamicLibrary("ZGN.dll");
        ASSERT_TRUE(kept.IsLoaded()) << kept.Error();
        m_previousBox = cx::SetMessageBoxHandler([this](const std::string& text, const std::string&, uint32_t) {
            std::lock_guard lock(m_boxMutex);
            m_boxes.push_back(text);
            return cx::IDOK;
        });
        m_devices.Add(m_capture);
    }
    void TearDown() override
    {
        cx::SetMessageBoxHandler(m_previousBox);
        PlayerTest::TearDown();
    }

    // The song rendered at the rate into a new file; the samples.
    std::vector<int16_t> Render(CRtSynthesis& rts, Stream& s, uint32_t rate, int expected = 1)
    {
        const auto path = Root() / ("render-" + std::to_string(rate) + ".wav");
        std::filesystem::remove(path);
        {
            CWaveFile wave;
            EXPECT_EQ(wave.Open(path.string()), 1);
            EXPECT_EQ(rts.DoSynthesis(&s.buffer, &wave, rate), expected);
        }
        return ReadMono(path);
    }

    // A play with synthesis of the streams from position, the capture device advanced in steps of
    // stepMs until the end notice (or the wall-clock limit); the left channel played.
    void StartPlay(CRtSynthesis& rts, std::vector<Stream*> streams, uint32_t start, uint32_t end, uint32_t position,
                   int loop, uint32_t lead = 1000)
    {
        ASSERT_EQ(rts.OpenSynthesizer(nullptr), 1);
        rts.RTS_SetTrack((1u << streams.size()) - 1);
        rts.RTS_SetSynthesisParam(1, static_cast<int>(streams.size()), 0, 44100, lead, 1);
        for (size_t k = 0; k < streams.size(); ++k) {
            rts.RTS_SetArdelMidiBuffer(static_cast<int>(k), &streams[k]->buffer);
        }
        rts.RTS_SetPlayParam(start, end, position, loop);
        ASSERT_EQ(rts.RTS_DoSynthesis(), 1);
        for (size_t k = 0; k < streams.size(); ++k) {
            rts.RTS_SetTrackVolume(static_cast<int>(k), 1.0, 0);
        }
        rts.SetPlayParameters("Capture", &m_notices, kNotify, kPosition, 44100, loop);
        rts.SetPlayEndNortify(kEnd);
        ASSERT_EQ(rts.RTS_Play(), 1);
    }

    // Advances the capture device until the predicate holds (or 60 s of wall clock pass).
    template <class Until>
    bool Advance(Until until, uint32_t stepMs = 10, bool realTime = false)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!until()) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            if (m_capture->IsOpen()) {
                m_capture->Advance(stepMs);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(realTime ? stepMs : 1));
        }
        return true;
    }

    std::vector<int16_t> PlayedLeft() const
    {
        const std::vector<uint8_t> bytes = m_capture->Played();
        std::vector<int16_t> out;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            out.push_back(static_cast<int16_t>(ReadLe16(bytes.data() + i)));
        }
        return out;
    }

    std::shared_ptr<cx::CaptureWaveOut> m_capture = std::make_shared<cx::CaptureWaveOut>();
    cx::WaveOutDevices m_devices;
    Notices m_notices;
    std::mutex m_boxMutex;
    std::vector<std::string> m_boxes;
    cx::MessageBoxHandler m_previousBox;
};

TEST(RtSynthesisValues, RatesFrameSizesAndTimeConversions)
{
    const int32_t* rates = CRtSynthesis::GetSampleRateList();
    EXPECT_EQ(std::vector<int32_t>(rates, rates + 4), (std::vector<int32_t>{44100, 48000, 96000, -1}));
    const struct {
        uint32_t rate;
        uint32_t frame;
        int valid;
    } cases[] = {{44100, 256, 1}, {48000, 441, 1}, {96000, 558, 1}, {22050, 256, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CRtSynthesis::FrameSize(c.rate), c.frame) << c.rate;
        EXPECT_EQ(CRtSynthesis::IsValidSampleRate(c.rate), c.valid) << c.rate;
    }
    EXPECT_EQ(CRtSynthesis::IsValidSampleBit(16), 1);
    EXPECT_EQ(CRtSynthesis::IsValidSampleBit(24), 0);
    EXPECT_EQ(CRtSynthesis::RTS_MsToSample(1000, 44100), 44100u);
    CRtSynthesis rts;
    EXPECT_EQ(rts.RTS_SampleToMs(22050), 500u);
    EXPECT_STREQ(CRtSynthesis::GetVRNVersionString(), "No Version String");
}

TEST_F(RtSynthesisTest, EngineLoadsByItsWindowsNameAndAMissingLibraryIsRefused)
{
    CRtSynthesis rts(m_devices);
    EXPECT_EQ(rts.OpenSynthesizer("NoSuchEngine.dll"), 0);
    EXPECT_FALSE(rts.IsSynthesizerOpen());
    EXPECT_EQ(rts.OpenSynthesizer(nullptr), 1);
    EXPECT_TRUE(rts.IsSynthesizerOpen());
    EXPECT_EQ(rts.OpenSynthesizer(nullptr), 1);  // loaded: only the trial instance again
    EXPECT_EQ(rts.CloseSynthesizer(), 0);
    EXPECT_FALSE(rts.IsSynthesizerOpen());
}

TEST_F(RtSynthesisTest, EmptyStreamFailsAndAStreamEndingAtZeroRendersOneStep)
{
    CRtSynthesis rts(m_devices);
    ASSERT_EQ(rts.OpenSynthesizer(nullptr), 1);
    Stream empty;
    EXPECT_TRUE(Render(rts, empty, 44100, 0).empty());
    Stream atZero;
    atZero.Add(0, cx::nrpn::NrpnWriter(0).Value(0x53, 0, 0).Take());
    EXPECT_EQ(Render(rts, atZero, 44100).size(), 256u);
    EXPECT_TRUE(m_boxes.empty());
}

// Every rate gives the song's length within one step, with the notes sung where they lie and
// silence between them; 48 and 96 kHz keep their tail (the converter is flushed).
TEST_F(RtSynthesisTest, OfflineRenderLengthFollowsTheSongAtEveryRate)
{
    CRtSynthesis rts(m_devices);
    ASSERT_EQ(rts.OpenSynthesizer(nullptr), 1);
    for (uint32_t rate : {44100u, 48000u, 96000u}) {
        Stream s;
        TwoNotes(s);
        const std::vector<int16_t> samples = Render(rts, s, rate);
        const double expected = 2.0 * rate;
        const double step = 256.0 * rate / 44100.0;
        EXPECT_LE(std::abs(double(samples.size()) - expected), step) << rate << ": " << samples.size();
        const std::vector<double> level = Levels(samples, rate / 50);  // 20 ms frames
        ASSERT_GE(level.size(), 99u) << rate;
        auto at = [&](double seconds) { return level[size_t(seconds * 50)]; };
        EXPECT_LT(at(0.2), -80.0) << rate;
        EXPECT_GT(at(0.8), -40.0) << rate;
        EXPECT_GT(at(1.5), -40.0) << rate;
        EXPECT_LT(at(1.95), -60.0) << rate;
    }
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(RtSynthesisTest, ProgressCountsSamplesAt44100AndAZeroAnswerStopsTheRender)
{
    struct Seen {
        std::vector<uint32_t> done;
        uint32_t total = 0;
        uint32_t stopAt = 0xFFFFFFFF;
    } seen;
    CRtSynthesis rts(m_devices);
    ASSERT_EQ(rts.OpenSynthesizer(nullptr), 1);
    rts.SetProgressCallback(
        [](uint32_t done, uint32_t total, uintptr_t value) {
            auto* s = reinterpret_cast<Seen*>(value);
            s->done.push_back(done);
            s->total = total;
            return done >= s->stopAt ? 0 : 1;
        },
        reinterpret_cast<uintptr_t>(&seen));
    Stream s;
    TwoNotes(s);
    const size_t whole = Render(rts, s, 44100).size();
    EXPECT_EQ(seen.total, 88200u);
    ASSERT_GT(seen.done.size(), 50u);
    EXPECT_EQ(seen.done.front(), 0u);
    EXPECT_TRUE(std::is_sorted(seen.done.begin(), seen.done.end()));
    EXPECT_GE(seen.done.back(), 88200u - 256u * 4);

    seen = Seen{};
    seen.stopAt = 44100;
    Stream again;
    TwoNotes(again);
    const size_t part = Render(rts, again, 44100).size();  // stopped: still 1
    EXPECT_LT(part, whole / 2 + 2048);
    EXPECT_GT(part, whole / 2 - 2048);
}

TEST_F(RtSynthesisTest, TrackSettersByDriverIndexOrBySequenceTrack)
{
    CRtSynthesis rts(m_devices);
    ASSERT_EQ(rts.OpenSynthesizer(nullptr), 1);
    Stream a, b;
    TwoNotes(a);
    TwoNotes(b);
    rts.RTS_SetSynthesisParam(1, 2, 0, 44100, 0, 0);
    rts.RTS_SetArdelMidiBuffer(0, &a.buffer);
    rts.RTS_SetArdelMidiBuffer(1, &b.buffer);
    ASSERT_EQ(rts.RTS_CreateZGN(), 1);
    EXPECT_EQ(rts.RTS_GetEndPosition(), 2000u);
    EXPECT_GE(rts.RTS_GetZgnHandle(1), 0);
    EXPECT_EQ(rts.RTS_GetZgnHandle(2), -2);
    EXPECT_EQ(rts.RTS_GetOutBuffer(0)->blocks, 5000);
    rts.RTS_SetTrack(0b1001);
    rts.RTS_SetTrackVolume(3, 0.5, 1);  // sequence track 3 is the driver's track 1
    EXPECT_DOUBLE_EQ(rts.GetLeftGain(1), 0.5);
    EXPECT_DOUBLE_EQ(rts.GetLeftGain(0), 1.0);
    rts.RTS_SetTrack(0b0001);
    rts.RTS_SetTrackVolume(3, 0.25, 1);  // not synthesized: nothing changes
    EXPECT_DOUBLE_EQ(rts.GetLeftGain(1), 0.5);
    rts.RTS_SetTrackVolume(0, 0.5, 0);
    rts.RTS_SetTrackPanpot(0, 1.0, 0);
    EXPECT_DOUBLE_EQ(rts.GetLeftGain(0), 0.0);
    EXPECT_DOUBLE_EQ(rts.GetRightGain(0), 1.0);
    rts.RTS_SetTrackPanpot(0, 1.5, 0);  // out of range: centre
    EXPECT_DOUBLE_EQ(rts.GetLeftGain(0), 0.5);
    rts.RTS_SetTrackMute(1, 1, 0);
    EXPECT_EQ(rts.GetTrackMute(1), 1);
    rts.RTS_DeleteZGN();
    EXPECT_EQ(rts.RTS_GetZgnHandle(0), -2);
}

// Two full-scale tracks add up to the 16-bit limit instead of wrapping round.
TEST_F(RtSynthesisTest, TrackMixSaturates)
{
    CRtSynthesis rts(m_devices);
    ASSERT_EQ(rts.OpenSynthesizer(nullptr), 1);
    rts.RTS_SetSynthesisParam(1, 2, 0, 44100, 0, 0);
    ASSERT_EQ(rts.RTS_CreateZGN(), 1);
    const std::vector<int16_t> high(256, 30000), low(256, -30000);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(rts.RTS_AppendSample(k, high.data(), 256, 0), 1);
        EXPECT_EQ(rts.RTS_AppendSample(k, low.data(), 256, 0), 1);
    }
    EXPECT_EQ(rts.RTS_IsBlkOk(2), 1);
    EXPECT_EQ(rts.RTS_IsBlkOk(3), 0);
    uint32_t bytes = 0, blocks = 0;
    uint8_t* data = nullptr;
    int mark = 0;
    ASSERT_EQ(rts.RTS_GetWaveOutData_2(bytes, data, 2, 1, blocks, mark), 1);
    ASSERT_EQ(blocks, 2u);
    ASSERT_EQ(bytes, 2u * 256 * 4);
    EXPECT_EQ(static_cast<int16_t>(ReadLe16(data)), 32767);
    EXPECT_EQ(static_cast<int16_t>(ReadLe16(data + 2)), 32767);
    EXPECT_EQ(static_cast<int16_t>(ReadLe16(data + 256 * 4)), -32768);
    EXPECT_EQ(rts.RTS_IsBlkOk(1), 0);
}

// Program, language and voice-control groups before the position come back as the first step's
// events, newest per group and control, oldest first; inside the lead time nothing is chased.
TEST_F(RtSynthesisTest, ChaseKeepsTheNewestGroupPerKind)
{
    CRtSynthesis rts(m_devices);
    ASSERT_EQ(rts.OpenSynthesizer(nullptr), 1);
    Stream s;
    s.Add(100, cx::nrpn::NrpnWriter(0).VoiceControl(0, 48, 10).Take());
    s.Add(200, cx::nrpn::NrpnWriter(0).VoiceControl(0, 48, 20).Take());
    s.Add(300, cx::nrpn::NrpnWriter(0).VoiceControl(0, 49, 30).Take());
    s.Add(400, cx::nrpn::NrpnWriter(0).Value(0x60, 0, 1).Take());
    s.Add(450, cx::nrpn::NrpnWriter(0).Value(0x53, 0, 2).Take());
    s.Note(1500, 60, 300);
    s.End(2000);
    EXPECT_EQ(CRtSynthesis::RTS_GetEventLength(nullptr, 0), 0u);
    rts.RTS_SetSynthesisParam(1, 1, 0, 44100, 100, 1);
    rts.RTS_SetArdelMidiBuffer(0, &s.buffer);
    ASSERT_EQ(rts.RTS_CreateZGN(), 1);
    EXPECT_EQ(rts.RTS_ChaseEvent(0, 100), 1);  // inside the lead time
    ASSERT_EQ(rts.RTS_ChaseEvent(0, 1100), 1);
    // Each kept group as {group, value of parameter 2}, in the order they go out.
    std::vector<std::pair<int, int>> groups;
    const std::vector<ZGNStepEvent>& events = *rts.RTS_GetStepEvents(0);
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        auto cc = [&](size_t k) { return int(events[k].message >> 8 & 0x7F); };
        auto value = [&](size_t k) { return int(events[k].message >> 16 & 0x7F); };
        EXPECT_EQ(events[i].time, 0u);
        if (cc(i) == 99 && cc(i + 1) == 98 && value(i + 1) == 0) {
            groups.push_back({value(i), -1});
        }
        if (cc(i) == 98 && value(i) == 2 && cc(i + 1) == 6 && !groups.empty()) {
            groups.back().second = value(i + 1);
        }
    }
    const std::vector<std::pair<int, int>> expected = {{0x55, 48}, {0x55, 49}, {0x60, 1}, {0x53, 2}};
    EXPECT_EQ(groups, expected);
    Stream none;
    none.Note(1500, 60, 300);
    none.End(2000);
    rts.RTS_SetArdelMidiBuffer(0, &none.buffer);
    EXPECT_EQ(rts.RTS_ChaseEvent(0, 1100), 0);  // only a note before the position: nothing kept
}

TEST_F(RtSynthesisTest, PlayTooCloseToTheRegionEndEndsAtOnce)
{
    CRtSynthesis rts(m_devices);
    Stream s;
    TwoNotes(s);
    StartPlay(rts, {&s}, 0, 1000, 990, 0);
    EXPECT_TRUE(m_notices.Has(kEnd));
    EXPECT_EQ(m_notices.List().back().lParam, 1000);
    EXPECT_EQ(rts.IsPlayRunning(), 0);
    EXPECT_EQ(rts.RTS_GetZgnHandle(0), -2);
}

// A whole play on the capture device: code 4 at the start, positions rising to the end, the
// end notice, and the notes heard where the offline render has them.
TEST_F(RtSynthesisTest, PlayWithSynthesisSingsTheSongAndEnds)
{
    Stream offline;
    TwoNotes(offline);
    std::vector<int16_t> rendered;
    {
        CRtSynthesis r(m_devices);
        ASSERT_EQ(r.OpenSynthesizer(nullptr), 1);
        rendered = Render(r, offline, 44100);
    }
    CRtSynthesis rts(m_devices);
    Stream s;
    TwoNotes(s);
    StartPlay(rts, {&s}, 0, 2000, 0, 0);
    ASSERT_TRUE(Advance([&] { return m_notices.Has(kEnd); }));
    rts.RTS_StopSynthesis();
    const std::vector<Notice> notices = m_notices.List();
    ASSERT_GE(notices.size(), 3u);
    EXPECT_EQ(notices.front().wParam, CRtSynthesis::kOutputStartCode);
    EXPECT_EQ(notices.front().lParam, 0);
    EXPECT_EQ(notices.back().wParam, kEnd);
    EXPECT_EQ(notices.back().lParam, 2000);
    const std::vector<int16_t> played = PlayedLeft();
    ASSERT_GE(played.size(), 88200u - 2048);
    // Live feeds every event one step later than the offline render.
    const std::vector<double> live = Levels(std::vector<int16_t>(played.begin() + 256, played.end()), 882);
    const std::vector<double> off = Levels(rendered, 882);
    int agree = 0, compared = 0;
    for (size_t i = 0; i < std::min(live.size(), off.size()); ++i) {
        ++compared;
        agree += (live[i] > -60.0) == (off[i] > -60.0);
    }
    EXPECT_GE(agree, compared - 2);
    EXPECT_EQ(rts.GetErrorCode(), 0);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(RtSynthesisTest, TheSynthesisAndOutputThreadsAskForTheirPriorities)
{
    for (const int synthesis : {cx::kThreadPriorityBelowNormal, cx::kThreadPriorityHighest}) {
        cxtest::RecordingPriorities priorities;
        CRtSynthesis rts(m_devices, priorities);
        if (synthesis != cx::kThreadPriorityBelowNormal) rts.SetSynthesisPriority(synthesis);
        Stream s;
        TwoNotes(s);
        m_notices.Clear();
        StartPlay(rts, {&s}, 0, 300, 0, 0);
        ASSERT_TRUE(Advance([&] { return m_notices.Has(kEnd); }));
        rts.RTS_StopSynthesis();
        std::vector<int> levels = priorities.Levels();
        std::sort(levels.begin(), levels.end());
        EXPECT_EQ(levels, (std::vector<int>{std::min(synthesis, 0), std::max(synthesis, 0)}));
    }
}

// At 1x the rings stay ahead of the device from start to end: no fetch finds too few blocks.
// (The device's own underruns depend on how soon this machine runs the output thread.)
TEST_F(RtSynthesisTest, RingsNeverStarveAtRealTime)
{
    CRtSynthesis rts(m_devices);
    Stream s;
    TwoNotes(s);
    StartPlay(rts, {&s}, 0, 2000, 0, 0);
    ASSERT_TRUE(Advance([&] { return m_notices.Has(kEnd); }, 10, true));
    rts.RTS_StopSynthesis();
    EXPECT_EQ(rts.GetStarvedFetches(), 0u);
}

// Moving the song position while playing restarts the output there with code 4, and what plays
// next is the second note, which was sent before the new position.
TEST_F(RtSynthesisTest, RepositionWhilePlayingResumesAtTheNewPosition)
{
    CRtSynthesis rts(m_devices);
    Stream s;
    TwoNotes(s);
    StartPlay(rts, {&s}, 0, 2000, 0, 0);
    ASSERT_TRUE(Advance([&] {
        const auto l = m_notices.List();
        return std::any_of(l.begin(), l.end(), [](const Notice& n) { return n.wParam == kPosition && n.lParam >= 300; });
    }));
    rts.RTS_ChangeSongPosition(1200);
    ASSERT_TRUE(Advance([&] { return m_notices.Has(kEnd); }));
    rts.RTS_StopSynthesis();
    const std::vector<Notice> notices = m_notices.List();
    const auto restart = std::find_if(notices.begin() + 1, notices.end(), [](const Notice& n) {
        return n.wParam == CRtSynthesis::kOutputStartCode;
    });
    ASSERT_NE(restart, notices.end());
    EXPECT_EQ(restart->lParam, 1200);
    for (auto n = restart; n != notices.end(); ++n) {
        EXPECT_GE(n->lParam, 1200) << n->wParam;
    }
    // The device reopened at the new position: 0.8 s played since, the first 0.6 s of it sung.
    const std::vector<int16_t> after = PlayedLeft();
    EXPECT_NEAR(double(after.size()), 35280.0, 8820.0);
    const std::vector<double> level = Levels(after, 882);
    size_t voiced = 0;
    for (size_t i = 0; i < level.size(); ++i) {
        voiced += level[i] > -40.0;
    }
    EXPECT_GE(voiced, 20u);
}

// With loop on, the region plays again from its start: the position goes back to the region
// start after reaching its end, and the note is heard in both passes.
TEST_F(RtSynthesisTest, LoopPlaysTheRegionAgain)
{
    CRtSynthesis rts(m_devices);
    Stream s;
    TwoNotes(s);
    StartPlay(rts, {&s}, 0, 1150, 0, 1);
    int passes = 0;
    intptr_t last = 0;
    ASSERT_TRUE(Advance([&] {
        const auto l = m_notices.List();
        passes = 0;
        last = 0;
        for (const Notice& n : l) {
            if (n.wParam == kPosition) {
                if (n.lParam < last) {
                    ++passes;
                }
                last = n.lParam;
            }
        }
        return passes >= 2;
    }));
    rts.RTS_StopSynthesis();
    EXPECT_TRUE(m_notices.Has(kEnd));
    const std::vector<int16_t> played = PlayedLeft();
    const size_t region = 1150 * 441 / 10;
    ASSERT_GT(played.size(), 2 * region);
    const std::vector<double> first = Levels(std::vector<int16_t>(played.begin(), played.begin() + region), 882);
    const std::vector<double> second =
        Levels(std::vector<int16_t>(played.begin() + region, played.begin() + 2 * region), 882);
    auto voicedAt = [](const std::vector<double>& l, double seconds) { return l[size_t(seconds * 50)] > -40.0; };
    EXPECT_FALSE(voicedAt(first, 0.2));
    EXPECT_TRUE(voicedAt(first, 0.8));
    EXPECT_FALSE(voicedAt(second, 0.2));
    EXPECT_TRUE(voicedAt(second, 0.8));
}

}  // namespace

namespace {

// A region shorter than twice the latency: each device buffer holds half of it, and the play
// still ends with the end notice at the region end.
TEST_F(RtSynthesisTest, ShortRegionIsSplitOverTheTwoBuffers)
{
    CRtSynthesis rts(m_devices);
    Stream s;
    TwoNotes(s);
    StartPlay(rts, {&s}, 0, 150, 0, 0);
    ASSERT_TRUE(Advance([&] { return m_notices.Has(kEnd); }));
    rts.RTS_StopSynthesis();
    const auto blocks = m_capture->Blocks();
    ASSERT_GE(blocks.size(), 1u);
    // trunc(44100 x 150 / 2 / 1000 / 256) = 12 blocks of 256 stereo frames
    EXPECT_EQ(blocks.front().size(), 12u * 256 * 4);
    EXPECT_EQ(m_notices.List().back().lParam, 150);
}

}  // namespace
