// The driver of the synthesis engine. It loads the engine library by the Windows name it is
// given ("ZGN.dll" when none) and binds its eight entries by name; it renders one encoded track
// (CArdelMidiBuffer) offline into a mono WAVE file with progress; and it plays with synthesis:
// one engine instance, one encoded stream, one ring of 5,000 blocks and one set of gains per
// synthesized track, a chase of each track's state before the play position, a synthesis thread
// that steps the engines into the rings and an output thread that mixes the rings with the
// rendered tracks of the CWaveOut part and plays them on the device chosen by name, posting the
// play position (code 4 at a (re)start, the position code, the end code) to the notify target.
//
// Owns the engine library, its instances, the rings, gains and chase tables; never the streams
// or the wave files. Threads: the owner's thread calls every public operation; the two workers
// are started by RTS_DoSynthesis and RTS_Play and ended by the output thread, RTS_StopSynthesis
// or the destructor. Several drivers may render offline at once, each on a thread of its own:
// the engine instances of all drivers are made, set up and deleted one at a time. Ring indexes
// and flags are atomics; the region, position and loop change together under one lock. Engine
// failures are 0 results and the messages the editor shows; real-time failures are stored and
// shown by RTS_PlayDoneError.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/synth/ZgnExports.h"
#include "platform/DynamicLibrary.h"
#include "platform/MessageQueue.h"
#include "seqlib/audio/WaveOut.h"
#include "seqlib/midi/ArdelMidiBuffer.h"

// One synthesized track's output ring. Only the synthesis thread moves the write index and fill.
struct tagRtsInfo {
    int16_t read = 0;
    int16_t write = 0;
    int16_t blocks = 0;
    int16_t fill = 0;
    int16_t marked = static_cast<int16_t>(0x8000);
    std::vector<uint8_t> samples;  // blocks x frame size frames of the output format
};

struct tagArdelSynthOut {
    CArdelMidiBuffer* stream;
    CWaveFile* wave;
};

class TRUX_API CRtSynthesis : public CWaveOut {
public:
    // done and total count samples at 44100 Hz; 0 stops the render.
    using ProgressCallback = int (*)(uint32_t done, uint32_t total, uintptr_t value);

    static constexpr int16_t kRingBlocks = 5000;
    static constexpr int16_t kNoMark = static_cast<int16_t>(0x8000);
    static constexpr uint32_t kOpenRegionEnd = 0x7FFFFFFF;
    // Thread messages.
    static constexpr uint32_t kSynthesisEnd = 1074;
    static constexpr uint32_t kOutputChanged = 1076;
    static constexpr uint32_t kSynthesisStartOver = 1082;
    // Error codes.
    static constexpr int kErrorDevice = -98;
    static constexpr int kErrorStep = -99;
    static constexpr int kErrorReset = -100;
    // Notification code of an output (re)start.
    static constexpr uint16_t kOutputStartCode = 4;

    explicit CRtSynthesis(cx::WaveOutDevices& devices = cx::WaveOutDevices::System(),
                          cx::ThreadPriorities& priorities = cx::ThreadPriorities::Process());
    ~CRtSynthesis() override;

    static uint32_t GetDefaultSampleRate() { return 44100; }
    static int GetDefaultSampleBit() { return 16; }
    // 44100, 48000, 96000, ended by -1.
    static const int32_t* GetSampleRateList();
    static int IsValidSampleRate(uint32_t rate);
    static int IsValidSampleBit(int bits) { return bits == 16 ? 1 : 0; }
    static const char* GetVRNVersionString() { return "No Version String"; }

    // Engine library: 1 loaded and a trial instance configured, 0 otherwise.
    int OpenSynthesizer(const char* fileName);
    int CloseSynthesizer();
    bool IsSynthesizerOpen() const { return m_engine.IsLoaded(); }

