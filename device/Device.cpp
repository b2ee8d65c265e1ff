/*
 * Serves the host's calls for one device. The control calls open and close the engine binding and
 * the com port to the editor. Idle sends the notices the audio thread queued, reads and handles up
 * to kMessagesPerIdle command messages, and shows deferred errors. DriveAudio runs once per audio
 * period: it zeroes the host's buffers, picks a transport step with PlayingTransport or
 * StoppedTransport, reports position and tempo, and calls MixPeriod, which keeps a continuous
 * sample position and mixes the channel files and the synthesis. The threads meet in m_state, the
 * atomics and the notice queue, and t_inAudioPeriod turns the audio thread's sends into queued
 * notices.
 */
#include "device/Device.h"

#include "device/DeviceInfo.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/ShellOpen.h"
#include "platform/SingleInstance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The most messages one idle call handles: a flooding peer cannot keep the host's idle call
// from returning.
constexpr int kMessagesPerIdle = 4096;
// How long a start request may stay pending in StoppedTransport before it falls back to idle. E.g.
// a request stamped at 1000 ms still waits at 1150 ms and is resolved at 1200 ms.
constexpr uint32_t kStartGraceMs = 200;
// A stop command is obeyed only within this many ms of the last noted command, and stop-pending
// ends once two periods are this far apart. E.g. with a command noted at 5000 ms, a stop seen at
// 6000 ms is obeyed and one at 6001 ms is not.
constexpr uint32_t kStaleStopMs = 1001;

// Set while this thread runs an audio period: it then neither sends nor asks the com port.
thread_local bool t_inAudioPeriod = false;

// Sets t_inAudioPeriod for the whole DriveAudio call and clears it on every return path, so the
// transport and mixing helpers it calls see the flag too.
struct AudioPeriodScope {
    AudioPeriodScope() { t_inAudioPeriod = true; }
    ~AudioPeriodScope() { t_inAudioPeriod = false; }
};

// Writes the least significant byte first on any host byte order, so 0x01020304 becomes 04 03 02
// 01. The caller supplies four writable bytes.
void PutU32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[i] = uint8_t(value >> (8 * i));
    }
}

}  // namespace

// The read buffer is sized once, and Idle passes its size to ComRead as the largest message it
// takes.
CDevice::CDevice() : m_readBuffer(8192) {}

CDevice::~CDevice()
{
    // Closing work runs only when a port exists or the glue is still open.
    if (m_port.load() != 0 || m_glue.IsOpen()) {
        CloseDevice();
    }
}

bool CDevice::IsChannelEnabled(uint32_t channel) const
{
    // A channel index past the array reports false instead of indexing out of range.
    return channel < kDeviceChannelCount && m_channels[channel].IsEnabled();
}

bool CDevice::AnyChannelEnabled() const
{
    for (const auto& channel : m_channels) {
        if (channel.IsEnabled()) {
            return true;
        }
    }
    return false;
}

int32_t CDevice::OpenDevice(const RWOpenInfo* info)
{
    if (info != nullptr) {
        // A null info keeps the rate already held, which is 44100 until a rate is set.
        m_hostRate = info->sampleRate;
    }
    // A glue failure returns its code at once, since nothing else has been set up yet.
    const int32_t opened = m_glue.Open(kDeviceVersion);
    if (opened != RW_OK) {
        return opened;
    }
    const RWComChannelDesc channels[2] = {{12, 8192, 8192}, {12, 8192, 8192}};
    RWComHandle port = 0;
    // If the port cannot be created, the glue is closed again, so a failed open leaves neither
    // open and m_wasOpened stays false.
    const int32_t created = m_glue.ComCreate("CaEd", 2, channels, &port);
    if (created != RW_OK) {
        m_glue.Close();
        return created;
    }
    // The handle is published only after creation succeeded, and every sender checks it for zero
    // first.
    m_port = port;
    m_wasOpened = true;
    m_tempos.SetSampleRate(m_hostRate.load());
    // The audio thread never allocates: its conversion buffers are had here.
    for (auto& channel : m_channels) {
        // A channel that cannot be prepared only records an error code, which Idle shows once; the
        // open still succeeds.
        if (!channel.Prepare(kMixPieceFrames)) {
            m_memoryError = 278;
        }
    }
    try {
        for (auto& buffer : m_synthShorts) {
            buffer.assign(kMixPieceFrames, 0);
        }
    } catch (const std::bad_alloc&) {
        m_memoryError = 461;
    }
    try {
        // The callback runs SendToEditor on the worker's own thread, where t_inAudioPeriod is
        // false, so the worker's notices go to the port directly instead of the queue.
        m_worker = std::make_unique<CDeviceWorker>(10, m_state, [this](uint32_t id) { SendToEditor(id); },
                                                   DeviceMedia {m_app, m_channels, m_tempos, m_outputMode, m_hostRate,
                                                               m_hostPosition, m_currentTempo});
    } catch (const std::bad_alloc&) {
        m_worker.reset();  // the device runs without reading device files
    }
    // Open reports success even when the conversion buffers or the worker could not be had.
    return RW_OK;
}

