// The icon base: ids and their text form, curve text form and cuts, the preset's common keys,
// the transfer-record header.
#include <gtest/gtest.h>

#include <cstring>

#include "IconTestSupport.h"
#include "seqlib/icons/IconObject.h"
#include "seqlib/model/TypedFile.h"

using namespace icontest;

// The id packs the status into the top byte, the articulation into the next byte and the variation
// into the low 16 bits. For example, 5, 2 and 0x8001 give 0x05028001, and its text form is "$"
// followed by eight hex digits.
TEST(IconId, FieldsAndTextForm)
{
    // Each case gives its fields in full, so the masks are checked too: a status of 0x105 keeps
    // only 5, and a variation of 0x1ffff keeps 0xffff.
    struct Case {
        int status, articulation, variation;
        uint32_t id;
        const char* text;
    } cases[] = {
        {5, 2, 0x8001, 0x05028001, "$05028001"},
        {0x105, 2, 3, 0x05020003, "$05020003"},  // only the low 8 bits of the status count
        {7, 1, 1 << 8 | 5, 0x07010105, "$07010105"},
        {4, 4, 0x1ffff, 0x0404ffff, "$0404ffff"},
    };
    for (const Case& c : cases) {
        const uint32_t id = CIconObject::MakeIconID(c.status, c.articulation, c.variation);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(CIconObject::IconIDToText(id), c.text);
        EXPECT_EQ(CIconObject::IconIDFromText(c.text), id);
        // std::to_string gives the decimal form, so IconIDFromText reads plain decimal as well as
        // "$" hex; 84049921 is 0x05028001.
        EXPECT_EQ(CIconObject::IconIDFromText(std::to_string(id)), id);
        EXPECT_EQ(CIconObject::StatusFromID(id), c.status & 0xFF);
        EXPECT_EQ(CIconObject::ArticulationFromID(id), c.articulation & 0xFF);
        EXPECT_EQ(CIconObject::VariationFromID(id), c.variation & 0xFFFF);
    }
    // The two ids differ only in the top bit of the variation (0x8001 against 0x0001), and only
    // the first counts as a user icon.
    EXPECT_EQ(CIconObject::IsUserIcon(0x05028001u), 1);
    EXPECT_EQ(CIconObject::IsUserIcon(0x05020001u), 0);
    EXPECT_EQ(CIconObject::IconIDFromText("84049921"), 0x05028001u);
    EXPECT_EQ(CIconObject::IconIDFromText("$05028001ff"), 0x05028001u);  // at most eight digits
    // Hex reading stops at the first character that is not a digit and keeps what it has read so
    // far.
    EXPECT_EQ(CIconObject::IconIDFromText("$0502x"), 0x0502u);
    // A decimal number too large for 32 bits gives 0xFFFFFFFF rather than wrapping.
    EXPECT_EQ(CIconObject::IconIDFromText("99999999999"), 0xFFFFFFFFu);
    // Without a leading "$" the text is read as decimal, so letters alone give 0.
    EXPECT_EQ(CIconObject::IconIDFromText("abc"), 0u);
    EXPECT_EQ(CIconObject::IconIDFromText(""), 0u);
}

TEST(IconObject, NamesLengthAndCopies)
{
    EXPECT_STREQ(CIconObject::GetStatusName(6), "");
    EXPECT_STREQ(CIconObject::GetStatusName(2), "Transit");
    EXPECT_STREQ(CIconObject::GetArticulationName(5, 3), "Decrescendo");
    EXPECT_STREQ(CIconObject::GetArticulationName(1, 2), "");

    CIconObject icon(5, 1, 3);
    // SetLength returns 1 when it takes a value; zero is refused with 0, and the earlier 480
    // stays.
    EXPECT_EQ(icon.SetLength(480), 1);
    EXPECT_EQ(icon.SetLength(0), 0);
    EXPECT_EQ(icon.GetLength(), 480u);
    icon.SetIDString("mf");
    CIconObject copy(&icon);
    EXPECT_EQ(copy.GetIconID(), icon.GetIconID());
    EXPECT_EQ(copy.GetIDString(), "mf");
}

