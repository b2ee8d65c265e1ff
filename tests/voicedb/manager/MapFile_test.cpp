/*
 * Pins down the binary layout of a bank/program map image. BuildMapImage lays a 32-byte header
 * before 128 by 128 cells, and MapCellOffset gives the byte where each cell starts. ReadMapImage
 * parses an image back into a CellMap, even from a truncated or null buffer, and CellInRange
 * bounds the indices. Each test builds an image, checks bytes at known offsets, then reads it
 * back.
 */
#include "voicedb/MapFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(MapFile, HeadersAndSizeAreByteExact)
{
    CellMap cells{};
    const auto voice = BuildMapImage(MapKind::Voice, cells);
    // 131104 is the 32-byte header plus 128 × 128 cells of 8 bytes each (131072).
    ASSERT_EQ(voice.size(), 131104u);
    EXPECT_EQ(std::string(voice.begin(), voice.begin() + 32), "CANTORIXVOICEMAP0000000000000000");

    const auto expression = BuildMapImage(MapKind::Expression, cells);
    ASSERT_EQ(expression.size(), 131104u);
    // Unlike the voice header, bytes 16 and 17 of the expression header are zero bytes, not the
    // character '0'.
    const char expected[32] = {'C', 'A', 'N', 'T', 'O', 'R', 'I', 'X', 'E', 'X', 'P', 'C', 'E', 'M', 'A', 'P',
                               0,   0,   '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
    EXPECT_EQ(std::memcmp(expression.data(), expected, 32), 0);

    for (size_t i = 32; i < voice.size(); ++i) ASSERT_EQ(voice[i], 0) << i;
}

TEST(MapFile, CellsSitAtBankMajorOffsetsLittleEndian)
{
    // Cells run bank by bank: 32 + (3 × 128 + 5) × 8 = 3144, and (127, 127) is the last 8 bytes of
    // the image.
    EXPECT_EQ(MapCellOffset(3, 5), 3144u);
    EXPECT_EQ(MapCellOffset(0, 0), 32u);
    EXPECT_EQ(MapCellOffset(127, 127), 131104u - 8u);

    CellMap cells{};
    cells[3][5].number = 7;
    cells[127][127] = {-2, 0xA1B2C3D4u};
    const auto image = BuildMapImage(MapKind::Voice, cells);
    // A cell is a 4-byte little-endian signed number followed by the 4-byte reserved word.
    const uint8_t seven[8] = {7, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(image.data() + 3144, seven, 8), 0);
    // -2 is FE FF FF FF in two's complement, and 0xA1B2C3D4 is stored lowest byte first.
    const uint8_t last[8] = {0xFE, 0xFF, 0xFF, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1};
    EXPECT_EQ(std::memcmp(image.data() + 131096, last, 8), 0);

    CellMap back{};
    ReadMapImage(image.data(), image.size(), back);
    EXPECT_EQ(back[3][5].number, 7);
    EXPECT_EQ(back[127][127].number, -2);
    EXPECT_EQ(back[127][127].reserved, 0xA1B2C3D4u);  // carried through as read
}

TEST(MapFile, AShortImageLeavesTheCellsBeyondItsEndEmpty)
{
    CellMap cells{};
    cells[0][0].number = 1;
    cells[0][1].number = 2;
    cells[0][2].number = 3;
    const auto image = BuildMapImage(MapKind::Voice, cells);

    CellMap back{};
    back[5][5].number = 99;  // stale content is replaced
    // Header plus two whole cells and half of the third.
    ReadMapImage(image.data(), 32 + 8 * 2 + 4, back);
    EXPECT_EQ(back[0][0].number, 1);
    EXPECT_EQ(back[0][1].number, 2);
    // The 52-byte image holds only 4 of the third cell's 8 bytes, so that cell reads as empty
    // rather than as a partial value.
    EXPECT_EQ(back[0][2].number, 0);
    EXPECT_EQ(back[5][5].number, 0);

    // A null buffer of length zero yields an all-empty map and clears what the previous read
    // filled in.
    ReadMapImage(nullptr, 0, back);
    EXPECT_EQ(back[0][0].number, 0);
}

TEST(MapFile, CellRange)
{
    const struct {
        int bank, program;
        bool in;
    } cases[] = {{0, 0, true}, {127, 127, true}, {-1, 0, false}, {0, -1, false}, {128, 0, false}, {0, 128, false}};
    for (const auto& c : cases) EXPECT_EQ(CellInRange(c.bank, c.program), c.in) << c.bank << "," << c.program;
}

}  // namespace
