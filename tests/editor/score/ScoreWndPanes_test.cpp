// The score window with its panes: the tracks shown as roll tracks, tabs and the control pane's
// track, the panes' rectangles, input routed by area (clicks, keys, moves, the wheel, context
// menus), one undo history across the document, a tab click on a shown window and a paint.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

#include "../model/TrackFixture.h"
#include "ScoreWndFixture.h"
#include "editor/controls/ScriptedInput.h"
#include "editor/model/UndoAction.h"
#include "editor/model/UndoManager.h"

namespace cxtest {
namespace {

// Builds an eight-track song through the shared window fixture and checks that the piano roll, the
// tab bar and the control pane all show it, that input is routed to the pane under the pointer,
// that undo is one history across window and tracks, and that context menus and painting follow
// the layout. MakeSong must run before any helper, since every helper reads the roll that Make
// creates. Press feeds drag loops a release in advance, and NoteAt, Notes and SelectedNotes read
// the roll's state back. Several tests run ordered tables of act/check steps, where each step
// relies on the state the previous ones left.
constexpr uint32_t kSongTop = 1920;  // one pre-measure

// Adds song building, scripted presses and roll queries to the window fixture; the helpers hold no
// state of their own.
class ScoreWndPanes : public ScoreWndTest {
protected:
    // Eight tracks "V1".."V8": the first with a note at note 120, the second at note 118.
    CScoreWnd& MakeSong(int width = 1000, int height = 700)
    {
        // Set before Make so the window reads one pre-measure at creation, which makes kSongTop
        // the first clock of the song.
        settings.preMeasure = 1;
        std::vector<std::unique_ptr<CSequenceObject>> tracks;
        for (int i = 0; i < 8; ++i) {
            TrackBuilder builder;
            // Track 0 gets one note starting 480 clocks after the song top at note 120; track 1
            // gets one starting at the top at note 118.
            if (i == 0) builder.Note({kSongTop + 480, 480, 120});
            if (i == 1) builder.Note({kSongTop, 960, 118});
            auto track = builder.Build();
            track->SetName("V" + std::to_string(i + 1));
            tracks.push_back(std::move(track));
        }
        // The third argument gives the song 40 measures of 1920 clocks each.
        return Make(width, height, 40 * 1920, std::move(tracks));
    }
    // A press whose modal loops (if any) see the release at once.
    void Press(CScoreWnd& w, QPoint point, bool right = false, int flags = 0)
    {
        // The release is queued before the press, so any drag loop the press handler starts ends
        // at once at the same point.
        CScriptedInput script(&w);
        script.Release(point);
        w.SetDragInput(&script);
        if (right) {
            w.OnRButtonDown(flags, point);
            w.OnRButtonUp(flags, point);
        } else {
            w.OnLButtonDown(flags, point);
            w.OnLButtonUp(flags, point);
        }
        // Cleared because the script is local and would dangle once this method returns.
        w.SetDragInput(nullptr);
    }
    QPoint NoteAt(CScoreWnd& w, uint32_t clock, int note)
    {
        CPianoRoll& roll = w.GetPianoRoll();
        // The 4-pixel offsets put the point inside the note's cell rather than on its edge, so hit
        // tests land on the note.
        return {roll.ClockToX(clock) + 4, roll.RowTop(note) + 4};
    }
    static int Notes(CPianoRoll& roll, int track)
    {
        CEditTrack* t = roll.GetTrackAt(track);
        // Walks the track's items of kind kItemNote until GetNextItem reports no more, counting
        // each one.
        POSITION pos = t->GetFirstNotePosition();
        int count = 0;
        while (t->GetNextItem(pos, kItemNote)) ++count;
        return count;
    }
    static int SelectedNotes(CPianoRoll& roll)
    {
        SelectionCounts counts;
        // Only the note count is read; other selected item kinds are ignored.
        roll.GetSelectionCounts(&counts);
        return counts.notes;
    }
};

TEST_F(ScoreWndPanes, TheSongsTracksAreShownByEveryPane)
{
    CScoreWnd& w = MakeSong();
    CPianoRoll& roll = w.GetPianoRoll();
    CTrackTabBar& tabs = w.GetTabBar();
    ASSERT_EQ(roll.GetTrackCount(), 8);
    ASSERT_EQ(tabs.GetCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(tabs.GetTabName(i), QString("V%1").arg(i + 1));
        EXPECT_EQ(tabs.GetTabTrack(i), i);
    }
    EXPECT_EQ(w.GetCurrentTrackIndex(), 0);
    EXPECT_EQ(tabs.GetSelectedIndex(), 0);
    // The control pane starts on the track of the first tab, which is track 0.
    EXPECT_EQ(w.GetCtrlPane().GetTrack(), roll.GetTrackAt(0));

    // Every pane takes its rectangles from the layout, also after a resize.
    for (QSize size : {QSize(1000, 700), QSize(1300, 820)}) {
        w.resize(size);
        // Layout is computed and then pushed to the panes; the panes' rectangles are only compared
        // after ApplyLayout.
        w.CalcLayout(w.rect());
        w.ApplyLayout();
        const ScoreLayout& l = w.GetLayout();
        EXPECT_EQ(w.GetButtonPanel().GetRect(), l.panel);
        EXPECT_EQ(roll.GetRollRect(), l.roll);
        EXPECT_EQ(roll.GetKeyboardRect(), l.keyboard);
        EXPECT_EQ(tabs.GetRect(), l.tabBar);
        EXPECT_EQ(w.GetCtrlPane().HeaderRect(), l.ctrlHeader);
        EXPECT_EQ(w.GetCtrlPane().GraphColumn(), l.ctrlGraph);
        // The vertical range is the roll's own height.
        EXPECT_EQ(w.RollContentHeight(), roll.GetContentHeight());
    }

    // Closing the song empties them.
    w.SetSequence(nullptr);
    // With no sequence, every pane drops its tracks rather than keeping stale ones.
    EXPECT_EQ(roll.GetTrackCount(), 0);
    EXPECT_EQ(tabs.GetCount(), 0);
    EXPECT_EQ(w.GetCtrlPane().GetTrack(), nullptr);
}

TEST_F(ScoreWndPanes, InputReachesThePaneUnderThePointer)
{
    CScoreWnd& w = MakeSong();
    CPianoRoll& roll = w.GetPianoRoll();
    CTrackTabBar& tabs = w.GetTabBar();
    CScoreButtonPanel& panel = w.GetButtonPanel();
    const QPoint note = NoteAt(w, kSongTop + 480, 120);
    // Guards the steps below: a point outside the roll would send the first press to another pane.
    ASSERT_EQ(w.HitTestArea(note.x(), note.y()), CScoreWnd::kAreaRoll);

    struct Step {
        const char* what;
        std::function<void()> act;
        std::function<bool()> reached;
    };
    // Order matters: Delete removes the note the first press selected, the tab presses change the
    // current track in turn, each release step ends the press before it, and the second wheel step
    // undoes the first.
    const Step steps[] = {
        {"a press on a note selects it", [&] { Press(w, note); }, [&] { return SelectedNotes(roll) == 1; }},
        {"Delete removes the roll's selection",
         [&] { w.OnKeyDown(Qt::Key_Delete, Qt::NoModifier); },
         [&] { return Notes(roll, 0) == 0 && roll.GetTrackAt(0)->CanUndo(); }},
        {"a tab press shows its track",
         [&] { Press(w, tabs.GetTabRect(1).center()); },
         [&] {
             // One tab press moves the window's current track, the tab selection and the control
             // pane's track together.
             return w.GetCurrentTrackIndex() == 1 && tabs.GetSelectedIndex() == 1 &&
                    w.GetCtrlPane().GetTrack() == roll.GetTrackAt(1);
         }},
        {"a right press on a tab selects its track",
         [&] { Press(w, tabs.GetTabRect(2).center(), true); },
         [&] { return w.GetCurrentTrackIndex() == 2 && tabs.GetSelectedIndex() == 2; }},
        {"a panel button sends its command to the main frame",
         [&] {
             const QPoint pencil = panel.GetButtonRect(CScoreButtonPanel::kToolGroup, 1).center();
             // The panel's button 1 in the tool group is pressed with the left-button flag and
             // must send the pencil command.
             Press(w, pencil, false, CScoreWnd::kMkLButton);
         },
         [&] { return !mainFrame.sent.empty() && mainFrame.sent.back() == CScoreButtonPanel::ID_TOOL_PENCIL; }},
        {"a move over the rows shows the note and the position",
         [&] { w.OnMouseMove(0, NoteAt(w, kSongTop + 480, 100)); },
         [&] {
             const QPoint p = NoteAt(w, kSongTop + 480, 100);
             // Note 100 reads E6, and the position text matches FormatPosition of the clock under
             // the pointer's x.
             return panel.GetValueText() == "E6" &&
                    panel.GetPositionText().toStdString() == w.FormatPosition(roll.XToClock(p.x()));
         }},
        {"Space presses Play on the panel",
         [&] { w.OnKeyDown(Qt::Key_Space, Qt::NoModifier); },
         [&] { return panel.IsPressOn() && panel.GetPressKey() == CScoreButtonPanel::kKeySpace; }},
        {"its release posts Play",
         [&] { w.OnKeyUp(Qt::Key_Space, Qt::NoModifier); },
         [&] {
             // Play is posted on the key release, not on the press.
             return !panel.IsPressOn() && !mainFrame.posted.empty() &&
                    mainFrame.posted.back() == CScoreButtonPanel::ID_TRANSPORT_PLAY;
         }},
        {"the full stop holds a seek, not a panel button",
         [&] { w.OnKeyDown(Qt::Key_Period, Qt::NoModifier); },
         [&] { return w.IsKeySeekOn() && !panel.IsPressOn(); }},
        {"and its release ends it", [&] { w.OnKeyUp(Qt::Key_Period, Qt::NoModifier); },
         [&] { return !w.IsKeySeekOn(); }},
        {"the wheel over the tab bar scrolls the tabs",
         [&] { w.OnMouseWheel(0, -120, w.GetLayout().tabBar.center()); },
         [&] { return tabs.GetScrollOffset() > 0; }},
        {"and back", [&] { w.OnMouseWheel(0, 120, w.GetLayout().tabBar.center()); },
         [&] { return tabs.GetScrollOffset() == 0; }},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_TRUE(step.reached()) << step.what;
    }
}

TEST_F(ScoreWndPanes, ReadoutsReachThePanel)
{
    CScoreWnd& w = MakeSong();
    CScoreButtonPanel& panel = w.GetButtonPanel();
    struct Case {
        int source;
        int32_t value;
        const char* shown;
    };
    // Source 4 gives note names for 0 to 127 and an empty text outside that range; sources 5 and 2
    // show the number unchanged.
    const Case cases[] = {{4, 0, "C-2"}, {4, 60, "C3"}, {4, 127, "G8"}, {4, 128, ""},
                          {4, -1, ""},   {5, 77, "77"}, {2, -3, "-3"}};
    for (const Case& c : cases) {
        w.ShowReadout(c.source, c.value);
        EXPECT_EQ(panel.GetValueText().toStdString(), c.shown) << c.source << " " << c.value;
    }
    w.ShowPosition(4, kSongTop + 480);
    EXPECT_EQ(panel.GetPositionText().toStdString(), w.FormatPosition(kSongTop + 480));
}

TEST_F(ScoreWndPanes, OneUndoHistoryAcrossTheDocument)
{
    CScoreWnd& w = MakeSong();
    CPianoRoll& roll = w.GetPianoRoll();
    // A track edit.
    Press(w, NoteAt(w, kSongTop + 480, 120));
    w.OnKeyDown(Qt::Key_Delete, Qt::NoModifier);
    ASSERT_TRUE(roll.GetTrackAt(0)->CanUndo());
    // A step of the window's own history drops every track's.
    w.GetUndoManager()->AddAction(std::make_unique<CBarEditUndoAction>(&w, 1));
    EXPECT_FALSE(roll.GetTrackAt(0)->CanUndo());
    EXPECT_TRUE(w.GetUndoManager()->CanUndo());
    // A track's step drops the window's.
    roll.GetTrackAt(1)->GetUndoManager()->AddAction(std::make_unique<CBarEditUndoAction>(&w, 1));
    EXPECT_FALSE(w.GetUndoManager()->CanUndo());
    EXPECT_TRUE(roll.GetTrackAt(1)->CanUndo());
}

TEST_F(ScoreWndPanes, ContextMenusByArea)
{
    CScoreWnd& w = MakeSong();
    const ScoreLayout& l = w.GetLayout();
    using Menu = std::optional<std::pair<int, int>>;
    struct Case {
        const char* what;
        QPoint point;
        Menu menu;
    };
    const Case cases[] = {
        {"ruler", l.ruler.center(), std::make_pair(252, 0)},
        {"rows", l.roll.center(), std::make_pair(167, 0)},
        {"tab bar", l.tabBar.center(), std::make_pair(128, 4)},
        {"graph without a point", l.ctrlGraph.center(), std::nullopt},
        {"panel", l.panel.center(), std::nullopt},
        {"keyboard", l.keyboard.center(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(w.ContextMenuAt(c.point), c.menu) << c.what;
}

TEST_F(ScoreWndPanes, ATabClickOnTheShownWindowShowsItsTrack)
{
    CScoreWnd& w = MakeSong();
    // The window is shown and active so that QTest events go through the real event path.
    ASSERT_TRUE(ShowActive(w));
    const QPoint tab = w.GetTabBar().GetTabRect(3).center();
    // The release is posted on a zero-delay timer so it arrives even if the press handler runs its
    // own event loop until a release.
    QTimer::singleShot(0, &w, [&w, tab] { QTest::mouseRelease(&w, Qt::LeftButton, Qt::NoModifier, tab); });
    QTest::mousePress(&w, Qt::LeftButton, Qt::NoModifier, tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.GetCurrentTrackIndex(), 3);
    EXPECT_EQ(w.GetTabBar().GetSelectedIndex(), 3);
    EXPECT_EQ(w.GetCtrlPane().GetTrack(), w.GetPianoRoll().GetTrackAt(3));
    // After the click, no widget may still hold the mouse grab.
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}

TEST_F(ScoreWndPanes, PaintShowsEveryPane)
{
    CScoreWnd& w = MakeSong();
    const ScoreLayout& l = w.GetLayout();
    QImage image(w.size(), QImage::Format_RGB32);
    // Magenta marks pixels the render did not touch.
    image.fill(Qt::magenta);
    w.render(&image);
    // Nothing is left unpainted in the panes' areas.
    for (const QRect& r : {l.panel, l.ruler, l.keyboard, l.roll, l.ctrlHeader, l.ctrlGraph, l.tabBar}) {
        EXPECT_NE(Pixel(image, r.center().x(), r.center().y()), QColor(Qt::magenta)) << r.x() << "," << r.y();
    }
    // The current track's note stands out of its row.
    const QPoint note = NoteAt(w, kSongTop + 480, 120);
    // The note's pixel must differ from one 200 pixels to its right on the same row, where no note
    // lies.
    EXPECT_NE(Pixel(image, note.x(), note.y()), Pixel(image, note.x() + 200, note.y()));
    // The tab bar in its colour right of the tabs it shows.
    const QRect bar = w.GetTabBar().GetRect();
    // A point 30 pixels in from the bar's left, on its bottom row, must show the bar's own colour.
    EXPECT_EQ(Pixel(image, bar.left() + 30, bar.bottom()), QColor(52, 39, 8));
}

}  // namespace
}  // namespace cxtest
