// The score window's transport over a fake playback host and a manual timer source: play with
// its preparation, region and failures, the rendering's results, stop running the pending seek,
// seeks while playing with and without "Play With Synthesis" tracks (follow against the resume
// wait), the held backward button, the player's notices, the front panel's action codes, the
// key-held seek, the region and loop commands, the host's tempos, and Space on a shown window.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <fstream>

#include "../model/TrackFixture.h"
#include "DocumentFakes.h"
#include "FakeTransportHost.h"
#include "ScoreWndFixture.h"
#include "editor/model/UndoManager.h"
#include "seqlib/model/MasterTrack.h"

namespace cxtest {
namespace {

// kTop comes from the fixture headers. The tests reach the player only through Ms, so the song end
// shows up there as Ms(kLength), which is the region end whenever no end marker is shown.
constexpr uint32_t kLength = kTop + 8 * 1920;       // eight song measures
// Go to top lands on this clock rather than on kTop, and so does a key-held seek with no start
// marker behind the cursor. A cursor that already lies below it goes to 0 instead.
constexpr uint32_t kLastPreMeasure = 3 * 1920;      // where Go to top goes

// A frame around the window that counts close requests.
class ClosingFrame : public QWidget {
public:
    // The panel's close code and the close-retry test read this count; they expect it to rise only
    // once the window has asked the frame to close.
    int closes = 0;

protected:
    // Counts first, then hands on to QWidget so the default close handling still takes place.
    void closeEvent(QCloseEvent* event) override
    {
        ++closes;
        QWidget::closeEvent(event);
    }
};

// The fake host, manual timers and files are members. A case can therefore assign a fresh
// FakeTransportHost to host while the window keeps pointing at the same object.
class ScoreTransport : public ScoreWndTest {
protected:
    // The window is created with the frame as its Qt parent, so it is released before the frame;
    // the base fixture's teardown runs last.
    void TearDown() override
    {
        window.reset();
        frame.reset();
        ScoreWndTest::TearDown();
    }

    // A window over a song with one track per play mode (each with a note at the song top).
    CScoreWnd& Open(std::vector<int> modes, IMainFrameHost* mainFrameHost = nullptr, bool framed = false)
    {
        // Starts from the base fixture's services and swaps only the playback, timer, file and
        // main-frame entries for this test's fakes.
        ScoreWndServices s = Services();
        s.playback = &host;
        s.timers = &timers;
        s.files = &files;
        // The verifier writes into the fixture's checked vector, so a test can count the tracks
        // the play step verified.
        files.verifier.checked = &checked;
        s.mainFrame = mainFrameHost;
        // Same order as TearDown: the old window goes before the old frame. A call without framed
        // leaves frame null, so the window gets no parent.
        window.reset();
        frame.reset();
        if (framed) frame = std::make_unique<ClosingFrame>();
        window = std::make_unique<CScoreWnd>(s, frame.get());
        // No tempos and no signatures are given. The first play test expects the player to receive
        // tempo 500000, which is what this empty master yields.
        master = MakeMaster({}, {});
        auto song = std::make_unique<CSequence>();
        song->Create(master.get());
        for (int mode : modes) {
            TrackBuilder b;
            // Every track has a note at the song top, and the first play test expects one wave per
            // track.
            b.Note({kTop, 480, 60, {"a"}});
            std::unique_ptr<CSequenceObject> track = b.Build();
            // The case names in these tests pair mode 0 with Play After Synthesis and mode 1 with
            // Play With Synthesis.
            track->SetPlayMode(mode);
            song->AddObject(track.release());
        }
        song->SetSequenceLength(kLength);
        // The raw pointer is taken before SetSequence moves ownership into the window, so it is
        // only usable while that window lives.
        sequence = song.get();
        window->resize(1000, 700);
        window->CalcLayout(window->rect());
        window->ApplyLayout();
        window->SetSequence(std::move(song));
        return *window;
    }
    // The check fails on the first track it looks at, with the code.
    void FailCheck(int code)
    {
        // Track index 0 is the first track; the panel test's report reads "Track 1", so reports
        // number tracks from one. A failTrack of -1 makes no track fail.
        files.verifier.failTrack = 0;
        files.verifier.code = code;
    }
    // Converts through the window's own tempo map, so expected log strings follow the song's
    // tempos instead of fixed numbers.
    std::string Ms(uint32_t clock) { return std::to_string(window->ClockToMs(clock)); }
    // The state is read through the class's static GetButtonState rather than through the window's
    // panel object.
    int PlayState() const
    {
        return CScoreButtonPanel::GetButtonState(CScoreButtonPanel::kTransportGroup, CScoreButtonPanel::kPlay);
    }

