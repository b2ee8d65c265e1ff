// The score window's transport and playback: play and stop through the playback host, the
// preparation of the tracks (verification, engine streams, rendering), the transport timers and
// held-button loops, cursor following from the player's notices, the play region and loop, the
// key-held seek and the front panel's events.
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <algorithm>

#include "editor/controls/EventLoopInput.h"
#include "editor/controls/WaitCursor.h"
#include "editor/model/EditTrack.h"
#include "editor/model/UndoManager.h"
#include "editor/score/ScoreTimerSource.h"
#include "editor/score/ScoreWnd.h"
#include "platform/MessageBox.h"
#include "seqlib/midi/ArdelMidiFile.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/Sequence.h"

namespace {

// StartPlay passes an end equal to this value through without converting it to milliseconds.
constexpr uint32_t kOpenEnd = 0x7FFFFFFF;

constexpr const char* kNeedRenderQuestion =
    "You need to synthesize \"Play After Synthesis\" track(s) before playback.\nDo you synthesize the track(s) "
    "now?(Alternatively you can press \"Synth/ReWire Prep.\" button.)\nPress \"Play\" button again later.";
constexpr const char* kNeedSendQuestion =
    "You need to send information of \"Play With Synthesis\" track(s) to ReWire host once before playback.\nDo "
    "you send it now?(Alternatively you can press \"Synth/ReWire Prep.\" button.)\nPress \"Play\" button again "
    "later.";
constexpr const char* kHostNeedsRender =
    "You need to synthesize the Cantorix track before playback.\nPlease follow the procedure below:\n\n1. Stop "
    "playback on ReWire Host if it is still playing.\n2. Press \"OK\" button of this dialog.\n3. Press \"Synth/"
    "ReWire Prep.\" button on the Cantorix editor.\n";
constexpr const char* kHostNeedsSend =
    "You need to send the Cantorix track before playback.\nPlease follow the procedure below:\n\n1. Stop "
    "playback on ReWire Host if it is still playing.\n2. Press \"OK\" button of this dialog.\n3. Press \"Synth/"
    "ReWire Prep.\" button on the Cantorix editor.\n";

}  // namespace

// ---- commands

bool CScoreWnd::OnTransportCommand(int id)
{
    // Going to the top or the end runs from a transport timer after the pending ones are
    // cancelled, not at once.
    switch (id) {
    case kCmdPlay: OnTransportPlay(); return true;
    case kCmdStop: StopPlayback(); return true;
    case kCmdGoToTop:
        KillTransportTimers();
        StartTransportTimer(kTimerGoToTop);
        return true;
    case kCmdGoToEnd:
        KillTransportTimers();
        StartTransportTimer(kTimerGoToEnd);
        return true;
    case kCmdBackward: OnTransportBackward(); return true;
    case kCmdForward: OnTransportForward(); return true;
    case kCmdLoop: OnTransportLoop(); return true;
    case kCmdSynthesize: OnSynthPrep(); return true;
    case kCmdHostTempo: OnImportHostTempo(); return true;
    default: return false;
    }
}

// Uses the injected timer source when there is one. Otherwise it creates its own Qt timer source
// on first use and keeps it.
IScoreTimerSource& CScoreWnd::Timers()
{
    if (m_services.timers) return *m_services.timers;
    if (!m_ownTimers) m_ownTimers = std::make_unique<CQtScoreTimerSource>();
    return *m_ownTimers;
}

bool CScoreWnd::IsPlaying() const { return m_playback && m_playback->IsPlaying(); }

// ---- conversions

uint32_t CScoreWnd::ClockToMs(uint32_t clock)
{
    // A fresh hint is used on each call. MsToClock, by contrast, carries m_searchPosition across
    // calls, and StartPlay resets it.
    int hint = 0;
    return m_ruler.ClockToMilliseconds(clock, &hint);
}

uint32_t CScoreWnd::MsToClock(uint32_t ms) { return m_ruler.MillisecondsToClock(ms, &m_searchPosition); }

uint32_t CScoreWnd::CursorMs() { return ClockToMs(m_ruler.m_cursorClock); }

// Returns the larger of the stored length and every track's updated length.
uint32_t CScoreWnd::SequenceEnd()
{
    if (!m_sequence) return 0;
    // A song read without its length still ends after its last item.
    uint32_t end = m_sequence->GetSequenceLength();
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) end = std::max(end, m_roll.GetTrackAt(i)->UpdateLength());
    return end;
}

