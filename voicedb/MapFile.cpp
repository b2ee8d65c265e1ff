/*
 * Writes a bank-by-program cell table as a little-endian map file image and reads one back.
 * BuildMapImage and ReadMapImage place each cell at MapCellOffset, so both rely on the same
 * layout.
 */
#include "voicedb/MapFile.h"

#include <cstring>

namespace {

// The least significant byte comes first whatever the host order, so 0x01020304 is stored as 04 03
// 02 01.
void PutU32(uint8_t* out, uint32_t value)
{
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
    out[2] = uint8_t(value >> 16);
    out[3] = uint8_t(value >> 24);
}

uint32_t GetU32(const uint8_t* in)
{
    return uint32_t(in[0]) | (uint32_t(in[1]) << 8) | (uint32_t(in[2]) << 16) | (uint32_t(in[3]) << 24);
}

}  // namespace

std::array<uint8_t, kMapHeaderSize> MapHeader(MapKind kind)
{
    std::array<uint8_t, kMapHeaderSize> header{};
    if (kind == MapKind::Voice) {
        // The literal is exactly 32 characters, so memcpy copies no terminating null.
        std::memcpy(header.data(), "CANTORIXVOICEMAP0000000000000000", kMapHeaderSize);
    } else {
        // The expression map's header keeps two zero bytes after its 16-character name.
        std::memcpy(header.data(), "CANTORIXEXPCEMAP", 16);
        header[16] = 0;
        header[17] = 0;
        std::memset(header.data() + 18, '0', 14);
    }
    return header;
}

std::vector<uint8_t> BuildMapImage(MapKind kind, const CellMap& cells)
{
    std::vector<uint8_t> image(kMapFileSize, 0);
    const auto header = MapHeader(kind);
    std::memcpy(image.data(), header.data(), header.size());
    for (int bank = 0; bank < kMapBanks; ++bank) {
        for (int program = 0; program < kMapPrograms; ++program) {
            uint8_t* out = image.data() + MapCellOffset(bank, program);
            const MapCell& cell = cells[bank][program];
            // A negative number keeps its bit pattern: -1 is stored as FF FF FF FF and comes back
            // as -1 on reading.
            PutU32(out, uint32_t(cell.number));
            PutU32(out + 4, cell.reserved);
        }
    }
    return image;
}

void ReadMapImage(const uint8_t* image, size_t size, CellMap& cells)
{
    for (int bank = 0; bank < kMapBanks; ++bank) {
        for (int program = 0; program < kMapPrograms; ++program) {
            const size_t offset = MapCellOffset(bank, program);
            MapCell cell;
            // A cell is read only when all 8 bytes fit, so a 40-byte image fills cell (0,0) alone.
            if (image != nullptr && offset + kMapCellSize <= size) {
                cell.number = int32_t(GetU32(image + offset));
                cell.reserved = GetU32(image + offset + 4);
            }
            // Every cell is assigned, so no earlier contents survive a short or null image.
            cells[bank][program] = cell;
        }
    }
}

