/*
 * Frame-level calls over the byte-level CExtendBuffer: each turns a frame count into bytes with
 * Bytes, calls the base operation, and divides the bytes it reports by the unit size, so a partial
 * frame is not counted. Create must run first; until it sets the unit size every call gives 0.
 * Writes, inserts, appends and removals keep the frame count and set the modified flag; Load only
 * recounts.
 */
#include "seqlib/model/PitchBuffer.h"

#include <algorithm>

int CPitchBuffer::Create(uint32_t blockSize)
{
    if (blockSize == 0) {
        return 0;
    }
    // Emptied before re-creating, so old frames do not survive a new Create.
    RemoveAll();
    if (!CExtendBuffer::Create(blockSize, kHeap)) {
        return 0;
    }
    m_unitSize = 4;
    m_frames = 0;
    return 1;
}

// With 4-byte units, 0xFFFFFFFF frames become 0xFFFFFFFC bytes, that is 0x3FFFFFFF whole frames.
uint32_t CPitchBuffer::Bytes(uint32_t frames) const
{
    // Counts that would pass 32 bits of bytes are cut to whole frames that fit.
    return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{frames} * m_unitSize, 0xFFFFFFFFu / m_unitSize * m_unitSize));
}

uint32_t CPitchBuffer::MoveTo(uint32_t frame)
{
    if (!m_unitSize) {
        return 0;
    }
    // Clamped to the frame count, so moving past the end lands on the end.
    SeekTo(Bytes(std::min(frame, m_frames)));
    return GetFramePosition();
}

uint32_t CPitchBuffer::GetFramePosition() const
{
    return m_unitSize ? GetIndex() / m_unitSize : 0;
}

uint32_t CPitchBuffer::ReadData(void* frames, uint32_t n)
{
    if (!frames || !m_unitSize) {
        return 0;
    }
    return Read(frames, Bytes(n)) / m_unitSize;
}

int CPitchBuffer::ReadData(void* frame)
{
    return ReadData(frame, 1) == 1 ? 1 : 0;
}

uint32_t CPitchBuffer::WriteData(const void* frames, uint32_t n)
{
    if (!frames || !m_unitSize) {
        return 0;
    }
    uint32_t done = Write(frames, Bytes(n)) / m_unitSize;
    // A write over the end grows the buffer, so the count is taken from the new size rather than
    // added from done.
    m_frames = GetSize() / m_unitSize;
    m_modified = 1;
    return done;
}

int CPitchBuffer::WriteData(const void* frame)
{
    return WriteData(frame, 1) == 1 ? 1 : 0;
}

uint32_t CPitchBuffer::InsertData(const void* frames, uint32_t n)
{
    if (!frames || !m_unitSize) {
        return 0;
    }
    uint32_t done = Insert(frames, Bytes(n)) / m_unitSize;
    m_frames += done;
    m_modified = 1;
    return done;
}

int CPitchBuffer::InsertData(const void* frame)
{
    return InsertData(frame, 1) == 1 ? 1 : 0;
}

uint32_t CPitchBuffer::AddData(const void* frames, uint32_t n)
{
    if (!frames || !m_unitSize) {
        return 0;
    }
    uint32_t done = Append(frames, Bytes(n)) / m_unitSize;
    m_frames += done;
    m_modified = 1;
    return done;
}

int CPitchBuffer::AddData(const void* frame)
{
    return AddData(frame, 1) == 1 ? 1 : 0;
}

uint32_t CPitchBuffer::RemoveData(uint32_t n)
{
    if (!m_unitSize) {
        return 0;
    }
    // n is clamped to the frames held, and the count is kept from going below zero.
    uint32_t done = Remove(Bytes(std::min(n, m_frames))) / m_unitSize;
    m_frames -= std::min(done, m_frames);
    m_modified = 1;
    return done;
}

uint32_t CPitchBuffer::Load(CFile* file, uint32_t frames, int* error)
{
    if (!m_unitSize) {
        return 0;
    }
    // Loading leaves the modified flag as it was.
    uint32_t loaded = CExtendBuffer::Load(file, Bytes(frames), error) / m_unitSize;
    m_frames = GetSize() / m_unitSize;
    return loaded;
}
