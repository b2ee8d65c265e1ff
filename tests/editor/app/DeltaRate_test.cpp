#include "editor/app/DeltaRateCtrl.h"

#include <QtTest/QTest>
#include <memory>
#include <random>

#include "editor/app/PhonemeParamDlg.h"
#include "editor/app/PhonemePropertyDlg.h"
#include "editor/controls/ControlsTest.h"
#include "editor/controls/UpDownCtrl.h"
#include "seqlib/model/LyricObject.h"

namespace {

class DeltaRateTest : public cxtest::ControlsTest {
protected:
    static std::unique_ptr<CLyricObject> Lyric(const std::vector<std::pair<const char*, float>>& elements)
    {
        auto lyric = std::make_unique<CLyricObject>();
        for (const auto& [text, rate] : elements) {
            CLyricElement* element = lyric->AddNewElement();
            element->SetLyricString(text);
            element->SetPhonemeString("k a", 0);
            element->SetDeltaRate(rate);
        }
        return lyric;
    }
    // A control the width of the dialog's, loaded with the lyric.
    void Load(CLyricObject* lyric, uint32_t length)
    {
        m_ctrl = std::make_unique<CDeltaRateCtrl>();
        m_ctrl->resize(520, 130);
        m_position = std::make_unique<CUpDownCtrl>();
        m_delta = std::make_unique<CUpDownCtrl>();
        m_ctrl->AttachSpins(m_position.get(), m_delta.get());
        QObject::connect(m_ctrl.get(), &CDeltaRateCtrl::notify, [this](int, int code) { m_codes.push_back(code); });
        tagDeltaRateExchange data{RGB(192, 192, 192), length, lyric};
        ASSERT_TRUE(m_ctrl->Exchange(data, false));
    }
    std::vector<uint32_t> Starts() const
    {
        std::vector<uint32_t> starts;
        for (int i = 0; i < m_ctrl->GetNodeCount(); ++i) starts.push_back(m_ctrl->GetNode(i).start);
        return starts;
    }
    std::vector<uint32_t> Lengths() const
    {
        std::vector<uint32_t> lengths;
        for (int i = 0; i < m_ctrl->GetNodeCount(); ++i) lengths.push_back(m_ctrl->GetNode(i).length);
        return lengths;
    }