    // Offline render into the wave file (made mono 16-bit at rate); 1 done (also when the
    // progress callback stopped it), 0 failed, empty stream or a write to the file failed (the
    // wave file's GetWriteError tells).
    int DoSynthesis(CArdelMidiBuffer* stream, CWaveFile* wave, uint32_t rate);
    int DoSynthesis(tagArdelSynthOut* out);
    void SetProgressCallback(ProgressCallback callback, uintptr_t value)
    {
        m_progressCallback = callback;
        m_progressValue = value;
    }

    // Real-time synthesis.
    void RTS_SetSynthesisParam(int realTime, int tracks, uint32_t startDelay, uint32_t rate, uint32_t leadTime,
                               int chase);
    int RTS_SetArdelMidiBuffer(int track, CArdelMidiBuffer* stream);
    CArdelMidiBuffer* RTS_GetArdelMidiBuffer(int track) const;
    void RTS_SetPlayParam(uint32_t start, uint32_t end, uint32_t position, int loop);
    void RTS_SetTrack(uint32_t mask) { m_trackMask = mask; }
    int RTS_GetZgnHandle(int track) const;
    const tagRtsInfo* RTS_GetOutBuffer(int track) const;
    uint32_t RTS_GetFrameSize() const { return FrameSize(m_rate); }
    static uint32_t FrameSize(uint32_t rate);
    static uint64_t RTS_MsToSample(uint32_t ms, uint32_t rate);
    uint32_t RTS_SampleToMs(uint64_t samples) const;
    uint32_t RTS_GetEndPosition();
    int RTS_CreateZGN();
    void RTS_DeleteZGN();
    void RTS_SetTrackVolume(int track, double volume, int bySequence);
    void RTS_SetTrackPanpot(int track, double pan, int bySequence);
    void RTS_SetTrackMute(int track, int mute, int bySequence);
    void RTS_SetMasterPlayParam();
    int RTS_ChaseEvent(int track, uint32_t ms);
    static uint32_t RTS_GetEventLength(const uint8_t* group, uint32_t length);
    int RTS_DoSynthesis();
    int RTS_PlayWithSynthesis();
    int RTS_PlayAfterSynthesis() { return 1; }
    int RTS_CheckPlayPos();
    int RTS_StartSynthesis();
    int RTS_Play();
    int RTS_CheckPlay();
    void RTS_StopSynthesis();
    void RTS_PlayDoneError();
    void RTS_ChangePlayRegion(uint32_t start, uint32_t end, uint32_t position);
    void RTS_ChangeSongPosition(uint32_t ms);
    void RTS_ChangeLoop(int loop, uint32_t ms);
    void PostMessageToMsgDestination(uint32_t message, uint16_t code, uint64_t samples);
    // For a reader of the rings other than the output thread (a plug-in host's audio thread):
    // the ring length in blocks that the next RTS_DoSynthesis makes (1..32767), and a start
    // over of the running synthesis at ms (the rings begin again there).
    void RTS_SetRingBlocks(int16_t blocks) { m_ringBlocks = blocks > 0 ? blocks : kRingBlocks; }
    int16_t RTS_GetRingBlocks() const { return m_ringBlocks; }
    // The priority level the next synthesis thread asks for (below normal unless set); the
    // output thread runs at normal priority.
    void SetSynthesisPriority(int level) { m_synthesisPriority = level; }
    int GetSynthesisPriority() const { return m_synthesisPriority; }
    void RTS_StartOverAt(uint32_t ms);
    void RTS_PASSeekSample(long frame, int mode);

    // Ring writing (synthesis thread): mode 0 writes count samples, mode != 0 with count 1
    // completes the current block; 0 for count 0, else 1.
    virtual int RTS_AppendSample(int track, const int16_t* samples, int count, int mode);
    int RTS_UpdaatWriteIndex(int track);
    int RTS_MarkWriteIndex(int track);
    int RTS_IsBlkOk(uint32_t n) const;
    // Takes up to maxBlocks ready blocks into output buffer 1 or 2, mixed: 1 data, 2 not yet
    // enough, 0 no more.
    int RTS_GetWaveOutData_2(uint32_t& bytes, uint8_t*& data, uint32_t maxBlocks, int buffer, uint32_t& blocks,
                             int& reachedMark);
    int RTS_GetWaveOutSilentData(uint32_t& bytes, uint8_t*& data, uint32_t blocks, int buffer);

