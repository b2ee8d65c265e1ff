// CDeviceWorker: the device's one worker thread, so that the host's idle and audio calls never
// wait on files or the engine. It takes the device-file path that the idle side hands over,
// reads the file (reading state 1; 2 asks it to stop early) and reports the outcome through the
// device state's file status; it takes the synthesis start and stop requests of the transport.
// It keeps the play settings of the editor's play-mode block and the live-track mask.
// Every member may be called from any thread: the path, reading state, requests, settings and
// mask are behind the worker's own lock. The thread starts in the constructor (a worker whose
// thread cannot start exists without one) and is stopped and joined by the destructor.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/DeviceCommand.h"
#include "device/DeviceState.h"
#include "voicedb/common/CritSect.h"
#include "voicedb/common/ThreadControl.h"

inline constexpr int32_t kReadingIdle = 0;
inline constexpr int32_t kReadingFile = 1;
inline constexpr int32_t kReadingStop = 2;

struct PlaySettings {
    uint32_t playWait = 1000;         // ms
    uint32_t reseekThreshold = 1000;  // ms; the editor sends 200
    uint32_t chasePlay = 0;
    uint32_t presend = 2000;          // ms
};

class CDeviceWorker : public CCritSect {
public:
    // Sends a notice without payload to the editor (from the worker's thread).
    using Notify = std::function<void(uint32_t id)>;

    CDeviceWorker(uint32_t pollInterval, CDeviceState& state, Notify notify);
    ~CDeviceWorker() override;
    CDeviceWorker(const CDeviceWorker&) = delete;
    CDeviceWorker& operator=(const CDeviceWorker&) = delete;

    bool HasThread() const { return m_thread != nullptr; }

    // A copy of the path is taken; null or "" clears it.
    void SetDeviceFilePath(const char* path);
    int32_t GetReadingState();
    void SetReadingState(int32_t state);
    // 0 once the reading state is state, 1000 when timeout ms passed first (0 = no limit);
    // polls every 10 ms.
    int WaitForReadingState(uint32_t timeout, int32_t state);

    // Start request := 1 and stop request := 0, only while some track is live.
    void RequestStartSynthesis();
    void RequestStopSynthesis();
    bool HasLiveTracks();
    uint32_t GetLiveTrackMask();
    void SetLiveTrackMask(uint32_t mask);

    // Keeps words 0 (PlayWait), 1 (re-seek threshold), 2 (ChasePlay) and 4 (Presend).
    void SetPlaySettings(const std::array<uint32_t, kPlayModeWords>& block);
    PlaySettings GetPlaySettings();

    // Whether the device's own synthesis runs; set by the synthesis as it starts and stops.
    bool IsSynthesisRunning() const { return m_synthesisRunning.load(); }
    void SetSynthesisRunning(bool running) { m_synthesisRunning.store(running); }

    // Opens the system's engine for the device's synthesis; false while none can be had.
    bool OpenEngine();

    // Walks the device file record by record; false when it cannot be opened or the reading
    // is stopped (reading state 2), true at its end.
    bool ReadDeviceFile(const char* path);

private:
    void Run(CThreadControl& control);
    void ProcessPath();
    void HandleStartRequest();
    void HandleStopRequest();
    // The request, cleared; true when it was set and some track is live.
    bool TakeRequest(uint8_t& request);
    template <class T>
    T Locked(const T& field);

    CDeviceState& m_state;
    const Notify m_notify;
    const uint32_t m_pollInterval;
    std::string m_path;
    int32_t m_readingState = kReadingIdle;
    uint32_t m_liveTrackMask = 0;
    PlaySettings m_playSettings;
    uint8_t m_startRequest = 0;
    uint8_t m_stopRequest = 0;
    std::atomic<bool> m_synthesisRunning {false};
    std::unique_ptr<CThreadControl> m_thread;  // last: the thread starts once all else is built
};
