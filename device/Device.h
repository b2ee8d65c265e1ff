// CDevice: the ReWire device as the host sees it through the sixteen RWDEF entry points (one
// process-wide instance behind the exports; tests make their own). It owns the application
// object, the binding to the ReWire engine library, the com port "CaEd" to the editor's side,
// the shared state, the 18 channel audio files, the tempo list, the sending dialog and the
// worker. Each audio period mixes the channel files (and the device's own synthesis) into the
// host's buffers at the host's song position, keeping a continuous position of its own while
// the host moves by about one period, and following the host when it jumps.
//
// Threads: the host's idle and control calls (Open, Close, Idle, SetAudioInfo, the panel calls)
// come from one control thread at a time; DriveAudio from the host's audio thread; the worker
// sends its notices from its own thread. What they share is the state object (its lock and
// atomics), the atomics below and the com port (the engine library locks it). Malformed
// messages from the editor's side are refused and counted, and the device keeps serving. The
// audio thread neither waits on the com port nor allocates: its notices are queued for the idle
// side, it takes the connection state the control side last saw, and its buffers are sized when
// the device opens.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "device/ChannelAudioFile.h"
#include "device/DeviceApp.h"
#include "device/DeviceCommand.h"
#include "device/DeviceState.h"
#include "device/DeviceTempoList.h"
#include "device/DeviceWorker.h"
#include "device/NoticeQueue.h"
#include "device/ReWireGlue.h"
#include "device/SendingInfoDialog.h"
#include "outside/rewire/ReWireDevice.h"

inline constexpr uint32_t kOutputModeMaster = 1;
inline constexpr uint32_t kOutputModeChannels = 2;
// The longest a PANELMSG_STOP or PANELMSG_CLEAR waits for the worker to leave a reading.
inline constexpr uint32_t kReadingStopWaitMs = 60000;
// The most frames one conversion covers; longer periods are mixed in pieces of this size.
inline constexpr uint32_t kMixPieceFrames = 8192;
// A re-seek keeps the synthesis's channels silent at least this long.
inline constexpr uint32_t kReseekSettleMs = 100;

class CDevice {
public:
    CDevice();
    ~CDevice();
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    int32_t OpenDevice(const RWOpenInfo* info);
    bool IsCloseOK();
    int32_t CloseDevice();
    // Whether OpenDevice succeeded once; a device is opened once and then gone (see the exports).
    bool WasOpened() const { return m_wasOpened; }
    bool IsOpen() const { return m_glue.IsOpen(); }
    // Whether a close left the worker's thread running: the device must then outlive it.
    bool LeftAWorkerRunning() const { return m_workerLeft; }
    void SetAudioInfo(const RWAudioInfo* info);
    int32_t LaunchPanelApp();
    bool IsPanelAppLaunched();
    int32_t QuitPanelApp();
    void Idle();
    void DriveAudio(const RWDriveAudioInput* in, RWDriveAudioOutput* out);

    bool IsEditorConnected();
    // A notice without payload, on the notice channel, only while connected.
    void SendToEditor(uint32_t id);
    // Passes when the editor is not connected or no channel is enabled; else the rate must be
    // 44100, 48000 or 96000, and a refused rate is shown to the user when showMessage is set.
    bool IsSupportedSampleRate(uint32_t rate, bool showMessage = true);
    // Handles one message of the command channel; false when it was refused.
    bool HandleMessage(std::span<const uint8_t> message);

