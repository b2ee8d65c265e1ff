// Shared set-up of the control-track tests: a time ruler over a 4/4 song with one pre-measure,
// a track built from notes, singers and break points, a recording score window (read-outs,
// invalidation, scroll steps, posted commands, a pop-up menu that answers as told), a singer
// source that makes singers unless told otherwise and answers the singer editor dialog as
// scripted, and a tool context over a graph 128 pixels high.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <QImage>
#include <QMenu>

#include "../RulerTest.h"
#include "../../model/TrackFixture.h"
#include "editor/controls/ScriptedInput.h"
#include "editor/controls/SpinValuePart.h"
#include "editor/score/CtrlEditTool.h"
#include "editor/score/CtrlPaneOwner.h"
#include "editor/score/CtrlSingerTool.h"
#include "editor/score/CtrlToolContext.h"

namespace ctrltest {

class FakePaneOwner : public ICtrlPaneOwner {
public:
    CTimeRuler* ruler = nullptr;
    QWidget* window = nullptr;
    IInputSource* input = nullptr;
    int scrollStep = 16;
    int engineVersion = 0;
    bool gridTicks = false;
    bool someSingersReset = false;
    int menuAnswer = 0;  // the command the pop-up menu returns
    std::vector<QRect> invalidated;
    std::vector<std::pair<int32_t, int32_t>> readouts;  // (position, value)
    std::vector<int> scrolls;
    std::vector<bool> redraws;
    std::vector<int> posted;
    std::vector<std::vector<std::pair<QString, bool>>> menus;  // items (text, enabled) shown
    int revalidations = 0;

    QWidget* Window() override { return window; }
    IInputSource* DragInput() override { return input; }
    void InvalidateRect(const QRect& rect) override { invalidated.push_back(rect); }
    void ShowPosition(int, int32_t clock) override { readouts.emplace_back(clock, INT32_MIN); }
    void ShowReadout(int, int32_t value) override
    {
        if (!readouts.empty()) readouts.back().second = value;
    }
    void ScrollStep(int direction) override;
    void SetRedraw(bool on) override { redraws.push_back(on); }
    bool GridTicksEnabled() const override { return gridTicks; }
    int EngineVersion() const override { return engineVersion; }
    void PostCommand(int id) override { posted.push_back(id); }
    int TrackPopupMenu(QMenu& menu, QPoint) override;
    bool RevalidateSingers() override
    {
        ++revalidations;
        return someSingersReset;
    }
};

class FakeSingers : public ISingerSource {
public:
    std::set<uint32_t> missing;  // ids that cannot be made
    int made = 0;
    int failAfter = -1;          // this many singers are made, then none
    std::deque<std::function<int(int&, int&)>> answers;  // the dialog; empty: -1
    std::vector<std::pair<int, int>> asked;               // (language, program) the dialog got
    int reloads = 0;

    std::unique_ptr<CIconObject> CreateSinger(uint32_t iconId) override;
    void SetVoiceEditDialogMode(int) override {}
    int OpenVoiceEditDialog(int* language, int* program, uint8_t*) override;
    int ReloadSingerIcon(CIconSinger* icon, int language, int program) override;
};

// Graph rectangle (0, 108) .. (2000, 236): 128 pixels high; the song starts at x 384.
class CtrlTest : public cxtest::RulerTest {
protected:
    CtrlTest();
    void SetUp() override;
    void TearDown() override;

    // A track from the builder; the context points at it.
    void UseTrack(TrackBuilder builder);
    // Attaches a tool of the lane type (for tools made here), with the edit mode.
    template <typename Tool>
    Tool& Make(int laneType, int editMode = CCtrlToolContext::kArrow)
    {
        std::unique_ptr<Tool> tool;
        if constexpr (std::is_same_v<Tool, CCtrlSingerTool>) {
            tool = std::make_unique<Tool>(&singers);
        } else {
            tool = std::make_unique<Tool>();
        }
        Tool& ref = *tool;
        Attach(std::move(tool), laneType, editMode);
        return ref;
    }
    void Attach(std::unique_ptr<CCtrlEditTool> tool, int laneType, int editMode);

    int X(uint32_t clock) const { return rig.ruler.ClockToWindowX(clock); }
    std::string Dump() { return DumpTrack(under->track); }
    // Undo then redo through the track's manager: undo must give `before`, redo `after`.
    void ExpectUndoRedo(const std::string& before, const std::string& after);
    // Paints the tool into an image of the window's size.
    QImage Paint();
    // A press-and-drag script from a point through the moves, released at the last.
    void Drag(QPoint from, std::vector<QPoint> through, bool ctrlAtRelease = false);

    cxtest::RulerRig rig;
    FakePaneOwner owner;
    FakeSingers singers;
    CScriptedInput input;
    CSpinValuePart valueSpin;
    QFont font;
    CCtrlToolContext context;
    std::unique_ptr<TrackUnderTest> under;
    ::FakeScoreWindow undoOwner;
    std::unique_ptr<CCtrlEditTool> tool;
};

}  // namespace ctrltest