// With pre-measures, the top is the start of measure -1; without them it is clock 0.
uint32_t CScoreWnd::TopClock() const
{
    const int pre = m_ruler.GetPreMeasures();
    return pre > 0 ? m_ruler.SongPositionToClock(-1, 0, 0) : 0;
}

bool CScoreWnd::HasPlayWithSynthesisTrack() const
{
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        if (m_roll.GetTrackAt(i)->GetPlayMode() == 1) return true;
    }
    return false;
}

// ---- timers

void CScoreWnd::KillTransportTimers()
{
    // Cancels the five one-shot transport timers. The repeat timers and the close retry are not in
    // this list.
    IScoreTimerSource& timers = Timers();
    for (int id : {kTimerSeekToCursor, kTimerSeekBackward, kTimerSeekForward, kTimerGoToTop, kTimerGoToEnd}) {
        timers.Kill(id);
    }
}

// The id is remembered as pending, so play and stop can run its action at once. The delay is
// m_waitEnd.
void CScoreWnd::StartTransportTimer(int id)
{
    m_transportTimer = id;
    Timers().Start(id, m_waitEnd, [this](int fired) { OnTimer(fired); });
}

// Killing the timer first makes each start fire once.
void CScoreWnd::OnTimer(int id)
{
    Timers().Kill(id);
    if (id == m_transportTimer) m_transportTimer = 0;
    RunTimerAction(id);
}

void CScoreWnd::RunTimerAction(int id)
{
    // RunTimerAction is also called directly for a pending id, so the pending mark is cleared here
    // as well.
    if (id == m_transportTimer) m_transportTimer = 0;
    switch (id) {
    case kTimerSeekForward: SeekForward(); break;
    case kTimerSeekBackward: SeekBackward(); break;
    case kTimerSeekToCursor: SeekToCursor(); break;
    case kTimerGoToTop: GoToTop(); break;
    case kTimerGoToEnd: GoToEnd(); break;
    // The close retry sends the close event through OnPanelMessage again.
    case kTimerCloseRetry: OnPanelMessage(kPanelCloseEvent, 0, 0); break;
    default: break;
    }
}

// Seeks the player to the cursor after the m_waitEnd delay. Meanwhile it shows the cursor's
// position and tempo.
void CScoreWnd::StartWaitEndTimer()
{
    KillTransportTimers();
    StartTransportTimer(kTimerSeekToCursor);
    update(m_layout.ctrlGraph);
    ShowPosition(kSourceRuler, static_cast<int32_t>(m_ruler.m_cursorClock));
    m_panel.SetTempo(m_ruler.GetTempoAt(m_ruler.m_cursorClock));
}

// ---- play and stop

int CScoreWnd::VerifyForPlay(int mask, bool report, int modes)
{
    // The document's check: silent without report, else the report at the offending place.
    return VerifyEvents(mask, report, modes & 3) ? 0 : 1;
}

// In ReWire mode, play is refused with the button released when the sample rate check or the
// verification fails. When the host still needs track data, the user is asked to prepare. Play is
// not started either way and must be pressed again.
void CScoreWnd::OnTransportPlay()
{
    if (m_playback && m_playback->IsReWireMode()) {
        auto release = [this] { m_panel.CheckButton(CScoreButtonPanel::kTransportGroup, CScoreButtonPanel::kPlay, false); };
        if (!m_playback->CheckSampleRate() || VerifyForPlay(kPlayCheckMask, true, 3) != 0) {
            release();
            return;
        }
        if (m_playback->NeedsTrackData()) {
            release();
            const int ready = m_playback->CheckTracksReady();
            // A ready value of 1 asks to synthesize, 2 asks to send, and any other value asks
            // nothing.
            const char* text = ready == 1 ? kNeedRenderQuestion : ready == 2 ? kNeedSendQuestion : nullptr;
            if (text && cx::MessageBox(text, "", cx::MB_YESNO | cx::MB_ICONQUESTION | cx::MB_SYSTEMMODAL) == cx::IDYES) {
                OnSynthPrep();
            }
            return;
        }
    }
    StartPlayback(1);
}