    CDeviceState& State() { return m_state; }
    CDeviceWorker* Worker() { return m_worker.get(); }
    const CDeviceApp& App() const { return m_app; }
    bool IsSendingDialogOpen() const { return m_dialog.IsOpen(); }
    bool IsChannelEnabled(uint32_t channel) const;
    uint32_t OutputMode() const { return m_outputMode.load(); }
    bool IsAudioOff() { return m_state.audioOff.load() != 0; }
    uint32_t RefusedMessages() const { return m_refused.load(); }
    // Messages taken from the com port so far, refused ones included.
    uint32_t HandledMessages() const { return m_handled.load(); }
    uint32_t HostSampleRate() const { return m_hostRate.load(); }
    CDeviceTempoList& TempoList() { return m_tempos; }
    CChannelAudioFile& Channel(uint32_t channel) { return m_channels[channel]; }
    bool IsReseeking() const { return m_reseeking; }
    // The mixing of one period (run by DriveAudio while the host plays with the editor).
    void MixPeriod(const RWDriveAudioInput& in, RWDriveAudioOutput* out);
    // The sample position the last period was read from (-1 when it stayed silent).
    int64_t LastReadPosition() const { return m_lastRead; }

private:
    void HandleCommand(const DeviceCommand& command);
    // The re-seek of the device's synthesis after a host jump (audio thread).
    bool ReseekInProgress();
    bool StartReseek(int64_t pos);
    // Sends what the audio periods queued, in order.
    void SendQueuedNotices();
    void StopWorkerReading();
    void CloseSendingDialog();
    void NoteCommandTime();
    void SendPosition();
    void SendTempo();
    void SendSampleRate();
    // The port's result (RW_OK when queued or not connected).
    int32_t SendWords(uint32_t id, std::span<const uint32_t> words);
    bool AnyChannelEnabled() const;
    static bool HostWantsAnyChannel(const RWDriveAudioInput& in);
    static void PutEvent(RWDriveAudioOutput* out, uint16_t type, uint32_t position);
    int32_t StoppedTransport(const RWDriveAudioInput& in);
    int32_t PlayingTransport(const RWDriveAudioInput& in);
    // The tempo-scan step of a period; false when the period must do nothing more.
    void ScanStep(const RWDriveAudioInput& in, RWDriveAudioOutput* out);

    CDeviceApp m_app;
    CReWireGlue m_glue;
    std::atomic<RWComHandle> m_port {0};
    std::atomic<bool> m_connected {false};  // the last connection check of the control side
    CNoticeQueue m_notices;
    CDeviceState m_state;
    std::array<CChannelAudioFile, kDeviceChannelCount> m_channels;
    CDeviceTempoList m_tempos;
    CSendingInfoDialog m_dialog;
    std::unique_ptr<CDeviceWorker> m_worker;
    std::vector<uint8_t> m_readBuffer;
    bool m_engineTried = false;
    bool m_wasOpened = false;
    bool m_workerLeft = false;

    // Device-wide values shared between the control, audio and worker threads.
    std::atomic<uint32_t> m_hostRate {44100};
    std::atomic<uint32_t> m_sendEndRate {0};
    std::atomic<uint32_t> m_outputMode {kOutputModeChannels};
    std::atomic<float> m_currentTempo {0.0f};
    std::atomic<uint32_t> m_hostPosition {0};
    std::atomic<uint32_t> m_lastReported {kNoPosition};
    std::atomic<uint32_t> m_lastPositionNotice {0};
    std::atomic<bool> m_positionNoticeSent {false};
    std::atomic<uint32_t> m_lastCommandTime {0};
    std::atomic<uint32_t> m_scanStart {0};
    std::atomic<uint32_t> m_scanNext {kNoPosition};
    std::atomic<uint32_t> m_refused {0};
    std::atomic<uint32_t> m_handled {0};

    // Failures of the audio thread, shown once by the idle side.
    std::atomic<int32_t> m_memoryError {0};
    bool m_memoryErrorShown = false;

    // The audio thread's own.
    int64_t m_expected = 0;       // the continuous sample position
    int64_t m_prevPosition = 0;   // the previous period's host sample position
    uint32_t m_prevFrames = 0;
    uint32_t m_tempoAtPosition = 0;
    int64_t m_lastRead = -1;
    bool m_reseeking = false;
    uint32_t m_reseekStartOvers = 0;
    std::array<std::vector<int16_t>, kDeviceChannelCount> m_synthShorts;  // sized at open
    std::array<uint32_t, kDeviceChannelCount> m_synthCounts {};
    bool m_playRequest = false;
    bool m_stopRequest = false;
    uint32_t m_startRequestTime = 0;
    uint32_t m_stopPendingTime = 0;
};