bool CDevice::IsCloseOK()
{
    // The host may close the device only while no editor is connected.
    return !IsEditorConnected();
}

int32_t CDevice::CloseDevice()
{
    // When Stop reports failure, release hands the worker over without destroying it, so its
    // running thread keeps valid memory. The reset below then has nothing to delete.
    if (m_worker && !m_worker->Stop()) {
        // Its thread is stuck (in the engine): it keeps the worker, and the host still closes.
        (void)m_worker.release();
        m_workerLeft = true;
    }
    m_worker.reset();
    CloseSendingDialog();
    // The exchange clears the handle before the port is destroyed, so any later load of m_port
    // sees 0 and skips sending.
    if (const RWComHandle port = m_port.exchange(0); port != 0) {
        m_glue.ComDestroy(port);
    }
    return m_glue.Close();
}

void CDevice::SetAudioInfo(const RWAudioInfo* info)
{
    if (info == nullptr) {
        return;
    }
    m_hostRate = info->sampleRate;
    // Both the tempo list and the editor learn the new rate; SendSampleRate does nothing while
    // disconnected.
    m_tempos.SetSampleRate(info->sampleRate);
    SendSampleRate();
}

int32_t CDevice::LaunchPanelApp()
{
    // Returns 1 in every case. An editor that is already connected is not started again, and an
    // empty path starts nothing.
    if (IsEditorConnected()) {
        return 1;
    }
    const std::string path = CDeviceApp::EditorPath();
    if (!path.empty()) {
        cx::ShellOpen(path);
    }
    return 1;
}

bool CDevice::IsPanelAppLaunched()
{
    // Without a port the answer is false, even when an editor process holds the lock.
    if (m_port.load() == 0) {
        return false;
    }
    if (IsEditorConnected()) {
        return true;
    }
    // A running editor holds its single-instance lock even before it connects.
    return cx::IsSingleInstanceHeld(cx::kEditorInstanceName);
}

int32_t CDevice::QuitPanelApp()
{
    SendToEditor(DEVMSG_QUIT_PANEL);
    return 1;
}

bool CDevice::IsEditorConnected()
{
    // The audio thread does not ask the port. The cached value is only as fresh as the control
    // side's last check.
    if (t_inAudioPeriod) {
        return m_connected.load(std::memory_order_relaxed);  // as the control side last saw it
    }
    const RWComHandle port = m_port.load();
    const bool connected = port != 0 && m_glue.ComCheckConnection(port) == RW_CONNECTED;
    // Every control-side check refreshes the value the audio thread reads.
    m_connected.store(connected, std::memory_order_relaxed);
    return connected;
}

void CDevice::SendQueuedNotices()
{
    tagQueuedNotice notice;
    while (m_notices.Front(notice)) {
        // A panel that does not read holds up one idle call, not every queued notice; what it
        // refused stays queued for the next call.
        if (SendWords(notice.id, std::span<const uint32_t>(notice.words, notice.count)) == RW_BUSY) {
            break;
        }
        // A notice is dropped after any result other than RW_BUSY, so a send that fails in another
        // way also removes it.
        m_notices.DropFront();
    }
}

int32_t CDevice::SendWords(uint32_t id, std::span<const uint32_t> words)
{
    // The audio thread sends nothing itself. The notice is queued with at most three words for
    // Idle, or dropped when the control side last saw no editor, and the caller gets RW_OK either
    // way.
    if (t_inAudioPeriod) {
        if (m_connected.load(std::memory_order_relaxed)) {
            tagQueuedNotice notice;
            notice.id = id;
            notice.count = uint32_t(std::min<size_t>(words.size(), 3));
            std::copy_n(words.begin(), notice.count, notice.words);
            m_notices.Push(notice);
        }
        return RW_OK;
    }
    const RWComHandle port = m_port.load();
    if (port == 0 || !IsEditorConnected()) {
        return RW_OK;
    }
    // The message is the id followed by up to three words, each four little-endian bytes, so a
    // tempo notice is 8 bytes and a position notice 12. Any words past three are dropped.
    uint8_t message[4 * 4];
    const size_t count = words.size() < 3 ? words.size() : 3;
    PutU32(message, id);
    for (size_t i = 0; i < count; ++i) {
        PutU32(message + 4 + 4 * i, words[i]);
    }
    // The port's result is returned so that callers can see RW_BUSY and retry on a later idle
    // call.
    return m_glue.ComSend(port, kNoticeChannel, uint32_t(4 + 4 * count), message);
}