    std::unique_ptr<CDeltaRateCtrl> m_ctrl;
    std::unique_ptr<CUpDownCtrl> m_position;
    std::unique_ptr<CUpDownCtrl> m_delta;
    std::vector<int> m_codes;
};

TEST_F(DeltaRateTest, MovingASecondStartChangesBothRates)
{
    auto lyric = Lyric({{"sa", 0.5f}, {"ku", 0.5f}});
    Load(lyric.get(), 480);
    EXPECT_EQ(Starts(), (std::vector<uint32_t>{0, 240}));
    m_ctrl->SelectByIndex(1);
    EXPECT_EQ(m_position->GetLower(), 0);
    EXPECT_EQ(m_position->GetUpper(), 480);
    EXPECT_EQ(m_position->GetPos32(), 240);
    EXPECT_FALSE(m_delta->isEnabled());  // the last element's length follows from its start
    ASSERT_TRUE(m_ctrl->SetElementStart(1, 300));
    EXPECT_EQ(m_codes, (std::vector<int>{4096, 4097}));
    EXPECT_EQ(Lengths(), (std::vector<uint32_t>{300, 180}));
    tagDeltaRateExchange data{RGB(192, 192, 192), 480, lyric.get()};
    ASSERT_TRUE(m_ctrl->Exchange(data, true));
    EXPECT_FLOAT_EQ(lyric->GetElementAt(0)->GetDeltaRate(), 0.625f);
    EXPECT_FLOAT_EQ(lyric->GetElementAt(1)->GetDeltaRate(), 0.375f);

    // One undo leaves the control unchanged; a second does nothing; redo brings the move back.
    ASSERT_TRUE(m_ctrl->Undo());
    EXPECT_EQ(Starts(), (std::vector<uint32_t>{0, 240}));
    EXPECT_FALSE(m_ctrl->IsModified());
    EXPECT_FALSE(m_ctrl->Undo());
    ASSERT_TRUE(m_ctrl->Redo());
    EXPECT_EQ(Starts(), (std::vector<uint32_t>{0, 300}));
    EXPECT_TRUE(m_ctrl->IsModified());
    EXPECT_TRUE(m_beeps.empty());
}

TEST_F(DeltaRateTest, LoadAndWriteBackKeepEveryLengthForLongNotes)
{
    // Note lengths past 16 bits and rates that do not divide them evenly.
    std::mt19937 random(46);
    for (int round = 0; round < 300; ++round) {
        const uint32_t length = std::uniform_int_distribution<uint32_t>(1, 200000)(random);
        const int count = std::uniform_int_distribution<int>(2, 6)(random);
        auto lyric = std::make_unique<CLyricObject>();
        for (int i = 0; i < count; ++i) lyric->AddNewElement()->SetDeltaRate(1.0f / static_cast<float>(count));
        Load(lyric.get(), length);
        // Move every start to a random place inside its limits.
        for (int i = 1; i < count; ++i) {
            const uint32_t to =
                std::uniform_int_distribution<uint32_t>(m_ctrl->MinStart(i), m_ctrl->MaxStart(i))(random);
            m_ctrl->SetElementStart(i, to);
        }
        if (!m_ctrl->IsModified()) continue;
        const std::vector<uint32_t> lengths = Lengths();
        uint64_t sum = 0;
        for (uint32_t l : lengths) sum += l;
        ASSERT_EQ(sum, length);
        tagDeltaRateExchange data{0, length, lyric.get()};
        ASSERT_TRUE(m_ctrl->Exchange(data, true));
        Load(lyric.get(), length);
        ASSERT_EQ(Lengths(), lengths) << "note of " << length << " clocks";
    }
    // A note of exactly 65,536 clocks lays out and moves like any other.
    auto lyric = Lyric({{"a", 0.5f}, {"i", 0.5f}});
    Load(lyric.get(), 65536);
    EXPECT_EQ(Starts(), (std::vector<uint32_t>{0, 32768}));
    EXPECT_GE(m_ctrl->GetScale(), 1);
    EXPECT_GT(m_ctrl->ClockToX(65536), m_ctrl->ClockToX(0));
    ASSERT_TRUE(m_ctrl->SetElementStart(1, 61072));
    EXPECT_EQ(Lengths(), (std::vector<uint32_t>{61072, 4464}));
    ASSERT_TRUE(m_ctrl->SetElementStart(1, 70000));  // stops at the note's end
    EXPECT_EQ(Lengths(), (std::vector<uint32_t>{65536, 0}));
}

TEST_F(DeltaRateTest, ElementsShrinkToZeroAndTheFirstCannotMove)
{
    auto lyric = Lyric({{"a", 0.25f}, {"b", 0.25f}, {"c", 0.5f}});
    Load(lyric.get(), 960);
    m_ctrl->SelectByIndex(0);
    EXPECT_FALSE(m_position->isEnabled());
    EXPECT_TRUE(m_delta->isEnabled());
    EXPECT_EQ(m_delta->GetUpper(), 480);  // up to the start of the element after the next
    EXPECT_FALSE(m_ctrl->SetElementStart(0, 10));

    // Up and Down on the first element beep; on the second they move it within its limits.
    EXPECT_TRUE(m_ctrl->OnKey(Qt::Key_Up, Qt::NoModifier));
    EXPECT_EQ(m_beeps.size(), 1u);
    ASSERT_TRUE(m_ctrl->OnKey(Qt::Key_Right, Qt::NoModifier));
    EXPECT_EQ(m_ctrl->GetSelected(), 1);
    m_ctrl->OnKey(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(m_ctrl->GetNode(1).start, 250u);
    m_ctrl->OnKey(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(m_ctrl->GetNode(1).start, 249u);

    // The second element shrinks to nothing when the third start moves onto it.
    m_ctrl->SelectByIndex(1);
    ASSERT_TRUE(m_ctrl->SetElementLength(1, 0));
    EXPECT_EQ(Lengths(), (std::vector<uint32_t>{249, 0, 711}));
    // Its start may not pass the previous start either.
    EXPECT_TRUE(m_ctrl->SetElementStart(1, 0));
    EXPECT_EQ(Lengths(), (std::vector<uint32_t>{0, 249, 711}));
    m_ctrl->OnKey(Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(m_beeps.size(), 2u);

    tagDeltaRateExchange data{0, 960, lyric.get()};
    ASSERT_TRUE(m_ctrl->Exchange(data, true));
    EXPECT_EQ(lyric->GetElementAt(0)->GetDeltaRate(), 0.0f);
    EXPECT_FLOAT_EQ(lyric->GetElementAt(1)->GetDeltaRate(), 249.0f / 960.0f);
    // Fewer elements in the lyric than boxes: FALSE, the rates before stay written.
    auto shorter = Lyric({{"a", 0.5f}});
    tagDeltaRateExchange shortData{0, 960, shorter.get()};
    EXPECT_FALSE(m_ctrl->Exchange(shortData, true));
    EXPECT_EQ(shorter->GetElementAt(0)->GetDeltaRate(), 0.0f);
}

TEST_F(DeltaRateTest, MouseSelectsDragsAndListsOverlappingBoxes)
{
    auto lyric = Lyric({{"sa", 0.25f}, {"ku", 0.25f}, {"ra", 0.5f}});
    Load(lyric.get(), 480);
    const QRect first = m_ctrl->BoxRect(0);
    const QRect second = m_ctrl->BoxRect(1);
    EXPECT_EQ(first.left(), m_ctrl->ClockToX(0));
    EXPECT_EQ(first.bottom() + 1, 78);
    EXPECT_EQ(m_ctrl->XToClock(m_ctrl->ClockToX(240)), 240u);
    EXPECT_EQ(m_ctrl->XToClock(5), 0u);

    // A press on the first box selects it with the "no" cursor and moves nothing.
    m_ctrl->OnLButtonDown(first.center());
    EXPECT_EQ(m_ctrl->GetSelected(), 0);
    EXPECT_TRUE(m_ctrl->ShowsNoCursor());
    m_ctrl->OnMouseMove(first.center() + QPoint(40, 0));
    m_ctrl->OnLButtonUp(first.center() + QPoint(40, 0));
    EXPECT_FALSE(m_ctrl->IsModified());

    // A drag of the second box to the right sets its start to the clock of the frame's left edge.
    const QPoint grab = second.center();
    m_ctrl->OnLButtonDown(grab);
    EXPECT_EQ(m_ctrl->GetSelected(), 1);
    const int dx = m_ctrl->ClockToX(200) - second.left();
    m_ctrl->OnMouseMove(grab + QPoint(dx, 0));
    EXPECT_TRUE(m_ctrl->IsDragging());
    EXPECT_EQ(m_position->GetPos32(), static_cast<int>(m_ctrl->DragStart()));
    m_ctrl->OnLButtonUp(grab + QPoint(dx, 0));
    EXPECT_EQ(m_ctrl->GetNode(1).start, m_ctrl->XToClock(m_ctrl->ClockToX(200)));
    // Dragging far past the next start stops at it.
    m_ctrl->OnLButtonDown(m_ctrl->BoxRect(1).center());
    m_ctrl->OnMouseMove(m_ctrl->BoxRect(1).center() + QPoint(400, 0));
    m_ctrl->OnLButtonUp(m_ctrl->BoxRect(1).center() + QPoint(400, 0));
    EXPECT_EQ(m_ctrl->GetNode(1).start, 240u);

    // Three boxes piled at one clock are all listed under the pointer, the selected on top.
    auto piled = Lyric({{"a", 0.0f}, {"b", 0.0f}, {"c", 1.0f}});
    Load(piled.get(), 480);
    m_ctrl->SelectByIndex(1);
    const QPoint at = m_ctrl->BoxRect(0).topLeft() + QPoint(2, 2);
    EXPECT_EQ(m_ctrl->BoxesAt(at), (std::vector<int>{1, 2, 0}));
    // A press on the selected box without a drag selects the next one there.
    m_ctrl->OnLButtonDown(at);
    m_ctrl->OnLButtonUp(at);
    EXPECT_EQ(m_ctrl->GetSelected(), 2);
}

class ParamDialogUnderTest : public CPhonemeParamDlg {
public:
    int answerAdjustment = -1;  // -1: Cancel
    int opened = 0;

protected:
    bool RunPropertyDialog(CPhonemePropertyDlg& dialog) override
    {
        ++opened;
        dialog.OnInitDialog();
        if (answerAdjustment < 0) return false;
        dialog.GetList()->BeginEdit(0);
        dialog.GetList()->GetEdit()->setText(QString::number(answerAdjustment));
        dialog.GetList()->EndEdit(true, true);
        return true;
    }
};

TEST_F(DeltaRateTest, DialogAppliesSpinsAndConsonantAdjustments)
{
    ParamDialogUnderTest dialog;
    dialog.m_lyric = Lyric({{"sa", 0.5f}, {"ku", 0.5f}});
    dialog.m_noteLength = 480;
    dialog.m_selectElement = 1;
    dialog.m_languages = {0, 0};
    ASSERT_TRUE(dialog.OnInitDialog());
    CDeltaRateCtrl* ctrl = dialog.GetDeltaRate();
    EXPECT_EQ(ctrl->GetSelected(), 1);

    // A typed position outside the range is not applied; one inside is.
    dialog.GetPositionSpin()->Buddy()->setText(QStringLiteral("600"));
    EXPECT_EQ(ctrl->GetNode(1).start, 240u);
    dialog.GetPositionSpin()->Buddy()->setText(QStringLiteral("x"));
    EXPECT_EQ(ctrl->GetNode(1).start, 240u);
    dialog.GetPositionSpin()->Buddy()->setText(QStringLiteral("300"));
    EXPECT_EQ(ctrl->GetNode(1).start, 300u);
    // "Delta" of the first element moves the second start.
    ctrl->SelectByIndex(0);
    dialog.GetDeltaSpin()->Buddy()->setText(QStringLiteral("120"));
    EXPECT_EQ(ctrl->GetNode(1).start, 120u);

    // Cancelled property dialog: nothing; a changed adjustment marks the lyric.
    dialog.OnSetup();
    EXPECT_EQ(dialog.opened, 1);
    EXPECT_FALSE(dialog.m_changed);
    dialog.answerAdjustment = 90;
    dialog.OnSetup();
    EXPECT_TRUE(dialog.m_changed);
    EXPECT_EQ(dialog.m_lyric->GetElementAt(0)->GetConsonantAdvancement(0), 90);
    EXPECT_TRUE(dialog.m_lyric->GetPhonemeEditMark());

    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FLOAT_EQ(dialog.m_lyric->GetElementAt(0)->GetDeltaRate(), 0.25f);
    EXPECT_FLOAT_EQ(dialog.m_lyric->GetElementAt(1)->GetDeltaRate(), 0.75f);
}

}  // namespace
