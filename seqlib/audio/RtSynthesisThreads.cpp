// The two workers of CRtSynthesis while it plays with synthesis, and the rings between them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/MessageBox.h"
#include "seqlib/audio/EngineClock.h"
#include "seqlib/audio/RtSynthesis.h"
#include "seqlib/audio/SampleClamp.h"
#include "seqlib/model/ByteOrder.h"

namespace {

// Waits between polls of the workers. A zero or negative time gives up the rest of the time slice
// instead of sleeping, which is how the synthesis thread idles between rounds with SleepMs(0).
void SleepMs(int ms)
{
    if (ms <= 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// Brings any value, negative differences included, into 0..blocks-1, so ring arithmetic can
// subtract indexes freely. For example, Wrap(-3, 5000) = ((-3 % 5000) + 5000) % 5000 = 4997, and
// Wrap(5000, 5000) = 0.
int16_t Wrap(int value, int blocks)
{
    return static_cast<int16_t>(((value % blocks) + blocks) % blocks);
}

}  // namespace

// ---- starting and stopping ------------------------------------------------------------------

int CRtSynthesis::RTS_DoSynthesis()
{
    // m_realTime comes from RTS_SetSynthesisParam. Without it, the tracks were rendered beforehand
    // and nothing is synthesized here.
    return m_realTime ? RTS_PlayWithSynthesis() : RTS_PlayAfterSynthesis();
}

int CRtSynthesis::RTS_PlayWithSynthesis()
{
    // The engine instances must exist before the position check, because RTS_CheckPlay deletes
    // them again when the position turns out to be invalid.
    if (!RTS_CreateZGN()) {
        return 0;
    }
    if (!RTS_CheckPlayPos()) {
        // Returns 1 without starting a thread. The later RTS_Play sees m_playPositionValid at 0
        // and posts the end code instead of playing.
        return 1;
    }
    return RTS_StartSynthesis();
}

int CRtSynthesis::RTS_CheckPlayPos()
{
    m_playPositionValid = 1;
    if (m_rtsLoop) {
        return 1;
    }
    RTS_GetEndPosition();
    // With the loop off, play needs more than 20 ms before the region end. With end 10000 and
    // position 9985, 9985 + 20 = 10005 is not below 10000, so play is refused. The 64-bit sum
    // keeps a position near 2^32 from wrapping.
    if (uint64_t{m_songPosition} + 20 < m_regionEnd) {
        return 1;
    }
    m_playPositionValid = 0;
    return 0;
}

int CRtSynthesis::RTS_StartSynthesis()
{
    // Threads left from an earlier run are joined before their objects are reused. Assigning a new
    // thread to a joinable std::thread would terminate the program.
    if (m_outputThread.joinable()) {
        m_outputThread.join();
    }
    if (m_synthesisThread.joinable()) {
        m_synthesisThread.join();
    }
    cx::ThreadMessage stale;
    // Drains end and start-over messages left from an earlier run so that they cannot stop or
    // reset the new thread at once.
    while (m_synthesisQueue.Peek(stale, true)) {
    }
    m_stop = 0;
    m_errorCode = 0;
    m_synthesisError = 0;
    // Set before the thread exists, so a fetch by the output thread returns 2 ("not yet") and
    // never 0 ("no more").
    m_synthesisActive = 1;  // until the thread has made its first pass, it counts as producing
    m_starvedFetches = 0;
    m_synthesisThread = std::thread([this] { SynthesisThread(); });
    return 1;
}

int CRtSynthesis::RTS_Play()
{
    if (!m_realTime) {
        // Without real-time synthesis, the base part plays the rendered tracks. Its result only
        // feeds m_playRunning, and the call reports 1 either way.
        const int r = CWaveOut::Play();
        m_playRunning = r;
        return 1;
    }
    TakePlayParameters();
    // An invalid position already posted the end code in RTS_CheckPlay, so 1 is returned without
    // an output thread.
    if (!RTS_CheckPlay()) {
        return 1;
    }
    if (m_outputThread.joinable()) {
        m_outputThread.join();
    }
    cx::ThreadMessage stale;
    while (m_outputQueue.Peek(stale, true)) {
    }
    // Set before the thread starts, because the output thread's refill logic and the synthesis
    // thread's loop wait both read it.
    m_playRunning = 1;
    m_outputThread = std::thread([this] { OutputThread(); });
    return 1;
}

int CRtSynthesis::RTS_CheckPlay()
{
    if (m_playPositionValid) {
        return 1;
    }
    RTS_DeleteZGN();
    // The notify target hears the end at the region end at once, as if play had run out.
    PostMessageToMsgDestination(m_notifyMessage, m_endCode, RTS_MsToSample(m_regionEnd, m_rate));
    return 0;
}

void CRtSynthesis::RTS_StopSynthesis()
{
    // Clearing the loop and raising m_stop breaks every wait loop of both workers, so the joins
    // below cannot block on a loop mark.
    m_rtsLoop = 0;
    m_stop = 1;
    m_synthesisQueue.Post(kSynthesisEnd, 0, 0);
    // The output thread ends the run and joins the synthesis thread itself; only without one
    // is the synthesis thread joined here.
    if (m_outputThread.joinable()) {
        // The output thread's finish calls RTS_TerminateSynthesis, which joins the synthesis
        // thread. It is therefore joined first, and the second join only acts when no output
        // thread ran.
        m_outputThread.join();
    }
    if (m_synthesisThread.joinable()) {
        m_synthesisThread.join();
    }
}

void CRtSynthesis::RTS_TerminateSynthesis(uint64_t samples)
{
    // Runs on the output thread as its last step. The stop flag ends the synthesis loop before the
    // join, and the instances are deleted only after the thread that steps them is gone.
    m_stop = 1;
    if (m_synthesisThread.joinable()) {
        m_synthesisThread.join();
    }
    RTS_DeleteZGN();
    PostMessageToMsgDestination(m_notifyMessage, m_endCode, samples);
    // Later posts are dropped, since PostMessageToMsgDestination does nothing without a target.
    // The end notice is therefore sent once per run.
    m_notifyWindow = nullptr;
}

void CRtSynthesis::RTS_PlayDoneError()
{
    char text[320];
    // Reset and step failures carry the engine's nonzero result in m_errorDetail. A device failure
    // carries the text the output thread built when the open failed.
    switch (m_errorCode) {
    case kErrorReset:
        std::snprintf(text, sizeof text, "ZGNReset Failed! (%d)", m_errorDetail.load());
        cx::MessageBox(text, kSynthesisCaption, cx::MB_OK | cx::MB_ICONERROR);
        break;
    case kErrorStep:
        std::snprintf(text, sizeof text, "Cannot synthesize the track(s)! (%d)", m_errorDetail.load());
        cx::MessageBox(text, kSynthesisCaption, cx::MB_OK | cx::MB_ICONERROR);
        break;
    case kErrorDevice: cx::MessageBox(m_errorText, kSynthesisCaption, cx::MB_OK | cx::MB_ICONERROR); break;
    default: break;
    }
    // Cleared so that the same failure is shown only once.
    m_errorCode = 0;
}

void CRtSynthesis::PostMessageToMsgDestination(uint32_t message, uint16_t code, uint64_t samples)
{
    if (cx::PostTarget* window = m_notifyWindow) {
        // The position travels in milliseconds, converted from output samples at the current rate.
        window->Post(message, code, static_cast<intptr_t>(RTS_SampleToMs(samples)));
    }
}

void CRtSynthesis::RTS_PASSeekSample(long frame, int mode)
{
    // -1: the play-range start, where a loop resumes.
    SeekPlayPointer(frame < 0 ? 0 : frame, mode);
}

// ---- changes while playing ------------------------------------------------------------------

void CRtSynthesis::RTS_ChangePlayRegion(uint32_t start, uint32_t end, uint32_t position)
{
    // Ignored unless an output thread is playing. Otherwise the values would only be overwritten
    // by the next RTS_SetPlayParam.
    if (!m_outputThread.joinable() || !m_playRunning) {
        return;
    }
    {
        // The region and both positions change under one lock, so the synthesis thread never
        // copies a position that lies outside a half-written region.
        std::lock_guard lock(m_positionLock);
        m_regionStart = start;
        m_regionEnd = end;
        m_currentPosition = position;
        m_songPosition = position;
    }
    // The output thread answers by resetting the device, pausing stepping and having the synthesis
    // start over at m_songPosition.
    m_outputQueue.Post(kOutputChanged, 0, 0);
}

void CRtSynthesis::RTS_ChangeSongPosition(uint32_t ms)
{
    if (!m_outputThread.joinable() || !m_playRunning) {
        return;
    }
    {
        std::lock_guard lock(m_positionLock);
        m_songPosition = ms;
        m_currentPosition = ms;
        // The requested position is reported before any wrap below.
        PostMessageToMsgDestination(m_notifyMessage, m_positionCode, RTS_MsToSample(ms, m_rate));
        const uint32_t start = m_regionStart;
        const uint32_t end = m_regionEnd;
        // The position wraps to the region start when it reaches the end of a looping region, or
        // of an empty region (start == end). For example, with region 1000..5000, loop on and ms
        // 6000, play goes on at 1000. With the loop off, it stays at 6000.
        if ((start != end && ms >= end && m_rtsLoop) || (start == end && ms >= end)) {
            m_currentPosition = start;
            m_songPosition = start;
        }
    }
    m_outputQueue.Post(kOutputChanged, 0, 0);
}

void CRtSynthesis::RTS_StartOverAt(uint32_t ms)
{
    // Needs only a running synthesis thread. The output thread is not told, so the reader of the
    // rings must follow the reset indexes itself.
    if (!m_synthesisThread.joinable()) {
        return;
    }
    {
        std::lock_guard lock(m_positionLock);
        m_songPosition = ms;
        m_currentPosition = ms;
    }
    // The synthesis thread resets every engine, copies m_songPosition into m_currentPosition and
    // clears the rings before it steps again.
    m_synthesisQueue.Post(kSynthesisStartOver, 0, 0);
}

void CRtSynthesis::RTS_ChangeLoop(int loop, uint32_t ms)
{
    if (!m_outputThread.joinable() || !m_playRunning) {
        return;
    }
    {
        std::lock_guard lock(m_positionLock);
        m_rtsLoop = loop;
        // A position at or past the region end, or any position in an empty region, becomes the
        // region start.
        const uint32_t at = (m_regionStart == m_regionEnd || ms >= m_regionEnd) ? m_regionStart.load() : ms;
        m_currentPosition = at;
        m_songPosition = at;
    }
    m_outputQueue.Post(kOutputChanged, 0, 0);
}

// ---- rings ----------------------------------------------------------------------------------

int CRtSynthesis::RTS_AppendSample(int track, const int16_t* samples, int count, int mode)
{
    // A count of 0 returns 0 and writes nothing, not even in mode 1.
    if (count == 0) {
        return 0;
    }
    tagRtsInfo& ring = m_rings[static_cast<size_t>(track)];
    const int blocks = ring.blocks;
    // A ring is full when one more block would reach the output's read block. One block always
    // stays free, so write == read means empty, not full.
    auto full = [&] { return Wrap(ring.write + 1, blocks) == m_readBlock.load(std::memory_order_acquire); };
    // Waits only while the output plays or waits out its start delay. The wait ends on stop, on a
    // pause for a start over, or when the AppendSampleCall hook returns 0; the base hook always
    // returns 1.
    while ((m_outputPlaying || m_outputWaiting) && !m_stop && !m_pauseStepping && full()) {
        SleepMs(50);
        if (!AppendSampleCall()) {
            break;
        }
    }
    // Mode != 0 closes the current block whatever its fill, and writes none of the samples.
    if (mode != 0) {
        return RTS_UpdaatWriteIndex(track);
    }
    const uint32_t frameSize = RTS_GetFrameSize();
    const uint32_t channels = m_mixChannels;
    for (int i = 0; i < count; ++i) {
        // The frame index is block x frame size + fill. For a frame size F, block 3, fill 10 and
        // two channels, the bytes start at (3F + 10) x 4.
        const size_t frame = size_t{static_cast<uint16_t>(ring.write)} * frameSize + static_cast<uint16_t>(ring.fill);
        uint8_t* at = ring.samples.data() + frame * 2 * channels;
        for (uint32_t c = 0; c < channels; ++c) {
            // The engine's mono sample is copied into every mix channel as little-endian 16-bit.
            WriteLe16(at + 2 * c, static_cast<uint16_t>(samples[i]));
        }
        // A block counts only when it holds a whole frame size of samples. A partial block stays
        // unpublished.
        if (static_cast<uint32_t>(++ring.fill) >= frameSize) {
            RTS_UpdaatWriteIndex(track);
        }
    }
    return 1;
}

int CRtSynthesis::RTS_UpdaatWriteIndex(int track)
{
    tagRtsInfo& ring = m_rings[static_cast<size_t>(track)];
    // Each ring advances its own write index. The shared m_writeBlock only follows the slowest
    // track, in PublishWriteBlock.
    ring.write = Wrap(ring.write + 1, ring.blocks);
    ring.fill = 0;
    ++m_trackBlocks[static_cast<size_t>(track)];
    PublishWriteBlock();
    return 1;
}

void CRtSynthesis::PublishWriteBlock()
{
    // A block is ready once every track has completed it: at 48 and 96 kHz the engines deliver
    // in bursts, and a silent track runs at an even pace.
    const int64_t done = *std::min_element(m_trackBlocks.begin(), m_trackBlocks.end());
    // Block counts grow without bound and are folded into the ring here. With 5,000 blocks and a
    // slowest track at 12003, the write block is 3003.
    m_writeBlock.store(Wrap(static_cast<int>(done % m_ringBlocks), m_ringBlocks), std::memory_order_release);
}

int CRtSynthesis::RTS_MarkWriteIndex(int track)
{
    // Only the call for the last track acts. The synthesis thread calls this for every track in
    // turn, so the mark is set once, after all of them.
    if (track != m_trackCount - 1) {
        return 1;
    }
    // Only one loop mark can be pending. The output thread clears it when the buffer holding the
    // mark comes back.
    while (m_loopMark.load() != kNoMark && !m_stop) {
        SleepMs(1);
    }
    // Every ring goes on from the shared write block: a faster track's blocks past it would
    // play as the region's start.
    const int64_t done = *std::min_element(m_trackBlocks.begin(), m_trackBlocks.end());
    const int16_t mark = Wrap(static_cast<int>(done % m_ringBlocks), m_ringBlocks);
    for (size_t k = 0; k < m_rings.size(); ++k) {
        m_rings[k].marked = mark;
        m_rings[k].write = mark;
        m_rings[k].fill = 0;
        m_trackBlocks[k] = done;
    }
    // The write block is published before the mark, so the output thread never sees a mark beyond
    // the ready blocks.
    m_writeBlock.store(mark, std::memory_order_release);
    m_loopMark.store(mark, std::memory_order_release);
    return 1;
}

int CRtSynthesis::RTS_IsBlkOk(uint32_t n) const
{
    // Counts the published blocks between read and write. With 5,000 blocks, write 10 and read
    // 4990 give 20. Zero ready always answers 0, even for n 0.
    const int ready = Wrap(m_writeBlock.load(std::memory_order_acquire) - m_readBlock.load(), m_ringBlocks);
    return ready > 0 && static_cast<uint32_t>(ready) >= n ? 1 : 0;
}

int CRtSynthesis::RTS_GetWaveOutSilentData(uint32_t& bytes, uint8_t*& data, uint32_t blocks, int buffer)
{
    std::vector<uint8_t>& out = m_outputBuffers[buffer - 1];
    // Silence of the requested blocks in the output format: frame size x 2 bytes x channels per
    // block.
    bytes = RTS_GetFrameSize() * 2u * m_mixChannels * blocks;
    out.assign(bytes, 0);
    data = out.data();
    return 1;
}

int CRtSynthesis::RTS_GetWaveOutData_2(uint32_t& bytes, uint8_t*& data, uint32_t maxBlocks, int buffer,
                                       uint32_t& blocks, int& reachedMark)
{
    reachedMark = 0;
    const int16_t read = m_readBlock.load();
    const int16_t mark = m_loopMark.load(std::memory_order_acquire);
    int ready = 0;
    if (mark == kNoMark) {
        // Without a mark, everything up to the shared write block is available.
        ready = Wrap(m_writeBlock.load(std::memory_order_acquire) - read, m_ringBlocks);
        if (ready == 0) {
            // An empty ring means "come back" while synthesis is still active, and "no more" once
            // it has ended.
            return m_synthesisActive ? 2 : 0;
        }
        if (static_cast<uint32_t>(ready) > maxBlocks) {
            ready = static_cast<int>(maxBlocks);
        } else if (static_cast<uint32_t>(ready) < maxBlocks && m_synthesisActive) {
            return 2;
        }
    } else {
        // With a mark pending, the fetch never passes it. Blocks after the mark already belong to
        // the region's start.
        ready = Wrap(mark - read, m_ringBlocks);
        if (ready == 0) {
            return m_synthesisActive ? 2 : 0;
        }
        if (static_cast<uint32_t>(ready) <= maxBlocks) {
            // The buffer ends exactly at the mark. Once it plays back, the output thread jumps its
            // position to the region start.
            reachedMark = 1;
        } else {
            ready = static_cast<int>(maxBlocks);
        }
    }
    blocks = static_cast<uint32_t>(ready);
    const uint32_t frameBytes = 2u * m_mixChannels;
    const uint32_t blockBytes = RTS_GetFrameSize() * frameBytes;
    std::vector<uint8_t>& out = m_outputBuffers[buffer - 1];
    bytes = blockBytes * blocks;
    // The buffer starts zeroed, because each track is added into it with saturation.
    out.assign(bytes, 0);
    data = out.data();
    for (int k = 0; k < m_trackCount; ++k) {
        RTS_WaveDataTrackMix(k, data, bytes, blockBytes * static_cast<uint32_t>(read));
    }
    // Blocks are handed back only after every track has been mixed. Releasing earlier would let
    // the synthesis thread overwrite them during the mix.
    m_readBlock.store(Wrap(read + ready, m_ringBlocks), std::memory_order_release);
    return 1;
}

void CRtSynthesis::RTS_WaveDataTrackMix(int track, uint8_t* out, uint32_t bytes, uint32_t ringOffset)
{
    // Muted tracks add nothing, so the buffer keeps the other tracks' sum.
    if (m_mute[track]) {
        return;
    }
    RTS_SetMasterPlayParam();
    const tagRtsInfo& ring = m_rings[static_cast<size_t>(track)];
    const uint32_t channels = m_mixChannels;
    const uint32_t frameBytes = 2u * channels;
    const auto ringBytes = static_cast<uint32_t>(ring.samples.size());
    const double leftGain = m_leftGain[track];
    const double rightGain = m_rightGain[track];
    const double mute = m_masterMute ? 0.0 : 1.0;
    const double masterLeft = m_masterLeft * 32768.0 * mute;
    const double masterRight = m_masterRight * 32768.0 * mute;
    // The offset wraps inside the loop as well, so one buffer may span the ring's end and continue
    // at block 0.
    uint32_t at = ringOffset % ringBytes;
    for (uint32_t o = 0; o + frameBytes <= bytes; o += frameBytes) {
        // one frame: value / 32768 x track gain, then x master gain, added saturating
        const auto left = static_cast<int16_t>(ReadLe16(ring.samples.data() + at));
        // A mono ring feeds the same sample to both sides.
        const auto right = channels == 2 ? static_cast<int16_t>(ReadLe16(ring.samples.data() + at + 2)) : left;
        // For example, 16384 / 32768 = 0.5. With a track gain of 1 and a master of 1, 0.5 x 32768
        // = 16384 is added to the frame.
        const double l = left / 32768.0 * leftGain;
        const double r = right / 32768.0 * rightGain;
        uint8_t* frame = out + o;
        if (channels == 2) {
            WriteLe16(frame, static_cast<uint16_t>(cx::SaturatingAdd16(static_cast<int16_t>(ReadLe16(frame)),
                                                                       cx::SaturateToInt16(l * masterLeft))));
            WriteLe16(frame + 2, static_cast<uint16_t>(cx::SaturatingAdd16(static_cast<int16_t>(ReadLe16(frame + 2)),
                                                                           cx::SaturateToInt16(r * masterRight))));
        } else {
            // Mono output averages both sides after gains, and averages both master gains.
            const double v = (l + r) / 2.0 * (masterLeft + masterRight) / 2.0;
            WriteLe16(frame, static_cast<uint16_t>(
                                 cx::SaturatingAdd16(static_cast<int16_t>(ReadLe16(frame)), cx::SaturateToInt16(v))));
        }
        at += frameBytes;
        if (at >= ringBytes) {
            at = 0;
        }
    }
}

// ---- the synthesis thread -------------------------------------------------------------------

int CRtSynthesis::RTS_MoveTo(CArdelMidiBuffer* stream, uint32_t ms)
{
    // Scans from the first entry for the first one at or after ms, then steps back over it with
    // ReadPrevEntry. When it is the first entry, the scan instead seeks to the beginning again.
    stream->SeekToBegin();
    tagArdelMidiEntry entry{};
    uint32_t index = 0;
    while (stream->ReadNextEntry(&entry)) {
        if (entry.time >= ms) {
            if (index == 0) {
                stream->SeekToBegin();
            } else {
                stream->ReadPrevEntry(&entry);
            }
            return 1;
        }
        ++index;
    }
    // Every entry lies before ms. The stream is left past its last entry, and the caller treats
    // the track as silent.
    return 0;
}

void CRtSynthesis::SynthesisFailed(int code, int detail)
{
    // The detail is stored before the code, and both before m_stop, so RTS_PlayDoneError never
    // shows a code without its detail.
    m_errorDetail = detail;
    m_errorCode = code;
    m_synthesisError = 1;
    m_stop = 1;
}

bool CRtSynthesis::ResetEngines()
{
    for (int h : m_handles) {
        // Any nonzero result stops at that instance. The remaining instances are not reset, and
        // the run ends.
        const int r = m_zgn.Reset(h);
        if (r != 0) {
            SynthesisFailed(kErrorReset, r);
            return false;
        }
    }
    return true;
}

void CRtSynthesis::SynthesisStartOver()
{
    // Clears the pause the output thread set while it asked for this start over.
    m_pauseStepping = 0;
    ChangePos_RTS_SynthesisThreadCall();
    for (tagRtsInfo& ring : m_rings) {
        ring.read = ring.write = ring.fill = 0;
        ring.marked = kNoMark;
    }
    std::fill(m_trackBlocks.begin(), m_trackBlocks.end(), 0);
    m_writeBlock.store(0, std::memory_order_release);
    m_readBlock.store(0, std::memory_order_release);
    m_loopMark.store(kNoMark, std::memory_order_release);
    // Counted last. WaitForStartOver on the output thread watches this counter, so the thread only
    // goes on once the indexes above are zero.
    ++m_startOvers;
}

void CRtSynthesis::SynthesisNewPass(std::vector<TrackWork>& work)
{
    m_synthesisActive = 1;
    m_synthesisError = 0;
    m_loopRestart = 0;
    const uint32_t current = m_currentPosition;
    // Synthesis begins a lead time before play. With current 5000 ms and lead 300, it starts at
    // 4700, and at 0 when the lead exceeds the position.
    const uint32_t start = current > m_leadTime ? current - m_leadTime : 0;
    for (int k = 0; k < m_trackCount; ++k) {
        TrackWork& w = work[static_cast<size_t>(k)];
        w = TrackWork{};
        // Aligned down to an engine step, so every step window begins on a multiple of the step.
        w.stepPosition = SamplesAt44100(start) / kEngineStep * kEngineStep;
        w.silenceDue = 0;
        // The chase is made at the play position, not at the lead-in start. Its table goes out
        // with the track's first step.
        RTS_ChaseEvent(k, current);
        CArdelMidiBuffer* stream = RTS_GetArdelMidiBuffer(k);
        // A track produces only with a stream, a successful seek and at least one entry. Otherwise
        // it delivers pacing silence.
        w.producing = stream && RTS_MoveTo(stream, start) && stream->ReadNextEntry(&w.entry);
        w.exhausted = !w.producing;
        w.nextEventTime = w.producing ? SamplesAt44100(w.entry.time) : 0;
    }
}

int32_t CRtSynthesis::SilenceFor(TrackWork& w) const
{
    // What the converter would deliver for one step on average: 256 x rate / 44100.
    w.silenceDue += int64_t{kEngineStep} * m_rate;
    const auto count = static_cast<int32_t>(w.silenceDue / 44100);
    w.silenceDue -= int64_t{count} * 44100;
    return count;
}

bool CRtSynthesis::SynthesisStep(int track, TrackWork& w, std::vector<int16_t>& samples)
{
    const auto k = static_cast<size_t>(track);
    CArdelMidiBuffer* stream = m_streams[k];
    std::vector<ZGNStepEvent>& events = m_stepEvents[k];
    // A track whose entries are all read goes silent once its step passes the stream's end time,
    // so the engine's tail plays out until then.
    if (w.exhausted && stream && w.stepPosition >= SamplesAt44100(stream->GetEndTimePosition())) {
        w.producing = false;
    }
    // A chase table left pending by SynthesisNewPass is kept, so it goes out with this first step.
    if (!m_chasePending[k]) {
        events.clear();
    }
    m_chasePending[k] = 0;
    if (!w.exhausted && stream) {
        // Events whose time lies before this step go with it, at their offset: one step later
        // than an offline render.
        while (w.nextEventTime < w.stepPosition) {
            ReadEntryBytes(stream, w.entry, m_entryBytes);
            AppendStepEvents(m_entryBytes.data(), static_cast<uint32_t>(m_entryBytes.size()),
                             static_cast<uint32_t>(w.nextEventTime % kEngineStep), events);
            if (stream->ReadNextEntry(&w.entry)) {
                w.nextEventTime = SamplesAt44100(w.entry.time);
            } else {
                w.exhausted = true;
                // With no entries left, the next event time becomes the end time, which stops the
                // loop above on later steps.
                w.nextEventTime = SamplesAt44100(stream->GetEndTimePosition());
                break;
            }
        }
    }
    const uint32_t regionEnd = m_regionEnd;
    // Steps past the region end minus the lead time get no events, so no new notes start in the
    // lead-in of a loop.
    if (regionEnd != kOpenRegionEnd && w.stepPosition > SamplesAt44100(regionEnd > m_leadTime ? regionEnd - m_leadTime : 0)) {
        events.clear();
    }
    const uint32_t frameSize = RTS_GetFrameSize();
    int32_t count = 0;
    if (w.producing) {
        // The engine writes at most a frame size of samples into a buffer that has 16 spare, and
        // it reports the count it delivered.
        ZGNStepBuffer out{static_cast<int32_t>(frameSize), samples.data()};
        const int32_t r = m_zgn.DoStepSynthesis(m_handles[k], static_cast<int32_t>(events.size()), events.data(), &out);
        if (r != 0) {
            SynthesisFailed(kErrorStep, r);
            return false;
        }
        count = out.count;
    } else {
        count = SilenceFor(w);
        std::fill_n(samples.begin(), count, int16_t{0});
    }
    const uint32_t current = m_currentPosition;
    // A step whose window ends before the play position is synthesized but not written. This lets
    // the lead-in bring the engine's voices to the play position without being heard. A position
    // of 0 writes every step.
    const bool beforePlay = current != 0 && w.stepPosition + kEngineStep < SamplesAt44100(current);
    if (!beforePlay) {
        RTS_AppendSample(track, samples.data(), count, 0);
    }
    events.clear();
    // The engine synthesized the window whatever the converter delivered.
    w.stepPosition += kEngineStep;
    return true;
}

// The thread steps the tracks round-robin, one step per track each round, and checks its messages
// after every track.
void CRtSynthesis::SynthesisThread()
{
    m_priorities.SetCurrentThreadPriority(m_synthesisPriority);
    for (int h : m_handles) {
        m_zgn.Start(h);
    }
    const auto n = static_cast<size_t>(m_trackCount);
    std::vector<TrackWork> work(n);
    // A frame size plus spare room, matching what DoStepSynthesis may deliver in one step.
    std::vector<int16_t> samples(RTS_GetFrameSize() + 16);
    bool startOver = true;
    bool newPass = false;
    bool finished = false;
    bool ended = n == 0;
    while (!ended && !m_stop) {
        if (startOver) {
            SynthesisStartOver();
            startOver = false;
            newPass = true;
        }
        if (newPass) {
            SynthesisNewPass(work);
            newPass = false;
            finished = false;
        }
        for (size_t k = 0; k < n && !ended && !startOver; ++k) {
            if (finished) {
                SleepMs(1);
                // Without a loop, the ended pass clears the active flag, which lets the output's
                // fetch answer "no more" once the rings are drained.
                if (!m_rtsLoop) {
                    m_synthesisActive = 0;
                }
            } else if (!m_pauseStepping) {
                ended = !SynthesisStep(static_cast<int>(k), work[k], samples);
            }
            cx::ThreadMessage msg;
            while (!ended && !startOver && m_synthesisQueue.Peek(msg, true)) {
                if (msg.message == kSynthesisEnd) {
                    ended = true;
                } else if (msg.message == kSynthesisStartOver) {
                    // A start over resets every engine first. The position copy happens under the
                    // lock, so it pairs with the region the owner last set.
                    if (!ResetEngines()) {
                        ended = true;
                    } else {
                        std::lock_guard lock(m_positionLock);
                        m_currentPosition = m_songPosition.load();
                        startOver = true;
                    }
                }
            }
        }
        if (ended || startOver || m_stop) {
            continue;
        }
        const uint32_t regionEnd = m_regionEnd;
        if (!finished && !m_pauseStepping && regionEnd != kOpenRegionEnd &&
            work[0].stepPosition >= SamplesAt44100(regionEnd)) {
            if (m_rtsLoop) {
                // Lets the output thread's prefill accept the blocks written so far, even when the
                // region is shorter than two buffers.
                m_loopRestart = 1;
                for (int k = 0; k < m_trackCount; ++k) {
                    RTS_MarkWriteIndex(k);
                }
                if (!m_pauseStepping) {
                    // The new pass waits until the output plays, so the region's start is not
                    // synthesized while the first buffers are still being prefilled.
                    while (!m_outputPlaying && m_playRunning && !m_stop) {
                        SleepMs(1);
                    }
                    {
                        std::lock_guard lock(m_positionLock);
                        m_currentPosition = m_regionStart.load();
                    }
                    m_loopRestart = 0;
                    // Engines are reset so the loop's start has no voices left from the region's
                    // end. SynthesisNewPass then chases again.
                    ended = !ResetEngines();
                    newPass = true;
                }
            } else {
                finished = true;
            }
        } else {
            SleepMs(0);
        }
    }
    // Cleared on every exit, so the output thread's fetches can report the end.
    m_synthesisActive = 0;
    for (int h : m_handles) {
        m_zgn.Stop(h);
    }
    // The chase tables are cleared so the next run cannot send a table left from this one.
    for (auto& events : m_stepEvents) {
        events.clear();
    }
    std::fill(m_chasePending.begin(), m_chasePending.end(), 0);
}

// ---- the output thread ----------------------------------------------------------------------

uint32_t CRtSynthesis::RegionBlocks(uint32_t from) const
{
    // Two buffers of the latency each, or halves of a shorter region.
    const uint32_t frameSize = RTS_GetFrameSize();
    // For example, a 100 ms region at 44100 Hz gives 44100 x 100 / 2 / 1000 = 2205 frames per
    // half. With a frame size of 256, that is 8 blocks.
    const uint32_t latencyBlocks = LatencyBlocks(m_rate, m_latency, frameSize);
    const uint32_t end = m_regionEnd;
    // A region already passed, or one of at least two latencies, uses full latency buffers.
    if (end <= from || end - from >= 2 * m_latency) {
        return latencyBlocks;
    }
    const uint32_t half = static_cast<uint32_t>(uint64_t{m_rate} * (end - from) / 2 / 1000 / frameSize);
    return half ? half : latencyBlocks;
}

void CRtSynthesis::WaitForStartOver(uint32_t before)
{
    // Also ends on a synthesis error or stop, so a thread that has already ended cannot hang the
    // output.
    while (m_startOvers == before && !m_synthesisError && !m_stop) {
        SleepMs(1);
    }
}

void CRtSynthesis::OutputThread()
{
    m_priorities.SetCurrentThreadPriority(cx::kThreadPriorityNormal);
    const uint32_t frameSize = RTS_GetFrameSize();
    uint32_t b = LatencyBlocks(m_rate, m_latency, frameSize);
    // While this flag is set, the synthesis thread's ring-full wait applies even though nothing
    // plays yet.
    m_outputWaiting = 1;
    const auto began = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - began < std::chrono::milliseconds(m_startDelay) && !m_stop) {
        SleepMs(5);
    }
    m_outputWaiting = 0;
    // Positions are kept in output samples at the current rate.
    uint64_t pos = RTS_MsToSample(m_currentPosition, m_rate);
    std::unique_ptr<cx::WaveOut> device;
    bool inFlight[2] = {false, false};
    bool endReached = false;
    enum class Next { Finish, Reopen, End };
    Next next = Next::Finish;

    // Fetches, mixes and writes buffer j; the fetch result.
    auto fill = [&](int j, bool silentOnEmpty) {
        uint32_t bytes = 0;
        uint8_t* data = nullptr;
        uint32_t blocks = 0;
        int mark = 0;
        const int r = RTS_GetWaveOutData_2(bytes, data, b, j + 1, blocks, mark);
        if (r == 1) {
            // Only in real play are the rendered tracks of the base part mixed in, over the number
            // of frames just fetched.
            m_framesPerBlock = frameSize * blocks;
            MixOut2(data, 0);
        } else if (r == 0 && silentOnEmpty) {
            // An empty fetch may be replaced by silence, so the device is always handed a buffer.
            RTS_GetWaveOutSilentData(bytes, data, b, j + 1);
            blocks = b;
        } else {
            return r;
        }
        m_bufferBlocks[j] = blocks;
        m_bufferMark[j] = mark;
        cx::WaveHeader& h = m_outputHeaders[j];
        h = cx::WaveHeader{};
        h.lpData = data;
        h.dwBufferLength = bytes;
        // Each header marks its buffer as 1 or 2. Done messages are matched back by header
        // address.
        h.dwUser = static_cast<uintptr_t>(j + 1);
        device->Prepare(&h);
        device->Write(&h);
        inFlight[j] = true;
        return r;
    };

    // Each pass opens the device once. A Reopen after a region change begins a new pass at the new
    // position.
    for (;;) {
        // Device pass.
        m_outputPlaying = 0;
        const uint32_t index = m_devices.Find(m_deviceName);
        // A device that is not found ends play without storing any error.
        if (index == cx::WaveOutDevices::kNotFound) {
            break;
        }
        m_format = cx::WaveFormat{m_mixChannels, m_rate, 16};
        const cx::WaveResult opened = m_devices.Open(index, m_format, &m_outputQueue, device);
        if (opened != cx::WaveResult::Ok) {
            m_errorText = "Cannot output waves (" + cx::WaveOutErrorText(opened) + ")";
            m_errorCode = kErrorDevice;
            break;
        }
        // Held until both buffers are written, so that the device never plays a gap first.
        device->Pause();
        inFlight[0] = inFlight[1] = false;
        bool resetting = false;
        // Prefill.
        bool prefilled = false;
        while (!prefilled) {
            // Each prefill attempt reseeks the rendered tracks and announces a (re)start at pos.
            RTS_PASSeekSample(static_cast<long>(pos), 0);
            PostMessageToMsgDestination(m_notifyMessage, kOutputStartCode, pos);
            PostMessageToMsgDestination(m_notifyMessage, m_positionCode, pos);
            b = RegionBlocks(m_songPosition);
            bool restart = false;
            for (;;) {
                // Waits for two buffers' worth of blocks, or for the synthesis thread's loop
                // restart.
                if (m_loopRestart || RTS_IsBlkOk(2 * b)) {
                    prefilled = true;
                    break;
                }
                if (!m_synthesisActive || m_stop) {
                    // A region shorter than two buffers: play what there is.
                    prefilled = !m_stop && RTS_IsBlkOk(1);
                    break;
                }
                cx::ThreadMessage msg;
                // A region change during the prefill resets the indexes, pauses stepping and has
                // synthesis start over at the new song position. The prefill then repeats from
                // there.
                if (m_outputQueue.Get(msg, 1) && msg.message == kOutputChanged) {
                    m_readBlock = 0;
                    m_writeBlock = 0;
                    m_loopMark = kNoMark;
                    pos = RTS_MsToSample(m_songPosition, m_rate);
                    const uint32_t before = m_startOvers;
                    m_pauseStepping = 1;
                    m_synthesisQueue.Post(kSynthesisStartOver, 0, 0);
                    WaitForStartOver(before);
                    restart = true;
                    break;
                }
            }
            // Synthesis ended or was stopped without a single block ready, so there is nothing to
            // play.
            if (!prefilled && !restart) {
                break;
            }
        }
        if (!prefilled) {
            break;
        }
        // Start.
        for (int j = 0; j < 2; ++j) {
            // Both buffers are written before the device restarts. An empty fetch is filled with
            // silence here.
            fill(j, true);
        }
        device->Restart();
        pos = RTS_MsToSample(m_currentPosition, m_rate);
        bool starved = false;
        m_outputPlaying = 1;

        next = Next::Finish;
        for (;;) {
            if (m_stop) {
                next = Next::Finish;
                break;
            }
            const uint32_t regionEnd = m_regionEnd;
            // The region end in output samples. An open region never caps the position.
            const uint64_t E = regionEnd == kOpenRegionEnd ? UINT64_MAX : RTS_MsToSample(regionEnd, m_rate);
            auto refillResult = [&](int j) {
                const int r = fill(j, false);
                // 2 means too few blocks. That buffer stays idle until the refill check below
                // finds enough again.
                if (r == 2) {
                    starved = true;
                    ++m_starvedFetches;
                } else if (r == 0) {
                    // When the region end lies at or past the song's end, silence is played until
                    // pos reaches it. Otherwise an empty ring ends the play.
                    if (regionEnd != kOpenRegionEnd && regionEnd >= m_endPosition) {
                        if (pos >= E) {
                            endReached = true;
                        } else {
                            fill(j, true);
                        }
                    } else {
                        endReached = true;
                    }
                }
            };
            if (m_playRunning) {
                const bool none = !inFlight[0] && !inFlight[1];
                if (resetting) {
                    starved = false;
                    // After a device reset, the pass waits until both buffers are back, then
                    // reopens at the new position.
                    if (none) {
                        next = Next::Reopen;
                        break;
                    }
                } else if ((m_loopRestart || starved) && none && !endReached) {
                    // After starvation or a loop restart, refilling waits for two buffers of
                    // blocks, a pending mark or the end of synthesis, so the device does not
                    // stutter block by block.
                    if (RTS_IsBlkOk(2 * b) || m_loopMark.load() != kNoMark || !m_synthesisActive) {
                        starved = false;
                        for (int j = 0; j < 2 && !starved && !endReached; ++j) {
                            refillResult(j);
                        }
                    }
                }
            }
            // A refill that found the song's end after every buffer came back: no done notice
            // follows to end the play.
            if (endReached && !inFlight[0] && !inFlight[1] && !resetting) {
                next = Next::End;
                break;
            }
            cx::ThreadMessage msg;
            if (!m_outputQueue.Get(msg, 1)) {
                continue;
            }
            if (msg.message == kOutputChanged) {
                // The reset returns both buffers through done messages. Pausing the stepping keeps
                // synthesis from filling the rings at the old position meanwhile.
                device->Reset();
                resetting = true;
                m_pauseStepping = 1;
                continue;
            }
            if (msg.message != cx::MM_WOM_DONE) {
                continue;
            }
            auto* header = reinterpret_cast<cx::WaveHeader*>(msg.lParam);
            const int j = header == &m_outputHeaders[0] ? 0 : header == &m_outputHeaders[1] ? 1 : -1;
            // A done message for a header that is not one of the two ends the play.
            if (j < 0) {
                next = Next::Finish;
                break;
            }
            device->Unprepare(header);
            inFlight[j] = false;
            // The position advances by the blocks that buffer held and never passes the region
            // end.
            pos = std::min<uint64_t>(pos + uint64_t{frameSize} * m_bufferBlocks[j], E);
            if (!resetting) {
                PostMessageToMsgDestination(m_notifyMessage, m_positionCode, pos);
            }
            // This buffer ended at the loop mark. Without a loop, play finishes at that point.
            // With a loop, clearing the mark lets the synthesis thread set the next one, and the
            // position jumps to the region start.
            if (m_bufferMark[j] && !resetting) {
                m_bufferMark[j] = 0;
                if (endReached) {
                    next = Next::Finish;
                    break;
                }
                if (!m_rtsLoop) {
                    PostMessageToMsgDestination(m_notifyMessage, m_positionCode, pos);
                    next = Next::Finish;
                    break;
                }
                m_loopMark.store(kNoMark, std::memory_order_release);
                pos = RTS_MsToSample(m_regionStart, m_rate);
                RTS_PASSeekSample(-1, 0);
                PostMessageToMsgDestination(m_notifyMessage, m_positionCode, pos);
                b = RegionBlocks(m_regionStart);
            }
            if (!inFlight[0] && !inFlight[1]) {
                if (endReached) {
                    next = Next::End;
                    break;
                }
                if (resetting) {
                    next = Next::Reopen;
                    break;
                }
            }
            // Refills start with the buffer that just came back.
            if (!starved && !resetting && !endReached) {
                for (int i = 0; i < 2 && !starved && !endReached; ++i) {
                    const int k = (j + i) % 2;
                    if (!inFlight[k]) {
                        refillResult(k);
                    }
                }
            }
        }
        if (next == Next::Reopen) {
            m_readBlock = 0;
            m_writeBlock = 0;
            m_loopMark = kNoMark;
            {
                std::lock_guard lock(m_positionLock);
                const uint32_t song = m_songPosition;
                // A song position within 10 ms of the region end restarts at the region start
                // instead.
                if (song + 10 >= m_regionEnd && m_regionEnd != kOpenRegionEnd) {
                    m_currentPosition = m_regionStart.load();
                    m_songPosition = m_regionStart.load();
                }
            }
            pos = RTS_MsToSample(m_songPosition, m_rate);
            // The device is closed and opened again by the next pass, after the synthesis thread
            // has started over.
            device.reset();
            const uint32_t before = m_startOvers;
            m_synthesisQueue.Post(kSynthesisStartOver, 0, 0);
            WaitForStartOver(before);
            continue;
        }
        if (next == Next::End && !m_stop) {
            pos = std::min<uint64_t>(pos, RTS_MsToSample(m_regionEnd, m_rate));
            // With a set region, the last position posted is exactly the region end.
            if (m_regionEnd != kOpenRegionEnd) {
                pos = RTS_MsToSample(m_regionEnd, m_rate);
            }
            PostMessageToMsgDestination(m_notifyMessage, m_positionCode, pos);
        }
        break;
    }
    // Finish.
    if (device) {
        // The reset returns any buffer still queued, so both headers can be unprepared before the
        // device closes.
        device->Reset();
        for (cx::WaveHeader& h : m_outputHeaders) {
            device->Unprepare(&h);
        }
        device.reset();
    }
    m_outputBuffers[0].clear();
    m_outputBuffers[1].clear();
    m_readBlock = 0;
    m_writeBlock = 0;
    m_loopMark = kNoMark;
    m_outputPlaying = 0;
    m_playRunning = 0;
    // The end message wakes a synthesis thread that is waiting on messages. RTS_TerminateSynthesis
    // then joins it and posts the end code at pos.
    m_synthesisQueue.Post(kSynthesisEnd, 0, 0);
    RTS_TerminateSynthesis(pos);
}
