// CSynthController: the device's own synthesis of the editor's "Play With Synthesis" tracks. It
// opens the engine chosen in the editor's settings file (from the engine folder), parses the
// received sequence with the editor's sequence-file reader, encodes the live tracks into engine
// streams and runs them on CDeviceSynthesis at the host's rate, with the ring length of
// "buffersize.txt" and the priority of "priority.txt" in the engine folder.
//
// Owns the sequence, the streams, the synthesis and the icon and singer database it opens.
// Threads: OpenEngine, Start, Stop, SeekTo and Close on the device's worker (OpenEngine also
// from the idle side before the worker has started anything); ReadSynthesized and the queries on
// the host's audio thread, which never waits: while the worker changes the synthesis, a read
// finds the controller busy and gives nothing. Failures are false results (the live tracks then
// stay silent); the sequence reader's messages go through the platform's message box.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "device/DeviceCommand.h"
#include "device/DeviceSynthesis.h"

class CArdelDBManager;
class CArdelMidiBuffer;
class CSequence;

struct tagDeviceSynthesisStart {
    uint64_t startSample = 0;  // host samples
    uint32_t sampleRate = 44100;
    uint32_t liveTrackMask = 0;
    uint32_t playWait = 1000;  // ms
    uint32_t presend = 2000;   // ms
    uint32_t chasePlay = 0;
    int resolutions[3] = {30, 30, 30};
};

class CSynthController {
public:
    static constexpr uint32_t kDefaultRingFrames = 5000;
    static constexpr int kDefaultPriority = -2;

    // The engine folder holds the engine libraries, "buffersize.txt" and "priority.txt".
    explicit CSynthController(std::filesystem::path engineFolder);
    ~CSynthController();
    CSynthController(const CSynthController&) = delete;
    CSynthController& operator=(const CSynthController&) = delete;

    // Opens "ZGN.dll" (engine version 100) or "ZGN1_1.dll" (otherwise) of the engine folder, the
    // version read from the editor's settings file; an engine already open stays.
    bool OpenEngine();
    bool IsEngineOpen() const { return m_synthesis.IsSynthesizerOpen(); }
    int EngineVersion() const { return m_engineVersion; }

    // Parses the sequence image when given (else keeps the sequence of the last start), encodes
    // the tracks of the mask and starts synthesizing them from the start sample with the PlayWait
    // lead. False when there is no engine, no sequence or no live track in it.
    bool Start(const std::vector<uint8_t>* image, const tagDeviceSynthesisStart& start);
    void Stop();
    void Close();
    bool IsRunning() const { return m_running.load(); }
    // Starts the running synthesis over at a host sample (with the PlayWait lead).
    void SeekTo(uint64_t sample);
    uint32_t StartOvers() const { return m_synthesis.StartOvers(); }

    // The audio thread's read of frames samples from host sample position: per live track, the
    // samples its channel gets (track index + 2), into the channel's buffer; their counts in
    // counts (0 for the others). False when nothing could be read.
    bool ReadSynthesized(uint32_t wantedMask, int64_t position, uint32_t frames,
                         std::array<std::vector<int16_t>, kDeviceChannelCount>& buffers,
                         std::array<uint32_t, kDeviceChannelCount>& counts);
    // The audio thread's reads while the synthesis ran, and those that left a live channel short
    // of the frames asked (the synthesis behind, or the worker changing it): a dropout each.
    uint64_t Reads() const { return m_reads.load(std::memory_order_relaxed); }
    uint64_t ShortReads() const { return m_shortReads.load(std::memory_order_relaxed); }
    // The host sample of the first synthesized sample (-1 while not running).
    int64_t BasePosition() const { return m_running.load() ? m_synthesis.Base() : -1; }
    uint32_t SampleToMs(uint64_t samples) const;

    // The values from the engine folder's files, as the last start read them.
    uint32_t RingFrames() const { return m_ringFrames; }
    int Priority() const { return m_priority; }
    // Frames of ring for "buffersize.txt" at the rate (the default when the file is absent).
    static uint32_t RingFramesFor(const std::filesystem::path& engineFolder, uint32_t rate);
    static int PriorityFrom(const std::filesystem::path& engineFolder);

private:
    bool LoadSequence(const std::vector<uint8_t>& image, const tagDeviceSynthesisStart& start);

    const std::filesystem::path m_engineFolder;
    std::unique_ptr<CArdelDBManager> m_database;
    std::unique_ptr<CSequence> m_sequence;
    std::vector<std::unique_ptr<CArdelMidiBuffer>> m_streams;  // the live tracks', in track order
    std::vector<int> m_streamTracks;                            // their track indexes
    CDeviceSynthesis m_synthesis;
    std::mutex m_busy;  // held by the worker while it changes the synthesis
    std::atomic<bool> m_running {false};
    std::atomic<uint64_t> m_reads {0};
    std::atomic<uint64_t> m_shortReads {0};
    int m_engineVersion = 101;
    uint32_t m_ringFrames = kDefaultRingFrames;
    int m_priority = kDefaultPriority;
    uint32_t m_playWait = 1000;
};
