// CDevice: the ReWire device as the host sees it through the sixteen RWDEF entry points (one
// process-wide instance behind the exports; tests make their own). It owns the application
// object, the binding to the ReWire engine library, the com port "CaEd" to the editor's side,
// the shared state, the 18 channel audio files, the sending dialog and the worker.
//
// Threads: the host's idle and control calls (Open, Close, Idle, SetAudioInfo, the panel calls)
// come from one control thread at a time; DriveAudio from the host's audio thread; the worker
// sends its notices from its own thread. What they share is the state object (its lock and
// atomics), the atomics below and the com port (the engine library locks it). Malformed
// messages from the editor's side are refused and counted, and the device keeps serving.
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
#include "device/DeviceWorker.h"
#include "device/ReWireGlue.h"
#include "device/SendingInfoDialog.h"
#include "outside/rewire/ReWireDevice.h"

inline constexpr uint32_t kOutputModeMaster = 1;
inline constexpr uint32_t kOutputModeChannels = 2;
// The longest a PANELMSG_STOP or PANELMSG_CLEAR waits for the worker to leave a reading.
inline constexpr uint32_t kReadingStopWaitMs = 60000;

class CDevice {
public:
    CDevice();
    ~CDevice();
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    int32_t OpenDevice(const RWOpenInfo* info);
    bool IsCloseOK();
    int32_t CloseDevice();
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

private:
    void HandleCommand(const DeviceCommand& command);
    void StopWorkerReading();
    void CloseSendingDialog();
    void NoteCommandTime();
    void SendPosition();
    void SendTempo();
    void SendSampleRate();
    void SendWords(uint32_t id, std::span<const uint32_t> words);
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
    CDeviceState m_state;
    std::array<CChannelAudioFile, kDeviceChannelCount> m_channels;
    CSendingInfoDialog m_dialog;
    std::unique_ptr<CDeviceWorker> m_worker;
    std::vector<uint8_t> m_readBuffer;
    bool m_engineTried = false;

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

    // The audio thread's own.
    bool m_playRequest = false;
    bool m_stopRequest = false;
    uint32_t m_startRequestTime = 0;
    uint32_t m_stopPendingTime = 0;
};
