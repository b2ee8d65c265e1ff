// The map files "voice.map" and "expression.map": the 32-byte header and 128 x 128 cells of
// 8 bytes, little-endian, 131,104 bytes in all. Builds a file image from a cell table and reads
// one back. Pure functions over caller-owned data: any thread may call them; they never fail
// (a short image leaves the cells beyond its end empty, the header is never checked).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// One cell of a map: the virtual voice (or virtual expression) number, 0 = empty, and a
// word that is carried through unchanged.
struct MapCell {
    int32_t number = 0;
    uint32_t reserved = 0;
};
static_assert(sizeof(MapCell) == 8);

constexpr int kMapBanks = 128;
constexpr int kMapPrograms = 128;
constexpr size_t kMapHeaderSize = 32;
constexpr size_t kMapCellSize = 8;
constexpr size_t kMapCellCount = size_t(kMapBanks) * kMapPrograms;
constexpr size_t kMapFileSize = kMapHeaderSize + kMapCellCount * kMapCellSize;
static_assert(kMapFileSize == 131104);

enum class MapKind { Voice, Expression };

// Cells indexed [bank][program].
using CellMap = std::array<std::array<MapCell, kMapPrograms>, kMapBanks>;

inline bool CellInRange(int bank, int program)
{
    return bank >= 0 && bank < kMapBanks && program >= 0 && program < kMapPrograms;
}

// File offset of the cell of (bank, program); both must be in range.
constexpr size_t MapCellOffset(int bank, int program)
{
    return kMapHeaderSize + (size_t(bank) * kMapPrograms + size_t(program)) * kMapCellSize;
}

// The 32 header bytes of a map of that kind.
std::array<uint8_t, kMapHeaderSize> MapHeader(MapKind kind);

// The whole file image: header, then every cell in bank-major order.
std::vector<uint8_t> BuildMapImage(MapKind kind, const CellMap& cells);

// Reads the cells of a file image of `size` bytes; cells beyond its end become empty.
void ReadMapImage(const uint8_t* image, size_t size, CellMap& cells);