// A pending seek or go-to timer runs first, so play starts where it would have put the cursor. The
// steps are then: verify, prepare audio, synthesize, and start. Every failure refreshes the
// synthesis button. The region runs from the start marker, or 0, to the end marker, or the larger
// of the song end and the start.
bool CScoreWnd::StartPlayback(int wait)
{
    const int pending = m_transportTimer;
    KillTransportTimers();
    if (pending) RunTimerAction(pending);
    if (IsPlaying()) return true;
    if (!m_sequence || !m_playback) {
        UpdateSynthesisButton();
        return false;
    }
    if (VerifyForPlay(kPlayCheckMask, true, 3) != 0 || !PrepareAudio(true)) {
        UpdateSynthesisButton();
        return false;
    }
    int result = 0;
    if (!SynthesizeForPlay(result, false, false)) {
        UpdateSynthesisButton();
        m_playback->StopReWire(1);
        return false;
    }
    const uint32_t length = SequenceEnd();
    const uint32_t start = m_ruler.IsStartMarkerShown() ? m_ruler.GetStartMarker() : 0;
    const uint32_t end = m_ruler.IsEndMarkerShown() ? m_ruler.GetEndMarker() : std::max(length, start);
    uint32_t cursor = m_ruler.m_cursorClock;
    // With a length of 9600, an end marker at 12000 and the cursor at 9600, play starts at 9601.
    if (end > length && cursor == length) ++cursor;
    if (!StartPlay(cursor, start, end, m_loop, wait)) {
        UpdateSynthesisButton();
        return false;
    }
    return true;
}

// Converts the clocks to milliseconds and sends them to the player. Following is turned on, and
// the clock search hint is reset so MsToClock starts afresh for this run.
bool CScoreWnd::StartPlay(uint32_t cursor, uint32_t start, uint32_t end, bool loop, int wait)
{
    if (!m_playback) return false;
    EndPaneEdits();
    m_follow = true;
    m_searchPosition = 0;
    const uint32_t startMs = ClockToMs(start);
    const uint32_t endMs = end == kOpenEnd ? end : ClockToMs(end);
    const uint32_t cursorMs = ClockToMs(cursor);
    m_playback->ApplyPlaySettings();
    m_playback->SetPlayRegion(startMs, endMs, cursorMs);
    m_playback->SetLoop(loop, 0);
    m_playback->SetTempo(m_ruler.GetTempoAt(0));
    return m_playback->Play(cursorMs, wait) != 0;
}

bool CScoreWnd::PrepareAudio(bool deviceCheck)
{
    if (!m_playback) return false;
    // One wave per track: a song that came without them gets them now.
    if (m_playback->GetTrackWaveCount() != m_roll.GetTrackCount()) ResetTrackWaves();
    if (!m_playback->PrepareOutput(deviceCheck)) return false;
    return EncodeTracks();
}

// Walks the sequence's objects in list order. The loop index is the track index used for the waves
// and the roll. Tracks that already have a stream are skipped, and the continue still advances the
// index because the increment is in the loop header. Returns false if any track failed.
bool CScoreWnd::EncodeTracks()
{
    if (!m_sequence || !m_playback) return false;
    CWaitCursor wait;
    CxArdelMidiFile encoder;
    m_playback->SetupEncoder(encoder);
    const CSequenceTimeMap map = CArdelMidiClock::CreateSequenceTimeMap(m_sequence->GetMasterTrack());
    bool all = true;
    int index = 0;
    for (TrackPosition at = m_sequence->GetHeadObjectPosition(); at; ++index) {
        CSequenceObject* track = m_sequence->GetNextObject(at);
        if (m_playback->HasTrackStream(index)) continue;
        std::unique_ptr<CArdelMidiBuffer> stream(encoder.EncodeSequenceTrack({track, &map}));
        // A failed track leaves the others to be encoded still.
        if (!stream || !m_playback->SetTrackStream(index, std::move(stream))) all = false;
    }
    return all;
}

// Returns true with kSynthNothing when no track is played after synthesis, and with kSynthDone
// when there is no playback or rendering is already done. It fails while playing, on cancel, with
// more realtime tracks than allowed, on a failed verification or on a failed encoding. Otherwise
// the playback's render decides.
bool CScoreWnd::SynthesizeForPlay(int& result, bool verify, bool ask)
{
    if (IsPlaying()) {
        result = kSynthPlaying;
        return false;
    }
    int afterTracks = 0;
    int withTracks = 0;
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) {
        const int mode = m_roll.GetTrackAt(i)->GetPlayMode();
        if (mode == 0) ++afterTracks;
        if (mode == 1) ++withTracks;
    }
    if (afterTracks == 0) {
        result = kSynthNothing;
        return true;
    }
    if (!m_playback || m_playback->IsTrackSynthesized(-1)) {
        result = kSynthDone;
        return true;
    }
    if (ask && cx::MessageBox(kSynthesizeQuestion, "", cx::MB_OKCANCEL | cx::MB_ICONQUESTION) == cx::IDCANCEL) {
        result = kSynthCancelled;
        return false;
    }
    if (withTracks > kMaxRealtimeTracks || (verify && VerifyForPlay(kPlayCheckMask, true, 1) != 0) ||
        !EncodeTracks()) {
        result = kSynthFailed;
        return false;
    }
    return m_playback->RenderForPlay(this, result);
}