void CDevice::SendToEditor(uint32_t id)
{
    SendWords(id, {});
}

void CDevice::SendPosition()
{
    const uint32_t now = cx::GetTickCount();
    // While the device synthesizes, position notices come at most once per report interval;
    // one held back is dropped, not delayed.
    if (m_worker && m_worker->HasLiveTracks() && m_worker->IsSynthesisRunning() && m_positionNoticeSent.load() &&
        now - m_lastPositionNotice.load() < m_state.GetReportInterval()) {
        return;
    }
    // Each send that gets past the throttle restarts the interval. E.g. with a 50 ms interval
    // during synthesis, requests at 0, 30 and 60 ms send at 0 and 60.
    m_lastPositionNotice = now;
    m_positionNoticeSent = true;
    // The tempo is sent as its float truncated to a signed integer, so 120.7 goes out as 120.
    const uint32_t words[2] = {m_hostPosition.load(), uint32_t(int32_t(m_currentTempo.load()))};
    SendWords(DEVMSG_POSITION, words);
}

void CDevice::SendTempo()
{
    const uint32_t words[1] = {uint32_t(int32_t(m_currentTempo.load()))};
    SendWords(DEVMSG_TEMPO, words);
}

void CDevice::SendSampleRate()
{
    if (!IsEditorConnected()) {
        return;
    }
    const uint32_t rate = m_hostRate.load();
    IsSupportedSampleRate(rate);  // the rate is reported either way
    const uint32_t words[1] = {rate};
    SendWords(DEVMSG_SAMPLE_RATE, words);
}

bool CDevice::IsSupportedSampleRate(uint32_t rate, bool showMessage)
{
    // Any rate passes while no editor is connected or no channel is enabled, so the rate is
    // checked only when something could be mixed.
    if (!IsEditorConnected() || !AnyChannelEnabled()) {
        return true;
    }
    // The -1 entry ends the list.
    static constexpr int32_t kRates[] = {44100, 48000, 96000, -1};
    for (const int32_t* r = kRates; *r != -1; ++r) {
        if (uint32_t(*r) == rate) {
            return true;
        }
    }
    if (showMessage) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "Cantorix does not support the sampling rate %d Hz.\nPlease select 44.1kHz, 48kHz or 96kHz.",
                      int32_t(rate));
        cx::MessageBox(text, "", cx::MB_OK | cx::MB_ICONEXCLAMATION | cx::MB_SYSTEMMODAL);
    }
    return false;
}

void CDevice::StopWorkerReading()
{
    // Only a worker that is reading a file is told to stop. The control thread then blocks for up
    // to kReadingStopWaitMs until the worker reports idle.
    if (m_worker && m_worker->GetReadingState() == kReadingFile) {
        m_worker->SetReadingState(kReadingStop);
        m_worker->WaitForReadingState(kReadingStopWaitMs, kReadingIdle);
    }
}

void CDevice::CloseSendingDialog()
{
    m_dialog.Close();
    // Clearing the sending flag lets the transport steps act again; while it is set,
    // StoppedTransport does nothing and PlayingTransport asks the host to stop.
    m_state.SetSendingFlag(0);
}

void CDevice::NoteCommandTime()
{
    // The stamp that PlayingTransport compares with kStaleStopMs to decide whether a stop is still
    // fresh.
    m_lastCommandTime = cx::GetTickCount();
}

bool CDevice::HandleMessage(std::span<const uint8_t> message)
{
    DeviceCommand command;
    // Ignored messages count as handled. Only Refused ones add to m_refused and return false.
    switch (ParseDeviceCommand(message, command)) {
    case CommandParse::Accepted:
        HandleCommand(command);
        return true;
    case CommandParse::Ignored:
        return true;
    case CommandParse::Refused:
        break;
    }
    ++m_refused;
    return false;
}

