/*
 * Drives the synthesis engine library. OpenSynthesizer loads it, binds its eight ZGN entries, and
 * makes and deletes a trial instance to prove it works. DoSynthesis renders one event stream
 * offline into a wave file through a single instance. The RTS_ methods set up one instance, one
 * ring and one set of gains per track for real-time play. Instances are made and deleted under a
 * process-wide mutex. Engine time runs in 256-sample steps counted at 44100 Hz. At 48 or 96 kHz a
 * step yields a different number of samples, up to FrameSize. Chase rebuilds the state groups a
 * track's stream set before a start position and stores them as that track's pending step events.
 */
#include "seqlib/audio/RtSynthesis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "platform/BindEntry.h"
#include "platform/MessageBox.h"
#include "seqlib/audio/EngineClock.h"

namespace {

constexpr const char* kDefaultEngine = "ZGN.dll";
// The -1 ends the list, because GetSampleRateList returns this array without a count.
constexpr int32_t kRates[] = {44100, 48000, 96000, -1};

// The engine's slot table and its database loading are not safe on threads at once: drivers
// that render side by side make, set up and delete their instances one at a time.
std::mutex& InstanceLock()
{
    // As a function-local static it is made on first use, before any thread creates an instance.
    static std::mutex lock;
    return lock;
}

}  // namespace

CRtSynthesis::CRtSynthesis(cx::WaveOutDevices& devices, cx::ThreadPriorities& priorities)
    : CWaveOut(devices, priorities)
{
}

CRtSynthesis::~CRtSynthesis()
{
    // Real-time instances go first, then the single instance; the library is released last,
    // because DeleteZGN needs the bound Delete entry.
    RTS_StopSynthesis();
    RTS_DeleteZGN();
    CloseSynthesizer();
}

const int32_t* CRtSynthesis::GetSampleRateList()
{
    return kRates;
}

int CRtSynthesis::IsValidSampleRate(uint32_t rate)
{
    return rate == 44100 || rate == 48000 || rate == 96000 ? 1 : 0;
}

uint32_t CRtSynthesis::FrameSize(uint32_t rate)
{
    // What one step may deliver: 256 at 44100 Hz; the converter's capacity otherwise.
    switch (rate) {
    case 48000: return 441;
    case 96000: return 558;
    default: return kEngineStep;
    }
}

void CRtSynthesis::SetRate(uint32_t rate)
{
    m_rate = rate;
    // Both rate fields change together; CreateZGN sets m_sampleRate again from m_rate.
    m_sampleRate = rate;
}

uint64_t CRtSynthesis::RTS_MsToSample(uint32_t ms, uint32_t rate)
{
    // Rounds to the nearest sample: 1 ms at 44100 Hz is 44.1 + 0.5, which truncates to 44.
    return static_cast<uint64_t>(ms * 0.001 * rate + 0.5);
}

uint32_t CRtSynthesis::RTS_SampleToMs(uint64_t samples) const
{
    // The inverse of RTS_MsToSample at m_rate, rounded to the nearest ms; it returns 0 when no
    // rate is set, so the division never sees zero.
    return m_rate ? static_cast<uint32_t>(static_cast<double>(samples) / m_rate * 1000.0 + 0.5) : 0;
}

// ---- the engine library ---------------------------------------------------------------------

ZGNStaticSetting CRtSynthesis::StaticSetting() const
{
    ZGNStaticSetting setting{};
    setting.sampleRate = static_cast<int32_t>(m_rate);
    // The block size is always the engine step. The name points into m_name, so it is valid only
    // while m_name stays unchanged.
    setting.blockSize = kEngineStep;
    setting.name = m_name.c_str();
    setting.value = 0;
    setting.flag = 1;
    return setting;
}

