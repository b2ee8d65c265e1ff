// CDeviceState: the transport and mixer state that the host's idle and control calls, the
// host's audio thread and the device's worker share. The command, transport state, sending
// flag, pending position, file status, clear request and report interval are read and written
// under the state's lock, one get or set at a time. The 18 channels' volume, pan, gains and mute
// are atomics written by the idle side and read by the audio thread; a channel's values are also
// had as one consistent snapshot. The remaining flags are atomics. Nothing here fails or waits
// beyond a single lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "device/DeviceCommand.h"
#include "voicedb/common/CritSect.h"

inline constexpr int32_t kCommandNone = -1;
inline constexpr int32_t kCommandStop = 1;
inline constexpr int32_t kCommandStart = 4;

inline constexpr int32_t kTransportIdle = 0;
inline constexpr int32_t kTransportStopPending = 1;
inline constexpr int32_t kTransportPlaying = 3;
inline constexpr int32_t kTransportStartPending = 4;

inline constexpr uint32_t kNoPosition = 0x80000000;
inline constexpr uint32_t kReseekNotStarted = 0xFFFFFFFF;

struct ChannelSnapshot {
    double volume = 1.0;
    double pan = 0.0;
    double left = 1.0;
    double right = 1.0;
    uint32_t mute = 0;
};

class CDeviceState : public CCritSect {
public:
    CDeviceState();

    int32_t GetCommand();
    void SetCommand(int32_t command);
    // The command, reset to none in the same lock: a command set meanwhile is never lost.
    int32_t TakeCommand();
    int32_t GetTransportState();
    void SetTransportState(int32_t state);
    uint8_t GetSendingFlag();
    void SetSendingFlag(uint8_t flag);
    uint32_t GetPendingPosition();
    void SetPendingPosition(uint32_t position);
    uint32_t TakePendingPosition();
    int32_t GetFileStatus();
    void SetFileStatus(int32_t status);
    uint8_t GetClearRequest();
    void SetClearRequest(uint8_t request);
    uint32_t GetReportInterval();
    void SetReportInterval(uint32_t ms);

    // Channels 0..17; other channels are ignored (and read as silent).
    void SetVolume(uint32_t channel, double volume);
    void SetPan(uint32_t channel, double pan);
    // -1 the volume, 0 the left gain, 1 the right gain, 0.0 otherwise.
    double GetGain(uint32_t channel, int which) const;
    void SetMute(uint32_t channel, uint32_t mute);
    uint32_t GetMute(uint32_t channel) const;
    // Volume, pan, both gains and mute as they were after one whole change.
    ChannelSnapshot GetChannel(uint32_t channel) const;

    std::atomic<uint32_t> reseekStamp {kReseekNotStarted};
    std::atomic<uint8_t> audioOff {0};
    std::atomic<uint8_t> tempoScan {0};
    std::atomic<uint32_t> tempoScanStep {15360};

private:
    struct Channel {
        std::atomic<uint32_t> version {0};  // odd while a change is half done
        std::atomic<double> volume {1.0};
        std::atomic<double> pan {0.0};
        std::atomic<double> left {1.0};
        std::atomic<double> right {1.0};
        std::atomic<uint32_t> mute {0};
    };
    template <class T>
    T Locked(const T& field);
    template <class T>
    void SetLocked(T& field, T value);
    void Recompute(Channel& channel);  // under the lock

    int32_t m_command = kCommandNone;
    int32_t m_transportState = kTransportIdle;
    uint8_t m_sending = 0;
    uint32_t m_pendingPosition = kNoPosition;
    int32_t m_fileStatus = 0;
    uint8_t m_clearRequest = 0;
    uint32_t m_reportInterval = 100;
    std::array<Channel, kDeviceChannelCount> m_channels;
};