// Any pending timer action runs first. The stop button shows pressed while the player stops, and
// then the play and stop buttons are released.
void CScoreWnd::StopPlayback()
{
    const int pending = m_transportTimer;
    KillTransportTimers();
    if (pending) RunTimerAction(pending);
    update();
    CWaitCursor wait;
    m_panel.SetButtonState(CScoreButtonPanel::kTransportGroup, CScoreButtonPanel::kStop, PanelButtonGroup::kPressed);
    if (m_playback) m_playback->Stop();
    m_panel.CheckButton(CScoreButtonPanel::kTransportGroup, CScoreButtonPanel::kPlay, false);
    m_panel.SetButtonState(CScoreButtonPanel::kTransportGroup, CScoreButtonPanel::kStop, PanelButtonGroup::kUp);
    UpdateSynthesisButton();
}

void CScoreWnd::StopIfPlaying()
{
    if (IsPlaying()) StopPlayback();
    m_panel.ReleasePressed();
}

void CScoreWnd::UpdateSynthesisButton()
{
    // Without playback the button is shown up.
    const bool pending = m_playback && !m_playback->IsTrackSynthesized(-1);
    m_panel.SetPlayState(pending ? PanelButtonGroup::kNeedsSynthesis : PanelButtonGroup::kUp);
}

// Verifies with modes 1 and renders, then verifies with modes 3 before sending. A failure at any
// step ends the call silently.
void CScoreWnd::OnSynthPrep()
{
    if (!m_playback || VerifyForPlay(kPlayCheckMask, true, 1) != 0) return;
    int result = 0;
    if (!SynthesizeForPlay(result, false, false)) return;
    if (VerifyForPlay(kPlayCheckMask, true, 3) != 0) return;
    m_playback->SendTracksToHost();
}

// ---- positions

void CScoreWnd::GoToTop()
{
    // While playing, only the player moves; the cursor is left to the position notices. When
    // stopped, the cursor moves and scrolls into view.
    const uint32_t top = TopClock();
    if (m_playback) m_playback->SetSongPosition(ClockToMs(top));
    if (!IsPlaying()) SetCursorClock(top, true);
}

void CScoreWnd::GoToEnd()
{
    const uint32_t end = SequenceEnd();
    if (m_playback) m_playback->SetSongPosition(ClockToMs(end));
    if (!IsPlaying()) SetCursorClock(end, true);
}

// StepMeasure has already moved the cursor, so the player is sent to the cursor's time.
void CScoreWnd::SeekBackward()
{
    m_panel.ReleasePressed();
    if (m_playback) {
        m_playback->SetMessageWait(2);
        m_playback->SetSongPosition(CursorMs());
    }
    FollowOrWaitAfterSeek();
}

void CScoreWnd::SeekForward()
{
    m_panel.ReleasePressed();
    // Forward seeks only while the cursor lies before the song end.
    if (m_playback && m_ruler.m_cursorClock < m_ruler.GetSongEndClock()) {
        m_playback->SetMessageWait(2);
        m_playback->SetSongPosition(CursorMs());
    }
    FollowOrWaitAfterSeek();
}

void CScoreWnd::FollowOrWaitAfterSeek()
{
    // Live tracks restart behind the position: the cursor waits for the player's resume notice.
    if (IsPlaying() && !m_playback->IsReWireMode() && HasPlayWithSynthesisTrack()) {
        // Following stays off until kNotifyResumed arrives.
        m_resumeWait = true;
    } else {
        m_follow = true;
        m_resumeWait = false;
    }
}

void CScoreWnd::SeekToCursor()
{
    if (m_playback) m_playback->SetSongPosition(ClockToMs(m_ruler.m_seekClock));
}