int CRtSynthesis::OpenSynthesizer(const char* fileName)
{
    // The trial instance is made at 44100 Hz; the render and real-time set-up calls set their own
    // rate later.
    SetRate(44100);
    // A library that is already loaded keeps its entries; only the trial instance is made again.
    if (!m_engine.IsLoaded()) {
        if (!m_engine.Load(fileName ? fileName : kDefaultEngine)) {
            return 0;
        }
        Entries e;
        // Every entry is bound (a missing one left null) before the library is given up.
        const bool bound[] = {cx::BindEntry(m_engine, e.Create, "ZGNCreate"),
                              cx::BindEntry(m_engine, e.Delete, "ZGNDelete"),
                              cx::BindEntry(m_engine, e.SetStaticSetting, "ZGNSetStaticSetting"),
                              cx::BindEntry(m_engine, e.SetDynamicSetting, "ZGNSetDynamicSetting"),
                              cx::BindEntry(m_engine, e.DoStepSynthesis, "ZGNDoStepSynthesis"),
                              cx::BindEntry(m_engine, e.Start, "ZGNStart"),
                              cx::BindEntry(m_engine, e.Stop, "ZGNStop"),
                              cx::BindEntry(m_engine, e.Reset, "ZGNReset")};
        // m_zgn is assigned only when all eight entries are bound, so a half-bound set is never
        // stored.
        if (!std::all_of(std::begin(bound), std::end(bound), [](bool b) { return b; })) {
            m_engine.Unload();
            return 0;
        }
        m_zgn = e;
    }
    // The trial proves the engine accepts the static setting. It is deleted at once, and no single
    // instance is kept.
    const int trial = CreateZGN();
    if (trial == -2) {
        return 0;
    }
    DeleteZGN(trial);
    m_singleHandle = -2;
    return 1;
}

int CRtSynthesis::CloseSynthesizer()
{
    // -2 marks "no instance" throughout this code.
    if (m_singleHandle != -2) {
        DeleteZGN(m_singleHandle);
    }
    m_singleHandle = -2;
    m_engine.Unload();
    // With the entries cleared, CreateZGN returns -2 and DeleteZGN does nothing until the library
    // is opened again.
    m_zgn = Entries{};
    return 0;
}

int CRtSynthesis::CreateZGN()
{
    if (!m_zgn.Create) {
        return -2;
    }
    // Create and the static setting run under one lock, so no other driver's instance work comes
    // between them.
    std::lock_guard lock(InstanceLock());
    const int h = m_zgn.Create();
    if (h < 0) {
        return -2;
    }
    m_sampleRate = m_rate;
    // If the engine rejects the setting, the instance is deleted here, so callers only ever see -2
    // and never a half-set handle.
    if (m_zgn.SetStaticSetting(h, StaticSetting()) != 0) {
        m_zgn.Delete(h);
        return -2;
    }
    return h;
}

void CRtSynthesis::DeleteZGN(int handle)
{
    if (m_zgn.Delete) {
        std::lock_guard lock(InstanceLock());
        m_zgn.Delete(handle);
    }
}

// ---- offline rendering ----------------------------------------------------------------------

int CRtSynthesis::DoSynthesis(CArdelMidiBuffer* stream, CWaveFile* wave, uint32_t rate)
{
    if (!stream || !wave) {
        return 0;
    }
    SetRate(rate);
    // A leftover instance is dropped before a new one is made, so at most one single instance
    // exists.
    if (m_singleHandle != -2) {
        DeleteZGN(m_singleHandle);
        m_singleHandle = -2;
    }
    m_singleHandle = CreateZGN();
    if (m_singleHandle == -2) {
        return 0;
    }
    // Only this overload reports progress; the instance is deleted whatever Render returns.
    const int result = Render(m_singleHandle, wave, stream, true);
    DeleteZGN(m_singleHandle);
    m_singleHandle = -2;
    return result;
}

int CRtSynthesis::DoSynthesis(tagArdelSynthOut* out)
{
    if (!out || !out->stream || !out->wave) {
        return 0;
    }
    if (m_singleHandle != -2) {
        DeleteZGN(m_singleHandle);
    }
    m_singleHandle = CreateZGN();
    if (m_singleHandle == -2) {
        return 0;
    }
    // No rate is set here, so the render runs at the current m_rate, and no progress is reported.
    const int result = Render(m_singleHandle, out->wave, out->stream, false);
    DeleteZGN(m_singleHandle);
    m_singleHandle = -2;
    return result;
}

