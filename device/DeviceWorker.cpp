/*
 * Runs the device's worker loop. Each pass reads a handed-over device-file path, then serves a
 * pending synthesis start, stop and seek, then sleeps the poll interval. The reader calls back
 * into the sink methods, which fill the tempo list, the received sequence file and the channel
 * files. Other threads set the requests under the worker's lock, and the loop takes them under it;
 * the seek request is an atomic exchanged with -1.
 */
#include "device/DeviceWorker.h"

#include "platform/Clock.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

CDeviceWorker::CDeviceWorker(uint32_t pollInterval, CDeviceState& state, Notify notify, DeviceMedia media)
    : m_state(state), m_media(media), m_notify(std::move(notify)), m_pollInterval(pollInterval)
{
    // When engine creation or the thread start throws, m_thread stays unjoinable, so Stop returns
    // true at once and HasThread reports false.
    try {
        m_synth = std::make_unique<CSynthController>(CDeviceApp::EngineFolder());
        m_thread = std::thread([this] { Run(); });
    } catch (const std::exception&) {
        // Without the thread, the worker exists but reads nothing.
    }
}

CDeviceWorker::~CDeviceWorker()
{
    Stop();
}

bool CDeviceWorker::Stop(uint32_t timeout)
{
    if (!m_thread.joinable()) {
        return true;
    }
    m_stop = true;
    const uint32_t start = cx::GetTickCount();
    while (!m_finished.load()) {
        if (cx::GetTickCount() - start >= timeout) {
            std::fprintf(stderr, "cantorixdevice: the worker did not stop within %u ms\n", timeout);
            // The detached thread still runs with this pointer, so the worker must outlive it.
            m_thread.detach();
            return false;
        }
        cx::Sleep(10);
    }
    m_thread.join();
    return true;
}

template <class T>
T CDeviceWorker::Locked(const T& field)
{
    Lock();
    T value = field;
    Unlock();
    return value;
}

void CDeviceWorker::SetDeviceFilePath(const char* path)
{
    Lock();
    m_path = path != nullptr ? path : "";
    Unlock();
}

int32_t CDeviceWorker::GetReadingState()
{
    return Locked(m_readingState);
}

void CDeviceWorker::SetReadingState(int32_t state)
{
    Lock();
    m_readingState = state;
    Unlock();
}

int CDeviceWorker::WaitForReadingState(uint32_t timeout, int32_t state)
{
    const uint32_t start = cx::GetTickCount();
    while (GetReadingState() != state) {
        if (timeout != 0 && cx::GetTickCount() - start >= timeout) {
            return 1000;
        }
        cx::Sleep(10);
    }
    return 0;
}

void CDeviceWorker::RequestStartSynthesis()
{
    Lock();
    // With no live track the call changes nothing, so a pending stop request is kept.
    if (m_liveTrackMask != 0) {
        m_startRequest = 1;
        m_stopRequest = 0;
        m_requestPending = true;
    }
    Unlock();
}

void CDeviceWorker::RequestStopSynthesis()
{
    Lock();
    m_stopRequest = 1;
    m_startRequest = 0;
    m_requestPending = true;
    Unlock();
}

bool CDeviceWorker::HasLiveTracks()
{
    return m_liveMaskCopy.load(std::memory_order_relaxed) != 0;
}

uint32_t CDeviceWorker::GetLiveTrackMask()
{
    return Locked(m_liveTrackMask);
}

void CDeviceWorker::SetLiveTrackMask(uint32_t mask)
{
    Lock();
    m_liveTrackMask = mask;
    m_liveMaskCopy = mask;
    Unlock();
}

void CDeviceWorker::SetPlaySettings(const std::array<uint32_t, kPlayModeWords>& block)
{
    Lock();
    m_playSettings.playWait = block[0];
    m_playSettings.reseekThreshold = block[1];
    m_playSettings.chasePlay = block[2];
    m_playSettings.presend = block[4];
    m_reseekThreshold = block[1];
    Unlock();
}

PlaySettings CDeviceWorker::GetPlaySettings()
{
    return Locked(m_playSettings);
}

bool CDeviceWorker::OpenEngine()
{
    return m_synth && m_synth->OpenEngine();
}

void CDeviceWorker::OnTempo(std::span<const tagDeviceTempo> pairs)
{
    m_media.tempos.Build(pairs, m_media.hostRate.load());
}

void CDeviceWorker::OnSequence(uint32_t liveTrackMask, std::span<const uint8_t> image)
{
    SetLiveTrackMask(liveTrackMask);
    // An open file is emptied and reused for each received sequence. When none can be made the
    // image is dropped, and m_sequenceLoaded keeps its value.
    if (m_sequenceFile.IsOpen()) {
        m_sequenceFile.SetLength(0);
    } else if (!m_sequenceFile.Create(m_media.app, "PQ", "mid")) {
        return;
    }
    m_sequenceFile.Append(image.data(), image.size());
    m_sequenceLoaded = false;  // the next synthesis start parses it
}

void CDeviceWorker::OnOutputMode(uint32_t mode)
{
    m_media.outputMode = mode;
}

bool CDeviceWorker::BeginChannel(uint32_t channel)
{
    return m_media.channels[channel].BeginRecord(m_media.app);
}

