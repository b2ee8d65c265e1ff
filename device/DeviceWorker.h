// CDeviceWorker: the device's one worker thread, so that the host's idle and audio calls never
// wait on files or the engine. It takes the device-file path that the idle side hands over,
// reads the file (reading state 1; 2 asks it to stop early) into the tempo list, the received
// sequence file and the channel files, and reports the outcome through the device state's file
// status; it takes the synthesis start and stop requests of the transport. It keeps the play
// settings of the editor's play-mode block and the live-track mask, and owns the received
// sequence file (removed with the worker).
// Every member may be called from any thread: the path, reading state, requests, settings and
// mask are behind the worker's own lock. The thread starts in the constructor (a worker whose
// thread cannot start exists without one). Stop asks the thread to end and waits a bounded time;
// a thread that does not end is reported and left running (the caller must then keep the
// worker alive), so a stuck synthesis never hangs the host's close.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <cstdio>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "device/ChannelAudioFile.h"
#include "device/DeviceApp.h"
#include "device/DeviceCommand.h"
#include "device/DeviceFileReader.h"
#include "device/DeviceState.h"
#include "device/DeviceTempFile.h"
#include "device/DeviceTempoList.h"
#include "device/SynthController.h"
#include "voicedb/common/CritSect.h"

inline constexpr int32_t kReadingIdle = 0;
inline constexpr int32_t kReadingFile = 1;
inline constexpr int32_t kReadingStop = 2;

// What the reader fills and the synthesis reads, owned by the device.
struct DeviceMedia {
    const CDeviceApp& app;
    std::array<CChannelAudioFile, kDeviceChannelCount>& channels;
    CDeviceTempoList& tempos;
    std::atomic<uint32_t>& outputMode;
    std::atomic<uint32_t>& hostRate;
    std::atomic<uint32_t>& hostPosition;  // the last host position the device saw (ticks)
    std::atomic<float>& currentTempo;     // the host's tempo, beats per minute x 1000
};

// The most the worker waits for its thread to end at close, and for the synthesis to run.
inline constexpr uint32_t kWorkerStopWaitMs = 5000;
inline constexpr uint32_t kSynthesisStartWaitMs = 10000;

struct PlaySettings {
    uint32_t playWait = 1000;         // ms
    uint32_t reseekThreshold = 1000;  // ms; the editor sends 200
    uint32_t chasePlay = 0;
    uint32_t presend = 2000;          // ms
};

class CDeviceWorker : public CCritSect, private IDeviceFileSink {
public:
    // Sends a notice without payload to the editor (from the worker's thread).
    using Notify = std::function<void(uint32_t id)>;

    CDeviceWorker(uint32_t pollInterval, CDeviceState& state, Notify notify, DeviceMedia media);
    ~CDeviceWorker() override;
    CDeviceWorker(const CDeviceWorker&) = delete;
    CDeviceWorker& operator=(const CDeviceWorker&) = delete;

    bool HasThread() const { return m_thread.joinable(); }
    // Asks the thread to end and waits up to timeout ms: true when it ended (or there was none),
    // false when it is still running (reported; it is then detached).
    bool Stop(uint32_t timeout = kWorkerStopWaitMs);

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
    // The re-seek threshold (ms) without a lock, for the audio thread.
    uint32_t GetPlaySettingsThreshold() const { return m_reseekThreshold.load(); }

    // Whether the device's own synthesis runs; set by the synthesis as it starts and stops.
    bool IsSynthesisRunning() const { return m_synthesisRunning.load(); }
    void SetSynthesisRunning(bool running) { m_synthesisRunning.store(running); }

    // Opens the system's engine for the device's synthesis; false while none can be had.
    bool OpenEngine();
    CSynthController* Synthesis() { return m_synth.get(); }
    // Whether a synthesis start or stop request waits for the thread (read without a lock).
    bool HasSynthesisRequest() const { return m_requestPending.load(); }
    // The audio thread's re-seek: the synthesis starts over at the host sample (taken by the
    // thread at its next pass).
    void RequestSeek(uint64_t sample) { m_seekRequest.store(int64_t(sample)); }

    // Walks the device file record by record; false when it cannot be opened or the reading
    // is stopped (reading state 2), true at its end. Every record is passed by its length,
    // whatever became of it, and no payload is taken beyond the file's end.
    bool ReadDeviceFile(const char* path);
    // The received sequence file's bytes (empty when none was received).
    std::vector<uint8_t> ReadSequenceImage();
    bool IsSequenceLoaded() const { return m_sequenceLoaded.load(); }
    // The largest payload buffer a reading allocated (for checks of damaged files).
    size_t LargestPayload() const { return m_reader.LargestPayload(); }

private:
    void Run();
    void ProcessPath();
    void HandleStartRequest();
    void HandleStopRequest();
    void HandleSeekRequest();
    // The request, cleared; true when it was set and some track is live.
    bool TakeRequest(uint8_t& request);
    template <class T>
    T Locked(const T& field);
    // What the reader finds goes to the tempo list, the sequence file and the channel files.
    void OnTempo(std::span<const tagDeviceTempo> pairs) override;
    void OnSequence(uint32_t liveTrackMask, std::span<const uint8_t> image) override;
    void OnOutputMode(uint32_t mode) override;
    bool BeginChannel(uint32_t channel) override;
    bool OnChannelAudio(uint32_t channel, std::span<const uint8_t> audio) override;
    bool StopRequested() override;
    void AfterRecord() override;

    CDeviceState& m_state;
    DeviceMedia m_media;
    const Notify m_notify;
    const uint32_t m_pollInterval;
    std::string m_path;
    int32_t m_readingState = kReadingIdle;
    uint32_t m_liveTrackMask = 0;
    PlaySettings m_playSettings;
    uint8_t m_startRequest = 0;
    uint8_t m_stopRequest = 0;
    std::unique_ptr<CSynthController> m_synth;
    std::atomic<bool> m_requestPending {false};
    std::atomic<uint32_t> m_reseekThreshold {1000};
    std::atomic<int64_t> m_seekRequest {-1};
    std::atomic<uint32_t> m_liveMaskCopy {0};  // for the audio thread, which takes no lock
    std::atomic<bool> m_synthesisRunning {false};
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_finished {false};
    CDeviceTempFile m_sequenceFile;  // the worker thread's own
    std::atomic<bool> m_sequenceLoaded {false};
    CDeviceFileReader m_reader;  // copies audio in pieces of 1 MB
    std::thread m_thread;  // last: the thread starts once all else is built
};