uint32_t CRtSynthesis::ReadEntryBytes(CArdelMidiBuffer* stream, const tagArdelMidiEntry& entry,
                                      std::vector<uint8_t>& bytes)
{
    // The buffer is sized to the entry, then cut to what ReadEvent returned, so a short read
    // leaves no stale bytes; an empty entry reads nothing.
    bytes.resize(entry.size);
    const uint32_t n = entry.size ? stream->ReadEvent(entry.offset, bytes.data(), entry.size) : 0;
    bytes.resize(n);
    return n;
}

void CRtSynthesis::AppendStepEvents(const uint8_t* bytes, uint32_t size, uint32_t offset,
                                    std::vector<ZGNStepEvent>& events)
{
    // A message starts at every byte with the high bit set; up to two data bytes follow.
    uint32_t i = 0;
    // Bytes before the first status byte are skipped. For example, bytes 90 3C 64 80 give two
    // events, 0x643C90 and 0x80, both at the same offset.
    while (i < size) {
        if (!(bytes[i] & 0x80)) {
            ++i;
            continue;
        }
        uint32_t message = bytes[i];
        uint32_t shift = 8;
        uint32_t j = i + 1;
        for (; j < size && !(bytes[j] & 0x80); ++j) {
            // A third or later data byte is consumed but not packed, so the next status byte still
            // starts the next message.
            if (shift <= 16) {
                message |= uint32_t{bytes[j]} << shift;
                shift += 8;
            }
        }
        events.push_back(ZGNStepEvent{offset, message});
        i = j;
    }
}

