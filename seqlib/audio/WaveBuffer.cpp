/*
 * Keeps audio frames either in the inherited CExtendBuffer or in a region of a WAVE file. Frame
 * counts turn into bytes through Bytes and back by dividing by m_blockAlign. Sample edits go
 * through the buffer's Read, Write, Insert, Append and Remove, and keep m_frames and the modified
 * flag in step. Playback needs SetPlayParam first, then InitialLoadDataBlock to size and prime
 * both cue blocks, then LoadDataBlock for each block the device hands back; ReleaseDataCue ends
 * it. The play fields hold byte offsets within the data, not frames.
 */
#include "seqlib/audio/WaveBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

CWaveBuffer::CWaveBuffer()
{
    InitBuffer();
}

CWaveBuffer::~CWaveBuffer()
{
    ReleaseDataCue();
}

void CWaveBuffer::InitBuffer()
{
    ReleaseDataCue();
    m_modified = 0;
    m_loadMark = 0;
    SetWaveInfo(1, 16, 44100);
    m_dataOffset = m_dataSize = 0;
    m_frames = 0;
    m_source = 0;
    m_loop = 0;
    m_playStart = m_playEnd = m_playPosition = 0;
}

int CWaveBuffer::Create(uint32_t blockSize)
{
    if (blockSize == 0) {
        return 0;
    }
    m_modified = 0;
    m_loadMark = 0;
    m_source = 0;
    RemoveAll();
    return CExtendBuffer::Create(blockSize, kHeap);
}

void CWaveBuffer::Delete()
{
    RemoveAll();
    InitBuffer();
}

void CWaveBuffer::SetWaveInfo(int channels, int bits, uint32_t rate)
{
    m_channels = channels > 0 ? channels : 1;
    m_bits = bits > 0 ? bits : 16;
    m_rate = rate ? rate : 44100;
    // Bytes per sample are rounded up, then multiplied by the channels: 2 channels of 24 bits give
    // (24+7)/8*2 = 6 bytes.
    m_blockAlign = static_cast<uint32_t>((m_bits + 7) / 8 * m_channels);
    // Frames are recounted from the recorded file data size, not from the bytes held in memory.
    m_frames = m_dataSize / m_blockAlign;
}

void CWaveBuffer::MakeWaveFormat(WAVEFORMATEX& format) const
{
    format = {1, static_cast<uint16_t>(m_channels), m_rate, m_blockAlign * m_rate, static_cast<uint16_t>(m_blockAlign),
              static_cast<uint16_t>(m_bits), 0};
}

uint32_t CWaveBuffer::CalcBuffSize(uint32_t seconds) const
{
    // 10 s at 44100 Hz with 4-byte frames is 1,764,000 bytes; the 64-bit product is capped at the
    // 32-bit maximum.
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{m_rate} * m_blockAlign * seconds, 0xFFFFFFFF));
}

void CWaveBuffer::GetSmapleTime(SAMPLE_TIME& time) const
{
    time.frames = m_frames;
    if (m_rate == 0) {
        time.minutes = time.seconds = time.milliseconds = 0;
        return;
    }
    // 100000 frames at 44100 Hz give 0 min, 2 s and 11800*1000/44100 = 267 ms.
    time.minutes = m_frames / m_rate / 60;
    time.seconds = (m_frames / m_rate) % 60;
    time.milliseconds = static_cast<uint32_t>(uint64_t{m_frames % m_rate} * 1000 / m_rate);
}

uint32_t CWaveBuffer::Bytes(uint32_t frames) const
{
    // The cap is the largest multiple of the frame size that fits in 32 bits, so the result always
    // divides back into whole frames.
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{frames} * m_blockAlign, 0xFFFFFFFF / m_blockAlign * m_blockAlign));
}

uint32_t CWaveBuffer::MoveTo(uint32_t frame)
{
    return SeekTo(Bytes(std::min(frame, m_frames))) / m_blockAlign;
}

uint32_t CWaveBuffer::MoveTo(int16_t minutes, int16_t seconds, int16_t milliseconds)
{
    // 1 min 2 s 500 ms at 44100 Hz gives 62*44100 + 500*44100/1000 = 2,756,250; negative totals
    // become frame 0.
    const int64_t frames = (int64_t{minutes} * 60 + seconds) * m_rate + int64_t{milliseconds} * m_rate / 1000;
    return MoveTo(static_cast<uint32_t>(std::clamp<int64_t>(frames, 0, 0xFFFFFFFF)));
}

uint32_t CWaveBuffer::ReadSample(void* frames, uint32_t n)
{
    return frames ? Read(frames, Bytes(n)) / m_blockAlign : 0;
}

int CWaveBuffer::ReadSample(void* frame)
{
    return ReadSample(frame, 1) == 1 ? 1 : 0;
}

uint32_t CWaveBuffer::WriteSample(const void* frames, uint32_t n)
{
    if (!frames) {
        return 0;
    }
    const uint32_t done = Write(frames, Bytes(n)) / m_blockAlign;
    // An overwrite may run past the end and grow the buffer, so the count is taken from the new
    // size instead of being added to.
    m_frames = GetSize() / m_blockAlign;
    m_modified = 1;
    return done;
}

int CWaveBuffer::WriteSample(const void* frame)
{
    return WriteSample(frame, 1) == 1 ? 1 : 0;
}

uint32_t CWaveBuffer::InsertSample(const void* frames, uint32_t n)
{
    if (!frames) {
        return 0;
    }
    const uint32_t done = Insert(frames, Bytes(n)) / m_blockAlign;
    m_frames += done;
    m_modified = 1;
    return done;
}

