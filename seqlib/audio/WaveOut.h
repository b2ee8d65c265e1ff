// Wave output of rendered tracks: up to 16 CWaveFile tracks (registered in slots, not owned)
// mixed with their own gains, the master volume, pan and mute, and written to one wave output
// device, chosen by name, in blocks of a tenth of a second from a worker thread of the object.
// While it plays, the play position (milliseconds) and the end of play are posted to the target
// the caller names. The same block mixer renders a mixdown of the tracks into one WAVE file.
// Mixed samples saturate at the 16-bit limits.
//
// Threads: one owner thread calls everything; the worker (started by Play, ended by Stop or by
// the end of the tracks; it asks for time-critical priority) is the only thread that mixes and
// writes to the device during play.
// Master gains, mute, routing, loop and the message wait may change while it plays (they take
// effect from the next block); the tracks themselves are registered and moved only through this
// object (a lock keeps the worker off them meanwhile). Failures are 0 results; a device that
// cannot be opened is reported in a message box and ends the play with the end notice.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageQueue.h"
#include "platform/ThreadPriority.h"
#include "platform/WaveOut.h"
#include "platform/WaveOutDevices.h"
#include "seqlib/audio/WaveFile.h"
#include "seqlib/model/TruxApi.h"

// One source of a mixdown: its play range in the track's frames, gain in dB and pan (-1..1).
struct tagMixDownTrack {
    uint32_t start;
    uint32_t end;
    float gain;
    float pan;
    CWaveFile* track;
};

class TRUX_API CWaveOut {
public:
    static constexpr int kTracks = 16;
    // Requests to the worker thread.
    static constexpr uint32_t kOpenRequest = 1034;
    static constexpr uint32_t kStopRequest = 1123;
    static constexpr uint32_t kForcedEnd = 1124;
    // Output latency of the real-time output: 100 ms unless set; never below 20 ms, so that at
    // least one whole block is always in flight.
    static constexpr uint32_t kDefaultLatencyMs = 100;
    static constexpr uint32_t kMinLatencyMs = 20;

    explicit CWaveOut(cx::WaveOutDevices& devices = cx::WaveOutDevices::System(),
                      cx::ThreadPriorities& priorities = cx::ThreadPriorities::Process());
    virtual ~CWaveOut();
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    // Tracks. slot < 0 takes the lowest empty slot (-1 when all are taken). A registered track
    // is read through a page of at least 16384 frames.
    int RegisterTrack(CWaveFile* track, int slot);
    int UnregisterTrack(int slot);
    void UnregisterTrackAll();
    CWaveFile* GetTrack(int slot) const;
    int GetRegisteredTrackCount() const;

    // The names of the devices whose capabilities can be read, in device order.
    std::vector<std::string> EnumWaveOutDevices() const;
    static int EnumWaveOutDevices(const cx::WaveOutDevices& devices, std::vector<std::string>& list);

    // Play: stored parameters (frames per block = rate / 10) or given ones; 1 started (or
    // already playing), 0 refused (no such device, no track, no memory).
    void SetPlayParameters(const std::string& device, cx::PostTarget* window, uint32_t message,
                           uint16_t positionCode, uint32_t sampleRate, int loop);
    int Play(const std::string& device, cx::PostTarget* window, uint32_t message, uint16_t positionCode,
             uint32_t framesPerBlock, int loop);
    int Play();
    // Ends the play (waits up to 3 s, then forces the worker's end); always 1.
    int Stop();
    int IsWaveOutStopped() const { return m_stopped.load() ? 1 : 0; }

    int SeekPlayPointer(long position, int mode);
    void SetLoop(int loop) { m_loop = loop; }
    void SetMute(int mute) { m_masterMute = mute; }
    void SetMasterVolume(double volume);
    void SetMasterVolume(double volume, double pan);
    void SetMasterPanpot(double pan);
    int SetMasterOutputChannels(uint16_t channels);
    // Stores the latency, held at kMinLatencyMs or more.
    void SetLatency(long milliseconds);
    uint32_t GetLatency() const { return m_latency; }
    // Device blocks of frameSize frames that cover the latency at rate (at least 1).
    static uint32_t LatencyBlocks(uint32_t rate, uint32_t latencyMs, uint32_t frameSize);

    void SetPlayNotifyWindow(cx::PostTarget* window) { m_notifyWindow = window; }
    void ClearScoreWndPtr() { m_notifyWindow = nullptr; }
    void SetPlayEndNortify(uint16_t code) { m_endCode = code; }
    void SetMessageWait(int n) { m_messageWait = n; }
    void SetLevelNotify(cx::PostTarget* left, cx::PostTarget* right, uint32_t message, uint16_t param,
                        uint32_t period);

    // ReWire output: the output mode, which tracks stay off the device, and whether the
    // notifications go through the editor instead.
    void SetOutputDeviseType(int type) { m_outputDeviceType = type; }
    void SetRouting(int track, int value);
    void SetTrackOut(int n);
    void SetPlayRewireMode(int mode) { m_rewirePlayMode = mode; }
    void REWIRE_WaveOut(uint32_t message, uint32_t wParam, uint32_t lParam);
    void REWIRE_WaveOut(uint32_t lParam);
    void REWIRE_WaveOutEnd();
    void CheckRewireOut() {}

