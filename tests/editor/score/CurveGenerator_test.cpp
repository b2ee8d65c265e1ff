// The curve generator: shapes, directions, the stream form and the values it must not get wrong
// (long lines, a logarithm of 1, reads past a stream's end).
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "editor/score/CurveGenerator.h"
#include "platform/TestMachineRoot.h"
#include "seqlib/model/File.h"

namespace {

using Point = CCurveGenerator::Point;

// Builds a generator of the given kind from start a to end b.
CCurveGenerator Curve(int kind, Point a, Point b)
{
    CCurveGenerator c;
    c.SetKind(kind);
    c.SetStart(a);
    c.SetEnd(b);
    return c;
}

class CurveStream : public cxtest::TestMachineRoot {
protected:
    void SetUp() override
    {
        TestMachineRoot::SetUp();
        // The file lives under the directory named by CANTORIX_ROOT, and it is created empty for
        // each test.
        m_path = (std::filesystem::path(std::getenv("CANTORIX_ROOT")) / "curve.bin").string();
        ASSERT_TRUE(m_file.Open(m_path, CFile::modeCreate | CFile::modeReadWrite));
    }
    // The first count points of the stream (all when count < 0).
    std::vector<Point> Points(int count = -1)
    {
        std::vector<Point> points;
        m_file.Seek(0, 0);
        uint8_t rec[8];
        while (count-- != 0 && m_file.Read(rec, 8) == 8) {
            // Each point is two little-endian 32-bit words; the top byte is widened to uint32_t
            // before the 24-bit shift so that the shift cannot overflow an int.
            auto word = [&](int at) {
                return static_cast<int32_t>(rec[at] | rec[at + 1] << 8 | rec[at + 2] << 16 | uint32_t(rec[at + 3]) << 24);
            };
            points.push_back({word(0), word(4)});
        }
        return points;
    }
    // Each value is written as two bytes, low byte first.
    void WriteValues(const std::vector<uint16_t>& values)
    {
        for (uint16_t v : values) {
            const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
            m_file.Write(b, 2);
        }
        m_file.Flush();
    }
    std::string m_path;
    CFile m_file;
};

// For linear curves the offset from the start is truncated toward zero: from (0,10) to (3,0), x =
// 1 gives 10 - 3.33, so the offset -3.33 becomes -3 and the value 7.
TEST(CurveGenerator, ValuesAlongEachKind)
{
    struct Case {
        const char* what;
        int kind;
        Point a, b;
        std::vector<std::pair<int, int>> expect;  // (x, value)
    };
    const Case cases[] = {
        {"linear truncates toward zero", 1, {0, 0}, {3, 10}, {{0, 0}, {1, 3}, {2, 6}, {3, 10}}},
        {"linear falling", 1, {0, 10}, {3, 0}, {{0, 10}, {1, 7}, {2, 4}, {3, 0}}},
        {"linear right to left", 1, {3, 10}, {0, 0}, {{3, 10}, {2, 7}, {1, 4}, {0, 0}}},
        {"vertical segment gives end y", 2, {5, 1}, {5, 9}, {{0, 9}, {5, 9}, {100, 9}}},
        {"flat logarithm", 2, {0, 7}, {10, 7}, {{0, 7}, {5, 7}, {10, 7}}},
        {"flat exponential", 3, {0, 7}, {10, 7}, {{0, 7}, {5, 7}, {10, 7}}},
        {"logarithm starts at start y", 2, {0, 0}, {4, 8}, {{0, 0}}},
        {"logarithm over one clock", 2, {0, 3}, {1, 50}, {{0, 3}, {1, 3}}},
        {"logarithm over one clock leftwards", 2, {1, 3}, {0, 50}, {{0, 3}, {1, 3}}},
        {"exponential starts at start y", 3, {0, 0}, {10, 100}, {{0, 0}}},
        {"unknown kind", 9, {0, 0}, {10, 100}, {{0, 0}, {5, 0}}},
        {"stream kind evaluates to 0", 4, {0, 0}, {10, 100}, {{5, 0}}},
    };
    for (const Case& c : cases) {
        const CCurveGenerator curve = Curve(c.kind, c.a, c.b);
        for (auto [x, value] : c.expect) {
            EXPECT_EQ(curve.Evaluate(x), value) << c.what << " at " << x;
        }
    }
}

TEST(CurveGenerator, ExponentialEndsAtOrJustShortOfItsEnd)
{
    const CCurveGenerator rising = Curve(3, {0, 0}, {10, 100});
    EXPECT_GE(rising.Evaluate(10), 99);
    EXPECT_LE(rising.Evaluate(10), 100);
    const CCurveGenerator falling = Curve(3, {0, 100}, {10, 0});
    EXPECT_GE(falling.Evaluate(10), 0);
    EXPECT_LE(falling.Evaluate(10), 1);
    for (int x = 1; x <= 10; ++x) EXPECT_GE(rising.Evaluate(x), rising.Evaluate(x - 1));
}

// 1900000 clocks times a rise of 16383 is about 3.1e10, beyond 32 bits, yet the midpoint must come
// out within 1 of 0 and the two ends exact.
TEST(CurveGenerator, LongPitchBendLineDoesNotOverflow)
{
    const CCurveGenerator line = Curve(1, {0, -8192}, {1900000, 8191});
    EXPECT_NEAR(line.Evaluate(950000), 0, 1);
    EXPECT_EQ(line.Evaluate(0), -8192);
    EXPECT_EQ(line.Evaluate(1900000), 8191);
}

// SetEnd returns 0 for unknown kind 7 and keeps the earlier coefficient; a vertical linear segment
// gives coefficient 1.0 and a flat one 0.0.
TEST(CurveGenerator, SetEndRefusesUnknownKindsAndKeepsTheCoefficient)
{
    CCurveGenerator c;
    c.SetKind(2);
    c.SetStart(0, 0);
    EXPECT_EQ(c.SetEnd(4, 8), 1);
    const float before = c.GetCoefficient();
    c.SetKind(7);
    EXPECT_EQ(c.SetEnd(5, 9), 0);
    EXPECT_EQ(c.GetCoefficient(), before);
    c.SetKind(1);
    c.SetStart(0, 0);
    EXPECT_EQ(c.SetEnd(0, 9), 1);
    EXPECT_EQ(c.GetCoefficient(), 1.0f);
    EXPECT_EQ(c.SetEnd(4, 0), 1);
    EXPECT_EQ(c.GetCoefficient(), 0.0f);
}

// The left point is the one with the smaller x; when both x are equal, the start point counts as
// the left one.
TEST(CurveGenerator, LeftAndRightPoints)
{
    Point l, r;
    const CCurveGenerator backwards = Curve(1, {9, 1}, {2, 5});
    backwards.GetLeftPoint(&l);
    backwards.GetRightPoint(&r);
    EXPECT_EQ(l, (Point{2, 5}));
    EXPECT_EQ(r, (Point{9, 1}));
    const CCurveGenerator upright = Curve(1, {3, 1}, {3, 5});
    upright.GetLeftPoint(&l);
    upright.GetRightPoint(&r);
    EXPECT_EQ(l, (Point{3, 1}));
    EXPECT_EQ(r, (Point{3, 5}));
}

// WriteToStream returns the number of points written, and a line or a vertical segment of any kind
// is written as its start and end, in that order.
TEST_F(CurveStream, LinesAndVerticalsAreWrittenAsTheirTwoEnds)
{
    EXPECT_EQ(Curve(1, {0, 0}, {3, 10}).WriteToStream(&m_file), 2);
    EXPECT_EQ(Points(), (std::vector<Point>{{0, 0}, {3, 10}}));
    EXPECT_EQ(Curve(1, {3, 10}, {0, 0}).WriteToStream(&m_file), 2);
    EXPECT_EQ(Points(), (std::vector<Point>{{3, 10}, {0, 0}}));
    EXPECT_EQ(Curve(3, {4, 1}, {4, 7}).WriteToStream(&m_file), 2);
    EXPECT_EQ(Points(), (std::vector<Point>{{4, 1}, {4, 7}}));
}

TEST_F(CurveStream, CurvesAreWrittenAsTheirChangesWithFlatRunsClosed)
{
    const CCurveGenerator log = Curve(2, {0, 0}, {4, 8});
    const int count = log.WriteToStream(&m_file);
    // What the rule gives from the values themselves.
    std::vector<Point> expect{{0, log.Evaluate(0)}};
    Point last = expect.back();
    for (int x = 1; x < 4; ++x) {
        const int y = log.Evaluate(x);
        if (y == last.y) continue;
        if (x != last.x + 1) expect.push_back({x - 1, last.y});
        expect.push_back({x, y});
        last = expect.back();
    }
    expect.push_back({4, log.Evaluate(4)});
    EXPECT_EQ(count, static_cast<int>(expect.size()));
    EXPECT_EQ(Points(count), expect);
    EXPECT_EQ(expect.front(), (Point{0, 0}));

    // A slow rise has flat runs: each is closed by a point at its last x.
    const CCurveGenerator slow = Curve(3, {0, 0}, {20, 3});
    const std::vector<Point> points = Points(slow.WriteToStream(&m_file));
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        const bool change = points[i].y != points[i - 1].y;
        const bool closing = points[i].y == points[i - 1].y && points[i + 1].y != points[i].y;
        EXPECT_TRUE(change || closing) << "point " << i;
    }
    EXPECT_EQ(points.back(), (Point{20, slow.Evaluate(20)}));
}