int CWaveBuffer::InsertSample(const void* frame)
{
    return InsertSample(frame, 1) == 1 ? 1 : 0;
}

uint32_t CWaveBuffer::AddSample(const void* frames, uint32_t n)
{
    if (!frames) {
        return 0;
    }
    const uint32_t done = Append(frames, Bytes(n)) / m_blockAlign;
    m_frames += done;
    m_modified = 1;
    return done;
}

int CWaveBuffer::AddSample(const void* frame)
{
    return AddSample(frame, 1) == 1 ? 1 : 0;
}

uint32_t CWaveBuffer::RemoveSample(uint32_t n)
{
    // n is held to the frame count before conversion, and the subtraction below cannot go under
    // zero.
    const uint32_t done = Remove(Bytes(std::min(n, m_frames))) / m_blockAlign;
    m_frames -= std::min(done, m_frames);
    m_modified = 1;
    return done;
}

void CWaveBuffer::SetRiffInfo(const std::string& path, uint32_t dataOffset, uint32_t dataSize)
{
    m_path = path;
    m_dataOffset = dataOffset;
    m_dataSize = dataSize;
    m_frames = dataSize / m_blockAlign;
}

int CWaveBuffer::SetPlayParam(uint32_t startFrame, uint32_t endFrame, int loop, int source)
{
    // Source 0 means choose: memory (1) when the buffer holds bytes, otherwise the file (2).
    m_source = source ? source : (GetSize() > 0 ? 1 : 2);
    m_playStart = m_playPosition = Bytes(startFrame);
    // Only the end is held to the frame count; the result is 1 only for a non-empty range.
    m_playEnd = Bytes(std::min(m_frames, endFrame));
    m_loop = loop;
    return m_playStart < m_playEnd ? 1 : 0;
}

void CWaveBuffer::ReleaseDataCue()
{
    m_cue[0].reset();
    m_cue[1].reset();
    m_file.Close();
}

int CWaveBuffer::InitialLoadDataBlock(WAVEHDR headers[2])
{
    // Each cue block holds one second: 44100 Hz with 4-byte frames gives 176,400 bytes.
    const uint64_t bytes = uint64_t{m_rate} * m_blockAlign;
    if (!headers || bytes == 0 || bytes > kMaxCueBlockBytes) {
        return 0;
    }
    m_cueBytes = static_cast<uint32_t>(bytes);
    for (int k = 0; k < 2; ++k) {
        m_cue[k].reset(new (std::nothrow) uint8_t[m_cueBytes]());
        if (!m_cue[k]) {
            return 0;
        }
        headers[k].lpData = m_cue[k].get();
        headers[k].dwBufferLength = m_cueBytes;
    }
    if (m_source == 2) {
        // The file is reopened and placed at the play start inside the data, where file refills
        // continue.
        m_file.Close();
        if (!m_file.Open(m_path, CFile::modeRead)) {
            return 0;
        }
        if (m_file.Seek(int64_t{m_dataOffset} + m_playStart, 0) < 0) {
            m_file.Close();
            return 0;
        }
    }
    LoadDataBlock(&headers[0]);
    LoadDataBlock(&headers[1]);
    return 1;
}

bool CWaveBuffer::LoadBytes(uint8_t* dst, uint32_t n, bool exact)
{
    uint32_t got = 0;
    if (m_source == 1) {
        // The buffer's index may have moved between refills, so memory reads seek to the play
        // position each time.
        SeekTo(m_playPosition);
        got = Read(dst, n);
    } else if (m_source == 2) {
        got = m_file.Read(dst, n);
    } else {
        return true;  // no source: nothing read, the block keeps what it had
    }
    return exact ? got == n : true;
}

int CWaveBuffer::LoadDataBlock(WAVEHDR* header)
{
    if (!header || !header->lpData) {
        return 0;
    }
    uint32_t remaining = m_playEnd > m_playPosition ? m_playEnd - m_playPosition : 0;
    if (!m_loop) {
        if (remaining == 0) {
            header->dwBufferLength = 0;
            return 0;
        }
        // A block takes at most the rest of the range, so the last one is shorter and its length
        // says so.
        const uint32_t n = std::min(remaining, m_cueBytes);
        uint32_t loaded = n;
        if (m_source == 1) {
            SeekTo(m_playPosition);
            loaded = Read(header->lpData, n);
        } else if (m_source == 2) {
            loaded = m_file.Read(header->lpData, n);
            if (loaded == 0 && m_file.GetLastCause()) {
                return 0;
            }
        }
        header->dwBufferLength = loaded;
        m_playPosition += loaded;
        return loaded ? 1 : 0;
    }
    if (m_playStart >= m_playEnd) {
        header->dwBufferLength = 0;
        return 0;
    }
    // Looping fills the whole block, wrapping from the range end to its start: a 100,000-byte
    // range with 176,400-byte blocks reads 100,000 bytes, then 76,400.
    uint32_t filled = 0;
    while (filled < m_cueBytes) {
        if (remaining == 0) {
            remaining = m_playEnd - m_playStart;
        }
        const uint32_t n = std::min(m_cueBytes - filled, remaining);
        if (!LoadBytes(header->lpData + filled, n, true)) {
            return 0;
        }
        filled += n;
        remaining -= n;
        m_playPosition += n;
        if (m_playPosition >= m_playEnd) {
            m_playPosition = m_playStart;
            remaining = m_playEnd - m_playStart;
            // A file source is sought back to the range start within the data so the next read
            // follows the wrap.
            if (m_source == 2 && m_file.Seek(int64_t{m_dataOffset} + m_playStart, 0) < 0) {
                return 0;
            }
        }
    }
    header->dwBufferLength = m_cueBytes;
    return 1;
}