// Rounds a clock to the nearest grid point, and a remainder of exactly half a step rounds down. If
// ClockToGrid leaves 290 of a 480-clock step for clock 1250, the result is 960 + 480 = 1440; a
// remainder of 240 for clock 1200 gives 960. The step is at least 1.
uint32_t CScoreWnd::NearestGridClock(uint32_t clock) const
{
    int32_t rest = 0;
    m_ruler.GetGridManager().ClockToGrid(static_cast<int32_t>(clock), &rest);
    tagGridResolution grid{};
    m_ruler.GetGridManager().GetGridResolution(&grid);
    const uint32_t step = static_cast<uint32_t>(std::max<int>(1, grid.gridResolution));
    clock -= static_cast<uint32_t>(rest);
    return static_cast<uint32_t>(rest) * 2 > step ? clock + step : clock;
}

// Forward goes to the next measure's start, capped at the song end. Backward goes to the current
// measure's start, or to the one before when the cursor is already on a measure start. No step
// goes before the first pre-measure. Returns false when the cursor would not move.
bool CScoreWnd::StepMeasure(bool forward, bool first)
{
    uint32_t clock = m_ruler.m_cursorClock;
    if (forward && first && m_playback && m_playback->IsReWireMode()) {
        // The host counts on the grid: the cursor goes to the nearest grid point first.
        clock = NearestGridClock(clock);
    }
    tagSongPosition position{};
    m_ruler.ClockToSongPosition(clock, position);
    const int firstMeasure = -m_ruler.GetPreMeasures();
    int32_t measure = position.measure;
    if (forward) {
        ++measure;
    } else if (position.beat == 0 && position.tick == 0) {
        --measure;
    }
    measure = std::max(measure, firstMeasure);
    uint32_t target = m_ruler.SongPositionToClock(measure, 0, 0);
    if (forward && target > m_ruler.GetSongEndClock()) target = m_ruler.GetSongEndClock();
    if (target == m_ruler.m_cursorClock) return false;
    SetCursorClock(target, true);
    return true;
}

// While playing, the step is ignored during a resume wait. Otherwise following is turned off so
// position notices do not pull the cursor back while it steps.
void CScoreWnd::OnTransportBackward()
{
    if (IsPlaying()) {
        if (m_resumeWait) return;
        m_follow = false;
    }
    KillTransportTimers();
    StepMeasure(false, true);
    RunHeldLoop(false);
}

void CScoreWnd::OnTransportForward()
{
    if (IsPlaying()) {
        if (m_resumeWait) {
            m_panel.ReleasePressed();
            return;
        }
        m_follow = false;
    }
    KillTransportTimers();
    StepMeasure(true, true);
    RunHeldLoop(true);
}

// Repeats measure steps while the button or its keypad key is held, by reading input in a loop
// with capture held. A mouse hold ends on button-up, and a key hold ends when the key-up releases
// the press. Afterwards the seek timer is started, so the player seeks once after stepping stops.
void CScoreWnd::RunHeldLoop(bool forward)
{
    const int timer = forward ? kTimerForwardRepeat : kTimerBackwardRepeat;
    const int button = forward ? CScoreButtonPanel::kForward : CScoreButtonPanel::kBackward;
    const int key = forward ? CScoreButtonPanel::kKeyPadPlus : CScoreButtonPanel::kKeyPadMinus;
    // A click already released (the command arrives after the press) has nothing to repeat.
    if (m_panel.IsPressOn()) {
        CInputScope input(m_dragInput, this);
        input->SetCapture();
        input->StartTimer(timer, kRepeatPeriod);
        bool held = true;
        bool done = false;
        while (!done && input->HasCapture()) {
            const InputEvent event = input->Next();
            const bool keyHold = m_panel.IsPressOn() && m_panel.GetPressKey() != CScoreButtonPanel::kKeyNone;
            switch (event.kind) {
            case InputKind::MouseMove:
                if (!keyHold) {
                    m_panel.OnMouseMove(kMkLButton, event.pos);
                    // Steps pause while the pointer is outside the button and resume when it comes
                    // back.
                    held = m_panel.GetButtonRect(CScoreButtonPanel::kTransportGroup, button).contains(event.pos);
                }
                break;
            case InputKind::KeyUp:
                if (keyHold && CScoreButtonPanel::PanelKeyOf(event.key, event.modifiers) == key) {
                    m_panel.OnKeyUp(event.key, event.modifiers);
                    done = !m_panel.IsPressOn();
                }
                break;
            case InputKind::Timer:
                if (event.timerId == timer && held) StepMeasure(forward, false);
                break;
            case InputKind::LButtonUp:
                if (!keyHold) {
                    m_panel.OnLButtonUp(0, event.pos);
                    done = true;
                }
                break;
            case InputKind::CaptureLost: done = true; break;
            default: break;  // key downs and presses are ignored while the button is held
            }
        }
        input->StopTimer(timer);
        input->ReleaseCapture();
    }
    StartTransportTimer(forward ? kTimerSeekForward : kTimerSeekBackward);
}