    // Mixdown of up to 16 tracks into a new WAVE file at path; 1 done, 0 refused (a track is
    // registered, too many tracks, or the file cannot be made).
    int AudioMixDown(const char* path, tagMixDownTrack* tracks, int count, int unused);
    int AudioMixDown(const char* path, tagMixDownTrack* tracks, int count);

    static double Db2Amplitude(double db);
    static double Amplitude2Db(double amplitude);

    void PostMessageToScoreWnd(uint32_t message, uint32_t code, long samples);

protected:
    // Fills one block (replacing its content); 1 while any track still had data.
    int MixOut(uint8_t* block);
    // Adds one block to what the block holds (saturating); the same result.
    int MixOut2(uint8_t* block, int notify);
    void LevelNotify(float left, float right);
    void waveOutThread();
    // Takes the parameters SetPlayParameters stored (device, notify target, message, position
    // code, loop) without starting the worker: the real-time output plays them itself.
    void TakePlayParameters();

    // Read by the real-time output built on this class.
    uint32_t m_sampleRate = 0;
    int m_referenceTrack = -1;
    std::atomic<double> m_masterLeftGain{1.0};
    std::atomic<double> m_masterRightGain{1.0};
    double m_masterPan = 0.0;
    double m_masterVolumeLeft = 1.0;
    double m_masterVolumeRight = 1.0;
    std::array<CWaveFile*, kTracks> m_tracks{};
    std::string m_deviceName;
    std::atomic<cx::PostTarget*> m_notifyWindow{nullptr};
    uint32_t m_notifyMessage = 0;
    std::atomic<uint16_t> m_positionCode{0};
    uint16_t m_endCode = 0;
    uint32_t m_framesPerBlock = 0;
    std::atomic<int> m_loop{0};
    uint32_t m_blockPositions[2] = {0, 0};
    uint8_t m_nextBlock = 0;
    uint16_t m_channels = 2;
    // Channels of the blocks the mixer writes: fixed when a play or mixdown starts, so that a
    // change of the output channels never outgrows the blocks in flight.
    uint16_t m_mixChannels = 2;
    uint32_t m_latency = kDefaultLatencyMs;
    cx::WaveHeader m_headers[2]{};
    std::unique_ptr<uint8_t[]> m_mixBuffer;
    uint32_t m_blockBytes = 0;
    std::unique_ptr<cx::WaveOut> m_device;
    uint32_t m_deviceIndex = 0;
    cx::WaveFormat m_format;
    std::atomic<bool> m_stopped{true};
    std::atomic<int> m_masterMute{0};
    std::atomic<int> m_outputDeviceType{0};
    std::array<std::atomic<int>, kTracks> m_routing{};
    std::atomic<int> m_rewirePlayMode{0};
    std::atomic<int> m_messageWait{0};
    int m_deviceOutputWanted = 0;
    cx::WaveOutDevices& m_devices;
    cx::ThreadPriorities& m_priorities;
    // Serialises track access between the owner and the mixer.
    mutable std::mutex m_trackMutex;

private:
    struct PendingPlay {
        std::string device;
        cx::PostTarget* window = nullptr;
        uint32_t message = 0;
        uint16_t positionCode = 0;
        uint32_t framesPerBlock = 0;
        int loop = 0;
    };

    void UpdateMasterGains();
    // Both ways of mixing a block: add to what the block holds or replace it.
    int MixBlock(uint8_t* block, bool add, bool applyRouting, bool notify);
    void PostPosition(uint32_t referencePointer);
    // Worker steps; each returns false when the worker ends.
    bool OnOpenRequest();
    void OnDeviceOpen();
    bool OnBlockDone(cx::WaveHeader* header);
    void BeginClosing();
    void WorkerFinished();
    void JoinWorker();
    int MixDown(const char* path, tagMixDownTrack* tracks, int count, bool setFormat);

    PendingPlay m_pending;
    std::thread m_worker;
    cx::ThreadMessageQueue m_workerQueue;
    std::mutex m_stateMutex;
    std::condition_variable m_stateChanged;
    bool m_started = false;
    // Worker state.
    int m_feedState = 2;
    bool m_closing = false;
    // Level meter.
    cx::PostTarget* m_levelLeft = nullptr;
    cx::PostTarget* m_levelRight = nullptr;
    uint32_t m_levelPeriod = 2205;
    uint32_t m_levelMessage = 0;
    uint32_t m_levelParam = 0;
    uint32_t m_levelCountdown = 2205;
    uint32_t m_leftPeak = 0;
    uint32_t m_rightPeak = 0;
    // Per-block sums of the mixer.
    std::vector<double> m_sumLeft;
    std::vector<double> m_sumRight;
    std::vector<float> m_trackLeft;
    std::vector<float> m_trackRight;
};