// Stream kind 4 reads 16-bit entries at index x + offset, clamped to the first and last entries:
// -5 and 1 - 3 both read 11, while 3 and 900 read 300. The value 65535 shows that entries are read
// unsigned.
TEST_F(CurveStream, StreamKindReadsSixteenBitEntries)
{
    WriteValues({11, 65535, 300});
    const CCurveGenerator copy = Curve(4, {0, 0}, {10, 10});
    struct Case {
        int x, offset, value;
    };
    const Case cases[] = {
        {0, 0, 11}, {1, 0, 65535}, {2, 0, 300}, {-5, 0, 11}, {1, -3, 11}, {0, 2, 300},
        {3, 0, 300},   // past the end: the last entry, never unread bytes
        {900, 0, 300},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(copy.GetValueAt(c.x, &m_file, c.offset), c.value) << c.x << "+" << c.offset;
    }
    // A linear curve ignores the stream and gives its own value.
    const CCurveGenerator line = Curve(1, {0, 0}, {3, 10});
    EXPECT_EQ(line.GetValueAt(2, &m_file, 0), 6);
}

// With no whole entry in the stream, whether it is empty or holds a single byte, the read gives 0.
TEST_F(CurveStream, EmptyStreamReadsZero)
{
    const CCurveGenerator copy = Curve(4, {0, 0}, {10, 10});
    EXPECT_EQ(copy.GetValueAt(0, &m_file, 0), 0);
    WriteValues({});
    m_file.Write("\x07", 1);  // a half entry only
    EXPECT_EQ(copy.GetValueAt(0, &m_file, 0), 0);
}

}  // namespace