int CRtSynthesis::Render(int handle, CWaveFile* wave, CArdelMidiBuffer* stream, bool withProgress)
{
    WAVEFORMATEX format{};
    wave->GetWaveFormat(format);
    // The wave's own format tag is kept, but the layout is forced to mono 16-bit at m_rate; a zero
    // tag becomes 1 (PCM).
    format.nChannels = 1;
    format.nSamplesPerSec = m_rate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = 2 * m_rate;
    if (format.wFormatTag == 0) {
        format.wFormatTag = 1;
    }
    wave->SetWaveFormat(format);
    wave->SeekSample(0, 0);

    // The total length in 44100 Hz samples, the clock used by every step count below.
    const int64_t total = SamplesAt44100(stream->GetEndTimePosition());
    // Progress is reported about every hundredth of the steps, and at least once per step. A 10 s
    // stream is 441000 samples, or 1722 steps, so progress comes every 17 steps.
    const int64_t progressStep = std::max<int64_t>(1, total / kEngineStep / 100);

    tagArdelMidiEntry entry{};
    stream->SeekToBegin();
    // An empty stream renders nothing and returns 0 before Start is called.
    if (!stream->ReadNextEntry(&entry)) {
        return 0;
    }
    const ProgressCallback callback = withProgress ? m_progressCallback : nullptr;
    // A callback that answers 0 cancels the render; a cancel counts as success (1), both here and
    // in the loop.
    if (callback && callback(0, static_cast<uint32_t>(total), m_progressValue) == 0) {
        return 1;
    }
    const uint32_t frameSize = FrameSize(m_rate);
    std::vector<int16_t> samples(frameSize);
    std::vector<uint8_t> bytes;
    std::vector<ZGNStepEvent> events;
    m_zgn.Start(handle);

    // Every time here counts samples at 44100 Hz; each step synthesizes the window that ends at
    // stepEnd, fed the events whose time falls before it.
    int64_t stepEnd = kEngineStep;
    // e is the time of the next unread entry, or total once the stream has ended.
    int64_t e = SamplesAt44100(entry.time);
    bool endOfStream = false;
    int result = 1;
    auto deliver = [&](int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            // Each 16-bit sample is sign-extended before it is cast to the unsigned parameter, so
            // -1 passes as 0xFFFFFFFF.
            wave->AppendSample(static_cast<uint32_t>(static_cast<int32_t>(samples[static_cast<size_t>(i)])));
        }
    };
    for (;;) {
        if (callback && stepEnd % (progressStep * kEngineStep) == 0 &&
            callback(static_cast<uint32_t>(stepEnd), static_cast<uint32_t>(total), m_progressValue) == 0) {
            break;
        }
        // Once the stream has ended, rendering stops at the first step end at or past total.
        if (endOfStream && stepEnd >= e) {
            break;
        }
        events.clear();
        // Every entry due before this window's end goes into this step, stamped with its offset
        // inside the 256-sample window. An entry at 10 ms is sample 441, so it is sent in the step
        // ending at 512 with offset 185.
        while (!endOfStream && e < stepEnd) {
            ReadEntryBytes(stream, entry, bytes);
            AppendStepEvents(bytes.data(), static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(e % kEngineStep),
                             events);
            if (stream->ReadNextEntry(&entry)) {
                e = SamplesAt44100(entry.time);
            } else {
                endOfStream = true;
                e = total;
            }
        }
        // count goes in as the buffer's capacity and is read back as the number of samples to
        // deliver.
        ZGNStepBuffer out{static_cast<int32_t>(frameSize), samples.data()};
        const int32_t r = m_zgn.DoStepSynthesis(handle, static_cast<int32_t>(events.size()), events.data(), &out);
        if (r != 0) {
            char text[64];
            std::snprintf(text, sizeof text, "Cannot synthesize the track(s)! (%d)", r);
            cx::MessageBox(text, kSynthesisCaption, cx::MB_OK | cx::MB_ICONERROR);
            result = 0;
            break;
        }
        deliver(out.count);
        if (wave->GetWriteError() != 0) {
            result = 0;  // the file cannot hold the rest: nothing more is synthesized for it
            break;
        }
        // The engine synthesized this window whatever the converter delivered: the clock moves
        // on, or a 48/96 kHz render would drift behind its events.
        stepEnd += kEngineStep;
    }
    if (result && m_rate != 44100) {
        // The converter still holds the end of the stream: flush until it has nothing left.
        for (;;) {
            ZGNStepBuffer out{static_cast<int32_t>(frameSize), samples.data()};
            // The engine is stepped with count -1 and no events until it returns an error or
            // delivers no samples.
            if (m_zgn.DoStepSynthesis(handle, -1, nullptr, &out) != 0 || out.count <= 0) {
                break;
            }
            deliver(out.count);
        }
    }
    // Stop and Flush run on every path after Start, including errors and cancels.
    m_zgn.Stop(handle);
    wave->Flush();
    return result;
}

// ---- real-time set-up -----------------------------------------------------------------------

void CRtSynthesis::RTS_SetSynthesisParam(int realTime, int tracks, uint32_t startDelay, uint32_t rate,
                                         uint32_t leadTime, int chase)
{
    m_realTime = realTime;
    if (tracks != m_trackCount) {
        // A changed track count drops the stream table; RTS_SetArdelMidiBuffer rebuilds it at the
        // new size.
        m_streams.clear();
    }
    // The count is kept within 0..32, the width of the sequence track mask that TrackIndex reads.
    m_trackCount = std::clamp(tracks, 0, 32);
    m_startDelay = startDelay;
    SetRate(rate);
    m_leadTime = leadTime;
    m_chase = chase;
}

int CRtSynthesis::RTS_SetArdelMidiBuffer(int track, CArdelMidiBuffer* stream)
{
    if (m_streams.empty()) {
        // The table is made on first use with m_trackCount null entries; with a count of 0, every
        // track is refused.
        m_streams.assign(static_cast<size_t>(m_trackCount), nullptr);
    }
    if (track < 0 || track >= static_cast<int>(m_streams.size())) {
        return 0;
    }
    m_streams[static_cast<size_t>(track)] = stream;
    return 1;
}