    // The events that go with a track's next step (its chase table right after a chase).
    const std::vector<ZGNStepEvent>* RTS_GetStepEvents(int track) const
    {
        return track >= 0 && track < static_cast<int>(m_stepEvents.size()) ? &m_stepEvents[size_t(track)] : nullptr;
    }
    int GetErrorCode() const { return m_errorCode; }
    int GetErrorDetail() const { return m_errorDetail; }
    int IsPlayRunning() const { return m_playRunning; }
    int IsSynthesisActive() const { return m_synthesisActive; }
    int IsOutputPlaying() const { return m_outputPlaying; }
    uint32_t GetSampleRate() const { return m_rate; }
    int GetTrackCount() const { return m_trackCount; }
    double GetLeftGain(int track) const;
    double GetRightGain(int track) const;
    int GetTrackMute(int track) const;
    // Output blocks the output thread found missing while the device wanted them.
    uint64_t GetStarvedFetches() const { return m_starvedFetches; }

protected:
    virtual void ChangePos_RTS_SynthesisThreadCall() {}
    virtual int AppendSampleCall() { return 1; }
    int CreateZGN();
    void DeleteZGN(int handle);

private:
    struct Entries {
        decltype(&ZGNCreate) Create = nullptr;
        decltype(&ZGNDelete) Delete = nullptr;
        decltype(&ZGNSetStaticSetting) SetStaticSetting = nullptr;
        decltype(&ZGNSetDynamicSetting) SetDynamicSetting = nullptr;
        decltype(&ZGNDoStepSynthesis) DoStepSynthesis = nullptr;
        decltype(&ZGNStart) Start = nullptr;
        decltype(&ZGNStop) Stop = nullptr;
        decltype(&ZGNReset) Reset = nullptr;
    };
    // Per-track working state of the synthesis thread.
    struct TrackWork {
        int64_t stepPosition = 0;
        int64_t nextEventTime = 0;
        tagArdelMidiEntry entry{};
        bool exhausted = true;
        bool producing = false;
        int64_t silenceDue = 0;  // rate x 256 remainders of the silent steps
    };

    void SetRate(uint32_t rate);
    ZGNStaticSetting StaticSetting() const;
    int Render(int handle, CWaveFile* wave, CArdelMidiBuffer* stream, bool withProgress);
    int TrackIndex(int track, int bySequence) const;
    void UpdateTrackGains(int index);
    // The messages of an entry's bytes, as step events at the offset.
    static void AppendStepEvents(const uint8_t* bytes, uint32_t size, uint32_t offset,
                                 std::vector<ZGNStepEvent>& events);
    uint32_t ReadEntryBytes(CArdelMidiBuffer* stream, const tagArdelMidiEntry& entry, std::vector<uint8_t>& bytes);
    static int RTS_MoveTo(CArdelMidiBuffer* stream, uint32_t ms);
    void RTS_TerminateSynthesis(uint64_t samples);
    void RTS_WaveDataTrackMix(int track, uint8_t* out, uint32_t bytes, uint32_t ringOffset);

    // Synthesis thread.
    void SynthesisThread();
    void SynthesisStartOver();
    void SynthesisNewPass(std::vector<TrackWork>& work);
    bool SynthesisStep(int track, TrackWork& work, std::vector<int16_t>& samples);
    int32_t SilenceFor(TrackWork& work) const;
    void PublishWriteBlock();
    bool ResetEngines();
    void SynthesisFailed(int code, int detail);
    // Output thread.
    void OutputThread();
    uint32_t RegionBlocks(uint32_t from) const;
    void WaitForStartOver(uint32_t before);

