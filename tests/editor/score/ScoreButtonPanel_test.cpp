// The score button panel: press, move and release sequences per button kind, the transport
// keys, the read-outs, the static state functions and painting.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <set>
#include <string>
#include <vector>

#include "editor/controls/ControlsTest.h"
#include "editor/controls/ResourceTable.h"
#include "editor/score/ScoreButtonPanel.h"
#include "editor/score/ScoreButtonPanelOwner.h"

namespace cxtest {
namespace {

using Panel = CScoreButtonPanel;

// Stands in for the panel's owner and keeps every call in order: SendCommand ids in sent,
// PostCommand ids in posted, menu ids in menus and each repaint rectangle in invalidated. This
// lets the tests tell sent from posted commands and count repaints exactly.
class RecordingPanelOwner : public IScoreButtonPanelOwner {
public:
    std::vector<int> sent;
    std::vector<int> posted;
    std::vector<int> menus;
    std::vector<QRect> invalidated;
    // The state of a button while the menu is open.
    int stateDuringMenu = -1;

    void InvalidateRect(const QRect& rect) override { invalidated.push_back(rect); }
    void SendCommand(int id) override { sent.push_back(id); }
    void PostCommand(int id) override { posted.push_back(id); }
    void ShowPanelMenu(int menu, QPoint) override
    {
        menus.push_back(menu);
        // The state is read while the panel is still inside its press handling. The grid menu
        // reads the grid group's drop-down, and any other menu id reads the quantize group's. The
        // drop-down test expects 1 here and 0 once the press has returned.
        stateDuringMenu = Panel::GetButtonState(menu == kGridMenu ? Panel::kGridGroup : Panel::kQuantizeGroup,
                                                Panel::kDropDown);
    }
};

class ScoreButtonPanelTest : public ControlsTest {
protected:
    // Every test starts with a panel tied to the recorder and laid out in a 1000 by 92 rectangle
    // at the origin. The button and group rectangles checked below, such as group 2 at (200, 30),
    // are for this placement.
    void SetUp() override
    {
        ControlsTest::SetUp();
        panel.Init(&owner);
        panel.SetRect(QRect(0, 0, 1000, 92));
    }
    RecordingPanelOwner owner;
    Panel panel;
};

// One step of a sequence.
struct Step {
    // kMoveOff and kUpOff act at the fixed point (5, 5) outside the buttons. kMoveFree moves
    // without the left-button flag, and the key ops use key and modifiers. For the other mouse
    // ops, group and index name the button whose centre they use.
    enum Op { kDown, kUp, kMoveOver, kMoveOff, kUpOff, kMoveFree, kKeyDown, kKeyUp } op;
    int group = 0;
    int index = 0;
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
// A (group, index, state) triple, used both to seed a panel and to check it afterwards. Going by
// the case names, state 2 is latched, 3 disabled and 4 Play waiting for synthesis, while 1 shows a
// button held over.
struct ButtonState {
    int group;
    int index;
    int state;
};
// For each case the before states are set first and the steps run in order. sent and posted must
// match exactly, and an empty list means no command of that kind. after lists only the buttons
// worth checking, and name feeds SCOPED_TRACE.
struct SequenceCase {
    const char* name;
    std::vector<ButtonState> before;
    std::vector<Step> steps;
    std::vector<int> sent;
    std::vector<int> posted;
    std::vector<ButtonState> after;
};

// These leave the unused fields at zero, so MoveFree and the key steps point at button (0, 0). The
// "a move without the button" case therefore moves over button (0, 0)'s centre, not over the held
// button.
Step Down(int g, int i) { return {Step::kDown, g, i}; }
Step Up(int g, int i) { return {Step::kUp, g, i}; }
Step MoveOff() { return {Step::kMoveOff}; }
Step MoveOver(int g, int i) { return {Step::kMoveOver, g, i}; }
Step UpOff() { return {Step::kUpOff}; }
Step MoveFree() { return {Step::kMoveFree}; }
Step KeyDown(int key, Qt::KeyboardModifiers m = Qt::NoModifier) { return {Step::kKeyDown, 0, 0, key, m}; }
Step KeyUp(int key, Qt::KeyboardModifiers m = Qt::NoModifier) { return {Step::kKeyUp, 0, 0, key, m}; }

// Short name for the transport group, so that the table rows stay compact.
constexpr int T = Panel::kTransportGroup;

TEST_F(ScoreButtonPanelTest, PressMoveReleaseSequencesPerButtonKind)
{
    // Example: "another tool latches and releases the old one" seeds tool 0 of group 2 as latched
    // (2). Pressing and releasing tool 1 sends 32800 once and leaves tool 0 up (0) and tool 1
    // latched (2). Push, tool, length, toggle and view buttons go through SendCommand, while
    // transport and synthesis go through PostCommand. Backward and Forward post once, at the
    // press, however the press ends.
    const std::vector<SequenceCase> cases = {
        {"push button sends at the release", {}, {Down(0, 0), Up(0, 0)}, {57600}, {}, {{0, 0, 0}}},
        {"latched tool sends nothing", {{2, 0, 2}}, {Down(2, 0), Up(2, 0)}, {}, {}, {{2, 0, 2}}},
        {"another tool latches and releases the old one",
         {{2, 0, 2}},
         {Down(2, 1), Up(2, 1)},
         {32800},
         {},
         {{2, 0, 0}, {2, 1, 2}}},
        {"latched note length sends again", {{3, 2, 2}}, {Down(3, 2), Up(3, 2)}, {32818}, {}, {{3, 2, 2}}},
        {"note length moves the latch", {{3, 2, 2}}, {Down(3, 6), Up(3, 6)}, {32822}, {}, {{3, 2, 0}, {3, 6, 2}}},
        {"region toggle latches and sends", {}, {Down(5, 0), Up(5, 0)}, {32936}, {}, {{5, 0, 2}}},
        {"press dragged off restores and sends nothing",
         {{2, 0, 2}},
         {Down(2, 1), MoveOff(), UpOff()},
         {},
         {},
         {{2, 0, 2}, {2, 1, 0}}},
        {"press released elsewhere without a move restores", {}, {Down(0, 2), UpOff()}, {}, {}, {{0, 2, 0}}},
        {"dragged off and back sends", {}, {Down(0, 2), MoveOff(), MoveOver(0, 2), Up(0, 2)}, {57603}, {}, {{0, 2, 0}}},
        {"a move without the button ends the press", {}, {Down(0, 1), MoveFree(), Up(0, 1)}, {}, {}, {{0, 1, 0}}},
        {"disabled button ignores presses", {{0, 2, 3}}, {Down(0, 2), Up(0, 2)}, {}, {}, {{0, 2, 3}}},
        {"play latches and posts", {}, {Down(T, Panel::kPlay), Up(T, Panel::kPlay)}, {}, {32943}, {{T, Panel::kPlay, 2}}},
        {"play waiting for synthesis plays",
         {{T, Panel::kPlay, 4}},
         {Down(T, Panel::kPlay), Up(T, Panel::kPlay)},
         {},
         {32943},
         {{T, Panel::kPlay, 2}}},
        {"play while playing is ignored",
         {{T, Panel::kPlay, 2}},
         {Down(T, Panel::kPlay), Up(T, Panel::kPlay)},
         {},
         {},
         {{T, Panel::kPlay, 2}}},
        {"stop releases play and posts",
         {{T, Panel::kPlay, 2}},
         {Down(T, Panel::kStop), Up(T, Panel::kStop)},
         {},
         {32944},
         {{T, Panel::kPlay, 0}, {T, Panel::kStop, 0}}},
        {"loop on", {}, {Down(T, Panel::kLoop), Up(T, Panel::kLoop)}, {}, {32949}, {{T, Panel::kLoop, 2}}},
        {"loop off", {{T, Panel::kLoop, 2}}, {Down(T, Panel::kLoop), Up(T, Panel::kLoop)}, {}, {32949}, {{T, Panel::kLoop, 0}}},
        {"go to end posts at the release", {}, {Down(T, Panel::kGoToEnd), Up(T, Panel::kGoToEnd)}, {}, {32946}, {{T, Panel::kGoToEnd, 0}}},
        {"backward posts at the press only",
         {},
         {Down(T, Panel::kBackward), Up(T, Panel::kBackward)},
         {},
         {32947},
         {{T, Panel::kBackward, 0}}},
        {"forward dragged off posts at the press only",
         {},
         {Down(T, Panel::kForward), MoveOff(), UpOff()},
         {},
         {32948},
         {{T, Panel::kForward, 0}}},
        {"grid triplet toggles on", {}, {Down(7, 1), Up(7, 1)}, {32785}, {}, {{7, 1, 2}}},
        {"quantize off toggles off", {{8, 2, 2}}, {Down(8, 2), Up(8, 2)}, {32855}, {}, {{8, 2, 0}}},
        {"view toggle", {}, {Down(9, 3), Up(9, 3)}, {32793}, {}, {{9, 3, 2}}},
        {"synthesis posts and stays up", {}, {Down(10, 0), Up(10, 0)}, {}, {33004}, {{10, 0, 0}}},
        {"space plays", {}, {KeyDown(Qt::Key_Space), KeyUp(Qt::Key_Space)}, {}, {32943}, {{T, Panel::kPlay, 2}}},
        {"space stops",
         {{T, Panel::kPlay, 2}},
         {KeyDown(Qt::Key_Space), KeyUp(Qt::Key_Space)},
         {},
         {32944},
         {{T, Panel::kPlay, 0}, {T, Panel::kStop, 0}}},
        {"enter plays", {}, {KeyDown(Qt::Key_Return), KeyUp(Qt::Key_Return)}, {}, {32943}, {{T, Panel::kPlay, 2}}},
        {"only the same key's key-up ends the hold",
         {},
         {KeyDown(Qt::Key_Space), KeyUp(Qt::Key_Return), KeyUp(Qt::Key_Space)},
         {},
         {32943},
         {{T, Panel::kPlay, 2}}},
        {"keypad period stops while playing",
         {{T, Panel::kPlay, 2}},
         {KeyDown(Qt::Key_Period, Qt::KeypadModifier), KeyUp(Qt::Key_Period, Qt::KeypadModifier)},
         {},
         {32944},
         {{T, Panel::kPlay, 0}}},
        {"period does nothing while stopped", {}, {KeyDown(Qt::Key_Period), KeyUp(Qt::Key_Period)}, {}, {}, {{T, Panel::kStop, 0}}},
        {"keypad plus forwards at the key-down",
         {},
         {KeyDown(Qt::Key_Plus, Qt::KeypadModifier), KeyUp(Qt::Key_Plus, Qt::KeypadModifier)},
         {},
         {32948},
         {{T, Panel::kForward, 0}}},
        {"plus off the keypad is no transport key", {}, {KeyDown(Qt::Key_Plus), KeyUp(Qt::Key_Plus)}, {}, {}, {}},
        {"a press while a key holds the panel is ignored",
         {},
         {KeyDown(Qt::Key_Space), Down(0, 0), Up(0, 0), KeyUp(Qt::Key_Space)},
         {},
         {32943},
         {{0, 0, 0}, {T, Panel::kPlay, 2}}},
        {"a key while the mouse holds the panel is ignored",
         {},
         {Down(0, 0), KeyDown(Qt::Key_Space), KeyUp(Qt::Key_Space), Up(0, 0)},
         {57600},
         {},
         {{T, Panel::kPlay, 0}}},
    };
    // Each case builds its own recorder and panel. Init on p also makes p the panel that the
    // static state functions answer for, so the after checks read p and not the fixture's panel.
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPanelOwner recorder;
        Panel p;
        p.Init(&recorder);
        p.SetRect(QRect(0, 0, 1000, 92));
        for (const ButtonState& s : c.before) p.SetButtonState(s.group, s.index, s.state);
        // Taken as a point outside every button, above the button rows that start at y 30 in this
        // layout.
        const QPoint off(5, 5);
        // Remembers the button of the last Down, so that a kMoveOff step can check what that
        // button shows while the pointer is away.
        int heldGroup = 0, heldIndex = 0;
        for (const Step& step : c.steps) {
            // Computed for every op, including key steps, where it is button (0, 0)'s centre and
            // goes unused.
            const QPoint at = p.GetButtonRect(step.group, step.index).center();
            switch (step.op) {
            case Step::kDown:
                heldGroup = step.group;
                heldIndex = step.index;
                p.OnLButtonDown(0, at);
                break;
            case Step::kUp:
                p.OnLButtonUp(0, at);
                break;
            case Step::kMoveOver:
                // kLButton marks the left button as held during the move; kMoveFree passes 0
                // instead.
                p.OnMouseMove(Panel::kLButton, at);
                break;
            case Step::kMoveOff:
                p.OnMouseMove(Panel::kLButton, off);
                // The held button shows its saved state while the pointer is away.
                EXPECT_NE(Panel::GetButtonState(heldGroup, heldIndex), 1);
                break;
            case Step::kUpOff:
                p.OnLButtonUp(0, off);
                break;
            case Step::kMoveFree:
                p.OnMouseMove(0, at);
                break;
            case Step::kKeyDown:
                p.OnKeyDown(step.key, step.modifiers);
                break;
            case Step::kKeyUp:
                p.OnKeyUp(step.key, step.modifiers);
                break;
            }
        }
        EXPECT_EQ(recorder.sent, c.sent);
        EXPECT_EQ(recorder.posted, c.posted);
        for (const ButtonState& s : c.after) {
            EXPECT_EQ(Panel::GetButtonState(s.group, s.index), s.state) << "group " << s.group << " button " << s.index;
        }
        // Whatever the sequence (a release off the button, a key hold or an ignored press), no
        // press may remain afterwards.
        EXPECT_FALSE(p.IsPressOn());
    }
}

TEST_F(ScoreButtonPanelTest, ButtonShowsPressedWhileHeldOverIt)
{
    const QPoint open = panel.GetButtonRect(0, 1).center();
    // OnLButtonDown returns 1 when it starts a press on a button. GetPressKey 0 means the press
    // came from the mouse rather than from a transport key.
    EXPECT_EQ(panel.OnLButtonDown(0, open), 1);
    EXPECT_TRUE(Panel::IsButtonPressed(0, 1));
    EXPECT_TRUE(panel.IsPressOn());
    EXPECT_EQ(panel.GetPressKey(), 0);
    // Off the button it shows its saved state 0. Back within the button, 3 pixels right of the
    // centre, it shows 1 again, and the release there sends the button's command 57601.
    panel.OnMouseMove(Panel::kLButton, QPoint(5, 5));
    EXPECT_EQ(Panel::GetButtonState(0, 1), 0);
    panel.OnMouseMove(Panel::kLButton, open + QPoint(3, 0));
    EXPECT_EQ(Panel::GetButtonState(0, 1), 1);
    panel.OnLButtonUp(0, open);
    EXPECT_EQ(owner.sent, std::vector<int>{57601});
}

TEST_F(ScoreButtonPanelTest, DropDownOpensItsMenuShownPressedAndReturnsUp)
{
    // A drop-down press returns 1 but opens the owner's menu before returning and keeps no press.
    // No release follows and no command is sent; the two groups' drop-downs are pressed in turn.
    EXPECT_EQ(panel.OnLButtonDown(0, panel.GetButtonRect(Panel::kGridGroup, Panel::kDropDown).center()), 1);
    EXPECT_EQ(panel.OnLButtonDown(0, panel.GetButtonRect(Panel::kQuantizeGroup, Panel::kDropDown).center()), 1);
    EXPECT_EQ(owner.menus, (std::vector<int>{IScoreButtonPanelOwner::kGridMenu, IScoreButtonPanelOwner::kQuantizeMenu}));
    EXPECT_EQ(owner.stateDuringMenu, 1);
    EXPECT_EQ(Panel::GetButtonState(Panel::kGridGroup, Panel::kDropDown), 0);
    EXPECT_FALSE(panel.IsPressOn());
    EXPECT_TRUE(owner.sent.empty());
    // The read-out beside it is hit but does nothing.
    int group = -1, index = -1;
    // HitTestButton does not treat the grid read-out as a button, yet a press there returns 0 and
    // is recorded as a read-out hit.
    EXPECT_FALSE(panel.HitTestButton(panel.GetGridReadoutRect().center(), group, index));
    EXPECT_EQ(panel.OnLButtonDown(0, panel.GetGridReadoutRect().center()), 0);
    EXPECT_EQ(panel.GetHit().kind, Panel::kHitReadout);
}

TEST_F(ScoreButtonPanelTest, TempoReadout)
{
    // The readable results match 60,000,000 divided by the tempo, with two decimals: 500000 gives
    // 120.00 and 461538 gives 130.00. Values from 200000 to 3000000 inclusive are shown, and
    // anything outside that range, 0 included, shows five dashes.
    const std::vector<std::pair<uint32_t, const char*>> cases = {
        {199999, "-----"}, {200000, "300.00"}, {500000, "120.00"}, {461538, "130.00"},
        {3000000, "20.00"}, {3000001, "-----"}, {0, "-----"},
    };
    for (const auto& [tempo, text] : cases) {
        panel.SetTempo(tempo);
        EXPECT_EQ(panel.GetTempoText().toStdString(), text) << tempo;
    }
    // Each SetTempo repaints the tempo read-out's rectangle, so the last recorded repaint is that
    // rectangle.
    EXPECT_EQ(owner.invalidated.back(), panel.GetTempoRect());
}

TEST_F(ScoreButtonPanelTest, ValueAndGridReadouts)
{
    // A number is shown as its decimal text, a null text pointer as five dashes, and a given
    // string as it is.
    panel.SetValueNumber(-12);
    EXPECT_EQ(panel.GetValueText(), "-12");
    panel.SetValueText(nullptr);
    EXPECT_EQ(panel.GetValueText(), "-----");
    const QString text = QStringLiteral("C3");
    panel.SetValueText(&text);
    EXPECT_EQ(panel.GetValueText(), "C3");
    // Grid read-out indices 0 to 4 give 1/4 to 1/64; an index past them gives empty text.
    EXPECT_EQ(Panel::GridText(0), "1/4");
    EXPECT_EQ(Panel::GridText(4), "1/64");
    EXPECT_EQ(Panel::GridText(5), "");
}

TEST_F(ScoreButtonPanelTest, GroupsFollowTheirBitmapsAndPlaces)
{
    // One count per group, 11 groups, in the panel's group order.
    const int counts[] = {3, 4, 3, 7, 2, 2, 7, 3, 3, 5, 1};
    for (int g = 0; g < Panel::kGroupCount; ++g) EXPECT_EQ(Panel::GetButtonCount(g), counts[g]) << g;
    // Buttons of a group sit 23 pixels apart and are 22 wide, so button 6 of group 3 starts at 280
    // + 138 = 418. Play is a wider 45-pixel button, and group 9's buttons are 12 by 11 on the
    // lower row at y 59.
    EXPECT_EQ(panel.GetGroupRect(2), QRect(200, 30, 69, 22));
    EXPECT_EQ(panel.GetButtonRect(3, 6), QRect(280 + 6 * 23, 30, 22, 22));
    EXPECT_EQ(panel.GetButtonRect(T, Panel::kPlay), QRect(753, 30, 45, 22));
    EXPECT_EQ(panel.GetButtonRect(9, 4), QRect(799, 59, 12, 11));
    EXPECT_EQ(Panel::GetButtonCommand(3, 0), 32816);
    EXPECT_EQ(Panel::GetButtonKind(2, 0), PanelButtonGroup::kRadio);
    EXPECT_EQ(Panel::GetButtonKind(T, Panel::kPlay), PanelButtonGroup::kToggle);

    // Moving the panel moves every hit place with it.
    panel.SetRect(QRect(10, 20, 1000, 92));
    int group = -1, index = -1;
    // With the panel at (10, 20), local x 280 + 92 + 5 = 377 lies inside button 4 of group 3 (372
    // to 393), and local y 40 lies inside the row from 30 to 51.
    ASSERT_TRUE(panel.HitTestButton(QPoint(10 + 280 + 23 * 4 + 5, 20 + 40), group, index));
    EXPECT_EQ(group, 3);
    EXPECT_EQ(index, 4);
    // The 1-pixel gap after the last button of a row is outside the group.
    EXPECT_FALSE(panel.HitTestButton(QPoint(10 + 200 + 69, 20 + 40), group, index));
    EXPECT_EQ(panel.GetPositionRect(), QRect(433, 91, 69, 13));
    // An empty rectangle changes nothing.
    panel.SetRect(QRect());
    EXPECT_EQ(panel.GetRect(), QRect(10, 20, 1000, 92));
}

TEST_F(ScoreButtonPanelTest, StateFunctions)
{
    // Checking a radio button latches it and makes it the group's checked index; re-enabling a
    // disabled button gives it state 0.
    panel.CheckButton(2, 1, true);
    EXPECT_EQ(Panel::GetCheckedIndex(2), 1);
    EXPECT_TRUE(Panel::IsButtonChecked(2, 1));
    panel.EnableButton(1, 0, false);
    EXPECT_FALSE(Panel::IsButtonEnabled(1, 0));
    panel.EnableButton(1, 0, true);
    EXPECT_EQ(Panel::GetButtonState(1, 0), 0);
    // Enabling leaves a latched button latched.
    panel.EnableButton(2, 1, true);
    EXPECT_EQ(Panel::GetButtonState(2, 1), 2);
    // SetPlayState gives Play state 4, which FindButtonWithState finds; group 4 has no checked
    // button and reads -1.
    panel.SetPlayState(4);
    EXPECT_EQ(Panel::FindButtonWithState(T, 4), Panel::kPlay);
    EXPECT_EQ(Panel::GetCheckedIndex(4), -1);
    // Bad pairs read -1 and change nothing.
    EXPECT_EQ(Panel::GetButtonState(3, 7), -1);
    EXPECT_EQ(Panel::GetButtonState(11, 0), -1);
    panel.SetButtonState(0, 5, 2);
    // A state change repaints the button alone.
    owner.invalidated.clear();
    panel.SetButtonState(0, 2, 3);
    // The second identical call is no change, so exactly one repaint is recorded, of button (0,
    // 2)'s rectangle.
    panel.SetButtonState(0, 2, 3);
    EXPECT_EQ(owner.invalidated, std::vector<QRect>{panel.GetButtonRect(0, 2)});
}

TEST_F(ScoreButtonPanelTest, ReleasePressedRestoresSavedStates)
{
    // ReleasePressed ends a press in progress: the held button goes back to its saved 0, the
    // latched sibling stays latched, and no press remains.
    panel.SetButtonState(2, 0, 2);
    panel.OnLButtonDown(0, panel.GetButtonRect(2, 1).center());
    ASSERT_TRUE(Panel::IsButtonPressed(2, 1));
    panel.ReleasePressed();
    EXPECT_EQ(Panel::GetButtonState(2, 1), 0);
    EXPECT_EQ(Panel::GetButtonState(2, 0), 2);
    EXPECT_FALSE(panel.IsPressOn());
}

TEST_F(ScoreButtonPanelTest, StaticFunctionsFollowTheLastPanel)
{
    {
        // second is initialised after the fixture's panel, so the static functions answer for it
        // and read back its state 3.
        RecordingPanelOwner other;
        Panel second;
        second.Init(&other);
        second.SetButtonState(0, 0, 3);
        EXPECT_EQ(Panel::GetButtonState(0, 0), 3);
    }
    // The panel that was initialised last is gone: nothing answers.
    EXPECT_EQ(Panel::GetButtonState(0, 0), -1);
    // The fixture's panel still exists, but the count also reads 0 once second is gone.
    EXPECT_EQ(Panel::GetButtonCount(0), 0);
}

// Gives the panel three solid bitmaps, 92 high: a red 160-wide left piece, a green 32-wide middle
// piece and a blue 160-wide right piece. Each painted pixel then tells which piece covered it;
// ruler resources are left empty.
class FlatPanelSkin : public ISkinSource {
public:
    RulerResources GetRulerResources() const override { return {}; }
    PanelResources GetPanelResources() const override
    {
        PanelResources r;
        const QRgb colours[3] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)};
        const int widths[3] = {160, 32, 160};
        for (int i = 0; i < 3; ++i) {
            r.bitmaps[static_cast<size_t>(i)] = QImage(widths[i], 92, QImage::Format_ARGB32_Premultiplied);
            r.bitmaps[static_cast<size_t>(i)].fill(colours[i]);
        }
        return r;
    }
};

