// The file behind a rendered track: a canonical 44-byte RIFF WAVE header followed by sample
// frames, appended and read one frame at a time through a page buffer of whole frames, and
// played back with volume, pan, mute, a play range with optional blanks, looping and a level
// meter posted to two targets. Owns its file and page. One thread at a time, except that the
// mixer window may set volume, pan and mute while the output worker plays. Open refuses files
// whose header is not this canonical form or lies about its sizes; the path constructor throws
// CWaveFileException instead; every other file error is swallowed and the operation behaves
// as if nothing was transferred, the first failed write being kept for GetWriteError.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "seqlib/model/File.h"
#include "seqlib/model/TruxApi.h"

namespace cx {
class PostTarget;
}

#pragma pack(push, 1)
struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
static_assert(sizeof(WAVEFORMATEX) == 18);
#pragma pack(pop)

class TRUX_API CWaveFileException : public std::runtime_error {
public:
    CWaveFileException(int cause, const std::string& what) : std::runtime_error(what), m_cause(cause) {}
    int GetCause() const { return m_cause; }

private:
    int m_cause;
};

class TRUX_API CWaveFile {
public:
    static constexpr uint32_t kHeaderSize = 44;

    explicit CWaveFile(uint32_t framesPerPage = 1024);
    CWaveFile(const std::string& path, uint32_t framesPerPage);
    virtual ~CWaveFile();
    CWaveFile(const CWaveFile&) = delete;
    CWaveFile& operator=(const CWaveFile&) = delete;

    int Open(const std::string& path);
    virtual void Close();
    virtual int Flush();
    int IsOpen() const { return m_file.IsOpen() ? 1 : 0; }
    // The page only buffers the file: a larger one serves long reads with fewer system calls.
    // Pending frames are written first.
    void SetFramesPerPage(uint32_t frames);
    uint32_t GetFramesPerPage() const { return m_framesPerPage; }
    const std::string& GetFilePath() const { return m_path; }
    // The system's error number of the first write that failed since Open (EIO when the system
    // gave none); 0 while every write went through. A file with an error is not whole.
    int GetWriteError() const { return m_writeError; }

    int AppendSample(uint32_t left, uint32_t right);
    int AppendSample(uint32_t sample) { return AppendSample(sample, sample); }
    int SeekSample(int32_t frame, int from);
    int ReadSample(uint32_t& left, uint32_t& right);
    void GetWaveFormat(WAVEFORMATEX& format) const { format = m_format; }
    int SetWaveFormat(const WAVEFORMATEX& format);

    void SetAmplitudes(double left, double right, double pan);
    void SetVolume(double volume);
    void SetPanpot(double pan);
    double GetLeftGain() const { return m_leftGain; }
    double GetRightGain() const { return m_rightGain; }
    double GetPanpot() const { return m_pan; }
    void SetPrePostBlanks(uint32_t pre, uint32_t post);
    void SetPlayDuration(uint32_t start, uint32_t end);
    int SeekPlayPointer(uint32_t position, int from);
    // One frame for playing, converted to -1..1 and scaled by the gains; 0 at the end.
    int ReadSampleForPlay(float& left, float& right, int loop);
    // n frames for playing, exactly as n calls of ReadSampleForPlay would give them (frames
    // after the end are silence); 1 when any call would have returned 1.
    int ReadSamplesForPlay(float* left, float* right, uint32_t n, int loop);

    uint32_t GetTotalSamples() const { return m_format.nBlockAlign ? m_dataLength / m_format.nBlockAlign : 0; }
    uint32_t GetPlaySamples() const { return m_playEnd - m_playStart + m_preBlank + m_postBlank; }
    uint32_t GetPlayEndPosition() const { return m_playEnd; }
    uint32_t GetCurrentPlayPointer() const { return m_playPointer; }
    uint32_t GetLength() const { return m_dataLength; }
    void SetMute(int mute) { m_mute = mute; }
    int GetMute() const { return m_mute; }
    double SamplesToMilliSec(double n) const { return n * 1000.0 / m_format.nSamplesPerSec; }
    double MilliSecToSamples(double ms) const { return m_format.nSamplesPerSec * ms * 0.001; }

    // Peaks go to the targets every period frames as message(param, peak); param and period
    // change only when not 0.
    void SetLevelNotify(cx::PostTarget* left, cx::PostTarget* right, uint32_t message, uint16_t param,
                        uint32_t period);

    // Cuts the file to length bytes (header included) in whole frames; 0 empties it. Only
    // shortens: a length past the present data is refused.
    virtual int SetLength(uint32_t length);
    uint32_t GetWaveDataByte();
    uint32_t GetWaveData(uint8_t* destination, uint32_t n);
    // Adds each 16-bit sample of src times the left (or right) gain to dest, saturating at the
    // 16-bit limits.
    int AddVolumeToWaveData(const uint8_t* src, uint8_t* dest, uint32_t bytes, int right) const;
    void Remove();

private:
    void Reset(uint32_t framesPerPage);
    bool AllocatePage();
    bool WriteHeader();
    bool LoadPage(uint32_t offset, uint32_t bytes);
    void FlushPage();
    void NoteWriteFailure();
    void UpdateGains();
    void Meter(float left, float right);
    // Frames from the play pointer on that a 16-bit read can take straight from the loaded page.
    uint32_t PageRun(uint32_t n) const;
    float Convert(uint32_t raw) const;

    CFile m_file;
    std::string m_path;
    bool m_empty = true;
    int m_writeError = 0;
    WAVEFORMATEX m_format{};
    uint32_t m_dataLength = 0;
    uint32_t m_readFrame = 0;
    // Set from the mixer window while the output worker reads them.
    std::atomic<double> m_leftGain = 1.0;
    std::atomic<double> m_rightGain = 1.0;
    std::atomic<double> m_pan = 0.0;
    std::atomic<double> m_leftVolume = 1.0;
    std::atomic<double> m_rightVolume = 1.0;
    std::atomic<int> m_mute = 0;
    uint32_t m_preBlank = 0;
    uint32_t m_postBlank = 0;
    uint32_t m_playStart = 0;
    uint32_t m_playEnd = 0;
    uint32_t m_playPointer = 0;
    bool m_dirty = false;
    bool m_pageLoaded = false;
    uint32_t m_pageOffset = 0;
    uint32_t m_pageBytes = 0;
    uint32_t m_framesPerPage = 1024;
    uint32_t m_pageValid = 0;
    std::vector<uint8_t> m_page;
    cx::PostTarget* m_meterLeft = nullptr;
    cx::PostTarget* m_meterRight = nullptr;
    uint32_t m_meterPeriod = 0;
    uint32_t m_meterMessage = 0;
    uint16_t m_meterParam = 0;
    uint32_t m_meterCountdown = 0;
    float m_peakLeft = 0;
    float m_peakRight = 0;
};
