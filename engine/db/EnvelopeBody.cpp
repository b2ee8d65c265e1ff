/*
 * Reads the stored envelope body and decodes its data buffer. Read fills the fields and then the
 * buffer, in a fixed order. The accessors turn bytes at computed offsets into times and values,
 * using the width the flags select. Each helper returns 0 when its offset runs past the buffer, so
 * a short buffer yields zeros instead of reads outside it.
 */
#include "engine/db/EnvelopeBody.h"

#include "engine/db/Chunk.h"

#include <bit>

namespace cx {

int EnvelopeBody::Read(CChunkStream& stream)
{
    if (!stream.HasFile())
        return 4;
    uint32_t bytes = 0;
    if (!stream.ReadU32(flags) || !stream.ReadU32(bytes) || !stream.ReadF32(minimum) ||
        !stream.ReadF32(maximum) || !stream.ReadF32(defaultValue))
        return kChunkCorrupt;
    // The byte count is checked before the resize, so a damaged count cannot allocate more than
    // the chunk still holds.
    if (bytes > stream.Left())
        return kChunkCorrupt;
    data.resize(bytes);
    if (stream.ReadBytes(data.data(), bytes) != bytes)
        return kChunkCorrupt;
    return kChunkOk;
}

float EnvelopeBody::Scale(uint32_t q, double full) const
{
    // value = minimum + (maximum - minimum) * q / full
    return static_cast<float>(minimum + (static_cast<double>(maximum) - minimum) * q / full);
}

uint32_t EnvelopeBody::U16(size_t offset) const
{
    // Little-endian: bytes 0x34 then 0x12 give 0x1234.
    return offset + 2 <= data.size() ? uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 : 0;
}

float EnvelopeBody::F32(size_t offset) const
{
    if (offset + 4 > data.size())
        return 0.0f;
    const uint32_t u = uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 |
                       uint32_t(data[offset + 2]) << 16 | uint32_t(data[offset + 3]) << 24;
    return std::bit_cast<float>(u);
}

float EnvelopeBody::Sample(size_t i) const
{
    switch (Width()) {
    case 1:
        return i < data.size() ? Scale(data[i], 255.0) : 0.0f;
    case 2:
        return Scale(U16(2 * i), 65535.0);
    default:
        return F32(4 * i);
    }
}

double EnvelopeBody::TableTime(size_t i, size_t) const
{
    if (Width() == 4)
        return F32(8 * i);
    return U16(2 * i) / 65535.0;
}

float EnvelopeBody::TableValue(size_t i, size_t count) const
{
    switch (Width()) {
    case 1:
        // In a width-1 table, count 16-bit times come first, followed by one value byte per entry,
        // which is why TableCount divides by 3.
        return 2 * count + i < data.size() ? Scale(data[2 * count + i], 255.0) : 0.0f;
    case 2:
        return Scale(U16(2 * count + 2 * i), 65535.0);
    default:
        // In a width-4 table, each entry interleaves a 4-byte time and a 4-byte value, 8 bytes per
        // entry.
        return F32(8 * i + 4);
    }
}

}  // namespace cx