CArdelMidiBuffer* CRtSynthesis::RTS_GetArdelMidiBuffer(int track) const
{
    return track >= 0 && track < static_cast<int>(m_streams.size()) ? m_streams[static_cast<size_t>(track)] : nullptr;
}

void CRtSynthesis::RTS_SetPlayParam(uint32_t start, uint32_t end, uint32_t position, int loop)
{
    // The region and position fields change together under m_positionLock, so a reader that holds
    // the lock sees one consistent set.
    std::lock_guard lock(m_positionLock);
    m_regionStart = start;
    m_regionEnd = end;
    m_currentPosition = position;
    m_songPosition = position;
    m_rtsLoop = loop;
}

int CRtSynthesis::RTS_GetZgnHandle(int track) const
{
    return track >= 0 && track < static_cast<int>(m_handles.size()) ? m_handles[static_cast<size_t>(track)] : -2;
}

const tagRtsInfo* CRtSynthesis::RTS_GetOutBuffer(int track) const
{
    return track >= 0 && track < static_cast<int>(m_rings.size()) ? &m_rings[static_cast<size_t>(track)] : nullptr;
}

uint32_t CRtSynthesis::RTS_GetEndPosition()
{
    uint32_t end = 0;
    // The end is the latest end time over the bound streams; unbound tracks are ignored, and no
    // bound stream gives 0.
    for (int k = 0; k < m_trackCount; ++k) {
        if (const CArdelMidiBuffer* s = RTS_GetArdelMidiBuffer(k)) {
            end = std::max(end, s->GetEndTimePosition());
        }
    }
    m_endPosition = end;
    return end;
}

int CRtSynthesis::RTS_CreateZGN()
{
    if (m_trackCount <= 0 || !m_zgn.Create) {
        return 0;
    }
    // The old instances and arrays go first. The rebuild under m_arraysLock keeps the gain setters
    // and readers off half-made arrays.
    RTS_DeleteZGN();
    bool made = true;
    {
        std::lock_guard lock(m_arraysLock);
        const auto n = static_cast<size_t>(m_trackCount);
        m_handles.assign(n, -2);
        if (m_streams.size() != n) {
            m_streams.assign(n, nullptr);
        }
        m_rings.assign(n, tagRtsInfo{});
        m_stepEvents.assign(n, {});
        m_chasePending.assign(n, 0);
        m_trackBlocks.assign(n, 0);
        m_leftGain.reset(new std::atomic<double>[n]);
        m_rightGain.reset(new std::atomic<double>[n]);
        m_leftVolume.reset(new std::atomic<double>[n]);
        m_rightVolume.reset(new std::atomic<double>[n]);
        m_pan.reset(new std::atomic<double>[n]);
        m_mute.reset(new std::atomic<int>[n]);
        m_mixChannels = m_channels;
        // Each ring gets m_ringSamples x 2 x channels elements; for example, a frame size of 256,
        // 4 blocks and stereo give 4096.
        const uint32_t align = 2u * m_mixChannels;
        m_ringSamples = RTS_GetFrameSize() * static_cast<uint32_t>(m_ringBlocks);
        for (size_t k = 0; k < n && made; ++k) {
            // The instance lock covers only Create and the static setting. On a failure it is
            // released as the lock leaves scope, and a handle already stored is deleted by
            // RTS_DeleteZGN below.
            std::unique_lock instances(InstanceLock());
            const int h = m_zgn.Create();
            if (h < 0) {
                made = false;
                break;
            }
            m_handles[k] = h;
            if (m_zgn.SetStaticSetting(h, StaticSetting()) != 0) {
                made = false;
                break;
            }
            instances.unlock();
            tagRtsInfo& ring = m_rings[k];
            ring.blocks = m_ringBlocks;
            ring.samples.assign(size_t{m_ringSamples} * align, 0);
            m_leftGain[k] = 1.0;
            m_rightGain[k] = 1.0;
            m_leftVolume[k] = 1.0;
            m_rightVolume[k] = 1.0;
            m_pan[k] = 0.0;
            m_mute[k] = 0;
        }
    }
    if (!made) {
        // This deletes every handle made so far, including one whose setting failed, and empties
        // all the arrays.
        RTS_DeleteZGN();
        return 0;
    }
    // The read and write blocks restart at 0, and no loop mark is set.
    m_readBlock = 0;
    m_writeBlock = 0;
    m_loopMark = kNoMark;
    RTS_GetEndPosition();
    return 1;
}

