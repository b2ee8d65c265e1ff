/*
 * Plays a CxMidiSequence from a periodic tick. StartPlay resets the play clock to the sequence's
 * current time, fetches the first event and, unless runTimer is false, starts a thread that calls
 * OnTimer every kPeriodMs while holding the shared recursive lock. Each tick advances the play
 * time by the wall-clock difference, sends every fetched event that has come due, and posts
 * progress; when the sequence runs dry, play ends with a notification. Channel messages go out
 * packed as short messages, tempo and time-signature metas only become notifications, and system
 * exclusive data goes out through m_long in parts, one part per tick. StopPlay silences every
 * channel, joins the timer and drops the output and the sequence.
 */
#include "seqlib/midi/MidiPlayer.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <filesystem>

#include "platform/Clock.h"
#include "platform/MessageQueue.h"

namespace {

class RtOutput : public IMidiOutput {
public:
    // Owns the opened port; the destructor swallows RtMidi's exceptions so destruction never
    // throws.
    explicit RtOutput(std::unique_ptr<RtMidiOut> out) : m_out(std::move(out)) {}
    ~RtOutput() override
    {
        try {
            m_out->closePort();
        } catch (...) {
        }
    }
    void SendShort(uint32_t packed) override
    {
        // The status sits in the low byte and decides the message length, which trims the three
        // bytes; a length of 0 or less still sends the status byte alone.
        const uint8_t status = packed & 0xFF;
        const int length = CxMidiTrack::GetMidiEventLength(status);
        std::vector<unsigned char> bytes = {status, static_cast<uint8_t>(packed >> 8), static_cast<uint8_t>(packed >> 16)};
        bytes.resize(length > 0 ? static_cast<size_t>(length) : 1);
        Send(bytes);
    }
    void SendLong(const uint8_t* bytes, size_t n) override { Send(std::vector<unsigned char>(bytes, bytes + n)); }

private:
    void Send(const std::vector<unsigned char>& bytes)
    {
        try {
            m_out->sendMessage(&bytes);
        } catch (...) {
            // A device that went away loses the message; playing goes on.
        }
    }
    std::unique_ptr<RtMidiOut> m_out;
};

}  // namespace

CxMidiPlayer& CxMidiPlayer::Instance()
{
    // Built on first use; its destructor runs at process exit and stops any play still going.
    static CxMidiPlayer player;
    return player;
}

std::unique_ptr<IMidiOutput> CxMidiPlayer::OpenDevice(int deviceId)
{
    // Without the ALSA sequencer there are no MIDI ports to open; asking would only print
    // the MIDI system's complaints.
    std::error_code ec;
    if (!std::filesystem::exists("/dev/snd/seq", ec)) {
        return nullptr;
    }
    try {
        auto out = std::make_unique<RtMidiOut>();
        out->setErrorCallback([](RtMidiError::Type, const std::string&, void*) {}, nullptr);
        const unsigned ports = out->getPortCount();
        // A negative id maps to port 0, so -1 picks the first port; an id at or past the port
        // count gives null.
        const unsigned port = deviceId < 0 ? 0u : static_cast<unsigned>(deviceId);
        if (port >= ports) {
            return nullptr;
        }
        out->openPort(port, "CANTORIX");
        if (!out->isPortOpen()) {
            return nullptr;
        }
        return std::make_unique<RtOutput>(std::move(out));
    } catch (...) {
        return nullptr;  // no MIDI system here: play to no device
    }
}

void CxMidiPlayer::Post(uintptr_t wParam, intptr_t lParam)
{
    if (m_notify) {
        m_notify->Post(kNotifyMessage, wParam, lParam);
    }
}

CxMidiPlayer::~CxMidiPlayer()
{
    StopPlay();
}

// The thread handle is taken out under the lock but joined outside it, because the timer thread
// takes m_lock on each round and joining while holding the lock could deadlock. A thread cannot
// join itself, so a call made on the timer thread detaches the handle instead.
void CxMidiPlayer::JoinTimer()
{
    std::thread timer;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_stopTimer = true;
        timer = std::move(m_timer);
    }
    if (timer.joinable()) {
        if (timer.get_id() == std::this_thread::get_id()) {
            timer.detach();
        } else {
            timer.join();
        }
    }
}

