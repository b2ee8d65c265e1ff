/*
 * Position x maps to logical byte x times the element size. The buffer holds whole 512-byte blocks
 * starting at block m_firstBlock, and GetOffset turns a logical byte into a buffer offset. Begin
 * empties the buffer and anchors m_firstBlock at the start position's block. AddPoint stores each
 * point and fills the gap back to the previous one, and EnsureRange adds zero blocks at either end
 * as a stroke needs them.
 */
#include "editor/model/StrokeBuffer.h"

#include <cstring>
#include <new>

int CStrokeBuffer::Create(uint32_t elementSize)
{
    if (elementSize < 1 || elementSize > 4 || m_zeroBlock) {
        return 0;
    }
    if (!CExtendBuffer::Create(kBlock, kHeap)) {
        return 0;
    }
    m_zeroBlock.reset(new (std::nothrow) uint8_t[kBlock]());
    if (!m_zeroBlock) {
        return 0;
    }
    m_elementSize = elementSize;
    return 1;
}

bool CStrokeBuffer::ByteOf(int32_t x, uint32_t& byte) const
{
    // The product is computed in 64 bits so it cannot wrap. With elementSize 4, x = 1,073,741,696
    // gives byte 4,294,966,784; one more block would pass 32 bits, so that position is refused.
    const uint64_t b = static_cast<uint64_t>(x) * m_elementSize;
    if (x < 0 || m_elementSize == 0 || b + kBlock > 0xFFFFFFFFu) {
        return false;
    }
    byte = static_cast<uint32_t>(b);
    return true;
}

uint32_t CStrokeBuffer::GetOffset(uint32_t logicalByte, int blockOnly) const
{
    // Offsets count from the first block. For example, logical byte 1300 with m_firstBlock 2 lies
    // in block 2, so its offset is 0 + 276 = 276. The subtraction is unsigned, so the block must
    // not be below m_firstBlock.
    const uint32_t block = (logicalByte / kBlock - m_firstBlock) * kBlock;
    return blockOnly ? block : block + logicalByte % kBlock;
}

int CStrokeBuffer::EnsureRange(uint32_t logicalByte)
{
    if (!m_zeroBlock) {
        return 0;
    }
    // Each prepended block shifts every element one block further in, so m_firstBlock drops by one
    // per block to keep GetOffset's mapping.
    while (logicalByte / kBlock < m_firstBlock) {
        if (InsertAt(0, m_zeroBlock.get(), kBlock) != kBlock) {
            return 0;
        }
        --m_firstBlock;
    }
    while (uint64_t{GetOffset(logicalByte, 0)} + m_elementSize > GetSize()) {
        if (InsertAt(GetSize(), m_zeroBlock.get(), kBlock) != kBlock) {
            return 0;
        }
    }
    return 1;
}

int CStrokeBuffer::WriteElement(uint32_t logicalByte, uint32_t stored)
{
    if (logicalByte / kBlock < m_firstBlock || uint64_t{GetOffset(logicalByte, 0)} + m_elementSize > GetSize()) {
        if (!EnsureRange(logicalByte)) {
            return 0;
        }
    }
    uint8_t bytes[4];
    for (uint32_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(stored >> (8 * i));  // little-endian
    }
    return OverwriteAt(GetOffset(logicalByte, 0), bytes, m_elementSize) == m_elementSize ? 1 : 0;
}

int CStrokeBuffer::Store(int32_t x, int32_t value)
{
    uint32_t byte = 0;
    // Adds one, so that value 0 is kept as 1 and a zero element still means nothing was stored.
    return ByteOf(x, byte) && WriteElement(byte, static_cast<uint32_t>(value) + 1u) ? 1 : 0;
}

int CStrokeBuffer::Begin(int32_t x, int32_t value)
{
    uint32_t byte = 0;
    if (!m_zeroBlock || !ByteOf(x, byte)) {
        return 0;
    }
    RemoveAt(0, GetSize());  // keeps one empty block to grow from
    m_firstBlock = byte / kBlock;
    if (!EnsureRange(byte) || !Store(x, value)) {
        return 0;
    }
    m_lastPosition = m_min = m_max = x;
    m_lastValue = value;
    return 1;
}

int CStrokeBuffer::AddPoint(int32_t x, int32_t value)
{
    uint32_t byte = 0;
    if (!m_zeroBlock || !ByteOf(x, byte)) {
        return 0;
    }
    if (x < m_min) {
        m_min = x;
    } else if (x > m_max) {
        m_max = x;
    }
    if (!Store(x, value)) {
        return 0;
    }
    // Fills only the positions strictly between the two points, using 64-bit products and
    // truncating division. For example, from (10, 100) to (14, 60), k = 1..3 stores 90, 80 and 70
    // at positions 11, 12 and 13.
    if (x != m_lastPosition) {
        // From the left point (a, u) to the right one (b, w): u + k (w - u) / (b - a).
        const bool rightwards = x > m_lastPosition;
        const int32_t a = rightwards ? m_lastPosition : x;
        const int32_t b = rightwards ? x : m_lastPosition;
        const int64_t u = rightwards ? m_lastValue : value;
        const int64_t w = rightwards ? value : m_lastValue;
        for (int64_t k = 1; k < int64_t{b} - a; ++k) {
            if (!Store(static_cast<int32_t>(a + k), static_cast<int32_t>(u + k * (w - u) / (int64_t{b} - a)))) {
                return 0;
            }
        }
    }
    m_lastPosition = x;
    m_lastValue = value;
    return 1;
}

int32_t CStrokeBuffer::GetValue(int32_t x) const
{
    uint32_t byte = 0;
    if (!ByteOf(x, byte) || byte / kBlock < m_firstBlock) {
        return -1;
    }
    const uint32_t offset = GetOffset(byte, 0);
    if (uint64_t{offset} + m_elementSize > GetSize()) {
        return -1;
    }
    uint8_t bytes[4] = {0, 0, 0, 0};
    ReadAt(offset, bytes, m_elementSize);
    // Bytes beyond the element size stay 0 from the initialisation, so narrower elements assemble
    // correctly.
    const uint32_t stored = bytes[0] | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
    return stored == 0 ? -1 : static_cast<int32_t>(stored - 1u);
}
