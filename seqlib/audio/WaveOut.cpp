/*
 * Mixes the registered CWaveFile tracks into 16-bit blocks and plays them through a wave-out
 * device on a worker thread, or writes the mix to a new wave file. Play picks the first registered
 * slot as the reference track, allocates two device blocks and starts the worker, which opens the
 * device and refills whichever block the device hands back. Each refill runs MixBlock, which reads
 * every track under the track mutex, sums them, applies the master gains and posts position and
 * level notices. Stop posts a request to the worker queue and waits on the state condition until
 * the worker has closed the device and set m_stopped. MixDown reuses the same mixer without a
 * device, appending each mixed block to the output file.
 */
#include "seqlib/audio/WaveOut.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "platform/MessageBox.h"
#include "seqlib/audio/SampleClamp.h"
#include "seqlib/model/ByteOrder.h"

namespace {

constexpr uint32_t kMixDownFramesPerBlock = 1024;
// Tracks are read for playing through pages of at least this many frames: a few system calls
// a second per track instead of dozens.
constexpr uint32_t kPlayPageFrames = 16384;
// Stop waits this long for the worker, twice (before and after forcing its end).
constexpr auto kStopWait = std::chrono::milliseconds(3000);
// The two device blocks start as one frame of silence each, so that the device opens playing.
constexpr uint32_t kPrimeBytes = 4;

}  // namespace

CWaveOut::CWaveOut(cx::WaveOutDevices& devices, cx::ThreadPriorities& priorities)
    : m_devices(devices), m_priorities(priorities)
{
    // Every slot starts with routing 0, heard on the device.
    for (auto& r : m_routing) {
        r = 0;
    }
}

// Stop asks a running worker to close the device; the join then blocks until the thread has ended,
// so the object never goes away under a live worker.
CWaveOut::~CWaveOut()
{
    Stop();
    JoinWorker();
}

// ---- tracks ----------------------------------------------------------------------------------

int CWaveOut::RegisterTrack(CWaveFile* track, int slot)
{
    // A negative slot takes the lowest empty one; -1 means no slot is free or the slot is past the
    // end. Registering null just empties the slot, and the mutex keeps the mixer from seeing a
    // half-changed table.
    std::lock_guard lock(m_trackMutex);
    if (slot >= kTracks) {
        return -1;
    }
    if (slot < 0) {
        const auto empty = std::find(m_tracks.begin(), m_tracks.end(), nullptr);
        if (empty == m_tracks.end()) {
            return -1;
        }
        slot = static_cast<int>(empty - m_tracks.begin());
    }
    m_tracks[slot] = track;
    // Pages are only enlarged: 16384 frames at 44100 Hz means about three page loads a second.
    // SetFramesPerPage writes the track's pending frames first.
    if (track && track->GetFramesPerPage() < kPlayPageFrames) {
        track->SetFramesPerPage(kPlayPageFrames);
    }
    return slot;
}

int CWaveOut::UnregisterTrack(int slot)
{
    // Returns 1 for any slot in range, even one already empty; the track itself is not closed.
    if (slot < 0 || slot >= kTracks) {
        return 0;
    }
    std::lock_guard lock(m_trackMutex);
    m_tracks[slot] = nullptr;
    return 1;
}

void CWaveOut::UnregisterTrackAll()
{
    std::lock_guard lock(m_trackMutex);
    m_tracks.fill(nullptr);
}

CWaveFile* CWaveOut::GetTrack(int slot) const
{
    if (slot < 0 || slot >= kTracks) {
        return nullptr;
    }
    std::lock_guard lock(m_trackMutex);
    return m_tracks[slot];
}

int CWaveOut::GetRegisteredTrackCount() const
{
    std::lock_guard lock(m_trackMutex);
    return static_cast<int>(std::count_if(m_tracks.begin(), m_tracks.end(), [](auto* t) { return t != nullptr; }));
}

std::vector<std::string> CWaveOut::EnumWaveOutDevices() const
{
    return m_devices.Names();
}