int CxMidiPlayer::StartPlay(CxMidiSequence* sequence, cx::PostTarget* notify, std::unique_ptr<IMidiOutput> output,
                            bool runTimer)
{
    if (IsPlaying() || !sequence) {
        return 0;
    }
    // A play that ended through EndPlay leaves m_timer joinable, and assigning to a joinable
    // std::thread calls std::terminate, so it is joined here first.
    JoinTimer();  // the timer of a play that ended by itself
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Checked again under the lock in case another thread started a play after the IsPlaying
    // check.
    if (m_playing) {
        return 0;
    }
    m_sequence = sequence;
    m_notify = notify;
    // A null output opens the chosen device, which may itself be null; the play then runs
    // silently.
    m_output = output ? std::move(output) : OpenDevice(m_deviceId);
    m_long.assign(kLongBuffer, 0);
    m_playTime = sequence->GetSequenceTime();
    m_nextProgress = m_playTime + 100;
    m_nextClick = m_playTime;
    m_started = false;
    m_havePending = false;
    m_sysexSent = 0;
    m_playing = true;
    FetchNext();
    if (runTimer) {
        m_stopTimer = false;
        m_timer = std::thread([this] {
            // Deadline scheduling: next moves by kPeriodMs on each round, so a slow tick shortens
            // the next sleep instead of drifting. The signed difference survives the counter
            // wrapping; next 1000 and now 1013 give a wait of -3, which becomes a sleep of 0.
            uint32_t next = cx::GetTickCount();
            for (;;) {
                {
                    std::lock_guard<std::recursive_mutex> l(m_lock);
                    if (m_stopTimer || !m_playing) {
                        return;
                    }
                    OnTimer(cx::GetTickCount());
                }
                next += kPeriodMs;
                const uint32_t now = cx::GetTickCount();
                const int32_t wait = static_cast<int32_t>(next - now);
                cx::Sleep(wait > 0 ? static_cast<uint32_t>(wait) : 0);
            }
        });
    }
    return 1;
}

bool CxMidiPlayer::FetchNext()
{
    tagEvent e;
    if (!m_sequence->GetEvent(&e)) {
        m_havePending = false;
        return false;
    }
    m_pending = e;
    // The sequence's time right after this read is when the event is due; m_sysexSent is reset so
    // a new system exclusive event starts from its status byte.
    m_pendingTime = m_sequence->GetSequenceTime();
    m_havePending = true;
    m_sysexSent = 0;
    return true;
}

bool CxMidiPlayer::SendPending()
{
    const tagEvent& e = m_pending;
    // Channel and meta events are finished in one call (true); metas other than tempo (3, 24-bit
    // value) and time signature (4, four bytes packed low-first) are dropped.
    if (e.status < 0xF0) {
        if (m_output) {
            m_output->SendShort(uint32_t{e.status} | uint32_t{e.data1} << 8 | uint32_t{e.data2} << 16);
        }
        return true;
    }
    if (e.status == 0xFF) {
        if (e.data1 == 0x51 && e.length >= 3) {
            Post(3, static_cast<intptr_t>(uint32_t{e.data[0]} << 16 | uint32_t{e.data[1]} << 8 | e.data[2]));
        } else if (e.data1 == 0x58 && e.length >= 4) {
            Post(4, static_cast<intptr_t>(uint32_t{e.data[0]} | uint32_t{e.data[1]} << 8 | uint32_t{e.data[2]} << 16 |
                                          uint32_t{e.data[3]} << 24));
        }
        return true;
    }
    // System exclusive: an 0xF0 event goes out with its status byte (at most 65535 data bytes
    // per part); the rest, and 0xF7 continuations, go out in parts of at most 64 KB.
    size_t n = 0;
    // Worked case, length 70000: the first part sends 0xF0 plus 65535 data bytes (65536 in all),
    // and the next tick sends the remaining 4465.
    if (m_sysexSent == 0 && e.status == 0xF0) {
        m_long[0] = 0xF0;
        n = std::min<size_t>(e.length, kLongBuffer - 1);
        std::copy(e.data, e.data + n, m_long.begin() + 1);
        m_sysexSent = static_cast<uint32_t>(n);
        n += 1;
    } else {
        n = std::min<size_t>(e.length - m_sysexSent, kLongBuffer);
        std::copy(e.data + m_sysexSent, e.data + m_sysexSent + n, m_long.begin());
        m_sysexSent += static_cast<uint32_t>(n);
    }
    if (m_output && n) {
        m_output->SendLong(m_long.data(), n);
    }
    return false;
}

