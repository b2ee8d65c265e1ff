// EnvelopeBody: the stored "ENV " body (flags, data byte count, bounds, default, data) that both
// envelope classes read, and the conversion of its 8-, 16- and 32-bit data into times and
// values. It owns its data buffer. Read fails with 4 without a file and kChunkCorrupt when the
// data does not fit the chunk; every accessor stays inside the buffer.
#pragma once

#include "engine/db/ChunkStream.h"

#include <cstdint>
#include <vector>

namespace cx {

struct EnvelopeBody {
    enum : uint32_t {
        kConstantMask = 0x3,
        kTable16 = 1u << 16,
        kRealValues = 1u << 17,
        kLinear = 1u << 18,
        kHoldAtMinimum = 1u << 19,
        kEvenlySpaced = 1u << 20,
        kQuantised8 = 1u << 21,
        kQuantised16 = 1u << 22,
        kTable23 = 1u << 23,
    };

    uint32_t flags = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    std::vector<uint8_t> data;

    int Read(CChunkStream& stream);

    bool IsTable() const { return (flags & (kTable16 | kTable23)) != 0; }
    bool IsConstant() const { return (flags & kConstantMask) == 1; }
    int ValueMode() const { return (flags & kRealValues) ? 1 : 2; }
    int Interpolation() const { return (flags & kLinear) ? 1 : 2; }
    int32_t HoldAtMinimum() const { return (flags & kHoldAtMinimum) ? 1 : 0; }
    int32_t EvenlySpaced() const { return (flags & kEvenlySpaced) ? 1 : 0; }
    // Bytes per datum: 1, 2 or 4.
    size_t Width() const { return (flags & kQuantised8) ? 1 : (flags & kQuantised16) ? 2 : 4; }

    // Number of samples of a sample array, and of entries of a table, by the data layout.
    size_t SampleCount() const { return data.size() / Width(); }
    size_t TableCount() const { return data.size() / (Width() == 4 ? 8 : Width() == 2 ? 4 : 3); }

    // Datum i of a sample array (also the constant, i = 0), scaled into the bounds.
    float Sample(size_t i) const;
    // Entry i of a table of count entries.
    double TableTime(size_t i, size_t count) const;
    float TableValue(size_t i, size_t count) const;

private:
    float Scale(uint32_t q, double full) const;
    uint32_t U16(size_t offset) const;
    float F32(size_t offset) const;
};

}  // namespace cx