void CScoreWnd::OnTransportLoop()
{
    // The loop state is read from the button's checked state, and the player gets it together with
    // the cursor's time.
    m_loop = CScoreButtonPanel::IsButtonChecked(CScoreButtonPanel::kTransportGroup, CScoreButtonPanel::kLoop);
    if (m_playback) m_playback->SetLoop(m_loop, CursorMs());
}

// Moves to the later of the top clock and the shown start marker, taking only those before the
// cursor, or to 0 when neither is. With the top at 1920 and the start marker at 3840, a cursor at
// 5000 goes to 3840 and a cursor at 3000 goes to 1920.
void CScoreWnd::EndKeySeek()
{
    const uint32_t cursor = m_ruler.m_cursorClock;
    uint32_t target = 0;
    const uint32_t top = TopClock();
    if (top < cursor) target = top;
    if (m_ruler.IsStartMarkerShown() && m_ruler.GetStartMarker() < cursor) {
        target = std::max(target, m_ruler.GetStartMarker());
    }
    m_keySeek = false;
    if (m_playback) {
        m_playback->SetMessageWait(2);
        m_playback->SetSongPosition(ClockToMs(target));
    }
    SetCursorClock(target, true);
}

// ---- the play region

void CScoreWnd::ApplyPlayRegion()
{
    if (!m_playback) return;
    const uint32_t length = SequenceEnd();
    const uint32_t start = m_ruler.IsStartMarkerShown() ? ClockToMs(m_ruler.GetStartMarker()) : 0;
    const uint32_t end = m_ruler.IsEndMarkerShown() ? ClockToMs(m_ruler.GetEndMarker()) : std::max(ClockToMs(length), start);
    m_follow = false;
    m_playback->SetPlayRegion(start, end, CursorMs());
    m_follow = true;
}

// ---- cursor following

void CScoreWnd::MoveCursorToPlayTime(uint32_t ms)
{
    // The stored search hint is passed, so the clock search carries on across notices within a
    // run.
    const uint32_t clock = MsToClock(ms);
    const int x = m_ruler.ClockToWindowX(clock);
    const int cursorX = m_ruler.ClockToWindowX(m_ruler.m_cursorClock);
    // Within the few pixels left of the cursor the line would only flicker.
    if (x >= cursorX - 3 && x <= cursorX) return;
    SetCursorClock(clock, true);
}

// When following, a stopped ReWire player snaps the clock to the grid. A clock past the extent
// grows the extent, or is refused with false when it is at or past the song end. The view scrolls
// when the clock comes within 5% of either edge. The cursor and the seek clock move only when the
// clock changes.
bool CScoreWnd::SetCursorClock(uint32_t clock, bool follow)
{
    if (follow) {
        if (m_playback && m_playback->IsReWireMode() && !IsPlaying()) {
            clock = NearestGridClock(clock);
        }
        const uint32_t maximum = m_ruler.GetSongEndClock();
        if (clock >= m_songExtent) {
            if (clock >= maximum) return false;
            const uint32_t widthClocks = static_cast<uint32_t>(std::max(0, m_ruler.ScreenToClock(m_layout.roll.width())));
            // If the note area spans 3000 clocks and a bar is 1920, a cursor at 10000 grows the
            // extent to 13000 rounded down to whole bars, which is 11520.
            m_songExtent = std::min<uint32_t>((widthClocks + clock) / kBarClocks * kBarClocks, maximum);
            UpdateScrollBars();
        }
        const int width = m_layout.roll.width();
        const int margin = width * 5 / 100;
        const int x = m_ruler.ClockToScreen(static_cast<int32_t>(clock));
        const int viewStart = m_ruler.m_scrollPos;
        // With a width of 1000 the margin is 50, so a clock outside the view's 50..950 pixels is
        // scrolled to sit about 50 pixels in from the left edge.
        if (width > 0 && (x < viewStart + margin || x > viewStart + width - margin)) {
            ScrollTo(std::max(0, x - margin), m_roll.GetVerticalScroll());
            update();
        }
    }
    if (clock != m_ruler.m_cursorClock) {
        m_ruler.ShowCursor(nullptr, false);
        m_ruler.m_cursorClock = clock;
        m_ruler.m_seekClock = clock;
        m_ruler.ShowCursor(nullptr, true);
        update(m_layout.ctrlGraph);
    }
    return true;
}

