// The samples of one piece of audio with its wave properties: held in the buffer's own memory
// (a CExtendBuffer of frames) or left in a WAVE file whose path and data position it records,
// and fed for playback into two cue blocks of one second each, refilled in turn, once or
// looping over a play range. Counts are in frames (one sample of every channel) unless bytes
// are named. Owns its blocks, cue blocks and file. One thread at a time (the owner keeps the
// refills from running beside other calls). Failures are 0 results and short counts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/WaveOut.h"
#include "seqlib/audio/WaveFile.h"
#include "seqlib/model/ExtendBuffer.h"
#include "seqlib/model/File.h"

// A block handed to a wave output device.
using WAVEHDR = cx::WaveHeader;

struct SAMPLE_TIME {
    uint32_t frames;
    uint32_t minutes;
    uint32_t seconds;       // 0..59
    uint32_t milliseconds;  // 0..999
};

class TRUX_API CWaveBuffer : public CExtendBuffer {
    // The audio-file class fills, saves and plays buffers through the protected operations.
    friend class CxArdelAudio;

public:
    // Cue blocks larger than this (a rate or frame size no real audio has) are refused.
    static constexpr uint32_t kMaxCueBlockBytes = 16u << 20;

    CWaveBuffer();
    ~CWaveBuffer() override;

    int Create(uint32_t blockSize);
    void Delete();
    // 0 for any argument means its default (1 channel, 16 bits, 44100 Hz).
    void SetWaveInfo(int channels, int bits, uint32_t rate);
    void MakeWaveFormat(WAVEFORMATEX& format) const;
    uint32_t GetWaveSize() const { return m_frames * m_blockAlign; }
    uint32_t GetAverageBytesPerSec() const { return m_rate * m_blockAlign; }
    uint32_t CalcBuffSize(uint32_t seconds) const;
    void GetSmapleTime(SAMPLE_TIME& time) const;

    uint32_t MoveTo(uint32_t frame);
    uint32_t MoveTo(int16_t minutes, int16_t seconds, int16_t milliseconds);
    uint32_t GetSamplePosition() const { return GetIndex() / m_blockAlign; }
    int ReadSample(void* frame);
    uint32_t ReadSample(void* frames, uint32_t n);
    int WriteSample(const void* frame);
    uint32_t WriteSample(const void* frames, uint32_t n);
    int InsertSample(const void* frame);
    uint32_t InsertSample(const void* frames, uint32_t n);
    int AddSample(const void* frame);
    uint32_t AddSample(const void* frames, uint32_t n);
    // n frames at the position; 0xFFFFFFFF takes everything from the position on.
    uint32_t RemoveSample(uint32_t n);

    int GetModify() const { return m_modified; }
    void SetModify(int modified) { m_modified = modified; }
    int IsLoaded() const { return m_loadMark; }
    void SetLoadMark(int mark) { m_loadMark = mark; }
    const std::string& GetFilePath() const { return m_path; }
    int GetSampleChannels() const { return m_channels; }
    int GetSampleBitLength() const { return m_bits; }
    uint32_t GetSampleRate() const { return m_rate; }
    uint32_t GetSampleUnitSize() const { return m_blockAlign; }
    uint32_t GetNumSamples() const { return m_frames; }
    int GetPlaySource() const { return m_source; }

protected:
    void InitBuffer();
    void SetRiffInfo(const std::string& path, uint32_t dataOffset, uint32_t dataSize);
    int SetPlayParam(uint32_t startFrame, uint32_t endFrame, int loop, int source);
    int InitialLoadDataBlock(WAVEHDR headers[2]);
    int LoadDataBlock(WAVEHDR* header);
    void ReleaseDataCue();

private:
    uint32_t Bytes(uint32_t frames) const;
    // Bytes of the play range from the play position, into dst; 0 on a short read.
    bool LoadBytes(uint8_t* dst, uint32_t n, bool exact);

    int m_modified = 0;
    int m_loadMark = 0;
    CFile m_file;
    std::string m_path;
    uint32_t m_dataOffset = 0;
    uint32_t m_dataSize = 0;
    int m_channels = 1;
    int m_bits = 16;
    uint32_t m_blockAlign = 2;
    uint32_t m_rate = 44100;
    uint32_t m_frames = 0;
    std::unique_ptr<uint8_t[]> m_cue[2];
    int m_source = 0;
    int m_loop = 0;
    uint32_t m_cueBytes = 0;
    uint32_t m_playStart = 0;
    uint32_t m_playEnd = 0;
    uint32_t m_playPosition = 0;
};