bool CDeviceWorker::OnChannelAudio(uint32_t channel, std::span<const uint8_t> audio)
{
    return m_media.channels[channel].AppendAudio(audio.data(), audio.size());
}

bool CDeviceWorker::StopRequested()
{
    return GetReadingState() == kReadingStop;
}

void CDeviceWorker::AfterRecord()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool CDeviceWorker::ReadDeviceFile(const char* path)
{
    // What the last reading filled is cleared first, so a file that fails to open leaves no live
    // tracks, no tempos and no sequence.
    for (auto& channel : m_media.channels) {
        channel.Reset();
    }
    if (m_sequenceFile.IsOpen()) {
        m_sequenceFile.SetLength(0);
    }
    SetLiveTrackMask(0);
    m_media.tempos.Clear();

    CDeviceFileOnDisk file;
    if (!file.Open(path)) {
        return false;
    }
    return m_reader.Read(file, *this);
}

std::vector<uint8_t> CDeviceWorker::ReadSequenceImage()
{
    std::vector<uint8_t> image;
    if (!m_sequenceFile.IsOpen()) {
        return image;
    }
    try {
        image.resize(size_t(m_sequenceFile.GetLength()));
    } catch (const std::bad_alloc&) {
        return {};
    }
    image.resize(m_sequenceFile.ReadAt(0, image.data(), image.size()));
    return image;
}

void CDeviceWorker::ProcessPath()
{
    // Taken and cleared at once: a path handed over during the reading waits for the next pass.
    Lock();
    const std::string path = std::move(m_path);
    m_path.clear();
    Unlock();
    if (path.empty()) {
        return;
    }
    SetReadingState(kReadingFile);
    const bool ok = ReadDeviceFile(path.c_str());
    // Status 1 only when the read reached the file's end and no stop request changed the reading
    // state meanwhile; otherwise 2.
    m_state.SetFileStatus(ok && GetReadingState() == kReadingFile ? 1 : 2);
    SetReadingState(kReadingIdle);
}

bool CDeviceWorker::TakeRequest(uint8_t& request)
{
    Lock();
    // The request is cleared even when no track is live, so a request made while the mask is 0 is
    // dropped, not held.
    const bool taken = request != 0 && m_liveTrackMask != 0;
    request = 0;
    // The pending flag is recomputed from both fields, so it stays true while the other request is
    // still set.
    m_requestPending = m_startRequest != 0 || m_stopRequest != 0;
    Unlock();
    return taken;
}

void CDeviceWorker::HandleStartRequest()
{
    if (!TakeRequest(m_startRequest)) {
        return;
    }
    if (m_synth && !IsSynthesisRunning()) {
        m_synth->OpenEngine();
        std::vector<uint8_t> image;
        // A sequence parsed by an earlier start is not read again; Start then gets null in place
        // of an image.
        bool haveSequence = m_sequenceLoaded.load();
        if (!haveSequence) {
            image = ReadSequenceImage();
            haveSequence = !image.empty();
        }
        if (haveSequence) {
            const PlaySettings play = GetPlaySettings();
            tagDeviceSynthesisStart start;
            start.sampleRate = m_media.hostRate.load();
            // The start sample is the host's last position converted through the tempo list; the
            // host's current tempo is used only when the list is empty.
            start.startSample = m_media.tempos.TicksToSamples(m_media.hostPosition.load(),
                                                               uint32_t(m_media.currentTempo.load()));
            start.liveTrackMask = GetLiveTrackMask();
            start.playWait = play.playWait;
            start.presend = play.presend;
            start.chasePlay = play.chasePlay;
            const bool started = m_synth->Start(m_sequenceLoaded.load() ? nullptr : &image, start);
            m_sequenceLoaded = true;  // parsed (or found unusable) once per received sequence
            SetSynthesisRunning(started);
        }
    }
    // The started notice follows every taken start request, whether or not the synthesis began.
    m_notify(DEVMSG_SYNTHESIS_STARTED);
}

void CDeviceWorker::HandleStopRequest()
{
    if (TakeRequest(m_stopRequest)) {
        if (m_synth && IsSynthesisRunning()) {
            m_synth->Stop();
        }
        // The flag is cleared even when no synthesis ran, so the stop notice follows every taken
        // stop request.
        SetSynthesisRunning(false);
        m_notify(DEVMSG_SYNTHESIS_STOPPED);
    }
}

void CDeviceWorker::HandleSeekRequest()
{
    // Exchanging with -1 takes the latest seek and clears it in one step. Seeks asked between
    // passes collapse to the last one, and a seek asked while nothing runs is discarded.
    const int64_t sample = m_seekRequest.exchange(-1);
    if (sample >= 0 && m_synth && IsSynthesisRunning()) {
        m_synth->SeekTo(uint64_t(sample));
    }
}

void CDeviceWorker::Run()
{
    while (!m_stop.load()) {
        ProcessPath();
        HandleStartRequest();
        HandleStopRequest();
        HandleSeekRequest();
        // A real sleep: tests that run the transport on a virtual clock must not see it race.
        std::this_thread::sleep_for(std::chrono::milliseconds(m_pollInterval));
    }
    // The running flag is cleared and the engine closed before m_finished is set, so Stop's join
    // waits only for the return.
    SetSynthesisRunning(false);
    if (m_synth) {
        m_synth->Close();
    }
    m_finished = true;
}