void CDevice::HandleCommand(const DeviceCommand& command)
{
    const auto& words = command.words;
    switch (command.id) {
    case PANELMSG_START:
        SendToEditor(DEVMSG_START_NOTICE);
        m_state.SetCommand(kCommandStart);
        SendToEditor(DEVMSG_START_NOTICE);
        break;
    // Any file reading ends first. The stop is then left in the state for the audio thread's
    // transport step, which takes it with TakeCommand.
    case PANELMSG_STOP:
        StopWorkerReading();
        m_state.SetCommand(kCommandStop);
        SendToEditor(DEVMSG_STOP_DONE);
        NoteCommandTime();
        if (m_worker) {
            m_worker->RequestStopSynthesis();
        }
        break;
    case PANELMSG_CLEAR:
        StopWorkerReading();
        m_state.SetClearRequest(1);
        break;
    case PANELMSG_SET_POSITION:
        m_state.SetPendingPosition(words[0]);
        break;
    case PANELMSG_GET_POSITION:
        SendPosition();
        break;
    case PANELMSG_GET_TEMPO:
        SendTempo();
        break;
    case PANELMSG_GET_SAMPLE_RATE:
        SendSampleRate();
        break;
    case PANELMSG_DEVICE_FILE:
        // The dialog is created on first use. When that fails, the editor still gets the end
        // acknowledgement, so it does not wait for a load that never comes.
        if (!m_dialog.IsOpen() && !m_dialog.Create()) {
            cx::MessageBox("Not Create Dialog", "", cx::MB_OK | cx::MB_ICONEXCLAMATION | cx::MB_SYSTEMMODAL);
            SendToEditor(DEVMSG_SEND_END_ACK);
            NoteCommandTime();
            break;
        }
        if (m_worker) {
            m_worker->SetDeviceFilePath(command.path.data());
        }
        break;
    case PANELMSG_SEND_END:
        // While the sending flag set here stays set, the audio side asks the host to stop, until
        // CloseSendingDialog clears the flag.
        m_sendEndRate = m_hostRate.load();
        m_state.SetSendingFlag(1);
        m_state.SetCommand(kCommandStop);
        SendToEditor(DEVMSG_SEND_END_ACK);
        NoteCommandTime();
        break;
    case PANELMSG_CLEAR_AUDIO:
        for (auto& channel : m_channels) {
            channel.Empty();
        }
        break;
    case PANELMSG_SELECT_CHANNELS:
        for (uint32_t c = 0; c < kDeviceChannelCount; ++c) {
            // Bit c of words[0] enables channel c, and bits 0 and 1 both set select master mode.
            // E.g. 0x3 enables channels 0 and 1 in master mode; 0x5 enables channels 0 and 2 in
            // channels mode.
            m_channels[c].Enable(((words[0] >> c) & 1) != 0);
        }
        m_outputMode = (words[0] & 3) == 3 ? kOutputModeMaster : kOutputModeChannels;
        SendSampleRate();
        break;
    case PANELMSG_PLAY_MODE:
        if (m_worker) {
            m_worker->SetPlaySettings(words);
        }
        // words[8] becomes the interval that SendPosition throttles by while synthesizing.
        m_state.SetReportInterval(words[8]);
        break;
    case PANELMSG_MIXER:
        m_state.SetVolume(command.mixer.channel, command.mixer.volume);
        m_state.SetPan(command.mixer.channel, command.mixer.pan);
        m_state.SetMute(command.mixer.channel, uint32_t(command.mixer.mute));
        break;
    case PANELMSG_AUDIO_OUTPUT:
        m_state.audioOff = words[0] != 0 ? 1 : 0;
        break;
    case PANELMSG_TEMPO_SCAN:
        // A zero first word ends the scan. Otherwise words[1] is the step and words[2] the start,
        // and resetting m_scanNext makes the next ScanStep begin at the start.
        if (words[0] == 0) {
            m_state.tempoScan = 0;
        } else {
            m_scanNext = kNoPosition;
            m_state.tempoScanStep = words[1];
            m_scanStart = words[2];
            m_state.tempoScan = 1;
        }
        break;
    case PANELMSG_LIVE_TRACKS:
        if (m_worker) {
            m_worker->SetLiveTrackMask(words[0]);
        }
        break;
    default:
        break;
    }
}