    // Records every call as a string in log; Calls returns the entries that begin with the given
    // word. Flags such as prepareOk, renderOk, playOk, playing and rewire choose its answers.
    FakeTransportHost host;
    // Timers fire only when Advance is called, so a test sees exactly what is pending between
    // steps.
    CManualScoreTimerSource timers;
    // The event check: files.verifier fails where the test says; checked names what it saw.
    FakeFiles files;
    std::vector<std::string> checked;
    std::unique_ptr<ClosingFrame> frame;
};

TEST_F(ScoreTransport, PlayPreparesEncodesRendersAndStartsAtTheCursor)
{
    CScoreWnd& w = Open({0, 1});
    w.SetCursorClock(kTop, false);
    ASSERT_TRUE(w.OnCommand(CScoreWnd::kCmdPlay));
    // Two waves and two encodes, but a single render call.
    EXPECT_EQ(host.waves.size(), 2u) << "one wave per track";
    EXPECT_EQ(host.encoded, 2);
    EXPECT_EQ(host.renders, 1);
    EXPECT_EQ(checked.size(), 2u) << "both play modes are verified";
    // Order of the player calls: the check is prepared, the render done, then settings, the region
    // (start, end and play start in ms), loop off, the tempo, and finally Play at the cursor. Play
    // carries a trailing 1, which the panel test shows is the waiting form.
    const std::vector<std::string> expected{"Prepare check", "Render", "Settings",
                                            "Region 0 " + Ms(kLength) + " " + Ms(kTop), "Loop 0 0", "Tempo 500000",
                                            "Play " + Ms(kTop) + " 1"};
    EXPECT_EQ(host.log, expected);
    EXPECT_TRUE(w.IsPlaying());
    EXPECT_TRUE(w.GetFollow());

    // Already playing: nothing more. After a stop, nothing is encoded or rendered again.
    w.OnCommand(CScoreWnd::kCmdPlay);
    EXPECT_EQ(host.Calls("Play").size(), 1u);
    w.OnCommand(CScoreWnd::kCmdStop);
    EXPECT_FALSE(w.IsPlaying());
    EXPECT_EQ(PlayState(), PanelButtonGroup::kUp);
    // The waves from the first play are reused: the encode and render counts stay at two and one,
    // and only a new Play goes out.
    w.OnCommand(CScoreWnd::kCmdPlay);
    EXPECT_EQ(host.encoded, 2);
    EXPECT_EQ(host.renders, 1);
    EXPECT_EQ(host.Calls("Play").size(), 2u);
}

TEST_F(ScoreTransport, ThePlayRegionAndTheStartFollowTheMarkersAndTheSongEnd)
{
    struct Case {
        const char* name;
        uint32_t cursor;
        int64_t startMarker;  // -1: off
        int64_t endMarker;
        uint32_t regionStart, regionEnd, start;
    };
    // Worked cases. With the cursor at kLength and the song end as region end, play starts at
    // kLength. When an end marker lies past the song end, the start moves one clock on to kLength
    // + 1. With both markers shown, the start stays at the cursor, kTop, even though the region
    // begins a measure later.
    const Case cases[] = {
        {"cursor at the end, no end marker: unchanged", kLength, -1, -1, 0, kLength, kLength},
        {"an end marker beyond the end: one clock later", kLength, -1, kLength + 1920, 0, kLength + 1920, kLength + 1},
        {"both markers", kTop, kTop + 1920, kTop + 3840, kTop + 1920, kTop + 3840, kTop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = FakeTransportHost{};
        CScoreWnd& w = Open({1});
        CTimeRuler& ruler = w.GetRuler();
        // A hidden marker is stored as 0 here; only the shown flags below decide whether the
        // window uses it.
        ruler.SetRegion(c.startMarker >= 0 ? static_cast<uint32_t>(c.startMarker) : 0,
                        c.endMarker >= 0 ? static_cast<uint32_t>(c.endMarker) : 0);
        ruler.ShowStartMarker(c.startMarker >= 0);
        ruler.ShowEndMarker(c.endMarker >= 0);
        w.SetCursorClock(c.cursor, false);
        // The argument 1 matches the trailing 1 of the Play line, the waiting form.
        ASSERT_TRUE(w.StartPlayback(1));
        const std::vector<std::string> region = host.Calls("Region");
        ASSERT_EQ(region.size(), 1u);
        EXPECT_EQ(region[0], "Region " + Ms(c.regionStart) + " " + Ms(c.regionEnd) + " " + Ms(c.start));
        EXPECT_EQ(host.Calls("Play"), std::vector<std::string>{"Play " + Ms(c.start) + " 1"});
    }
}

TEST_F(ScoreTransport, AFailedStepLeavesThePlayButtonShowingWhatIsToRender)
{
    struct Case {
        const char* name;
        std::function<void()> setUp;
        int state;  // of the play button after
        bool stopsReWire;
    };
    // The first three failures leave the button at kNeedsSynthesis. A failing player leaves it up.
    // Only the cancelled render, with result 2, also stops ReWire output.
    const Case cases[] = {
        {"verification", [this]() { FailCheck(3); }, PanelButtonGroup::kNeedsSynthesis, false},
        {"preparation", [this]() { host.prepareOk = false; }, PanelButtonGroup::kNeedsSynthesis, false},
        {"render cancelled",
         [this]() {
             host.renderOk = false;
             host.renderResult = 2;
         },
         PanelButtonGroup::kNeedsSynthesis, true},
        {"the player", [this]() { host.playOk = false; }, PanelButtonGroup::kUp, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh host, but files is kept, so the next line clears any failure left
        // by the verification case.
        host = FakeTransportHost{};
        files.verifier.failTrack = -1;
        CScoreWnd& w = Open({0});
        // Gives the host its waves for the song's tracks, so each case starts from the same
        // rendering state.
        w.ResetTrackWaves();
        // The button is latched beforehand, so the check sees what a failed StartPlayback leaves
        // it as.
        w.GetButtonPanel().CheckButton(CScoreButtonPanel::kTransportGroup, CScoreButtonPanel::kPlay, true);
        c.setUp();
        EXPECT_FALSE(w.StartPlayback(1));
        EXPECT_FALSE(w.IsPlaying());
        EXPECT_EQ(PlayState(), c.state);
        EXPECT_EQ(host.Calls("StopReWire").size(), c.stopsReWire ? 1u : 0u);
    }
}

TEST_F(ScoreTransport, SynthesizeForPlayAnswersByTheTracksAndTheQuestion)
{
    struct Case {
        const char* name;
        std::vector<int> modes;
        bool rendered;
        bool playing;
        bool ask;
        int answer;  // to the question
        int result;
        bool ok;
        int renders;
    };
    // Result codes seen here: 1 when there is no Play After Synthesis track, 0 when all is
    // rendered or was just rendered, 3 while playing, 2 when the question is cancelled, and -1
    // with five Play With Synthesis tracks.
    const Case cases[] = {
        {"no Play After Synthesis track", {1, 1}, false, false, false, cx::IDOK, 1, true, 0},
        {"all rendered", {0, 1}, true, false, false, cx::IDOK, 0, true, 0},
        {"playing", {0}, false, true, false, cx::IDOK, 3, false, 0},
        {"question cancelled", {0}, false, false, true, cx::IDCANCEL, 2, false, 0},
        {"five Play With Synthesis tracks", {0, 1, 1, 1, 1, 1}, false, false, false, cx::IDOK, -1, false, 0},
        {"rendered now", {0, 1}, false, false, true, cx::IDOK, 0, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = FakeTransportHost{};
        m_boxes.clear();
        CScoreWnd& w = Open(c.modes);
        w.ResetTrackWaves();
        // The fake's rendered flag decides whether anything is left to render.
        for (auto& wave : host.waves) wave.rendered = c.rendered;
        host.playing = c.playing;
        // The handler records each box's text and answers with the case's answer; c is captured by
        // reference and outlives the call.
        cx::SetMessageBoxHandler([&](const std::string& text, const std::string&, uint32_t) {
            m_boxes.push_back(text);
            return c.answer;
        });
        // Seeded with 99 so every case proves that the call wrote a result.
        int result = 99;
        EXPECT_EQ(w.SynthesizeForPlay(result, true, c.ask), c.ok);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(host.renders, c.renders);
        const bool asked = !m_boxes.empty();
        // Only the two ask cases reach the question: the cancelled one, and the one that then
        // renders once.
        EXPECT_EQ(asked, c.ask && (c.result == 2 || c.renders == 1));
    }
}

TEST_F(ScoreTransport, StopRunsThePendingSeekFirst)
{
    CScoreWnd& w = Open({0});
    // With the host playing, Go to top does not seek at once; it starts kTimerGoToTop for the
    // wait-end period.
    host.playing = true;
    w.OnCommand(CScoreWnd::kCmdGoToTop);
    EXPECT_TRUE(timers.IsRunning(CScoreWnd::kTimerGoToTop));
    EXPECT_EQ(timers.Started().back(), std::make_pair(CScoreWnd::kTimerGoToTop, CScoreWnd::kDefaultWaitEnd));
    // Stop first sends the pending position, then Stop, and kills the timer.
    w.OnCommand(CScoreWnd::kCmdStop);
    const std::vector<std::string> expected{"SongPosition " + Ms(kLastPreMeasure), "Stop"};
    EXPECT_EQ(host.log, expected);
    EXPECT_FALSE(timers.IsRunning(CScoreWnd::kTimerGoToTop));
    // Advancing well past the period shows that the killed timer does not run a second seek.
    timers.Advance(1000);
    EXPECT_EQ(host.log.size(), 2u) << "the seek ran once";
}

TEST_F(ScoreTransport, ASeekWhilePlayingWaitsForTheOutputOnlyWithSynthesisWhilePlaying)
{
    struct Case {
        const char* name;
        int mode;
        bool playing;
        bool rewire;
        bool waits;
    };
    // Only a Play With Synthesis track, playing through the normal output, waits for a resume
    // notice. A Play After Synthesis track, ReWire output or a stopped host all seek without
    // waiting.
    const Case cases[] = {
        {"with synthesis, playing", 1, true, false, true},
        {"after synthesis, playing", 0, true, false, false},
        {"with synthesis, ReWire output", 1, true, true, false},
        {"with synthesis, stopped", 1, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = FakeTransportHost{};
        CScoreWnd& w = Open({c.mode});
        host.playing = c.playing;
        host.rewire = c.rewire;
        // 480 clocks into the second song measure, so Backward moves to that measure's start, kTop
        // + 1920.
        w.SetCursorClock(kTop + 1920 + 480, false);
        w.OnCommand(CScoreWnd::kCmdBackward);
        EXPECT_EQ(w.GetRuler().m_cursorClock, kTop + 1920) << "back to the start of its measure";
        EXPECT_EQ(w.GetFollow(), !c.playing) << "a backward press while playing stops following";
        EXPECT_TRUE(host.log.empty()) << "nothing until the wait-end period is over";
        // After the wait-end period the same two calls go out in every case, Wait 2 and then the
        // position; only the resume-wait state differs.
        timers.Advance(CScoreWnd::kDefaultWaitEnd);
        const std::vector<std::string> expected{"Wait 2", "SongPosition " + Ms(kTop + 1920)};
        EXPECT_EQ(host.log, expected);
        EXPECT_EQ(w.IsResumeWait(), c.waits);
        EXPECT_EQ(w.GetFollow(), !c.waits);

        // The output resumed: the cursor follows again from where it is.
        w.OnPlayerNotify(CScoreWnd::kNotifyResumed, w.ClockToMs(kTop + 3840));
        EXPECT_FALSE(w.IsResumeWait());
        EXPECT_TRUE(w.GetFollow());
        EXPECT_EQ(w.GetRuler().m_cursorClock, c.waits ? kTop + 3840 : kTop + 1920);
        EXPECT_EQ(host.notices.back().first, CScoreWnd::kNotifyResumed) << "handed on";
    }

    // Forward while a seek still waits: nothing happens.
    host = FakeTransportHost{};
    CScoreWnd& w = Open({1});
    host.playing = true;
    // The first Forward, once its period has run, puts the window into the resume wait.
    w.OnCommand(CScoreWnd::kCmdForward);
    timers.Advance(CScoreWnd::kDefaultWaitEnd);
    ASSERT_TRUE(w.IsResumeWait());
    const uint32_t cursor = w.GetRuler().m_cursorClock;
    // While waiting, Forward neither moves the cursor nor starts kTimerSeekForward.
    w.OnCommand(CScoreWnd::kCmdForward);
    EXPECT_EQ(w.GetRuler().m_cursorClock, cursor);
    EXPECT_FALSE(timers.IsRunning(CScoreWnd::kTimerSeekForward));
}

TEST_F(ScoreTransport, AHeldBackwardButtonStepsAMeasureEachPeriodDownToTheFirstMeasure)
{
    struct Case {
        uint32_t from;
        int waitMs;
        uint32_t to;
    };
    // From kTop + 1920 with a 650 ms hold, there is one step at the press and two repeats: three
    // 1920-clock steps down to kTop - 3840. From 1920 the steps stop at clock 0, and a cursor at 0
    // stays there.
    const Case cases[] = {
        {kTop + 1920, 650, kTop - 3840},  // one step at the press, two while held
        {1920, 2000, 0},                  // never before the first pre-measure measure
        {0, 400, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        host = FakeTransportHost{};
        CScoreWnd& w = Open({0});
        w.SetCursorClock(c.from, false);
        const QPoint button =
            w.GetButtonPanel().GetButtonRect(CScoreButtonPanel::kTransportGroup, CScoreButtonPanel::kBackward).center();
        // The scripted input waits waitMs and then releases at the button's centre, standing in
        // for the mouse during the held press.
        CScriptedInput input(&w);
        input.Wait(c.waitMs).Release(button);
        // Installed so the press handling reads the scripted input; it is removed again before the
        // input goes out of scope.
        w.SetDragInput(&input);
        FakeMainFrame frameHost;
        // The press comes first, then the command, which keeps stepping until the scripted
        // release.
        w.GetButtonPanel().OnLButtonDown(CScoreWnd::kMkLButton, button);
        w.OnCommand(CScoreWnd::kCmdBackward);
        w.SetDragInput(nullptr);
        EXPECT_EQ(w.GetRuler().m_cursorClock, c.to);
        EXPECT_FALSE(input.HasCapture());
        // After release, the capture and the repeat timer are gone and the panel press is off. The
        // seek itself is still pending on kTimerSeekBackward.
        EXPECT_FALSE(input.TimerRunning(CScoreWnd::kTimerBackwardRepeat));
        EXPECT_TRUE(timers.IsRunning(CScoreWnd::kTimerSeekBackward));
        EXPECT_FALSE(w.GetButtonPanel().IsPressOn());
    }
}

TEST_F(ScoreTransport, AWaitEndPeriodOfZeroSeeksAtTheNextTick)
{
    // Written to the config folder before Open, so the window takes a wait-end period of 0.
    std::ofstream(m_config / CScoreWnd::kWaitEndFile) << "0\n";
    CScoreWnd& w = Open({0});
    ASSERT_EQ(w.GetWaitEndPeriod(), 0);
    w.OnCommand(CScoreWnd::kCmdGoToEnd);
    // The timer starts with period 0 and fires on Advance(0). The host is not playing here, and Go
    // to end sends only the position, with no Wait line.
    EXPECT_EQ(timers.Started().back(), std::make_pair(CScoreWnd::kTimerGoToEnd, 0));
    timers.Advance(0);
    EXPECT_EQ(host.log, std::vector<std::string>{"SongPosition " + Ms(kLength)});
    EXPECT_EQ(w.GetRuler().m_cursorClock, kLength);
}

TEST_F(ScoreTransport, PlayerNoticesMoveTheCursorAndEndPlay)
{
    CScoreWnd& w = Open({0});
    CTimeRuler& ruler = w.GetRuler();
    w.SetCursorClock(kTop, false);
    w.SetFollow(true);

    // 1: the play position, unless it lies within three pixels left of the cursor.
    w.OnPlayerNotify(CScoreWnd::kNotifyPosition, w.ClockToMs(kTop + 1920));
    EXPECT_EQ(ruler.m_cursorClock, kTop + 1920);
    // One millisecond short of the cursor's time falls within the three-pixel band, so the cursor
    // stays.
    w.OnPlayerNotify(CScoreWnd::kNotifyPosition, w.ClockToMs(kTop + 1920) - 1);
    EXPECT_EQ(ruler.m_cursorClock, kTop + 1920);
    // With follow off, position notices leave the cursor alone.
    w.SetFollow(false);
    w.OnPlayerNotify(CScoreWnd::kNotifyPosition, w.ClockToMs(kTop + 3840));
    EXPECT_EQ(ruler.m_cursorClock, kTop + 1920);

    // 5: the host's song position, only when it moved more than 120 clocks on or went back.
    w.SetFollow(true);
    w.SetCursorClock(0, false);
    struct Step {
        uint32_t clock;
        uint32_t cursor;
    };
    // Trace from cursor 0: 100 is only 100 on, ignored; 121 is 121 on, taken; 200 is 79 past 121,
    // ignored; 242 is 121 on, taken; 50 lies behind, taken.
    for (const Step& s : {Step{100, 0}, Step{121, 121}, Step{200, 121}, Step{242, 242}, Step{50, 50}}) {
        w.OnPlayerNotify(CScoreWnd::kNotifyHostPosition, s.clock);
        EXPECT_EQ(ruler.m_cursorClock, s.cursor) << s.clock;
    }

    // 3: the end; the cursor goes to the end position (the song end when one clock short).
    host.playing = true;
    // The host is playing and the play button latched, so the end notice has something to stop and
    // release.
    w.GetButtonPanel().CheckButton(CScoreButtonPanel::kTransportGroup, CScoreButtonPanel::kPlay, true);
    w.OnPlayerNotify(CScoreWnd::kNotifyEnd, w.ClockToMs(kLength - 1));
    // The end time is turned back to a clock. If that clock plus one reaches kLength the cursor
    // goes to kLength; otherwise it goes to that clock.
    EXPECT_EQ(ruler.m_cursorClock, w.MsToClock(w.ClockToMs(kLength - 1)) + 1 >= kLength ? kLength
                                                                                        : w.MsToClock(w.ClockToMs(kLength - 1)));
    EXPECT_FALSE(w.GetFollow());
    EXPECT_FALSE(host.playing) << "handed to the player";
    EXPECT_EQ(PlayState(), PanelButtonGroup::kUp);
    // Three position notices, five host-position notices and the end notice make nine, all handed
    // to the host.
    EXPECT_EQ(host.notices.size(), 9u) << "every notice is handed on";
}

TEST_F(ScoreTransport, PanelActionCodes)
{
    struct Case {
        const char* name;
        int code;
        std::function<void(CScoreWnd&)> setUp;
        std::function<void(CScoreWnd&)> check;
    };
    // Codes arrive as message 11024, mapped through host.panelCodes. 0 plays at once with a
    // trailing 0, and 5 plays in the waiting form with a trailing 1. 6 stops a playing host and
    // marks a host stop with a resume wait; 8 plays again after such a stop, and 1 forgets it. 10
    // closes the frame.
    const Case cases[] = {
        {"0 ready: play without waiting", 0, [](CScoreWnd&) {},
         [this](CScoreWnd&) {
             ASSERT_EQ(host.Calls("Play").size(), 1u);
             EXPECT_EQ(host.Calls("Play")[0].back(), '0');
             EXPECT_EQ(PlayState(), PanelButtonGroup::kLatched);
         }},
        {"0 with nothing to play: the host stops", 0, [this](CScoreWnd&) { host.playMethod = -1; },
         [this](CScoreWnd&) {
             EXPECT_TRUE(host.Calls("Play").empty());
             EXPECT_EQ(host.Calls("StopReWire"), std::vector<std::string>{"StopReWire 1"});
         }},
        {"0 while the host needs the tracks", 0,
         [this](CScoreWnd&) {
             host.needsData = true;
             host.tracksReady = 2;
         },
         [this](CScoreWnd&) {
             EXPECT_TRUE(host.Calls("Play").empty());
             // The host gets panel command 107 with argument 1, ReWire is stopped, and one box is
             // shown.
             EXPECT_EQ(host.panelCommands, (std::vector<std::vector<uint32_t>>{{107, 1}}));
             EXPECT_EQ(host.Calls("StopReWire").size(), 1u);
             ASSERT_EQ(m_boxes.size(), 1u);
             // rfind at position 0 returning 0 is a prefix test, so only the box's opening text is
             // fixed.
             EXPECT_EQ(m_boxes[0].rfind("You need to send the Cantorix track before playback.", 0), 0u);
         }},
        {"0 when the check fails", 0, [this](CScoreWnd&) { FailCheck(12); },
         [this](CScoreWnd&) {
             EXPECT_TRUE(host.Calls("Play").empty());
             EXPECT_EQ(host.panelCommands.size(), 1u);
             // The verifier runs twice, the first time without a report. The single box names
             // track index 0 as Track 1.
             EXPECT_EQ(files.verifierRuns, 2) << "silently, then reported";
             ASSERT_EQ(m_boxes.size(), 1u) << "one report, of the second run";
             EXPECT_EQ(m_boxes[0].rfind("Invalid Note Data.\nTrack 1 : ", 0), 0u) << m_boxes[0];
         }},
        {"1 forgets a host stop", 1, [this](CScoreWnd& w) {
             host.playing = true;
             // Message 11032 mapped to code 6 first puts the window into the host-stopped state,
             // which code 1 then clears.
             host.panelCodes[11032] = 6;
             w.OnPanelMessage(11032, 0, 0);
         },
         [](CScoreWnd& w) { EXPECT_FALSE(w.IsHostStopped()); }},
        {"5 plays, waiting", 5, [](CScoreWnd&) {},
         [this](CScoreWnd&) {
             ASSERT_EQ(host.Calls("Play").size(), 1u);
             EXPECT_EQ(host.Calls("Play")[0].back(), '1');
             EXPECT_EQ(PlayState(), PanelButtonGroup::kLatched);
         }},
        {"6 while playing: stopped by the host", 6, [this](CScoreWnd&) { host.playing = true; },
         [this](CScoreWnd& w) {
             EXPECT_EQ(host.Calls("Stop"), std::vector<std::string>{"Stop"});
             EXPECT_TRUE(w.IsHostStopped());
             EXPECT_TRUE(w.IsResumeWait());
         }},
        {"6 while stopped: nothing", 6, [](CScoreWnd&) {},
         [this](CScoreWnd& w) {
             EXPECT_TRUE(host.log.empty());
             EXPECT_FALSE(w.IsHostStopped());
         }},
        {"7 ends the wait", 7, [](CScoreWnd& w) { w.OnPlayerNotify(0, 0); },
         [](CScoreWnd& w) { EXPECT_FALSE(w.IsResumeWait()); }},
        {"8 after a host stop plays again", 8, [this](CScoreWnd& w) {
             host.playing = true;
             host.panelCodes[11032] = 6;
             w.OnPanelMessage(11032, 0, 0);
         },
         [this](CScoreWnd& w) {
             EXPECT_EQ(host.Calls("Play").size(), 1u);
             EXPECT_TRUE(w.IsResumeWait());
             EXPECT_FALSE(w.IsHostStopped());
         }},
        {"8 without a host stop: nothing", 8, [](CScoreWnd&) {},
         [this](CScoreWnd&) { EXPECT_TRUE(host.Calls("Play").empty()); }},
        {"10 closes the main window", 10, [](CScoreWnd&) {},
         [this](CScoreWnd&) {
             // The close is seen only after events are processed, so the count is read after
             // processEvents.
             QCoreApplication::processEvents();
             EXPECT_EQ(frame->closes, 1);
         }},
        {"other codes: nothing", 3, [](CScoreWnd&) {},
         [this](CScoreWnd&) { EXPECT_TRUE(host.log.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = FakeTransportHost{};
        // files is reset too, so verifierRuns counts from zero and no failure carries over.
        files = FakeFiles{};
        m_boxes.clear();
        // Framed, so code 10 has a frame to close.
        CScoreWnd& w = Open({1}, nullptr, true);
        // Set after Open. These codes are acted on only under ReWire output, as the last part of
        // the test shows.
        host.rewire = true;
        c.setUp(w);
        // Cleared after setUp, so each check sees only what the 11024 message did.
        host.log.clear();
        host.panelCodes[11024] = c.code;
        w.OnPanelMessage(11024, 0, 0);
        c.check(w);
    }

    // Outside ReWire output the events are not the score window's.
    host = FakeTransportHost{};
    CScoreWnd& w = Open({1});
    host.panelCodes[11024] = 5;
    w.OnPanelMessage(11024, 0, 0);
    EXPECT_TRUE(host.log.empty());
}

TEST_F(ScoreTransport, TheHostsCloseRequestWaitsForAnOpenDialog)
{
    CScoreWnd& w = Open({1}, nullptr, true);
    host.rewire = true;
    host.panelCodes[11036] = 10;
    QDialog dialog(frame.get());
    dialog.setModal(true);
    dialog.show();
    // With a modal dialog shown, no close reaches the frame; kTimerCloseRetry is started instead.
    w.OnPanelMessage(11036, 0, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->closes, 0);
    EXPECT_TRUE(timers.IsRunning(CScoreWnd::kTimerCloseRetry));
    // 300 ms is enough for the retry to fire. With the dialog still shown, it asks again rather
    // than closing.
    timers.Advance(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->closes, 0) << "asked again while the dialog is open";
    dialog.hide();
    // Once the dialog is hidden, the next retry closes the frame exactly once.
    timers.Advance(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->closes, 1);
}

TEST_F(ScoreTransport, TheKeyHeldSeekGoesBackToTheNearestOfRegionStartAndTop)
{
    struct Case {
        uint32_t cursor;
        int64_t startMarker;
        uint32_t target;
    };
    // A start marker before the cursor is the target. One after the cursor is ignored, and
    // kLastPreMeasure is used instead. A cursor at 1000, already before kLastPreMeasure, goes to
    // 0.
    const Case cases[] = {
        {kTop + 3 * 1920, -1, kLastPreMeasure},
        {kTop + 3 * 1920, kTop + 1920, kTop + 1920},
        {kTop + 3 * 1920, kTop + 4 * 1920, kLastPreMeasure},  // the marker lies after the cursor
        {1000, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        host = FakeTransportHost{};
        CScoreWnd& w = Open({0});
        if (c.startMarker >= 0) {
            w.GetRuler().SetRegion(static_cast<uint32_t>(c.startMarker), kLength);
            w.GetRuler().ShowStartMarker(true);
        }
        w.SetCursorClock(c.cursor, false);
        // The period key turns the key-held seek on. By its release both Wait 2 and the position
        // have been sent, and the cursor sits on the target.
        w.OnKeyDown(Qt::Key_Period, Qt::NoModifier);
        ASSERT_TRUE(w.IsKeySeekOn());
        w.OnKeyUp(Qt::Key_Period, Qt::NoModifier);
        EXPECT_FALSE(w.IsKeySeekOn());
        const std::vector<std::string> expected{"Wait 2", "SongPosition " + Ms(c.target)};
        EXPECT_EQ(host.log, expected);
        EXPECT_EQ(w.GetRuler().m_cursorClock, c.target);
    }
}

TEST_F(ScoreTransport, RegionMarkersAndLoopGoToThePlayer)
{
    CScoreWnd& w = Open({0});
    CTimeRuler& ruler = w.GetRuler();
    // The region is stored with both markers hidden, so each toggle below flips one shown flag.
    ruler.SetRegion(kTop + 1920, kTop + 3840);
    // Each marker shown or taken away hands the region on: a hidden end is the song end.
    struct Step {
        int command;
        uint32_t start, end;
    };
    // Trace: showing the end gives 0 to kTop + 3840; showing the start as well gives the stored
    // pair; hiding the end falls back to kLength; hiding the start falls back to 0. The start
    // field stays at clock 0 throughout.
    for (const Step& step : {Step{CScoreWnd::kCmdToggleEndMarker, 0, kTop + 3840},
                             Step{CScoreWnd::kCmdToggleStartMarker, kTop + 1920, kTop + 3840},
                             Step{CScoreWnd::kCmdToggleEndMarker, kTop + 1920, kLength},
                             Step{CScoreWnd::kCmdToggleStartMarker, 0, kLength}}) {
        SCOPED_TRACE(step.command);
        w.OnCommand(step.command);
        EXPECT_EQ(host.Calls("Region").back(), "Region " + Ms(step.start) + " " + Ms(step.end) + " " + Ms(0));
        EXPECT_TRUE(w.GetFollow());
    }
    EXPECT_EQ(host.Calls("Region").size(), 4u);

    w.SetCursorClock(kTop, false);
    // The loop button is latched before the command. The command sends Loop 1 with the cursor's
    // time as its second field.
    w.GetButtonPanel().CheckButton(CScoreButtonPanel::kTransportGroup, CScoreButtonPanel::kLoop, true);
    w.OnCommand(CScoreWnd::kCmdLoop);
    EXPECT_TRUE(w.GetLoop());
    EXPECT_EQ(host.Calls("Loop").back(), "Loop 1 " + Ms(kTop));
}

TEST_F(ScoreTransport, HostTemposReplaceTheTemposBetweenTheFirstAndLastRecordAsOneUndoStep)
{
    CScoreWnd& w = Open({0});
    // A tempo of 450000 at kTop + 960 is committed first, so a tempo lies between the two host
    // records for the import to replace.
    w.GetRuler().InsertTempo(kTop + 960, 450000, false);
    w.GetRuler().CommitTempoChanges();
    const std::vector<std::string> before = DumpMaster(*sequence->GetMasterTrack(), false);
    host.hostTempos = {{kTop, 400000}, {kTop + 1920, 600000}};
    EXPECT_EQ(w.ImportHostTempos(), 1);
    const auto tempos = EventsOf(*sequence->GetMasterTrack(), 0xF7);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    // The selected flag of each event is dropped; only clock and value are compared.
    for (const auto& [clock, value, selected] : tempos) got.emplace_back(clock, value);
    // The tempo at 0, before the first host record, stays. The one at kTop + 960, between the
    // records, is gone, and both host tempos are in.
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 500000}, {kTop, 400000}, {kTop + 1920, 600000}}));
    // One modification, and one Undo brings the master back to the dump taken before, so the
    // import is a single undo step.
    EXPECT_EQ(w.GetModified(-1), 1);
    EXPECT_EQ(w.Undo(), 1);
    EXPECT_EQ(DumpMaster(*sequence->GetMasterTrack(), false), before);
}

TEST_F(ScoreTransport, SpacePlaysAndStopsThroughThePanel)
{
    CScoreWnd& w = Open({1});
    // The window must be shown and active for QTest's key clicks to reach it.
    ASSERT_TRUE(ShowActive(w));
    // The first Space plays through the panel and latches the play button; the second stops play
    // and raises the button.
    QTest::keyClick(&w, Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.playing);
    EXPECT_EQ(host.Calls("Play").size(), 1u);
    EXPECT_EQ(PlayState(), PanelButtonGroup::kLatched);
    QTest::keyClick(&w, Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_FALSE(host.playing);
    EXPECT_EQ(host.Calls("Stop").size(), 1u);
    EXPECT_EQ(PlayState(), PanelButtonGroup::kUp);
}

}  // namespace
}  // namespace cxtest

namespace cxtest {
namespace {

TEST_F(ScoreTransport, QtTimersFireOnceAndARestartOrKillReplacesThePendingOne)
{
    CQtScoreTimerSource source;
    std::vector<int> fired;
    const auto record = [&fired](int id) { fired.push_back(id); };
    // Every Start here has period 0, so all of them wait for the event loop.
    source.Start(1, 0, record);
    source.Start(2, 0, [&](int id) {
        fired.push_back(id);
        // Starting a timer from inside another timer's action works: 3 fires during the same wait.
        source.Start(3, 0, record);  // an action may start the next timer
    });
    // Restarting id 1 replaces the pending one, so 1 appears only once in fired.
    source.Start(1, 0, record);  // replaces the first
    source.Start(4, 0, record);
    // A killed timer is no longer running and does not fire.
    source.Kill(4);
    EXPECT_TRUE(source.IsRunning(1));
    EXPECT_FALSE(source.IsRunning(4));
    // qWait runs the event loop for 50 ms, which is enough for the zero-period timers.
    QTest::qWait(50);
    // Sorted because the test fixes only which ids fire, not their order.
    std::sort(fired.begin(), fired.end());
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
    // After firing, each timer is no longer running, so each Start fires once.
    EXPECT_FALSE(source.IsRunning(1));
    EXPECT_FALSE(source.IsRunning(3));
}

}  // namespace
}  // namespace cxtest