void CRtSynthesis::RTS_DeleteZGN()
{
    std::lock_guard lock(m_arraysLock);
    for (int& h : m_handles) {
        if (h != -2) {
            // The lock order is m_arraysLock, then the instance lock, the same as in
            // RTS_CreateZGN.
            DeleteZGN(h);
            h = -2;
        }
    }
    m_handles.clear();
    m_rings.clear();
    m_stepEvents.clear();
    m_chasePending.clear();
    m_trackBlocks.clear();
    m_leftGain.reset();
    m_rightGain.reset();
    m_leftVolume.reset();
    m_rightVolume.reset();
    m_pan.reset();
    m_mute.reset();
}

// ---- per-track gains ------------------------------------------------------------------------

int CRtSynthesis::TrackIndex(int track, int bySequence) const
{
    int index = track;
    if (bySequence) {
        if (track < 0 || track >= 32 || !(m_trackMask & (1u << track))) {
            return -1;
        }
        // A sequence number maps to its rank among the set bits of m_trackMask. With mask 0b1011,
        // track 3 maps to index 2 and track 2 gives -1.
        index = std::popcount(m_trackMask & ((1u << track) - 1u));
    }
    // This is also -1 before RTS_CreateZGN has made the arrays, so callers never index a null gain
    // array.
    return index >= 0 && index < static_cast<int>(m_handles.size()) && m_leftGain ? index : -1;
}

void CRtSynthesis::UpdateTrackGains(int index)
{
    // left = 2 (1 - g) volume, right = 2 g volume, g = (pan + 1) / 2
    const double g = (m_pan[index] + 1.0) / 2.0;
    m_leftGain[index] = 2.0 * (1.0 - g) * m_leftVolume[index];
    m_rightGain[index] = 2.0 * g * m_rightVolume[index];
}

void CRtSynthesis::RTS_SetTrackVolume(int track, double volume, int bySequence)
{
    std::lock_guard lock(m_arraysLock);
    const int index = TrackIndex(track, bySequence);
    if (index < 0) {
        return;
    }
    m_leftVolume[index] = volume;
    m_rightVolume[index] = volume;
    UpdateTrackGains(index);
}

void CRtSynthesis::RTS_SetTrackPanpot(int track, double pan, int bySequence)
{
    std::lock_guard lock(m_arraysLock);
    const int index = TrackIndex(track, bySequence);
    if (index < 0) {
        return;
    }
    // A pan outside -1..1, or any pan on a mono output, becomes centre.
    m_pan[index] = (pan >= -1.0 && pan <= 1.0 && m_channels != 1) ? pan : 0.0;
    UpdateTrackGains(index);
}

void CRtSynthesis::RTS_SetTrackMute(int track, int mute, int bySequence)
{
    std::lock_guard lock(m_arraysLock);
    const int index = TrackIndex(track, bySequence);
    if (index >= 0) {
        m_mute[index] = mute;
    }
}

double CRtSynthesis::GetLeftGain(int track) const
{
    std::lock_guard lock(m_arraysLock);
    // track serves as the index here, because TrackIndex with bySequence 0 returns it unchanged.
    return TrackIndex(track, 0) >= 0 ? m_leftGain[track].load() : 0.0;
}

double CRtSynthesis::GetRightGain(int track) const
{
    std::lock_guard lock(m_arraysLock);
    return TrackIndex(track, 0) >= 0 ? m_rightGain[track].load() : 0.0;
}

int CRtSynthesis::GetTrackMute(int track) const
{
    std::lock_guard lock(m_arraysLock);
    return TrackIndex(track, 0) >= 0 ? m_mute[track].load() : 0;
}