void CDevice::Idle()
{
    // Notices queued by the audio periods go out ahead of the replies to the commands read below.
    SendQueuedNotices();
    const RWComHandle port = m_port.load();
    if (port != 0 && IsEditorConnected()) {
        for (int handled = 0; handled < kMessagesPerIdle; ++handled) {
            uint32_t size = 0;
            // A read that is not RW_OK, whether nothing is waiting or an error occurred, ends the
            // loop. Each message is handled whole before the next read reuses the buffer.
            if (m_glue.ComRead(port, kCommandChannel, uint32_t(m_readBuffer.size()), &size, m_readBuffer.data()) !=
                RW_OK) {
                break;
            }
            HandleMessage({m_readBuffer.data(), size});
            ++m_handled;
        }
    }
    // Status 1 tells the editor the file is loaded before the dialog closes; status 2 closes the
    // dialog without a notice.
    switch (m_state.GetFileStatus()) {
    case 1:
        // The editor waits for this one: a full port gets it again at the next idle call.
        if (SendWords(DEVMSG_DEVICE_FILE_LOADED, {}) == RW_BUSY) {
            break;
        }
        CloseSendingDialog();
        m_state.SetFileStatus(0);
        break;
    case 2:
        CloseSendingDialog();
        m_state.SetFileStatus(0);
        break;
    default:
        break;
    }
    if (const int32_t code = m_memoryError.load(); code != 0 && !m_memoryErrorShown) {
        m_memoryErrorShown = true;  // once: the audio thread goes on silent on that channel
        char text[64];
        std::snprintf(text, sizeof text, "Device Memory Error -%d!!", code);
        cx::MessageBox(text, "", cx::MB_OK | cx::MB_ICONEXCLAMATION | cx::MB_SYSTEMMODAL);
    }
    // The engine is opened on the first idle call that finds the editor connected, not in
    // OpenDevice.
    if (!m_engineTried && IsEditorConnected()) {
        m_engineTried = true;  // tried once per process, whatever the outcome
        if (m_worker) {
            m_worker->OpenEngine();
        }
    }
}

bool CDevice::HostWantsAnyChannel(const RWDriveAudioInput& in)
{
    for (uint32_t c = 0; c < kDeviceChannelCount; ++c) {
        if (RWBitIsSet(in.channelBits, c)) {
            return true;
        }
    }
    return false;
}

void CDevice::PutEvent(RWDriveAudioOutput* out, uint16_t type, uint32_t position)
{
    if (out->events == nullptr || out->eventCount >= out->eventCapacity) {
        return;  // never past the room the host gave
    }
    RWEvent& event = out->events[out->eventCount++];
    // The event is zeroed first, so every field other than type and position reaches the host as
    // zero.
    std::memset(&event, 0, sizeof event);
    event.type = type;
    event.position = position;
}

int32_t CDevice::StoppedTransport(const RWDriveAudioInput& in)
{
    // While sending or disconnected, the state is left as it is and any command stays in the
    // state, untaken, for a later period.
    if (m_state.GetSendingFlag() != 0 || !IsEditorConnected()) {
        return -1;
    }
    const int32_t command = m_state.TakeCommand();
    const uint32_t now = cx::GetTickCount();
    // A start asks the host to play through m_playRequest, which DriveAudio turns into a play
    // event this period, and stamps the time for the grace check.
    if (command == kCommandStart) {
        m_playRequest = true;
        m_stopRequest = false;
        m_startRequestTime = now;
        return kTransportStartPending;
    }
    switch (m_state.GetTransportState()) {
    case kTransportStopPending:
        return kTransportIdle;
    // The host stopped on its own while playing, so the synthesis stops and the editor is told.
    case kTransportPlaying:
        if (m_worker) {
            m_worker->RequestStopSynthesis();
        }
        SendToEditor(DEVMSG_HOST_STOP);
        return kTransportIdle;
    case kTransportStartPending:
        if (now - m_startRequestTime < kStartGraceMs) {
            return -1;
        }
        // After the grace time the host still has not played. When it wants no channel, the editor
        // learns why.
        if (!HostWantsAnyChannel(in)) {
            SendToEditor(DEVMSG_HOST_STOP);
            SendToEditor(DEVMSG_NO_CHANNELS);
        }
        return kTransportIdle;
    default:
        return -1;
    }
}

int32_t CDevice::PlayingTransport(const RWDriveAudioInput& in)
{
    // Checked silently here: a box per audio period would bury the user (and stall the host);
    // the user hears of the rate from the control side's checks.
    if (!IsSupportedSampleRate(m_hostRate.load(), false)) {
        m_stopRequest = true;
        return -1;
    }
    if (m_state.GetSendingFlag() != 0) {
        m_stopRequest = true;
    }
    if (!IsEditorConnected()) {
        return -1;
    }
    const int32_t command = m_state.TakeCommand();
    const uint32_t now = cx::GetTickCount();
    auto startPlaying = [&](bool notice) {
        if (notice) {
            SendToEditor(DEVMSG_HOST_PLAY);
        }
        if (m_worker) {
            m_worker->RequestStartSynthesis();
        }
        return kTransportPlaying;
    };
    // A fresh stop asks the host to stop and waits in stop-pending. A stale stop starts play
    // again, as if the host had just started.
    if (command == kCommandStop) {
        m_stopPendingTime = now;
        // A stop that reaches a playing host late is not obeyed: the host's play is a new start.
        if (now - m_lastCommandTime.load() < kStaleStopMs) {
            m_stopRequest = true;
            return kTransportStopPending;
        }
        return startPlaying(true);
    }
    // A start while the host already plays moves to start-pending, which the next period turns
    // into playing without a notice.
    if (command == kCommandStart) {
        if (!HostWantsAnyChannel(in)) {
            SendToEditor(DEVMSG_HOST_STOP);
            return kTransportIdle;
        }
        return kTransportStartPending;
    }
    switch (m_state.GetTransportState()) {
    case kTransportIdle:
        return startPlaying(true);
    case kTransportStartPending:
        return startPlaying(false);
    case kTransportStopPending: {
        // Each stop-pending period restamps the time, so only a gap of kStaleStopMs between two
        // periods ends the wait and restarts play.
        const uint32_t gap = now - m_stopPendingTime;
        m_stopPendingTime = now;
        if (gap >= kStaleStopMs) {
            m_playRequest = false;
            m_stopRequest = false;
            return startPlaying(true);
        }
        return -1;
    }
    default:
        return -1;
    }
}