void CScoreWnd::OnPlayFinished(uint32_t ms)
{
    uint32_t clock = MsToClock(ms);
    const uint32_t length = SequenceEnd();
    // A final time one clock short of the song end counts as the end.
    if (clock <= length && clock + 1 >= length) clock = length;
    if (clock <= m_ruler.m_cursorClock) return;
    // The cursor moves only forward. When the new clock falls on the same pixel, only the value
    // changes, without scrolling or repainting.
    if (m_ruler.ClockToWindowX(clock) > m_ruler.ClockToWindowX(m_ruler.m_cursorClock)) {
        SetCursorClock(clock, true);
    } else {
        m_ruler.m_cursorClock = clock;
    }
}

// ---- messages

void CScoreWnd::OnPlayerNotify(int code, uint32_t value)
{
    switch (code) {
    case kNotifyPosition:
        if (m_follow) MoveCursorToPlayTime(value);
        break;
    case kNotifyEnd: {
        if (m_panel.GetButtonState(CScoreButtonPanel::kTransportGroup, CScoreButtonPanel::kStop) ==
            PanelButtonGroup::kPressed) {
            m_panel.SetButtonState(CScoreButtonPanel::kTransportGroup, CScoreButtonPanel::kStop, PanelButtonGroup::kUp);
        }
        m_panel.CheckButton(CScoreButtonPanel::kTransportGroup, CScoreButtonPanel::kPlay, false);
        UpdateSynthesisButton();
        UpdateEditButtons();
        const bool rewire = m_playback && m_playback->IsReWireMode();
        if (m_follow && !rewire) OnPlayFinished(value);
        if (!rewire) m_follow = false;
        m_resumeWait = false;
        break;
    }
    case kNotifyResumed:
        if (m_resumeWait) {
            m_follow = true;
            m_resumeWait = false;
            SetCursorClock(MsToClock(value), true);
        }
        break;
    case kNotifyHostPosition:
        // Host positions are followed only when they jump ahead more than 120 clocks past the last
        // one followed or go back. Smaller steps forward are ignored, and the last clock is
        // updated only when it is followed.
        if (m_follow && (value > m_lastHostClock + 120 || value < m_lastHostClock)) {
            SetCursorClock(value, true);
            m_lastHostClock = value;
        }
        break;
    default: break;
    }
    if (m_playback) m_playback->OnPlayNotify(code, value);
}

// True when a visible modal top-level window has this window's frame in its parent chain.
bool CScoreWnd::IsFrameDialogOpen() const
{
    const QWidget* frame = window();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == frame || !top->isVisible() || !top->isModal()) continue;
        for (const QWidget* owner = top->parentWidget(); owner; owner = owner->parentWidget()) {
            if (owner == frame) return true;
        }
    }
    return false;
}

void CScoreWnd::OnPanelMessage(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Only panel events in the panel range are handled, and only in ReWire mode; the playback
    // turns each one into an action code.
    if (message < kFirstPanelEvent || message > kLastPanelEvent) return;
    if (!m_playback || !m_playback->IsReWireMode()) return;
    OnPanelAction(m_playback->OnPanelEvent(static_cast<int>(message), wParam, lParam));
}

