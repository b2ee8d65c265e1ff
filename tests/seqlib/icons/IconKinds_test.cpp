// The icon kinds: defaults and ranges, presets and sections written and read back, transfer
// records, curve exports and cuts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "IconTestSupport.h"
#include "seqlib/icons/IconDynamics.h"
#include "seqlib/icons/IconExpression.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/icons/IconVibrato.h"
#include "seqlib/model/TypedFile.h"

using namespace icontest;

namespace {

// One icon of every kind with every parameter away from its default.
std::vector<std::unique_ptr<CIconObject>> SampleIcons()
{
    // Constructor arguments are status, articulation and variation, the order Blank reads them
    // back in.
    std::vector<std::unique_ptr<CIconObject>> icons;
    auto attack = std::make_unique<CIconNoteAttack>(1, 1, 2);
    attack->SetDuration(10);
    attack->SetDepth(120);
    auto transit = std::make_unique<CIconNoteTransit>(2, 2, 1);
    transit->SetDuration(0);
    auto release = std::make_unique<CIconNoteRelease>(3, 3, 0x8001);
    release->SetDuration(127);
    release->SetDepth(1);
    auto vibrato = std::make_unique<CIconVibrato>(4, 4, 3);
    vibrato->SetStartDepth(50);
    vibrato->SetStartRate(70);
    *vibrato->GetDepthBPList() = List({{0, 10}, {2500, -20}, {10000, 30}});
    *vibrato->GetRateBPList() = List({{5000, 127}});
    auto mark = std::make_unique<CIconDynamics>(5, 1, 4);
    mark->SetStartDynamics(100);
    auto cresc = std::make_unique<CIconDynamics>(5, 2, 0x8002);
    cresc->SetStartDynamics(5);
    cresc->SetEndDynamics(-40);
    *cresc->GetDynamicsBPList() = List({{1234, 12}, {9999, -127}});
    auto singer = std::make_unique<CIconSinger>(7, 1, 1 << 8 | 3);
    singer->SetLanguageCode(1);
    singer->SetProgramCode(3);
    icons.push_back(std::move(attack));
    icons.push_back(std::move(transit));
    icons.push_back(std::move(release));
    icons.push_back(std::move(vibrato));
    icons.push_back(std::move(mark));
    icons.push_back(std::move(cresc));
    icons.push_back(std::move(singer));
    // Every icon gets the caption "cap <status>". The mark (5,1) and the singer (7,1) get length
    // 1, since they have articulation 1 and status 5 or more; the attack (1,1) has status 1 and,
    // like the others, gets 777.
    for (auto& icon : icons) {
        icon->SetCaption("cap " + std::to_string(icon->GetStatus()));
        icon->SetLength(icon->GetArticulation() == 1 && icon->GetStatus() >= 5 ? 1 : 777);
    }
    return icons;
}

// A fresh icon of the same kind and ids with default parameters; any status outside 1 to 5 becomes
// a singer.
std::unique_ptr<CIconObject> Blank(const CIconObject& like)
{
    const int s = like.GetStatus(), a = like.GetArticulation(), v = like.GetVariation();
    switch (s) {
    case 1: return std::make_unique<CIconNoteAttack>(s, a, v);
    case 2: return std::make_unique<CIconNoteTransit>(s, a, v);
    case 3: return std::make_unique<CIconNoteRelease>(s, a, v);
    case 4: return std::make_unique<CIconVibrato>(s, a, v);
    case 5: return std::make_unique<CIconDynamics>(s, a, v);
    default: return std::make_unique<CIconSinger>(s, a, v);
    }
}

// An icon's whole section form, to compare two icons.
std::string Form(const CIconObject& icon)
{
    // Two icons compare equal when the text DescribeParameter writes for them under section "S" is
    // the same.
    CxTypedFile f;
    icon.DescribeParameter(&f, "S");
    return f.Format2();
}

}  // namespace

class IconKinds : public IconFiles {};

