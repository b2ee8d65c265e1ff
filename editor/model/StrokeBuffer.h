// A freehand stroke of the pencil tools: one value per horizontal position. Every mouse
// position adds a point and the positions skipped since the previous one are filled by linear
// interpolation, so that every position between the stroke's ends can be read afterwards.
// Values live in 512-byte blocks from the block that holds the stroke's leftmost position; the
// buffer grows by zero blocks at the front or the back. A value v is kept as v + 1, so that 0
// means nothing there (and -1 cannot be told from nothing); values are 0 up to what the element
// holds less one (the pencil tools store heights above the graph's bottom). Owns its blocks. One thread at a
// time; a buffer that cannot grow makes Begin and AddPoint answer 0, values written before stay.
#pragma once

#include <cstdint>
#include <memory>

#include "seqlib/model/ExtendBuffer.h"

class CStrokeBuffer : public CExtendBuffer {
public:
    static constexpr uint32_t kBlock = 512;

    CStrokeBuffer() = default;
    ~CStrokeBuffer() override = default;

    // elementSize: bytes per value, 1..4; 0 for another size or without memory.
    int Create(uint32_t elementSize);

    // Starts a new stroke at x; positions are 0 or more.
    int Begin(int32_t x, int32_t value);
    int AddPoint(int32_t x, int32_t value);
    // The value at x; -1 outside the buffer or where nothing was stored.
    int32_t GetValue(int32_t x) const;

    int32_t GetMinPosition() const { return m_min; }
    int32_t GetMaxPosition() const { return m_max; }
    uint32_t GetElementSize() const { return m_elementSize; }
    uint32_t GetFirstBlock() const { return m_firstBlock; }

    // The byte inside the buffer that a logical byte stands for (only its block's start with
    // blockOnly).
    uint32_t GetOffset(uint32_t logicalByte, int blockOnly) const;
    // Grows with zero blocks until the element at the logical byte lies inside; 0 when it cannot.
    int EnsureRange(uint32_t logicalByte);
    int WriteElement(uint32_t logicalByte, uint32_t stored);

private:
    // The logical byte of position x; false when x is negative or too far right.
    bool ByteOf(int32_t x, uint32_t& byte) const;
    int Store(int32_t x, int32_t value);

    uint32_t m_elementSize = 0;
    std::unique_ptr<uint8_t[]> m_zeroBlock;
    uint32_t m_firstBlock = 0;
    int32_t m_lastPosition = 0;
    int32_t m_lastValue = 0;
    int32_t m_min = 0;
    int32_t m_max = 0;
};