void CRtSynthesis::RTS_SetMasterPlayParam()
{
    m_masterLeft = m_masterLeftGain.load();
    m_masterRight = m_masterRightGain.load();
}

// ---- chase ----------------------------------------------------------------------------------

namespace {

// One three-byte controller message of a group's bytes at i, if there is one.
bool Controller(const uint8_t* data, uint32_t length, uint32_t i, uint8_t& controller, uint8_t& value)
{
    // This needs all three bytes inside the group and a control-change status on any channel.
    if (i + 3 > length || (data[i] & 0xF0) != 0xB0) {
        return false;
    }
    controller = data[i + 1];
    value = data[i + 2];
    return true;
}

// Where the messages of the data begin.
std::vector<uint32_t> MessageStarts(const uint8_t* data, uint32_t length)
{
    std::vector<uint32_t> starts;
    for (uint32_t i = 0; i < length; ++i) {
        if (data[i] & 0x80) {
            starts.push_back(i);
        }
    }
    return starts;
}

struct KeptGroup {
    uint8_t number;
    uint8_t key;
    std::vector<uint8_t> bytes;
};

// The group's number when it opens with controller 99 (not a note) and controller 98 = 0.
bool GroupNumber(const uint8_t* data, uint32_t length, uint8_t& number)
{
    uint8_t c1 = 0, v1 = 0, c2 = 0, v2 = 0;
    if (!Controller(data, length, 0, c1, v1) || !Controller(data, length, 3, c2, v2)) {
        return false;
    }
    // Only the messages at bytes 0 and 3 are checked, so a group must open with both as full
    // three-byte messages.
    if (c1 != kCcNrpnMsb || v1 == kArdelGroupNote || c2 != kCcNrpnLsb || v2 != 0) {
        return false;
    }
    number = v1;
    return true;
}

// 0, or for a voice-control group the control id: the value of the message after the
// controller-98 message with value 2.
uint8_t GroupKey(uint8_t number, const uint8_t* data, uint32_t length)
{
    if (number != kArdelGroupVoiceControl) {
        return 0;
    }
    const std::vector<uint32_t> starts = MessageStarts(data, length);
    for (size_t m = 0; m + 1 < starts.size(); ++m) {
        uint8_t c = 0, v = 0;
        if (Controller(data, length, starts[m], c, v) && c == kCcNrpnLsb && v == 2) {
            const uint32_t next = starts[m + 1];
            // This is 0 when the following message has fewer than three bytes left in the group.
            return next + 2 < length ? data[next + 2] : 0;
        }
    }
    return 0;
}

}  // namespace

uint32_t CRtSynthesis::RTS_GetEventLength(const uint8_t* group, uint32_t length)
{
    if (!group) {
        return 0;
    }
    // A group runs to the next controller 99 followed by controller 98 with value 0.
    const std::vector<uint32_t> starts = MessageStarts(group, length);
    // The search starts at the second message, so the group's own opening pair never ends it; with
    // no later pair, the group runs to length.
    for (size_t m = 1; m + 1 < starts.size(); ++m) {
        uint8_t c1 = 0, v1 = 0, c2 = 0, v2 = 0;
        if (Controller(group, length, starts[m], c1, v1) && c1 == kCcNrpnMsb &&
            Controller(group, length, starts[m + 1], c2, v2) && c2 == kCcNrpnLsb && v2 == 0) {
            return starts[m];
        }
    }
    return length;
}