    // Engine.
    cx::DynamicLibrary m_engine;
    Entries m_zgn;
    std::string m_name;
    int m_singleHandle = -2;
    uint32_t m_rate = 44100;
    ProgressCallback m_progressCallback = nullptr;
    uintptr_t m_progressValue = 0;

    // Real-time settings.
    int m_realTime = 0;
    int m_trackCount = 0;
    uint32_t m_startDelay = 0;
    uint32_t m_leadTime = 0;
    int m_chase = 0;
    uint32_t m_trackMask = 0;
    uint32_t m_endPosition = 0;
    uint32_t m_ringSamples = 0;
    int16_t m_ringBlocks = kRingBlocks;
    int m_synthesisPriority = cx::kThreadPriorityBelowNormal;
    std::vector<CArdelMidiBuffer*> m_streams;
    std::vector<int> m_handles;
    std::vector<tagRtsInfo> m_rings;
    std::vector<std::vector<ZGNStepEvent>> m_stepEvents;
    std::vector<int> m_chasePending;
    std::unique_ptr<std::atomic<double>[]> m_leftGain;
    std::unique_ptr<std::atomic<double>[]> m_rightGain;
    std::unique_ptr<std::atomic<double>[]> m_leftVolume;
    std::unique_ptr<std::atomic<double>[]> m_rightVolume;
    std::unique_ptr<std::atomic<double>[]> m_pan;
    std::unique_ptr<std::atomic<int>[]> m_mute;
    std::atomic<double> m_masterLeft{1.0};
    std::atomic<double> m_masterRight{1.0};
    // Keeps the owner's track setters off the per-track arrays while they are made or freed.
    mutable std::mutex m_arraysLock;
    // Blocks each track has completed since the last start over (synthesis thread only).
    std::vector<int64_t> m_trackBlocks;
    std::vector<uint8_t> m_entryBytes;

    // Region, positions and loop: written together under m_positionLock, read by both threads.
    std::mutex m_positionLock;
    std::atomic<uint32_t> m_currentPosition{0};
    std::atomic<uint32_t> m_regionStart{0};
    std::atomic<uint32_t> m_regionEnd{kOpenRegionEnd};
    std::atomic<uint32_t> m_songPosition{0};
    std::atomic<int> m_rtsLoop{0};

    // Shared ring indexes: the synthesis thread publishes completed blocks with a release store
    // of the write block; the output thread hands blocks back with a release store of the read
    // block; the loop mark is set by the synthesis thread and cleared by the output thread.
    std::atomic<int16_t> m_readBlock{0};
    std::atomic<int16_t> m_writeBlock{0};
    std::atomic<int16_t> m_loopMark{kNoMark};

    // Flags between the threads.
    std::atomic<int> m_stop{1};
    std::atomic<int> m_outputPlaying{0};
    std::atomic<int> m_playRunning{0};
    std::atomic<int> m_synthesisError{0};
    std::atomic<int> m_synthesisActive{0};
    std::atomic<int> m_pauseStepping{0};
    std::atomic<int> m_outputWaiting{0};
    std::atomic<int> m_loopRestart{0};
    std::atomic<uint32_t> m_startOvers{0};
    std::atomic<uint64_t> m_starvedFetches{0};
    int m_playPositionValid = 0;
    std::atomic<int> m_errorCode{0};
    std::atomic<int> m_errorDetail{0};
    std::string m_errorText;

    // Workers.
    std::thread m_synthesisThread;
    std::thread m_outputThread;
    cx::ThreadMessageQueue m_synthesisQueue;
    cx::ThreadMessageQueue m_outputQueue;
    std::mutex m_threadLock;  // the thread objects and their ends
    std::vector<uint8_t> m_outputBuffers[2];
    cx::WaveHeader m_outputHeaders[2]{};
    uint32_t m_bufferBlocks[2] = {0, 0};
    int m_bufferMark[2] = {0, 0};
};