int CWaveOut::EnumWaveOutDevices(const cx::WaveOutDevices& devices, std::vector<std::string>& list)
{
    // Fills list with the device names and returns how many there are.
    list = devices.Names();
    return static_cast<int>(list.size());
}

// ---- master settings -------------------------------------------------------------------------

void CWaveOut::UpdateMasterGains()
{
    // Linear pan law: g runs 0..1 as pan runs -1..1 and each side gets twice its share, so pan 0
    // leaves both gains at the volume. Example: pan -0.5 gives g 0.25, right 0.5 x volume, left
    // 1.5 x volume.
    const double g = (m_masterPan + 1.0) / 2.0;
    m_masterRightGain = 2.0 * g * m_masterVolumeRight;
    m_masterLeftGain = 2.0 * (1.0 - g) * m_masterVolumeLeft;
}

void CWaveOut::SetMasterVolume(double volume)
{
    m_masterVolumeLeft = m_masterVolumeRight = volume;
    UpdateMasterGains();
}

void CWaveOut::SetMasterVolume(double volume, double pan)
{
    // Pans outside -1..1, and any pan while the output is mono, fall back to the centre.
    m_masterPan = (pan >= -1.0 && pan <= 1.0 && m_channels != 1) ? pan : 0.0;
    SetMasterVolume(volume);
}

void CWaveOut::SetMasterPanpot(double pan)
{
    m_masterPan = (pan >= -1.0 && pan <= 1.0 && m_channels != 1) ? pan : 0.0;
    UpdateMasterGains();
}

int CWaveOut::SetMasterOutputChannels(uint16_t channels)
{
    // A play keeps the channels it started with; the next one takes these.
    if ((channels == 1 || channels == 2) && m_stopped) {
        m_format.channels = channels;
    }
    // m_channels is read by every Play and MixDown, so it changes even while playing; values other
    // than 1 and 2 are ignored, yet the call still reports 1.
    if (channels == 1 || channels == 2) {
        m_channels = channels;
    }
    return 1;
}