void CDevice::ScanStep(const RWDriveAudioInput& in, RWDriveAudioOutput* out)
{
    // Each step locates the host to m_scanNext and advances it, but only once the host has moved
    // off the last position reported. E.g. with start 1000 and step 480, the first call locates to
    // 1000. When the host then reports 1000, that position is sent and the host is located to
    // 1480.
    uint32_t next = m_scanNext.load();
    if (next != kNoPosition) {
        const uint32_t last = m_lastReported.load();
        const uint32_t start = m_scanStart.load();
        const uint32_t distance = in.songPosition > start ? in.songPosition - start : start - in.songPosition;
        if ((last == kNoPosition && distance > 3) || in.songPosition == last) {
            return;  // the host has not reached the previous target yet
        }
        m_lastReported = in.songPosition;
        SendPosition();
    } else {
        m_lastReported = kNoPosition;
        next = m_scanStart.load();
    }
    PutEvent(out, RW_EVENT_LOCATE, next);
    m_scanNext = next + m_state.tempoScanStep.load();
}

void CDevice::DriveAudio(const RWDriveAudioInput* in, RWDriveAudioOutput* out)
{
    if (in == nullptr || out == nullptr) {
        return;
    }
    // From here on, every send on this thread is queued instead of going to the port.
    const AudioPeriodScope audioPeriod;
    // Each buffer the host wants starts as silence, so channels that do not sound give zeros and
    // master mode can add into the buffers.
    for (uint32_t c = 0; c < kDeviceChannelCount; ++c) {
        if (RWBitIsSet(in->channelBits, c) && in->buffers[c] != nullptr) {
            std::memset(in->buffers[c], 0, sizeof(float) * in->frameCount);
        }
    }
    int32_t newState = -1;
    // A clear disables every channel, so the transport step below is skipped and the state becomes
    // idle.
    if (m_state.GetClearRequest() != 0) {
        for (auto& channel : m_channels) {
            channel.Enable(false);
        }
        m_outputMode = kOutputModeChannels;
        SendToEditor(DEVMSG_CLEARED);
        m_state.SetClearRequest(0);
        newState = kTransportIdle;
    }
    m_hostPosition = in->songPosition;
    const auto tempo = float(in->tempo);
    const bool tempoChanged = tempo != m_currentTempo.load();
    if (tempoChanged) {
        m_currentTempo = tempo;
    }
    const bool connected = IsEditorConnected();
    // Transport, reports and mixing run only while connected with a channel enabled. A tempo scan
    // takes the place of the position and tempo reports and of the mix.
    if (connected && AnyChannelEnabled()) {
        const int32_t step = in->playing != 0 ? PlayingTransport(*in) : StoppedTransport(*in);
        if (step != -1) {
            newState = step;
        }
        if (m_state.tempoScan.load() != 0) {
            ScanStep(*in, out);
        } else {
            // A position is reported only when it differs from the last one sent.
            if (in->songPosition != m_lastReported.load()) {
                m_lastReported = in->songPosition;
                SendPosition();
            }
            if (tempoChanged) {
                SendTempo();
            }
            if (in->playing != 0 && m_state.audioOff.load() == 0) {
                MixPeriod(*in, out);
            }
        }
    } else if (!connected && m_worker && m_worker->GetReadingState() == kReadingFile) {
        // The editor went: the reading is cut short (the idle side then closes the dialog). The
        // audio thread does not wait for it.
        m_worker->SetReadingState(kReadingStop);
    }
    // A locate the editor asked for is passed to the host even when disconnected.
    if (const uint32_t pending = m_state.TakePendingPosition(); pending != kNoPosition) {
        PutEvent(out, RW_EVENT_LOCATE, pending);
    }
    // Play wins when both were asked in the same period. Both requests last one period only.
    if (m_playRequest) {
        PutEvent(out, RW_EVENT_PLAY, 0);
    } else if (m_stopRequest) {
        PutEvent(out, RW_EVENT_STOP, 0);
    }
    m_playRequest = false;
    m_stopRequest = false;
    // The transport state is written last, after the events, so the next period works from it.
    if (newState != -1) {
        m_state.SetTransportState(newState);
    }
}