TEST_F(ScoreButtonPanelTest, PaintsBackgroundButtonsAndReadouts)
{
    FlatPanelSkin skin;
    panel.SetSkin(&skin);
    // A width of 1001 makes the right piece cover x 841 to 1000, so x 840 still belongs to a
    // middle piece.
    panel.SetRect(QRect(0, 0, 1001, 92));
    panel.SetTempo(500000);
    panel.SetPlayState(2);
    panel.EnableButton(Panel::kQuantizeGroup, Panel::kDropDown, false);
    // The image is 8 rows taller than the 92-pixel panel, so row 95 shows whether drawing stays
    // inside the panel.
    QImage image(1001, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        panel.Draw(painter);
    }
    // Left piece, middle pieces, and the right piece at the right end.
    EXPECT_EQ(image.pixel(2, 88), qRgb(200, 0, 0));
    EXPECT_EQ(image.pixel(170, 88), qRgb(0, 200, 0));
    EXPECT_EQ(image.pixel(1000, 88), qRgb(0, 0, 200));
    EXPECT_EQ(image.pixel(1001 - 160, 88), qRgb(0, 0, 200));
    EXPECT_EQ(image.pixel(1000 - 160, 88), qRgb(0, 200, 0));
    // Nothing below the panel.
    EXPECT_EQ(image.pixel(500, 95), qRgb(255, 255, 255));
    // The latched Play button is drawn from its latched image.
    const QImage strip = LoadBitmapResource(IDB_PANEL_STOP_PLAY);
    ASSERT_FALSE(strip.isNull());
    const QRect play = panel.GetButtonRect(T, Panel::kPlay);
    // The strip is read as 45-pixel frames, here frame 4 + 2 at column 22 and row 11, which lines
    // up with the centre of the 45 by 22 Play button.
    EXPECT_EQ(image.pixel(play.center()), strip.pixel(45 * (4 + 2) + 22, 11));
    // A read-out is black with the selection colour's text; a disabled quantize read-out grey.
    auto colours = [&](const QRect& r) {
        std::set<QRgb> found;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) found.insert(image.pixel(x, y));
        return found;
    };
    const auto tempo = colours(panel.GetTempoRect());
    EXPECT_TRUE(tempo.count(qRgb(0, 0, 0)));
    EXPECT_TRUE(tempo.count(qRgb(0x00, 0xFF, 0xD6)));
    const auto quantize = colours(panel.GetQuantizeReadoutRect());
    // With the quantize drop-down disabled, that read-out's text turns grey and the selection
    // colour is gone.
    EXPECT_TRUE(quantize.count(qRgb(0x80, 0x80, 0x80)));
    EXPECT_FALSE(quantize.count(qRgb(0x00, 0xFF, 0xD6)));
}

}  // namespace
}  // namespace cxtest