TEST(IconCurves, TextForm)
{
    std::string x, y;
    // Clocks are written as fractions with six decimals and values as integers, each list joined
    // by commas. With kCurveScale, clock 5000 becomes 0.500000, so 10000 clocks make 1.0.
    CIconObject::FormatBreakPoint(List({{0, 64}, {5000, -10}}), kCurveScale, x, y);
    EXPECT_EQ(x, "0.000000,0.500000");
    EXPECT_EQ(y, "64,-10");

    // Reading stops at whichever comes first: the end of X, the end of Y, or the given count. A
    // clock that lies past the icon, falls below the previous clock or is negative also ends the
    // read. A value above 16 bits wraps: 70000 is kept as 4464, and spaces around numbers are
    // allowed.
    struct Case {
        int count;
        const char* x;
        const char* y;
        std::vector<Point> expected;
    } cases[] = {
        {3, "0,0.5,1.2", "1,2,3", {{0, 1}, {5000, 2}}},           // 12000 is past the icon
        {3, "0,0.5,1", "7", {{0, 7}}},                             // Y runs out
        {1, "0,0.5", "1,2", {{0, 1}}},                             // count bounds the points
        {3, "0.5,0.25,1", "1,2,3", {{5000, 1}}},                   // a curve never goes back
        {2, "-0.5,0.5", "1,2", {}},                                // nor starts before the icon
        {2, " 0.1 , 1.000000 ", "70000,-3", {{1000, 70000 - 65536}, {10000, -3}}},
        {0, "0", "1", {}},
    };
    for (const Case& c : cases) {
        CBreakPointList list;
        // The return is the count passed in, even when fewer points are kept.
        EXPECT_EQ(CIconObject::UnformatBreakPoint(list, c.count, kCurveScale, c.x, c.y), c.count) << c.x;
        EXPECT_EQ(Points(list), c.expected) << c.x;
    }
}

TEST(IconCurves, Cuts)
{
    struct Case {
        bool head;
        uint32_t cut;
        std::vector<Point> expected;
    } cases[] = {
        {true, 50, {{0, 50}, {50, 100}}},
        {true, 0, {{0, 0}, {100, 100}}},
        {true, 150, {}},
        {true, 100, {{0, 100}}},
        {false, 50, {{0, 0}, {50, 50}}},
        {false, 0, {}},
        {false, 150, {{0, 0}, {100, 100}}},
        {false, 100, {{0, 0}, {100, 100}}},
    };
    // A head cut at 50 on (0,0)-(100,100) drops what lies before 50, adds a point at 50 by
    // interpolation and shifts clocks left by 50. A tail cut keeps points up to the cut. A head
    // cut past the last clock empties the list, and a tail cut at or past it leaves the list
    // unchanged. Every cut returns 1.
    for (const Case& c : cases) {
        CBreakPointList list = List({{0, 0}, {100, 100}});
        EXPECT_EQ(c.head ? CIconObject::TrimBreakPointListHead(list, c.cut)
                         : CIconObject::TrimBreakPointListTail(list, c.cut),
                  1);
        EXPECT_EQ(Points(list), c.expected) << (c.head ? "head " : "tail ") << c.cut;
    }
    // The interpolated point takes the flags of the point after the cut; MulDiv rounds.
    CBreakPointList list = List({{0, 0}, {3, -10, 0x8000}});
    // Cutting at clock 1 between (0,0) and (3,-10) gives -10*1/3, which is -3.33 and is stored as
    // -3.
    CIconObject::TrimBreakPointListTail(list, 1);
    EXPECT_EQ(Points(list), (std::vector<Point>{{0, 0}, {1, -3, 0x8000}}));
    // MulDiv rounds halves away from zero (5/2 gives 3, -5/2 gives -3) and gives 0 for a zero
    // divisor.
    EXPECT_EQ(CIconObject::MulDiv(5, 1, 2), 3);
    EXPECT_EQ(CIconObject::MulDiv(-5, 1, 2), -3);
    EXPECT_EQ(CIconObject::MulDiv(5, 1, 0), 0);
}