void CxMidiPlayer::AdvancePlayTime(uint32_t now)
{
    if (m_started) {
        // Unsigned subtraction: a last tick of 0xFFFFFFF0 and now 0x10 give 32 ms.
        m_playTime += now - m_lastTick;  // the millisecond count wraps: the difference does not
    }
    m_started = true;
    m_lastTick = now;
}

void CxMidiPlayer::DebugTimerProc(uint32_t now)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_playing) {
        return;
    }
    AdvancePlayTime(now);
    // Tempo is microseconds per quarter, so 500000 gives a click every 500 ms; the floor of 1
    // keeps the loop below finite.
    const uint32_t beat = std::max<uint32_t>(1, m_sequence->GetSequenceTempo() / 1000);
    while (m_nextClick <= m_playTime) {
        if (m_output) {
            m_output->SendShort(0x90 | 64u << 8);
            m_output->SendShort(0x90 | 64u << 8 | 127u << 16);
        }
        m_nextClick += beat;
    }
}

void CxMidiPlayer::OnTimer(uint32_t now)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_playing) {
        return;
    }
    AdvancePlayTime(now);
    // A system exclusive event with bytes left stays pending for the next tick. Once its last part
    // is out, the next event is fetched and the tick still returns. A failed fetch breaks out, and
    // play ends below.
    while (m_havePending && m_pendingTime <= m_playTime) {
        const bool longMessage = !SendPending();
        const bool more = longMessage && m_sysexSent < m_pending.length;
        if (!more && !FetchNext()) {
            break;
        }
        if (longMessage) {
            return;  // a long message ends this tick
        }
    }
    if (!m_havePending) {
        EndPlay();
        return;
    }
    if (m_playTime >= m_nextProgress) {
        Post(2, static_cast<intptr_t>(m_playTime));
        m_nextProgress = m_playTime + 100;
    }
}

// Only clears the flag; the timer thread exits at its next check, and its handle is joined by the
// next StartPlay or StopPlay.
void CxMidiPlayer::EndPlay()
{
    m_playing = false;
    Post(1, static_cast<intptr_t>(m_playTime));
}

int CxMidiPlayer::StopPlay()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_output) {
            OutAllNoteOff(m_output.get());
        }
        // Clearing the flag before JoinTimer makes the timer loop return, so the join finishes.
        m_playing = false;
    }
    JoinTimer();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_output.reset();
    m_sequence = nullptr;
    return 1;
}

int CxMidiPlayer::IsPlaying() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_playing ? 1 : 0;
}

uint32_t CxMidiPlayer::GetPlayTime() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_playTime;
}

int CxMidiPlayer::OutMidiMessage(uint32_t packed, IMidiOutput* output)
{
    if (output) {
        output->SendShort(packed);
        return 1;
    }
    // Without an output, a device is opened for this one message and closed when the function
    // returns.
    auto device = OpenDevice(m_deviceId);
    if (!device) {
        return 0;
    }
    device->SendShort(packed);
    return 1;
}

int CxMidiPlayer::OutAllNoteOff(IMidiOutput* output)
{
    std::unique_ptr<IMidiOutput> own;
    if (!output) {
        own = OpenDevice(m_deviceId);
        output = own.get();
    }
    if (!output) {
        return 0;
    }
    for (uint32_t channel = 0; channel < 16; ++channel) {
        // Controller 123 (All Notes Off) on each of the 16 channels.
        output->SendShort((0xB0 | channel) | 123u << 8);
    }
    return 1;
}