void CDevice::MixPeriod(const RWDriveAudioInput& in, RWDriveAudioOutput* out)
{
    const uint32_t frames = in.frameCount;
    // The host position in samples at its tempo. m_expected, moved on by the previous period's
    // frames, is where continuous play would be now.
    const auto pos = int64_t(m_tempos.TicksToSamples(in.songPosition, in.tempo));
    m_expected += m_prevFrames;
    const int64_t prevEnd = m_prevPosition + m_prevFrames;
    const bool live = m_worker && m_worker->HasLiveTracks();
    CSynthController* synth = live ? m_worker->Synthesis() : nullptr;
    const bool seeking = ReseekInProgress();
    bool silent = false;
    int64_t r = pos;
    // While live tracks wait for the synthesis to run, the period is silent and the continuous
    // position follows the host.
    if (live && !m_worker->IsSynthesisRunning()) {
        m_expected = pos;
        silent = true;
    } else if (m_expected == pos) {
        silent = seeking;
    } else if (pos < prevEnd || pos < m_expected || pos - m_expected <= pos - prevEnd) {
        const int64_t distance = m_expected > pos ? m_expected - pos : pos - m_expected;
        if (distance <= int64_t(m_prevFrames / 2)) {
            r = m_expected;  // the host moved by about one period: keep the continuous position
            silent = seeking;
        } else {
            m_expected = pos;  // a jump: follow the host
            const uint32_t rate = m_hostRate.load();
            // The jump in ms at the host rate, e.g. 48000 samples at 48000 Hz is 1000 ms. A jump
            // above the worker's threshold re-seeks the synthesis and keeps this period silent.
            const uint64_t ms = rate != 0 ? uint64_t(distance) * 1000 / rate : 0;
            if (live && ms > m_worker->GetPlaySettingsThreshold() && StartReseek(pos)) {
                silent = true;
            } else {
                silent = seeking;
            }
        }
    } else {
        // The host is ahead of the continuous position.
        const int64_t slip = m_expected > prevEnd ? m_expected - prevEnd : prevEnd - m_expected;
        // A continuous position within 3 samples of where the last period ended is kept; a larger
        // slip takes the host's position.
        if (slip < 4) {
            r = m_expected;
        } else {
            m_expected = pos;
        }
        silent = seeking;
    }
    if (!silent && live && synth != nullptr) {
        const int64_t base = synth->BasePosition();
        silent = base < 0 || base > r;  // the PlayWait lead before the synthesis's first sample
    }
    // In master mode, a muted channel 0 silences the whole output.
    if (m_outputMode.load() == kOutputModeMaster && m_state.GetMute(0) != 0) {
        silent = true;
    }
    // -1 marks a silent period for LastReadPosition.
    m_lastRead = silent ? -1 : r;

    const bool master = m_outputMode.load() == kOutputModeMaster;
    if (!silent && r >= 0) {
        // The channels that sound: every channel in master mode, the wanted ones otherwise; of
        // those the unmuted ones with an enabled file.
        uint32_t fill = 0;
        // E.g. in channels mode with host bits 0 and 2, both channels enabled and channel 2 muted,
        // fill is 0x1.
        for (uint32_t c = 0; c < kDeviceChannelCount; ++c) {
            const bool candidate = master || RWBitIsSet(in.channelBits, c);
            if (candidate && m_state.GetMute(c) == 0 && m_channels[c].IsEnabled()) {
                fill |= 1u << c;
            }
        }
        const ChannelSnapshot masterChannel = m_state.GetChannel(0);
        // A period longer than kMixPieceFrames is mixed in pieces, so 20000 frames go as 8192,
        // 8192 and 3616.
        for (uint32_t done = 0; fill != 0 && done < frames;) {
            const uint32_t piece = std::min(frames - done, kMixPieceFrames);
            m_synthCounts.fill(0);
            // The synthesis is read only when the conversion buffers were sized at open. Otherwise
            // every count stays zero and only the files play.
            if (synth != nullptr && m_synthShorts[0].size() >= piece) {
                synth->ReadSynthesized(fill, r + done, piece, m_synthShorts, m_synthCounts);
            }
            for (uint32_t c = 0; c < kDeviceChannelCount; ++c) {
                if (((fill >> c) & 1) == 0) {
                    continue;
                }
                CChannelAudioFile& channel = m_channels[c];
                channel.ClearSynthesized();
                // A channel whose buffer is too small for the piece is skipped, and Idle shows the
                // error once.
                if (channel.Capacity() < piece) {
                    m_memoryError = 278;
                    continue;
                }
                if (m_synthCounts[c] > 0) {
                    // Where the synthesis produced samples for this channel, they take the file's
                    // place for this piece.
                    channel.TakeSynthesized(m_synthShorts[c].data(), m_synthCounts[c] * 2);
                    channel.ReadAt(0, 0);  // no file samples this piece
                } else {
                    channel.ReadAt(uint64_t(r) + done, piece);
                }
                const float* source = channel.FileSamples();
                uint32_t n = channel.FileCount();
                if (n == 0 && channel.SynthesizedCount() > 0) {
                    source = channel.SynthesizedSamples();
                    n = channel.SynthesizedCount();
                }
                if (n == 0) {
                    continue;
                }
                const ChannelSnapshot values = m_state.GetChannel(c);
                // In master mode, each channel's left and right gains are multiplied by channel
                // 0's and added into output buffers 0 and 1. In channels mode, the channel's own
                // buffer is overwritten, scaled by its volume.
                if (master) {
                    const double gains[2] = {values.left * masterChannel.left, values.right * masterChannel.right};
                    for (uint32_t o = 0; o < 2; ++o) {
                        float* buffer = in.buffers[o];
                        if (!RWBitIsSet(in.channelBits, o) || buffer == nullptr) {
                            continue;
                        }
                        const auto gain = float(gains[o]);
                        for (uint32_t i = 0; i < n; ++i) {
                            buffer[done + i] += source[i] * gain;
                        }
                    }
                } else if (float* buffer = in.buffers[c]; buffer != nullptr) {
                    const auto volume = float(values.volume);
                    for (uint32_t i = 0; i < n; ++i) {
                        buffer[done + i] = source[i] * volume;
                    }
                }
            }
            done += piece;
        }
    }
    // Each channel the host asked for is marked served, whether it sounded or not, so the host
    // also takes the zeroed buffers.
    for (uint32_t c = 0; c < kDeviceChannelCount; ++c) {
        if (RWBitIsSet(in.channelBits, c)) {
            RWSetBit(out->servedBits, c);
        }
    }
    // These values feed the next period's continuity checks.
    m_prevFrames = frames;
    m_prevPosition = pos;
    m_tempoAtPosition = m_tempos.TempoAt(in.songPosition);
}