// The fixture writes presets under the test machine root and records every message box in boxes.
class IconPreset : public IconFiles {};

TEST_F(IconPreset, CommonKeys)
{
    struct Case {
        const char* text;
        const char* caption;
        uint32_t length;
    } cases[] = {
        {"[Common]\nCaption=Soft\n[Parameter]\nLength=960\n", "Soft", 960},
        {"[Common]\nCaption=\nArticulation=Vibrato\n[Parameter]\n", "Vibrato", 240},
        {"[Common]\n[Parameter]\nLength=0\n", "", 240},
        {"[Common]\nCaption=x\n", "x", 240},
    };
    // Caption comes from [Common] and Length from [Parameter]. An empty Caption takes the
    // Articulation key, a missing or zero Length leaves 240, and a file with no [Parameter]
    // section still loads.
    for (const Case& c : cases) {
        CIconObject icon(5, 1, 1);
        ASSERT_EQ(icon.LoadPreset(Write("p.aic", c.text).c_str()), 1) << c.text;
        EXPECT_EQ(icon.GetCaption(), c.caption);
        EXPECT_EQ(icon.GetLength(), c.length);
    }
    // None of these presets raises a box.
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(IconPreset, MissingFileIsReportedAndChangesNothing)
{
    CIconObject icon(5, 1, 1);
    icon.SetCaption("kept");
    const std::string path = (Root() / "none.aic").string();
    // A missing file and a folder each return 0 and raise one box, and the box names the path in
    // quotes. The caption set before the load survives both.
    EXPECT_EQ(icon.LoadPreset(path.c_str()), 0);
    EXPECT_EQ(icon.LoadPreset(Root().string().c_str()), 0);  // a folder is no preset
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[0], "Cannot find Icon File \"" + path + "\" ! ");
    EXPECT_EQ(icon.GetCaption(), "kept");
}

TEST(IconRecordHeader, IdStringIsCutAndCaptionOwned)
{
    CIconObject icon(5, 2, 0x8001);
    icon.SetIDString(std::string(200, 'x'));
    icon.SetCaption("cresc.");
    icon.SetOriginalVariation(2);
    tagIconHeader header;
    header.flags = 0x55;
    // DescribeParameter cuts the 200-character id string to kIconIdStringMax, fills the id and
    // leaves flags alone. Clearing the source caption after the copy checks that the copy keeps
    // its own text.
    ASSERT_EQ(icon.DescribeParameter(&header), 1);
    EXPECT_EQ(header.iconId, 0x05028001u);
    EXPECT_EQ(std::strlen(header.idString), kIconIdStringMax);
    EXPECT_EQ(header.flags, 0x55u);  // the editor's
    tagIconHeader copy = header;     // copies own their texts
    header.caption.clear();

    CIconObject back(0, 0, 0);
    // ConstructParameter restores the id, the id string (200 characters come back as 128), the
    // caption and the original variation.
    ASSERT_EQ(back.ConstructParameter(&copy), 1);
    EXPECT_EQ(back.GetIconID(), 0x05028001u);
    EXPECT_EQ(back.GetIDString(), std::string(128, 'x'));
    EXPECT_EQ(back.GetCaption(), "cresc.");
    EXPECT_EQ(back.GetOriginalVariation(), 2);

    std::memset(copy.idString, 'y', sizeof copy.idString);  // no terminator
    // Even with no terminator in the field, reading stops after 128 characters.
    ASSERT_EQ(back.ConstructParameter(&copy), 1);
    EXPECT_EQ(back.GetIDString(), std::string(128, 'y'));
}