// Acts on codes from the playback. Code 0 starts play when the checks pass and no track data is
// missing, unless the play method is neither 0 nor 1. Otherwise it stops the host and explains,
// but not over an open dialog. Code 6 stops play and marks the stop, and code 8 restarts only
// after such a stop. Code 10 closes the frame.
void CScoreWnd::OnPanelAction(int code)
{
    const auto pressPlay = [this] {
        if (m_panel.GetButtonState(CScoreButtonPanel::kTransportGroup, CScoreButtonPanel::kPlay) !=
            PanelButtonGroup::kLatched) {
            m_panel.CheckButton(CScoreButtonPanel::kTransportGroup, CScoreButtonPanel::kPlay, true);
        }
    };
    switch (code) {
    case 0: {
        const bool verified = VerifyForPlay(kPlayCheckMask, false, 3) == 0;
        const bool needsData = verified && m_playback->NeedsTrackData();
        if (verified && !needsData) {
            pressPlay();
            const int method = m_playback->GetPlayMethodForTracks();
            if (method != 0 && method != 1) {
                m_playback->StopReWire(1);
            } else {
                StartPlayback(0);
            }
            return;
        }
        m_playback->SendPanelCommand({107, 1});
        m_playback->StopReWire(1);
        if (IsFrameDialogOpen()) return;
        if (verified) {
            const int ready = m_playback->CheckTracksReady();
            const char* text = ready == 1 ? kHostNeedsRender : ready == 2 ? kHostNeedsSend : nullptr;
            if (text) cx::MessageBox(text, "", cx::MB_OK);
        } else {
            VerifyForPlay(kPlayCheckMask, true, 3);
        }
        return;
    }
    case 1: m_hostStopped = false; return;
    case 4: return;  // the send's wait cursor ends with the playback host
    case 5:
        pressPlay();
        StartPlayback(1);
        return;
    case 6:
        if (IsPlaying()) {
            m_hostStopped = true;
            m_resumeWait = true;
            m_playback->Stop();
        }
        return;
    case 7: m_resumeWait = false; return;
    case 8:
        if (m_hostStopped) {
            m_resumeWait = true;
            StartPlayback(1);
        }
        m_hostStopped = false;
        return;
    case 10:
        if (!IsFrameDialogOpen()) {
            QWidget* frame = window();
            // The close is queued so that it runs after this handler returns.
            QMetaObject::invokeMethod(frame, [frame] { frame->close(); }, Qt::QueuedConnection);
        } else {
            // Never dropped: asked again until the dialog is gone.
            Timers().Start(kTimerCloseRetry, kRepeatPeriod, [this](int fired) { OnTimer(fired); });
        }
        return;
    default: return;
    }
}

// ---- host tempos and the device file

void CScoreWnd::OnImportHostTempo()
{
    if (!m_playback || !m_sequence) return;
    const uint32_t length = SequenceEnd();
    const uint32_t startMs = m_ruler.IsStartMarkerShown() ? ClockToMs(m_ruler.GetStartMarker()) : 0;
    // Without an end marker the scan covers the song as it would last at 120 beats per minute.
    const uint32_t endMs = m_ruler.IsEndMarkerShown() ? ClockToMs(m_ruler.GetEndMarker())
                                                      : static_cast<uint32_t>(uint64_t{length} * 500 / 480);
    m_playback->RunHostTempoImport(this, m_playback->ClockToPPQ(CursorMs()), m_playback->ClockToPPQ(startMs),
                                   m_playback->ClockToPPQ(endMs));
    m_follow = true;
}

// Replaces the tempos between the first and the last record's clocks with the host's records,
// given as clock and tempo pairs. All selections are cleared first. Returns 1 only when every
// record was inserted; with no records nothing changes.
int CScoreWnd::ImportHostTempos()
{
    if (!m_playback || !m_sequence) return 0;
    const std::vector<std::pair<uint32_t, uint32_t>> records = m_playback->GetHostTempos();
    if (records.empty()) return 0;
    m_roll.SelectAll(false);
    m_ctrlPane.ClearSelection();
    m_ruler.DeselectAll();
    SetRedraw(false);
    // The removal is the undo step; the insertions below belong to it.
    if (m_ruler.RemoveTemposUndoable(records.front().first, records.back().first) < 0) {
        SetRedraw(true);
        return 0;
    }
    int inserted = 0;
    for (const auto& [clock, tempo] : records) {
        if (m_ruler.InsertTempo(clock, tempo, false)) ++inserted;
    }
    m_ruler.CommitTempoChanges();
    SetRedraw(true);
    m_ruler.Refresh(false);
    RefreshAfterTimeEdit();
    SetModified(-1, 1);
    update();
    return inserted == static_cast<int>(records.size()) ? 1 : 0;
}

bool CScoreWnd::BuildDeviceFileData(std::vector<uint8_t>& image)
{
    // The image is emptied first, so every failure leaves it empty. The result is true only when
    // saving gave a non-empty image.
    image.clear();
    if (!m_sequence || !m_playback) return false;
    if (VerifyForPlay(kSaveCheckMask, true, 3) != 0) return false;
    return m_playback->SaveSequenceImage(*m_sequence, image) && !image.empty();
}

// Removes every wave and adds one per roll track, in roll order, each with its track's play mode.
void CScoreWnd::ResetTrackWaves()
{
    if (!m_playback) return;
    m_playback->RemoveAllTrackWaves();
    for (int i = 0; i < m_roll.GetTrackCount(); ++i) m_playback->InsertTrackWave(i, m_roll.GetTrackAt(i)->GetPlayMode());
}