int CRtSynthesis::RTS_ChaseEvent(int track, uint32_t ms)
{
    // There is nothing to chase when chase is off or the start lies within the lead time.
    if (!m_chase || ms <= m_leadTime) {
        return 1;
    }
    CArdelMidiBuffer* stream = RTS_GetArdelMidiBuffer(track);
    if (!stream || track >= static_cast<int>(m_stepEvents.size())) {
        return 1;
    }
    // For example, a start at 5000 ms with a 200 ms lead chases the state in force before 4800 ms.
    const uint32_t target = ms - m_leadTime;
    tagArdelMidiEntry entry{};
    stream->SeekToBegin();
    bool found = false;
    while (stream->ReadNextEntry(&entry)) {
        // This finds the first entry at or past target; if there is none, the function returns 1
        // without chasing.
        if (entry.time >= target) {
            found = true;
            break;
        }
    }
    if (!found) {
        return 1;
    }
    bool walk = true;
    // Steps back to the last entry before target. When there is none, the first entry is used
    // alone, and only if it lies exactly at target.
    if (!stream->ReadPrevEntry(&entry)) {
        stream->SeekToBegin();
        stream->ReadNextEntry(&entry);
        if (entry.time > target) {
            return 1;
        }
        walk = false;  // the first entry lies at the target: it alone
    }
    std::vector<KeptGroup> kept;
    bool bendSeen = false;
    std::vector<uint8_t> bytes;
    // The walk runs backwards from the newest entry, so the first group of each number and key
    // seen is the newest, and older duplicates are skipped.
    do {
        ReadEntryBytes(stream, entry, bytes);
        uint32_t at = 0;
        const auto size = static_cast<uint32_t>(bytes.size());
        while (at < size) {
            const uint8_t* group = bytes.data() + at;
            // Each group takes at least one byte, so the scan always advances.
            const uint32_t length = std::max<uint32_t>(1, RTS_GetEventLength(group, size - at));
            uint8_t number = 0;
            if (GroupNumber(group, length, number)) {
                const uint8_t key = GroupKey(number, group, length);
                const bool known = std::any_of(kept.begin(), kept.end(), [&](const KeptGroup& g) {
                    return g.number == number && g.key == key;
                });
                // The newest pitch bend takes the sensitivity that was in force with it.
                const bool bendSensitivity = number == kArdelGroupBendSensitivity && bendSeen;
                // Only the newest pitch bend sets bendSeen. The next older sensitivity group is
                // then kept even when a newer one was already kept.
                if (number == kArdelGroupPitchBend && !bendSeen &&
                    std::none_of(kept.begin(), kept.end(),
                                 [](const KeptGroup& g) { return g.number == kArdelGroupPitchBend; })) {
                    bendSeen = true;
                }
                if (!known || bendSensitivity) {
                    KeptGroup g{number, key, std::vector<uint8_t>(group, group + length)};
                    if (g.bytes.size() >= sizeof(tagArdelMidiMessageHead)) {
                        // Each kept group's delay is set to the lead time, capped at
                        // kArdelMaxDelay.
                        CArdelMidiBuffer::SetDelay(reinterpret_cast<tagArdelMidiMessageHead*>(g.bytes.data()),
                                                   static_cast<int>(std::min(m_leadTime, kArdelMaxDelay)));
                    }
                    kept.push_back(std::move(g));
                    if (bendSensitivity) {
                        bendSeen = false;
                    }
                }
            }
            at += length;
        }
    } while (walk && stream->ReadPrevEntry(&entry));
    // 0 only when entries were read and no group was kept; every other early exit returns 1.
    if (kept.empty()) {
        return 0;
    }
    const auto language = std::find_if(kept.begin(), kept.end(),
                                       [](const KeptGroup& g) { return g.number == kArdelGroupLanguage; });
    const auto program = std::find_if(kept.begin(), kept.end(),
                                      [](const KeptGroup& g) { return g.number == kArdelGroupProgram; });
    // Sent oldest first, the language must come before the program that it selects from.
    if (language != kept.end() && program != kept.end() && language < program) {
        std::iter_swap(language, program);
    }
    std::vector<ZGNStepEvent>& events = m_stepEvents[static_cast<size_t>(track)];
    events.clear();
    // Groups are sent in reverse order of kept, oldest first, all at offset 0 of the step.
    for (auto g = kept.rbegin(); g != kept.rend(); ++g) {
        AppendStepEvents(g->bytes.data(), static_cast<uint32_t>(g->bytes.size()), 0, events);
    }
    // The flag marks that m_stepEvents holds chased events for this track.
    m_chasePending[static_cast<size_t>(track)] = 1;
    return 1;
}