TEST_F(IconKinds, SectionFormReadsBackUnchanged)
{
    for (auto& icon : SampleIcons()) {
        CxTypedFile f;
        // Written under "#USER0001" and read back into a blank of the same kind.
        ASSERT_EQ(icon->DescribeParameter(&f, "#USER0001"), 1);
        auto back = Blank(*icon);
        ASSERT_EQ(back->ConstructParameter(&f, "#USER0001"), 1);
        EXPECT_EQ(Form(*back), Form(*icon)) << icon->GetStatus();
    }
}

TEST_F(IconKinds, PresetReadsBackUnchanged)
{
    for (auto& icon : SampleIcons()) {
        CxTypedFile f;
        // Expression icons write their own preset, whose Common section names the articulation.
        // The others get a Caption in Common and their parameters in Parameter, the layout
        // LoadPreset reads.
        if (auto* e = dynamic_cast<CIconExpression*>(icon.get())) {
            ASSERT_EQ(e->DescribeUserExpression(&f), 1);
            EXPECT_EQ(f.ReadAt("Common", "Articulation", nullptr),
                      CIconObject::GetArticulationName(icon->GetStatus(), icon->GetArticulation()));
        } else {
            f.WriteAt("Common", "Caption", icon->GetCaption());
            icon->DescribeParameter(&f, "Parameter");
        }
        // The same path is reused on each pass; SaveAs writes over the previous icon's file.
        const std::string path = (Root() / "p.aic").string();
        ASSERT_EQ(f.SaveAs(path), 1);
        auto back = Blank(*icon);
        ASSERT_EQ(back->LoadPreset(path.c_str()), 1);
        if (icon->GetStatus() == 7) {
            EXPECT_EQ(back->GetCaption(), icon->GetCaption());  // a singer's preset is the common part
            continue;
        }
        EXPECT_EQ(Form(*back), Form(*icon)) << icon->GetStatus();
    }
    // Nothing may have landed in boxes.texts during any of the loads.
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(IconKinds, PresetValuesOutOfRangeAndMissing)
{
    const std::string path = Write("v.aic",
                                   "[Common]\nCaption=v\n[Parameter]\nStartDepth=150\nStartRate=-5\n"
                                   "DepthBPNum=2\nDepthBPX=0,1\nDepthBPY=1,2\n");
    CIconVibrato vibrato(4, 4, 1);
    ASSERT_EQ(vibrato.LoadPreset(path.c_str()), 1);
    // StartDepth 150 is clamped to 127 and StartRate -5 to 0. The depth X values 0 and 1 become 0
    // and 10000; no rate curve in the file leaves the rate list empty.
    EXPECT_EQ(vibrato.GetStartDepth(), 127);
    EXPECT_EQ(vibrato.GetStartRate(), 0);
    EXPECT_EQ(Points(*vibrato.GetDepthBPList()), (std::vector<Point>{{0, 1}, {10000, 2}}));
    EXPECT_TRUE(vibrato.GetRateBPList()->empty());
    ASSERT_EQ(vibrato.LoadPreset(path.c_str()), 1);  // a second load replaces the curve
    EXPECT_EQ(vibrato.GetDepthBPList()->size(), 2u);

    CIconNoteAttack attack(1, 1, 1);
    ASSERT_EQ(attack.LoadPreset(Write("a.aic", "[Parameter]\nDuration=\nDepth=200\n").c_str()), 1);
    // An empty Duration keeps the default 64, while Depth 200 is kept unclamped.
    EXPECT_EQ(attack.GetDuration(), 64);
    EXPECT_EQ(attack.GetDepth(), 200);  // files are taken as they stand

    const std::string dyn = "[Parameter]\nLength=480\nStartDyn=300\nEndDyn=-9\nDynBPNum=1\nDynBPX=0.5\nDynBPY=200\n";
    CIconDynamics mark(5, 1, 1);
    ASSERT_EQ(mark.LoadPreset(Write("d.aic", dyn).c_str()), 1);
    // From a preset, a mark's length becomes 1, StartDyn 300 is clamped to 127 and EndDyn -9 to 0.
    // The point at X 0.5 becomes 5000, with Y 200 clamped to 127.
    EXPECT_EQ(mark.GetLength(), 1u);
    EXPECT_EQ(mark.GetStartDynamics(), 127);
    EXPECT_EQ(mark.GetEndDynamics(), 0);
    EXPECT_EQ(Points(*mark.GetDynamicsBPList()), (std::vector<Point>{{5000, 127}}));
    ASSERT_EQ(mark.LoadPreset(Write("d.aic", dyn).c_str()), 1);
    EXPECT_EQ(mark.GetDynamicsBPList()->size(), 1u);  // not doubled
    CxTypedFile f;
    f.Load(dyn.data(), dyn.size(), 0);
    // Read as a section, the same text keeps Length 480 and the point's Y of 200.
    ASSERT_EQ(mark.ConstructParameter(&f, "Parameter"), 1);
    EXPECT_EQ(mark.GetLength(), 480u);
    EXPECT_EQ(Points(*mark.GetDynamicsBPList()), (std::vector<Point>{{5000, 200}}));  // sections as they stand

    CIconSinger singer;
    singer.SetLanguageCode(1);
    const std::string s = "[S]\nLanguage=\nProgram=259\n";
    f.Load(s.data(), s.size(), 0);
    ASSERT_EQ(singer.ConstructParameter(&f, "S"), 1);
    EXPECT_EQ(singer.GetLanguageCode(), 1);  // an empty value keeps the code
    // 259 is 1<<8 plus 3, and only the low byte, 3, is kept.
    EXPECT_EQ(singer.GetProgramCode(), 3);   // kept as a byte
}

TEST(IconKindSetters, Ranges)
{
    CIconNoteAttack attack(1, 1, 1);
    EXPECT_EQ(attack.GetDuration(), 64);
    EXPECT_EQ(attack.GetDepth(), 64);
    CIconVibrato vibrato(4, 4, 1);
    CIconDynamics mark(5, 1, 1);
    CIconDynamics cresc(5, 2, 1);
    CIconDynamics other(5, 9, 1);
    // Each case gives a setter, a value and its expected return: 1 accepted, 0 refused.
    struct Case {
        const char* what;
        std::function<int(int)> set;
        int value, result;
    } cases[] = {
        {"duration", [&](int v) { return attack.SetDuration(v); }, 128, 0},
        {"duration", [&](int v) { return attack.SetDuration(v); }, -1, 0},
        {"duration", [&](int v) { return attack.SetDuration(v); }, 0, 1},
        {"duration", [&](int v) { return attack.SetDuration(v); }, 127, 1},
        {"depth", [&](int v) { return attack.SetDepth(v); }, 128, 0},
        {"start depth", [&](int v) { return vibrato.SetStartDepth(v); }, 128, 0},
        {"start rate", [&](int v) { return vibrato.SetStartRate(v); }, 127, 1},
        {"end depth", [&](int v) { return vibrato.SetEndDepth(v); }, 20, 0},
        {"end rate", [&](int v) { return vibrato.SetEndRate(v); }, 20, 0},
        {"mark start", [&](int v) { return mark.SetStartDynamics(v); }, 200, 0},
        {"mark end", [&](int v) { return mark.SetEndDynamics(v); }, 90, 1},
        {"cresc start", [&](int v) { return cresc.SetStartDynamics(v); }, 200, 1},
        {"cresc end", [&](int v) { return cresc.SetEndDynamics(v); }, -128, 0},
        {"cresc end", [&](int v) { return cresc.SetEndDynamics(v); }, -127, 1},
        {"other start", [&](int v) { return other.SetStartDynamics(v); }, 1, 0},
    };
    // Cases run in order; a refused value leaves the earlier one. For example, the attack duration
    // refuses 128 and -1, then takes 0 and finally 127.
    for (const Case& c : cases) {
        EXPECT_EQ(c.set(c.value), c.result) << c.what << " " << c.value;
    }
    EXPECT_EQ(attack.GetDuration(), 127);
    EXPECT_EQ(attack.GetDepth(), 64);
    EXPECT_EQ(vibrato.GetStartRate(), 127);
    // The vibrato refuses end depth and end rate, so end depth stays 0.
    EXPECT_EQ(vibrato.GetEndDepth(), 0);
    EXPECT_EQ(mark.GetStartDynamics(), 90);  // a mark keeps start and end equal
    EXPECT_EQ(mark.GetEndDynamics(), 90);
    // A crescendo takes a start of 200 and an end of -127, but refuses -128.
    EXPECT_EQ(cresc.GetStartDynamics(), 200);
    EXPECT_EQ(cresc.GetEndDynamics(), -127);
    EXPECT_EQ(mark.IsContinuance(), 0);
    EXPECT_EQ(cresc.IsContinuance(), 1);
    EXPECT_EQ(vibrato.IsContinuance(), 1);
    EXPECT_EQ(attack.IsContinuance(), 0);
}

TEST(IconDynamicsLevels, ThresholdsAndExport)
{
    // Index 0 covers 113 and up, 112 starts index 1, and 17 is the last value at index 6; 16 and
    // below, negatives included, give index 7.
    const std::pair<int, int> scans[] = {{127, 0}, {113, 0}, {112, 1}, {17, 6}, {16, 7}, {-5, 7}};
    for (auto [v, i] : scans) {
        EXPECT_EQ(CIconDynamics::ScanThresholdIndex(v), i) << v;
    }
    EXPECT_EQ(CIconDynamics::GetThreshold(7), 0);
    // Thresholds exist for indices 0 to 7 only; anything else gives -1.
    EXPECT_EQ(CIconDynamics::GetThreshold(8), -1);
    EXPECT_EQ(CIconDynamics::GetThreshold(-1), -1);
    // The sum is clamped to 0..127: 100+50 gives 127, 10-30 gives 0.
    EXPECT_EQ(CIconDynamics::CalcExportDynamics(100, 50), 127);
    EXPECT_EQ(CIconDynamics::CalcExportDynamics(10, -30), 0);
    EXPECT_EQ(CIconDynamics::GetDefaultDynamics(), 72);
}

TEST(IconCurvesOut, NormalizeAndExport)
{
    CIconDynamics cresc(5, 2, 1);
    cresc.SetLength(960);
    cresc.SetEndDynamics(40);
    *cresc.GetDynamicsBPList() = List({{5000, 20}});
    std::vector<tagBreakPoint> out = {{1, 1, 0}};
    // The points are appended after out's one point and the new size, 4, is returned. Values are
    // offset by the base 64: the end, 40, becomes 104 at 1000+960. The middle point, 20 at X 5000,
    // becomes 84 at 1000+480.
    EXPECT_EQ(cresc.NormalizeBreakPointArray(1000, out, 64), 4);  // appended to what out holds
    EXPECT_EQ(Points(out), (std::vector<Point>{{1, 1}, {1000, 64}, {1480, 84}, {1960, 104, 0x8000}}));

    CBreakPointList exported;
    cresc.SetStartDynamics(3);
    EXPECT_EQ(cresc.ExportBreakPoint(&exported, 10), 3);
    // Exported values are not offset: the start 3 at 10, the middle 20 at 490 and the end 40 at
    // 970. The start and end carry 0x8000.
    EXPECT_EQ(Points(exported), (std::vector<Point>{{10, 3, 0x8000}, {490, 20}, {970, 40, 0x8000}}));

    CIconVibrato vibrato(4, 4, 1);
    vibrato.SetLength(480);
    vibrato.SetStartDepth(50);
    *vibrato.GetDepthBPList() = List({{0, 10}, {10000, 30}});
    CBreakPointList depth;
    EXPECT_EQ(vibrato.ExportDepthBreakPoint(&depth, 100), 3);
    // The start depth 50 comes first at the offset 100, then the curve's points at 100+0 and
    // 100+480.
    EXPECT_EQ(Points(depth), (std::vector<Point>{{100, 50, 0x8000}, {100, 10}, {580, 30}}));
    std::vector<tagBreakPoint> rate = {{9, 9, 9}};
    // Unlike NormalizeBreakPointArray, this replaces out's contents; an empty rate curve gives a
    // single point at 100 with value 0.
    EXPECT_EQ(vibrato.NormalizeRateBreakPointArray(100, rate), 1);  // replaced
    EXPECT_EQ(Points(rate), (std::vector<Point>{{100, 0, 0x8000}}));
}

TEST(IconCurvesOut, Cuts)
{
    CIconVibrato vibrato(4, 4, 1);
    vibrato.SetLength(480);
    vibrato.SetStartDepth(50);
    *vibrato.GetDepthBPList() = List({{0, 10}, {10000, 30}});
    // The vibrato refuses a head cut of 10 and a tail cut at 0.
    EXPECT_EQ(vibrato.TrimIconHead(10), 0);
    EXPECT_EQ(vibrato.TrimIconTail(0), 0);
    EXPECT_EQ(vibrato.TrimIconTail(240), 1);
    EXPECT_EQ(vibrato.GetLength(), 240u);
    // Cutting at half the length puts the last point at the cut, with the value found halfway from
    // 10 to 30, which is 20.
    EXPECT_EQ(Points(*vibrato.GetDepthBPList()), (std::vector<Point>{{0, 10}, {10000, 20}}));
    EXPECT_EQ(vibrato.GetStartDepth(), 50);
    EXPECT_EQ(vibrato.TrimIconTail(480), 1);  // beyond the end: lengthens, points rescaled
    EXPECT_EQ(Points(*vibrato.GetDepthBPList()), (std::vector<Point>{{0, 10}, {5000, 20}}));

    // A tail cut at 480 of 960 sets the end to 20, the value found at the cut, and leaves the
    // curve empty.
    CIconDynamics cresc(5, 2, 1);
    cresc.SetLength(960);
    cresc.SetEndDynamics(40);
    EXPECT_EQ(cresc.TrimIconTail(480), 1);
    EXPECT_EQ(cresc.GetEndDynamics(), 20);
    EXPECT_EQ(cresc.GetLength(), 480u);
    EXPECT_TRUE(cresc.GetDynamicsBPList()->empty());

    CIconDynamics decresc(5, 3, 1);
    decresc.SetLength(1000);
    decresc.SetEndDynamics(-100);
    *decresc.GetDynamicsBPList() = List({{5000, -50}});
    EXPECT_EQ(decresc.TrimIconHead(1000), 0);  // nothing would be left
    EXPECT_EQ(decresc.TrimIconHead(0), 0);
    // Cuts of 1000 and 0 are refused. A head cut of 250 leaves 750 ticks, so the old middle point,
    // at 500 ticks, sits 250 ticks in: 250/750 of 10000 is 3333.
    EXPECT_EQ(decresc.TrimIconHead(250), 1);
    EXPECT_EQ(decresc.GetLength(), 750u);
    // The start and end points stay out of the curve: only the old middle point, rescaled.
    EXPECT_EQ(Points(*decresc.GetDynamicsBPList()), (std::vector<Point>{{3333, -50}}));
    EXPECT_EQ(decresc.GetEndDynamics(), -100);
}

TEST(IconRecords, EveryKindRoundTripsAndCopiesOwnTheirData)
{
    for (auto& icon : SampleIcons()) {
        auto back = Blank(*icon);
        if (auto* n = dynamic_cast<CIconNoteParameters*>(icon.get())) {
            n->GetExpressionEntry()->bank = 3;
            n->SetOriginalSingerName("alto");
            tagNoteIconObject r;
            ASSERT_EQ(n->DescribeParameter(&r), 1);
            // r is cleared before the copy is read back, so the blank icon is built from the copy
            // alone.
            tagNoteIconObject copy = r;
            r = {};
            ASSERT_EQ(dynamic_cast<CIconNoteParameters&>(*back).ConstructParameter(&copy), 1);
            EXPECT_EQ(dynamic_cast<CIconExpression&>(*back).GetOriginalSingerName(), "alto");
            // The bank of 3 set on the expression entry comes back as an expression ID of 3 << 8.
            EXPECT_EQ(dynamic_cast<CIconExpression&>(*back).GetExpressionID(), 3 << 8);
            back->SetLength(icon->GetLength());  // a note record carries no length
        } else if (auto* v = dynamic_cast<CIconVibrato*>(icon.get())) {
            tagVibratoIconObject r;
            ASSERT_EQ(v->DescribeParameter(&r), 1);
            EXPECT_EQ(r.depthPoints.size(), 3u);
            r.endDepth = 20;
            auto copy = std::make_unique<tagVibratoIconObject>(r);
            auto& bv = dynamic_cast<CIconVibrato&>(*back);
            ASSERT_EQ(bv.ConstructParameter(copy.get()), 1);
            // The vibrato keeps end depth at 0 when read in, yet writes the record's 20 back out.
            EXPECT_EQ(bv.GetEndDepth(), 0);
            tagVibratoIconObject again;
            bv.DescribeParameter(&again);
            EXPECT_EQ(again.endDepth, 20);  // carried through, though never used
        } else if (auto* d = dynamic_cast<CIconDynamics*>(icon.get())) {
            tagDynamicsIconObject r;
            ASSERT_EQ(d->DescribeParameter(&r), 1);
            ASSERT_EQ(dynamic_cast<CIconDynamics&>(*back).ConstructParameter(&r), 1);
        } else if (auto* s = dynamic_cast<CIconSinger*>(icon.get())) {
            tagSingerIconObject r;
            ASSERT_EQ(s->DescribeParameter(&r), 1);
            // Setting bit 8 must not change the language code read back.
            r.languageCode |= 0x100;  // only the low byte counts
            ASSERT_EQ(dynamic_cast<CIconSinger&>(*back).ConstructParameter(&r), 1);
        }
        EXPECT_EQ(back->GetIconID(), icon->GetIconID());
        EXPECT_EQ(Form(*back), Form(*icon)) << icon->GetStatus();
    }
}

TEST(IconCopies, KeepIdAndParameters)
{
    for (auto& icon : SampleIcons()) {
        std::unique_ptr<CIconObject> copy;
        switch (icon->GetStatus()) {
        // Copies are made through constructors taking a pointer to the source icon.
        case 1: copy = std::make_unique<CIconNoteAttack>(static_cast<CIconNoteAttack*>(icon.get())); break;
        case 2: copy = std::make_unique<CIconNoteTransit>(static_cast<CIconNoteTransit*>(icon.get())); break;
        case 3: copy = std::make_unique<CIconNoteRelease>(static_cast<CIconNoteRelease*>(icon.get())); break;
        case 4: copy = std::make_unique<CIconVibrato>(static_cast<CIconVibrato*>(icon.get())); break;
        case 5: copy = std::make_unique<CIconDynamics>(static_cast<CIconDynamics*>(icon.get())); break;
        default: copy = std::make_unique<CIconSinger>(static_cast<CIconSinger*>(icon.get())); break;
        }
        EXPECT_EQ(copy->GetIconID(), icon->GetIconID());
        EXPECT_EQ(Form(*copy), Form(*icon));
        auto replaced = Blank(*icon);
        // ReplaceParameter into a blank of the same kind must give the same section form.
        ASSERT_EQ(replaced->ReplaceParameter(icon.get()), 1);
        EXPECT_EQ(Form(*replaced), Form(*icon));
    }
    CIconSinger singer(7, 1, 5);
    singer.SetLength(99);
    EXPECT_EQ(CIconSinger(&singer).GetLength(), 1u);  // a copied singer is a point again
}