void CWaveOut::SetLatency(long milliseconds)
{
    m_latency = static_cast<uint32_t>(std::clamp<long>(milliseconds, kMinLatencyMs, 60'000));
}

uint32_t CWaveOut::LatencyBlocks(uint32_t rate, uint32_t latencyMs, uint32_t frameSize)
{
    // A zero frame size would divide by zero, so one block is the answer.
    if (frameSize == 0) {
        return 1;
    }
    // b = rate x latency / 1000 / frame size, at least one block
    const uint64_t blocks = uint64_t{rate} * std::max(latencyMs, kMinLatencyMs) / 1000 / frameSize;
    // Computed in 64 bits so rate x latency cannot overflow; e.g. 48000 Hz, 500 ms and a size of
    // 1024 give 24000 / 1024 = 23 blocks, when 500 is not below the minimum.
    return static_cast<uint32_t>(std::clamp<uint64_t>(blocks, 1, 0xFFFFFFFF));
}

void CWaveOut::SetLevelNotify(cx::PostTarget* left, cx::PostTarget* right, uint32_t message, uint16_t param,
                              uint32_t period)
{
    // Targets and message are always replaced, so nulls turn metering off in MixBlock; a new
    // period also restarts the count, so the first post comes period frames later.
    m_levelLeft = left;
    m_levelRight = right;
    m_levelMessage = message;
    if (param) {
        m_levelParam = param;
    }
    if (period) {
        m_levelPeriod = period;
        m_levelCountdown = period;
    }
}

// ---- ReWire routing --------------------------------------------------------------------------

void CWaveOut::SetRouting(int track, int value)
{
    // Routing 1 keeps a track read but out of the device mix during a play.
    if (track >= 0 && track < kTracks) {
        m_routing[track] = value;
    }
}

void CWaveOut::SetTrackOut(int n)
{
    // Device output is wanted only when the output type is not 1 and at least one of the first n
    // tracks has routing 0; n of 0 or less wants none, and Play then starts no worker.
    int wanted = 0;
    if (m_outputDeviceType != 1) {
        for (int i = 0; i < std::min(n, kTracks); ++i) {
            if (m_routing[i] == 0) {
                wanted = 1;
                break;
            }
        }
    }
    m_deviceOutputWanted = wanted;
}

void CWaveOut::REWIRE_WaveOut(uint32_t message, uint32_t wParam, uint32_t lParam)
{
    cx::PostTarget* window = m_notifyWindow;
    if (m_rewirePlayMode && window) {
        window->Post(message, wParam, static_cast<int32_t>(lParam));
    }
}

void CWaveOut::REWIRE_WaveOut(uint32_t lParam)
{
    REWIRE_WaveOut(m_notifyMessage, m_positionCode, lParam);
}

void CWaveOut::REWIRE_WaveOutEnd()
{
    cx::PostTarget* window = m_notifyWindow;
    if (window && m_rewirePlayMode) {
        window->Post(m_notifyMessage, m_endCode, -1);
    }
    // The target is dropped even when nothing was posted, so later notices of this play stop.
    m_notifyWindow = nullptr;
}

// ---- notifications ---------------------------------------------------------------------------

void CWaveOut::PostMessageToScoreWnd(uint32_t message, uint32_t code, long samples)
{
    cx::PostTarget* window = m_notifyWindow;
    if (!window || m_rewirePlayMode) {
        return;
    }
    // milliseconds = samples x 1000 / rate, rounded to the nearest
    const int64_t scaled = int64_t{samples} * 1000;
    // Rounds half away from zero: 1000 samples at 44100 Hz give (1000000 + 22050) / 44100 = 23 ms,
    // -1000 give -23. A rate of 0 gives 0 ms.
    const int64_t half = m_sampleRate / 2;
    const int64_t ms = m_sampleRate ? (scaled >= 0 ? scaled + half : scaled - half) / int64_t{m_sampleRate} : 0;
    // The end notice clears the skip count, so it is never swallowed; other notices are dropped,
    // one per call, while m_messageWait is above zero.
    if (code == m_endCode) {
        m_messageWait = 0;
    }
    if (m_messageWait > 0) {
        --m_messageWait;
        return;
    }
    window->Post(message, code, static_cast<intptr_t>(ms));
}

void CWaveOut::PostPosition(uint32_t referencePointer)
{
    // With two blocks in flight, the position posted is the one recorded two mixes ago, where the
    // audio the device has just played ends; the new pointer waits in the same slot for its turn.
    PostMessageToScoreWnd(m_notifyMessage, m_positionCode, m_blockPositions[m_nextBlock]);
    m_blockPositions[m_nextBlock] = referencePointer;
    m_nextBlock ^= 1;
}

void CWaveOut::LevelNotify(float left, float right)
{
    // Peaks are kept on the 16-bit scale, capped at 4e9 so the conversion to uint32_t stays in
    // range; full scale 1.0 gives 32767.
    m_leftPeak = std::max(m_leftPeak, static_cast<uint32_t>(std::min(std::fabs(left) * 32767.0f, 4.0e9f)));
    m_rightPeak = std::max(m_rightPeak, static_cast<uint32_t>(std::min(std::fabs(right) * 32767.0f, 4.0e9f)));
    // Peaks accumulate until the countdown runs out, then both go out and restart; period 441 at
    // 44100 Hz gives ten posts a second, and a zero period counts as one.
    if (--m_levelCountdown > 0) {
        return;
    }
    if (m_levelLeft) {
        m_levelLeft->Post(m_levelMessage, m_levelParam, m_leftPeak);
    }
    if (m_levelRight) {
        m_levelRight->Post(m_levelMessage, m_levelParam, m_rightPeak);
    }
    m_leftPeak = m_rightPeak = 0;
    m_levelCountdown = m_levelPeriod ? m_levelPeriod : 1;
}

// ---- the block mixer -------------------------------------------------------------------------

int CWaveOut::MixOut(uint8_t* block)
{
    // Outside a play, as in mixdown, routing is ignored, so every registered track is heard.
    const bool playing = !m_stopped;
    return MixBlock(block, false, playing, m_notifyWindow.load() != nullptr);
}

int CWaveOut::MixOut2(uint8_t* block, int notify)
{
    // Adds to what the block already holds and always applies routing.
    return MixBlock(block, true, true, notify != 0);
}

int CWaveOut::MixBlock(uint8_t* block, bool add, bool applyRouting, bool notify)
{
    // The block must hold this many frames of little-endian 16-bit samples, 2 bytes a frame in
    // mono and 4 in stereo.
    const uint32_t frames = m_framesPerBlock;
    const bool mono = m_mixChannels == 1;
    m_sumLeft.assign(frames, 0.0);
    m_sumRight.assign(frames, 0.0);
    m_trackLeft.resize(frames);
    m_trackRight.resize(frames);
    int result = 0;
    bool referenceHeld = false;
    uint32_t referencePointer = 0;
    {
        std::lock_guard lock(m_trackMutex);
        const int loop = m_loop;
        // Track by track: the sums of a frame still add the tracks in slot order.
        for (int slot = 0; slot < kTracks; ++slot) {
            CWaveFile* track = m_tracks[slot];
            if (!track) {
                continue;
            }
            if (slot == m_referenceTrack) {
                referenceHeld = true;
            }
            // result becomes 1 while any track still has frames to give; with no tracks it stays
            // 0, which ends both playback and mixdown.
            result |= track->ReadSamplesForPlay(m_trackLeft.data(), m_trackRight.data(), frames, loop);
            if (applyRouting && m_routing[slot] == 1) {
                continue;  // read, so that it keeps its place, but not heard
            }
            if (mono) {
                for (uint32_t i = 0; i < frames; ++i) {
                    // Mono output takes the average of a track's two sides.
                    m_sumLeft[i] += (double{m_trackLeft[i]} + m_trackRight[i]) / 2.0;
                }
            } else {
                for (uint32_t i = 0; i < frames; ++i) {
                    m_sumLeft[i] += m_trackLeft[i];
                    m_sumRight[i] += m_trackRight[i];
                }
            }
        }
        if (referenceHeld) {
            // Read after every track was read, so it is where the next block starts.
            referencePointer = m_tracks[m_referenceTrack]->GetCurrentPlayPointer();
        }
    }
    // ReWire with every track on its own channels: the device gets silence.
    const bool silenced = applyRouting && m_outputDeviceType == 1;
    // Mute zeroes the output, yet the meter below still sees the unmuted level.
    const double mute = m_masterMute ? 0.0 : 1.0;
    const double gainLeft = m_masterLeftGain;
    const double gainRight = m_masterRightGain;
    const bool meter = m_levelLeft || m_levelRight;
    // A sum of 1.0 at gain 1 gives 32768, which saturates to 32767; -1.0 gives -32768 exactly.
    const double scaleLeft = mute * gainLeft * 32768.0;
    const double scaleRight = mute * gainRight * 32768.0;
    // In add mode the new sample is added to the one already there, saturating instead of
    // wrapping: 30000 plus 10000 gives 32767.
    auto store = [add](uint8_t* at, double value) {
        int16_t sample = cx::SaturateToInt16(value);
        if (add) {
            sample = cx::SaturatingAdd16(static_cast<int16_t>(ReadLe16(at)), sample);
        }
        WriteLe16(at, static_cast<uint16_t>(sample));
    };
    for (uint32_t i = 0; i < frames; ++i) {
        const double left = silenced ? 0.0 : m_sumLeft[i];
        const double right = silenced ? 0.0 : (mono ? left : m_sumRight[i]);
        if (meter) {
            LevelNotify(static_cast<float>(left * gainLeft), static_cast<float>(right * gainRight));
        }
        if (mono) {
            // A mono frame uses the mean of both master gains, so the master pan does not change
            // its level.
            store(block + 2 * i, left * (scaleLeft + scaleRight) / 2.0);
        } else {
            store(block + 4 * i, left * scaleLeft);
            store(block + 4 * i + 2, right * scaleRight);
        }
    }
    // In add mode the position is posted only when the reference track is present.
    if (notify && m_notifyWindow.load() && (!add || referenceHeld)) {
        PostPosition(referencePointer);
    }
    return result;
}

// ---- play and stop ---------------------------------------------------------------------------

void CWaveOut::SetPlayParameters(const std::string& device, cx::PostTarget* window, uint32_t message,
                                 uint16_t positionCode, uint32_t sampleRate, int loop)
{
    // The block is a tenth of a second: 44100 Hz gives 4410 frames. Play rebuilds the rate as ten
    // times that, so 11025 Hz becomes 1102 frames and 11020 Hz.
    m_pending = {device, window, message, positionCode, sampleRate / 10, loop};
}

void CWaveOut::TakePlayParameters()
{
    // Copies everything but the block size; the device index and format are set only by Play.
    m_deviceName = m_pending.device;
    m_notifyWindow = m_pending.window;
    m_notifyMessage = m_pending.message;
    m_positionCode = m_pending.positionCode;
    m_loop = m_pending.loop;
}

int CWaveOut::Play()
{
    return Play(m_pending.device, m_pending.window, m_pending.message, m_pending.positionCode,
                m_pending.framesPerBlock, m_pending.loop);
}

int CWaveOut::Play(const std::string& device, cx::PostTarget* window, uint32_t message, uint16_t positionCode,
                   uint32_t framesPerBlock, int loop)
{
    // A play already running is left as it is and counts as success.
    if (!m_stopped) {
        return 1;
    }
    // A worker that ended on its own, at the end of the tracks or on a failed open, is joined
    // before a new one is made.
    JoinWorker();
    const uint32_t index = m_devices.Find(device);
    if (index == cx::WaveOutDevices::kNotFound) {
        return 0;
    }
    {
        std::lock_guard lock(m_trackMutex);
        const auto first = std::find_if(m_tracks.begin(), m_tracks.end(), [](auto* t) { return t != nullptr; });
        if (first == m_tracks.end()) {
            return 0;
        }
        // The first registered slot becomes the reference track whose play pointer feeds the
        // position notices.
        m_referenceTrack = static_cast<int>(first - m_tracks.begin());
    }
    // A block must hold at least the frame of silence the device starts with.
    if (framesPerBlock < kPrimeBytes / 2 || framesPerBlock > 1'000'000) {
        return 0;
    }
    // The mixer keeps this channel count for the whole play.
    m_mixChannels = m_channels;
    m_format = cx::WaveFormat{m_channels, 10 * framesPerBlock, 16};
    m_framesPerBlock = framesPerBlock;
    // Example: stereo at 4410 frames gives a block alignment of 4 and 17640 bytes a block.
    m_blockBytes = m_format.BlockAlign() * framesPerBlock;
    m_sampleRate = 10 * framesPerBlock;

    m_mixBuffer.reset(new (std::nothrow) uint8_t[2 * size_t{m_blockBytes}]());
    if (!m_mixBuffer) {
        return 0;
    }
    for (int k = 0; k < 2; ++k) {
        m_headers[k] = cx::WaveHeader{};
        m_headers[k].lpData = m_mixBuffer.get() + k * size_t{m_blockBytes};
        // Both blocks first go out with only 4 bytes, one silent stereo frame or two mono ones, so
        // the device hands them back at once and OnBlockDone starts the real mixing.
        m_headers[k].dwBufferLength = kPrimeBytes;
    }
    m_deviceName = device;
    m_deviceIndex = index;
    m_loop = loop;
    CheckRewireOut();
    // The target is known before the worker starts, so that no notice of this play is lost.
    m_notifyWindow = window;
    m_notifyMessage = message;
    m_positionCode = positionCode;

    // With nothing for the device, Play reports success without a worker and m_stopped stays true.
    if (!m_deviceOutputWanted) {
        m_mixBuffer.reset();
        return 1;
    }
    cx::ThreadMessage stale;
    // Messages left from an earlier play are drained so the new worker does not act on them.
    while (m_workerQueue.Peek(stale, true)) {
    }
    {
        std::lock_guard lock(m_stateMutex);
        m_started = false;
    }
    m_stopped = false;
    m_feedState = 2;
    m_closing = false;
    // The queue exists before the thread, so the open request cannot be lost.
    m_workerQueue.Post(kOpenRequest, 0, 0);
    m_worker = std::thread([this] { waveOutThread(); });
    std::unique_lock lock(m_stateMutex);
    // Returns once the device opened or the worker ended; a failed open also sets m_started, so
    // Play still returns 1 then.
    m_stateChanged.wait(lock, [this] { return m_started || m_stopped; });
    return 1;
}

int CWaveOut::Stop()
{
    if (m_stopped) {
        JoinWorker();
        return 1;
    }
    auto waitStopped = [this] {
        std::unique_lock lock(m_stateMutex);
        return m_stateChanged.wait_for(lock, kStopWait, [this] { return m_stopped.load(); });
    };
    m_workerQueue.Post(kStopRequest, 0, 0);
    // Still running after the first wait: a forced end makes the worker leave its loop. If it is
    // still running after the second wait, it is not joined and Stop returns 1 all the same.
    if (!waitStopped()) {
        m_workerQueue.Post(kForcedEnd, 0, 0);
        waitStopped();
    }
    if (m_stopped) {
        JoinWorker();
    }
    return 1;
}

void CWaveOut::JoinWorker()
{
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

int CWaveOut::SeekPlayPointer(long position, int mode)
{
    // Every registered track moves together; the result is always 0.
    std::lock_guard lock(m_trackMutex);
    for (CWaveFile* track : m_tracks) {
        if (track) {
            track->SeekPlayPointer(static_cast<uint32_t>(position), mode);
        }
    }
    return 0;
}

// ---- the worker ------------------------------------------------------------------------------

void CWaveOut::waveOutThread()
{
    m_priorities.SetCurrentThreadPriority(cx::kThreadPriorityTimeCritical);
    bool running = true;
    cx::ThreadMessage msg;
    // Device notices arrive in the same queue as requests, so every device call happens on this
    // thread in order; the loop ends on a close notice, a forced end, a failed open or when Get
    // returns false.
    while (running && m_workerQueue.Get(msg)) {
        switch (msg.message) {
        case kOpenRequest: running = OnOpenRequest(); break;
        case cx::MM_WOM_OPEN: OnDeviceOpen(); break;
        case cx::MM_WOM_DONE: running = OnBlockDone(reinterpret_cast<cx::WaveHeader*>(msg.lParam)); break;
        case cx::MM_WOM_CLOSE: running = false; break;
        case kStopRequest:
            if (!m_closing) {
                BeginClosing();
            }
            break;
        case kForcedEnd:
            if (m_device) {
                // The device was still held when forced to end; WorkerFinished releases it after
                // the box.
                cx::MessageBox("wav device close error", "CANTORIX", cx::MB_OK);
            }
            running = false;
            break;
        default: break;
        }
    }
    WorkerFinished();
}

bool CWaveOut::OnOpenRequest()
{
    // The device posts its open, done and close notices into the worker queue.
    const cx::WaveResult result = m_devices.Open(m_deviceIndex, m_format, &m_workerQueue, m_device);
    if (result == cx::WaveResult::Ok) {
        return true;
    }
    // The caller may wait for the start on the thread that shows message boxes: report the start
    // before the box.
    {
        std::lock_guard lock(m_stateMutex);
        m_started = true;
    }
    m_stateChanged.notify_all();
    PostMessageToScoreWnd(m_notifyMessage, 3, m_blockPositions[m_nextBlock]);
    m_positionCode = 3;
    std::string text = "Cannot output waves (" + cx::WaveOutErrorText(result) + ")";
    text.resize(std::min<size_t>(text.size(), 256));
    cx::MessageBox(text, "CANTORIX", cx::MB_OK | cx::MB_ICONERROR | cx::MB_SYSTEMMODAL);
    return false;
}

void CWaveOut::OnDeviceOpen()
{
    if (!m_device) {
        return;
    }
    for (cx::WaveHeader& h : m_headers) {
        m_device->Prepare(&h);
        m_device->Write(&h);
    }
    {
        std::lock_guard lock(m_trackMutex);
        CWaveFile* reference = m_tracks[m_referenceTrack];
        // Both slots start at the reference pointer, so the first two position notices repeat
        // where play begins.
        m_blockPositions[0] = m_blockPositions[1] = reference ? reference->GetCurrentPlayPointer() : 0;
    }
    m_nextBlock = 0;
    m_device->Restart();
    {
        std::lock_guard lock(m_stateMutex);
        // Setting m_started under the mutex and notifying releases the Play call waiting for it.
        m_started = true;
    }
    m_stateChanged.notify_all();
}

void CWaveOut::BeginClosing()
{
    m_closing = true;
    if (m_device) {
        m_device->Reset();
    }
    // Reset hands every queued block back with the done flag; with none outstanding the device
    // can close at once.
    const bool outstanding = std::any_of(std::begin(m_headers), std::end(m_headers),
                                         [](const cx::WaveHeader& h) { return h.dwFlags & (cx::WHDR_DONE | cx::WHDR_INQUEUE); });
    // Closing waits until both blocks came back: each done notice clears its flag in OnBlockDone
    // and calls here again, and the call that finds neither flagged unprepares and closes, whose
    // close notice ends the worker loop.
    if (!outstanding && m_device) {
        for (cx::WaveHeader& h : m_headers) {
            m_device->Unprepare(&h);
        }
        m_device->Close();
    }
}

bool CWaveOut::OnBlockDone(cx::WaveHeader* header)
{
    if (header != &m_headers[0] && header != &m_headers[1]) {
        return true;
    }
    if (!(header->dwFlags & cx::WHDR_DONE)) {
        return true;  // already handled
    }
    // Clearing the flag marks the notice handled; a repeat notice is then ignored and BeginClosing
    // no longer counts the block as outstanding.
    header->dwFlags &= ~cx::WHDR_DONE;
    if (m_closing) {
        BeginClosing();
        return true;
    }
    // The prime blocks were 4 bytes; from now on each block goes out full size.
    header->dwBufferLength = m_blockBytes;
    const bool notify = m_notifyWindow.load() != nullptr;
    switch (m_feedState) {
    case 2:
        // When every track has ended, this last mixed block, its tail silent, is still written and
        // feeding moves on to one block of silence.
        if (!MixOut(header->lpData)) {
            m_feedState = 1;
        }
        m_device->Write(header);
        break;
    case 1:
        // One silent block is queued behind the last mixed one; the next done notice is then the
        // last mixed block finishing.
        std::memset(header->lpData, 0, m_blockBytes);
        m_feedState = 0;
        if (notify) {
            PostMessageToScoreWnd(m_notifyMessage, m_positionCode, m_blockPositions[m_nextBlock]);
        }
        m_device->Write(header);
        break;
    default:
        // The last mixed block has played: the final position goes out, then the end code with the
        // reference pointer; the silent block still queued comes back through the Reset in
        // BeginClosing.
        if (notify) {
            PostMessageToScoreWnd(m_notifyMessage, m_positionCode, m_blockPositions[m_nextBlock]);
            if (m_endCode) {
                uint32_t pointer = 0;
                {
                    std::lock_guard lock(m_trackMutex);
                    CWaveFile* reference = m_tracks[m_referenceTrack];
                    pointer = reference ? reference->GetCurrentPlayPointer() : 0;
                }
                PostMessageToScoreWnd(m_notifyMessage, m_endCode, pointer);
            }
        }
        BeginClosing();
        break;
    }
    return true;
}

void CWaveOut::WorkerFinished()
{
    // Device and buffer are released before m_stopped is set, so a new Play never meets them still
    // held; setting it under the mutex keeps the waiters in Play and Stop from missing the notify.
    m_device.reset();
    m_mixBuffer.reset();
    {
        std::lock_guard lock(m_stateMutex);
        m_stopped = true;
    }
    m_stateChanged.notify_all();
}

// ---- mixdown ---------------------------------------------------------------------------------

double CWaveOut::Db2Amplitude(double db)
{
    // Example: -6 dB gives about 0.501, 0 dB gives 1.
    return std::pow(10.0, db / 20.0);
}

double CWaveOut::Amplitude2Db(double amplitude)
{
    // Example: 0.5 gives about -6.02 dB.
    return 20.0 * std::log10(amplitude);
}

int CWaveOut::AudioMixDown(const char* path, tagMixDownTrack* tracks, int count, int)
{
    // The unnamed argument is ignored; this form sets the output format, the other leaves it to
    // the output file.
    return MixDown(path, tracks, count, true);
}

int CWaveOut::AudioMixDown(const char* path, tagMixDownTrack* tracks, int count)
{
    return MixDown(path, tracks, count, false);
}

int CWaveOut::MixDown(const char* path, tagMixDownTrack* tracks, int count, bool setFormat)
{
    // Refuses while playing or while any track is registered, since mixdown takes slots 0..count-1
    // for itself; count 0 is allowed and gives a file with no frames.
    if (!path || count > kTracks || count < 0 || (count > 0 && !tracks) || GetRegisteredTrackCount() > 0 ||
        !m_stopped) {
        return 0;
    }
    // Every entry is checked before any track is changed, so a null entry leaves all tracks as
    // they were.
    for (int i = 0; i < count; ++i) {
        if (!tracks[i].track) {
            return 0;
        }
    }
    for (int i = 0; i < count; ++i) {
        const double amplitude = Db2Amplitude(tracks[i].gain);
        tracks[i].track->SetPlayDuration(tracks[i].start, tracks[i].end);
        tracks[i].track->SetAmplitudes(amplitude, amplitude, tracks[i].pan);
        RegisterTrack(tracks[i].track, i);
    }
    m_loop = 0;
    m_framesPerBlock = kMixDownFramesPerBlock;
    m_mixChannels = m_channels;
    const uint32_t align = 2u * m_channels;
    std::vector<uint8_t> block(size_t{align} * kMixDownFramesPerBlock);

    std::error_code ec;
    // Any existing file is deleted first, errors ignored, so Open starts from no file.
    std::filesystem::remove(path, ec);
    CWaveFile out;
    if (!out.Open(path)) {
        return 0;
    }
    if (setFormat) {
        // A mixdown before any play has no rate of its own: it takes the first track's.
        uint32_t rate = m_sampleRate;
        if (rate == 0 && count > 0) {
            WAVEFORMATEX source{};
            tracks[0].track->GetWaveFormat(source);
            rate = source.nSamplesPerSec;
        }
        // 44100 Hz is the fallback when neither a play nor the first track gives a rate.
        rate = rate ? rate : 44100;
        // PCM tag 1; at 44100 Hz stereo, 4-byte frames give 176400 bytes a second.
        const WAVEFORMATEX format{1, m_channels, rate, align * rate, static_cast<uint16_t>(align), 16, 0};
        out.SetLength(0);
        out.SetWaveFormat(format);
        // In this form every track starts at the first track's start frame; in the other, at 0.
        SeekPlayPointer(count > 0 ? static_cast<long>(tracks[0].start) : 0, 0);
    } else {
        SeekPlayPointer(0, 0);
    }
    // Mixing stops at the first block in which no track gave a frame; that block is not written,
    // so the file holds whole 1024-frame blocks, the last padded with silence.
    while (MixOut(block.data())) {
        for (uint32_t i = 0; i < kMixDownFramesPerBlock; ++i) {
            const uint8_t* frame = block.data() + size_t{i} * align;
            const uint16_t first = ReadLe16(frame);
            // A mono block has one sample a frame, passed as both left and right to AppendSample.
            const uint16_t second = m_channels == 2 ? ReadLe16(frame + 2) : first;
            out.AppendSample(first, second);
        }
    }
    out.Close();
    return 1;
}
