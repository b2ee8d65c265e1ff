// A plain array of fixed-size data frames (4 bytes each after Create) over a CExtendBuffer,
// with the sample rate and frame size it describes and a modified flag. Counts are in frames.
// One thread at a time; failures are 0 results.
#pragma once

#include <cstdint>

#include "seqlib/model/ExtendBuffer.h"

class TRUX_API CPitchBuffer : public CExtendBuffer {
public:
    int Create(uint32_t blockSize);
    uint32_t MoveTo(uint32_t frame);
    uint32_t GetFramePosition() const;
    int ReadData(void* frame);
    uint32_t ReadData(void* frames, uint32_t n);
    int WriteData(const void* frame);
    uint32_t WriteData(const void* frames, uint32_t n);
    int InsertData(const void* frame);
    uint32_t InsertData(const void* frames, uint32_t n);
    int AddData(const void* frame);
    uint32_t AddData(const void* frames, uint32_t n);
    // n frames at the position; 0xFFFFFFFF removes as many as the buffer holds.
    uint32_t RemoveData(uint32_t n);
    uint32_t Load(CFile* file, uint32_t frames, int* error);

    uint32_t GetSampleRate() const { return m_sampleRate; }
    void SetSampleRate(uint32_t rate) { m_sampleRate = rate; }
    uint32_t GetFrameSize() const { return m_frameSize; }
    void SetFrameSize(uint32_t size) { m_frameSize = size; }
    uint32_t GetUnitSize() const { return m_unitSize; }
    uint32_t GetFrameCount() const { return m_frames; }
    int GetModify() const { return m_modified; }
    void SetModify(int modified) { m_modified = modified; }

private:
    uint32_t Bytes(uint32_t frames) const;

    uint32_t m_sampleRate = 44100;
    uint32_t m_frameSize = 256;
    uint32_t m_unitSize = 0;
    uint32_t m_frames = 0;
    int m_modified = 0;
};