bool CDevice::ReseekInProgress()
{
    if (!m_reseeking) {
        return false;
    }
    // The first period stamps the time; the synthesis then has 100 ms, and the seek ends at the
    // first period after that in which the synthesis has started over.
    const uint32_t now = cx::GetTickCount();
    const uint32_t stamp = m_state.reseekStamp.load();
    if (stamp == kReseekNotStarted) {
        m_state.reseekStamp = now;
        return true;
    }
    CSynthController* synth = m_worker ? m_worker->Synthesis() : nullptr;
    // The seek ends only when the settle time has passed and the synthesis has started over since
    // the seek began, or there is none. E.g. stamped at 2000 ms, it is still in progress at 2050
    // ms whatever the synthesis does.
    if (now - stamp >= kReseekSettleMs && (synth == nullptr || synth->StartOvers() != m_reseekStartOvers)) {
        m_reseeking = false;
        m_state.reseekStamp = kReseekNotStarted;
        return false;
    }
    return true;
}

bool CDevice::StartReseek(int64_t pos)
{
    // No re-seek happens while the synthesis is stopped or another synthesis request is pending,
    // and the caller then falls back to the current seek state.
    if (!m_worker || !m_worker->IsSynthesisRunning() || m_worker->HasSynthesisRequest()) {
        return false;
    }
    CSynthController* synth = m_worker->Synthesis();
    // The start-over count is recorded only at the first seek of a run, so a seek made during a
    // seek ends on the first restart after the original one.
    if (!m_reseeking && synth != nullptr) {
        m_reseekStartOvers = synth->StartOvers();
    }
    m_worker->RequestSeek(uint64_t(pos));
    m_reseeking = true;
    // Resetting the stamp makes the next period start the settle time over.
    m_state.reseekStamp = kReseekNotStarted;
    return true;
}
