// The piano roll: the note area of the score window. It shows the current track's notes on 128
// pitch rows against the time ruler's time axis, with lyrics above each note, phonetic symbols,
// the note-head icon and the vibrato below it, the track's dynamics marks and crescendos as boxes
// on the rows, and the other tracks' notes as thin bars in their colours; a keyboard strip on its
// left. It owns the editor's track list (one CEditTrack per sequence track, each with its own undo
// manager of depth 1) and knows which one is current. Every rectangle (notes, labels, icons) is
// derived per paint and per hit test from the ruler's conversions; only label text sizes are
// cached, in the lyric parts. Edits by mouse and keys go through CEditTrack, each one undo step
// of the current track. Not a widget: the score window owns it, gives it its rectangles, paints
// it through a painter and forwards input in its client coordinates. User-interface thread
// only; failures are 0 / null results, refused gestures beep.
#pragma once

#include <QCursor>
#include <QFont>
#include <QPointer>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/controls/ImageList.h"
#include "editor/controls/InPlaceEdit.h"
#include "editor/controls/ResourceTable.h"
#include "editor/model/EditTrack.h"
#include "editor/score/ScoreHost.h"
#include "seqlib/model/SampaTransformer.h"

class QPainter;
class CSequence;
class CTimeRuler;
class CTrackUndoAction;
class CLocalClipboard;
class IPianoRollOwner;
class IInputSource;
class CArdelDBManager;
class CIconPaletteUndoAction;
class QMimeData;
class QObject;

// The hit record; its point, part kind, element index and item position also name a selection
// target.
struct PianoRollHit {
    int x = 0x7FFFFFFF;
    int y = 0x7FFFFFFF;
    uint32_t flags = 0;
    uint16_t part = 0;
    int16_t element = -1;
    POSITION pos = nullptr;
    QRect rect;
};

// The selection summary that enables the score window's commands.
struct SelectionCounts {
    int notes = 0;
    int icons = 0;
    int lyrics = 0;
    int phonemes = 0;
    int heads = 0;
    int tails = 0;
    int vibratos = 0;
    int partsOfUnselectedNotes = 0;
    uint32_t span = 0;  // earliest start to latest end of the selected notes and icon items
};

// What a drag over the roll carries and where it is going; zeros between drags.
struct PianoRollDragState {
    uint32_t kind = 0;  // payload kind that entered (2 or 3)
    int mode = 0;       // 4 head, 5 tail, 6 vibrato, 7 icon item, 0 refused
    QPoint point;       // last drag point
    bool hasPoint = false;
    uint32_t iconId = 0;
    uint32_t iconLength = 0;  // clocks
    POSITION target = nullptr;
    uint16_t sourcePart = 0;  // an icon dragged out of the roll: its part and note
    POSITION sourcePos = nullptr;
};

class CPianoRoll {
public:
    using TrackPos = CEditTrack*;  // a track's position in the list is the track itself

    // View mask bits.
    static constexpr uint32_t kViewLyrics = 1;
    static constexpr uint32_t kViewPhonemes = 2;
    static constexpr uint32_t kViewHeadIcons = 4;
    static constexpr uint32_t kViewTailIcons = 8 | 16;
    static constexpr uint32_t kViewVibratos = 32;
    static constexpr uint32_t kViewDynamics = 64;
    static constexpr uint32_t kDefaultViewMask = 103;

    // Hit flags.
    static constexpr uint32_t kHitLeftEdge = 1;
    static constexpr uint32_t kHitRightEdge = 2;
    static constexpr uint32_t kHitVibratoZone = 4;
    static constexpr uint32_t kHitNote = 16;
    static constexpr uint32_t kHitIconItem = 32;
    static constexpr uint32_t kHitPart = 64;
    static constexpr uint32_t kHitRoll = 0x1000;
    static constexpr uint32_t kHitKeyboard = 0x2000;

    // Part kinds.
    enum PartKind : uint16_t {
        kPartNone = 0,
        kPartNote = 1,
        kPartLyric = 2,
        kPartPhoneme = 3,
        kPartHead = 4,
        kPartTail = 5,
        kPartVibrato = 6,
        kPartIconItem = 7,
    };

    // Tools and mouse results.
    enum Tool { kArrow = 0, kPencil = 1, kEraser = 2 };
    static constexpr int kResultNone = 0;
    static constexpr int kResultEdited = 1;
    static constexpr int kResultSelection = 2;
    static constexpr int kResultEntry = 4;
    static constexpr int kResultTimeSelection = 8;

    // Mouse key flags (as the score window passes them).
    static constexpr int kShift = 4;
    static constexpr int kCtrl = 8;

    // Cursor resource ids.
    enum CursorId {
        kCursorArrow = 0,
        kCursorEraser = 203,
        kCursorPencil = 287,
        kCursorVibratoShift = 321,
        kCursorMove = 1011,
        kCursorDrag = 1012,
        kCursorResize = 1084,
        kCursorNoDrop = 1085,
        kCursorForbidden = 1086,
        kCursorNoResize = 1088,
    };

    // Fixed pictures: head-icon glyphs (18 x 12, three states), vibrato glyphs (10 x 12, three
    // states), dynamics marks (18 x 12, 8 levels x 3 states).
    static constexpr int kHeadGlyphs = IDB_ROLL_HEAD_GLYPHS;
    static constexpr int kVibratoGlyphs = IDB_ROLL_VIBRATO_GLYPHS;
    static constexpr int kDynamicsGlyphs = IDB_ROLL_DYNAMICS_GLYPHS;

    // Background pattern colours.
    static constexpr QRgb kPatternGreyFill = 0xFF999999;
    static constexpr QRgb kPatternGreyLine = 0xFF6C6C6A;
    static constexpr QRgb kPatternLightFill = 0xFFBBBCBB;
    static constexpr QRgb kPatternLightLine = 0xFF828482;
    static constexpr QRgb kBelowRows = 0xFFF0F0F0;

    CPianoRoll();
    virtual ~CPianoRoll();
    CPianoRoll(const CPianoRoll&) = delete;
    CPianoRoll& operator=(const CPianoRoll&) = delete;

    // ---- set-up
    // skin may be null (the built-in look: no pictures, the default colours).
    int Init(IPianoRollOwner* owner, CTimeRuler* ruler, ISkinSource* skin = nullptr);
    // Takes the skin's pictures again (after a skin change) and rebuilds the patterns.
    void RefreshSkin();
    void SetSequence(CSequence* sequence) { m_sequence = sequence; }
    CSequence* GetSequence() const { return m_sequence; }
    // One track per sequence object from the object at index `first` on (count -1: all), inserted
    // at list index `first`; track i gets colour index i. 0 when an attach fails (that track is
    // deleted and the building stops).
    int BuildTracks(CSequence* sequence, int first = 0, int count = -1);
    void ClearTracks();

    // ---- the track list
    int GetTrackCount() const { return static_cast<int>(m_tracks.size()); }
    TrackPos GetTrackAt(int index) const;
    int GetTrackIndex(TrackPos pos) const;
    TrackPos GetCurrentTrack() const { return m_current; }
    TrackPos SetCurrentTrack(TrackPos pos, bool redraw);
    TrackPos InsertTrack(TrackPos reference, bool after);
    // The track and its object leave the sequence and the list into the action (keptTrack,
    // keptSequence; listPosition the track before it).
    int DetachTrack(TrackPos pos, CTrackUndoAction& action);
    // Puts the action's kept track back after its recorded predecessor (at the head without one)
    // and records its new position in the action.
    int RestoreTrack(CTrackUndoAction& action);
    int MoveTrack(TrackPos from, TrackPos to, bool after);
    // Without destroy the object leaves the sequence and the track is returned to the caller.
    std::unique_ptr<CEditTrack> RemoveTrack(TrackPos pos, bool destroy);
    int CountTracksWithPlayMode(int mode) const;
    bool CanUseRealtimePlayMode(bool report) const;
    void ClearModified();

    // ---- view state
    void SetRects(const QRect& roll, const QRect& keyboard);
    QRect GetRollRect() const { return m_roll; }
    QRect GetKeyboardRect() const { return m_keyboard; }
    QRect GetPaneRect() const;
    void SetVerticalScroll(int pixels) { m_scrollY = pixels; }
    int GetVerticalScroll() const { return m_scrollY; }
    int GetKeyHeight() const { return m_keyHeight; }
    int GetContentHeight() const { return m_keyHeight * 128; }
    QPoint GetScrollPositionFor(POSITION item) const;
    void SetViewMask(uint32_t mask);
    uint32_t GetViewMask() const { return m_viewMask; }
    void SetShowOtherTracks(bool show);
    bool GetShowOtherTracks() const { return m_showOtherTracks; }
    void SetShowVerticalGrid(bool show, bool redraw);
    bool GetShowVerticalGrid() const { return m_showVertGrid; }
    int SetTool(int tool);
    int GetTool() const { return m_tool; }
    void SetPencilLength(uint32_t clocks) { m_pencilLength = clocks; }
    uint32_t GetPencilLength() const { return m_pencilLength; }

    // ---- coordinates (the score window's client coordinates)
    int RowTop(int note) const;
    // The note number of the row holding y; outside 0..127 when y is on no row.
    int NoteAtY(int y) const;
    int ClockToX(uint32_t clock) const;
    // The clock at x, 0 left of the time origin.
    uint32_t XToClock(int x, bool snap = false) const;
    // Snapped to the grid in x and to its row's top (or middle) in y, the note clamped to 0..127.
    QPoint SnapPoint(QPoint point, bool middle = false) const;
    static std::string NoteName(int note);

    // ---- rectangles
    QRect ItemRect(const CEditItem* item) const;
    struct NoteLayout {
        QRect note;
        QRect lyricBand;
        QRect phonemeBand;  // empty when not shown
        QRect iconBand;
        QRect vibratoBand;
    };
    NoteLayout LayoutNote(const QRect& note) const;
    QRect HeadIconRect(const NoteLayout& layout) const;
    QRect TailIconRect(const NoteLayout& layout) const;
    QRect VibratoRect(const CEditNoteItem* note, const NoteLayout& layout) const;
    QRect LyricLabelRect(const CEditNoteItem* note, const NoteLayout& layout, int element, bool measure = true);
    QRect PhonemeLabelRect(CEditNoteItem* note, const NoteLayout& layout, int element);
    // Union of a note's note, lyric, phonetic, icon and vibrato rectangles (or an icon item's).
    QRect ItemArea(CEditItem* item);
    // The rectangle of a selection target; empty when it has none.
    QRect TargetRect(uint16_t part, int element, POSITION pos);

    // ---- hit testing
    uint32_t HitTest(QPoint point, PianoRollHit& hit);
    uint32_t HitTestAt(QPoint point);
    const PianoRollHit& GetHit() const { return m_hit; }
    int GetCursorId() const;
    QCursor GetCursor() const;
    std::optional<QCursor> TrackPoint(QPoint point);
    void OnMouseMove(int flags, QPoint point);

    // ---- painting
    void DrawBackground(QPainter& painter);
    void Draw(QPainter& painter);
    // Everything (background, grid, notes, the ruler's cursor, the band) through one off-screen
    // image of the given size, copied to the painter from one pixel above the roll to its bottom.
    void DrawComposite(QPainter& painter, const QSize& clientSize, const QRect* band = nullptr, bool timeBand = false);
    void Invalidate(const QRect& rect, bool erase);
    void InvalidateAll(bool erase);
    void InvalidateItems();
    void ReleaseBackground();
    bool BackgroundBuilt() const { return m_patternsBuilt; }
    // The outlines of a move, copy, resize or insertion drag (window coordinates).
    const std::vector<QRect>& GetDragFeedback() const { return m_feedback; }

    // ---- selection and editing (mouse handlers answer the kResult bits)
    int OnLButtonDown(int flags, QPoint point);
    int OnLButtonDblClk(int flags, QPoint point);
    int OnRButtonDown(int flags, QPoint point);
    int OnKeyDown(int key, int flags);
    int Select(uint16_t part, int element, POSITION pos, bool select);
    int SelectOnly(uint16_t part, int element, POSITION pos);
    int SelectAll(bool select);
    void DeselectAllButNotes();
    int GetSelectionCounts(SelectionCounts* counts) const;
    struct Target {
        uint16_t part = kPartNone;
        int element = -1;
        POSITION pos = nullptr;
    };
    // The first selected target (of one kind, or of any with kPartNone).
    Target FindSelected(uint16_t part = kPartNone) const;
    bool IsSelected(uint16_t part, int element, POSITION pos) const;
    int CountSelected(uint32_t mask) const;
    int CountItems(uint32_t mask) const;
    uint8_t GetEditableFlags() const;
    int DeleteSelection();
    bool CanCopy() const;
    int Copy(CLocalClipboard& clipboard);
    int Cut(CLocalClipboard& clipboard);
    bool CanPaste(CLocalClipboard& clipboard) const;
    int Paste(CLocalClipboard& clipboard);
    int InsertFromClipboard(uint32_t clock, CLocalClipboard& clipboard);
    bool CanPasteAtCursor(CLocalClipboard& clipboard) const;
    int RemoveOverlaps();
    int SetDynamicsMode(int mode);
    // The band being dragged (window coordinates), for painting; null when none.
    const QRect* GetBand() const { return m_banding ? &m_band : nullptr; }

    // ---- lyric and phonetic entry in place (the box is a child of the owner's window)
    static constexpr int kEntryId = 1023;
    // 1 when the box opened, 0 when it cannot be made (no window, no such element).
    int BeginLyricEntry(POSITION note, int element);
    int BeginPhonemeEntry(POSITION note, int element);
    // The box ended (its command with this id): commits a modified text, then moves on after Tab.
    int OnEntryEnd(int id);
    void CancelEntry();
    CInPlaceEdit* GetEntryBox() const { return m_entryBox.data(); }
    int GetEntryKind() const { return m_entryKind; }
    int GetEntryElement() const { return m_entryElement; }
    POSITION GetEntryNote() const { return m_entryNote; }
    int GetLastEntryKind() const { return m_lastEntryKind; }
    // Sets a lyric element's text (an English word may be divided over the following notes) and
    // selects the element the next Tab starts from (step -1: this one, +1: the last produced).
    int SetLyricText(POSITION note, int element, const std::string& text, int step);
    int MoveEntry(int step);
    int ConvertAllLyrics();

    // ---- dialogs (through the owner's IScoreDialogs); 1 when the track changed
    int EditNotePhonemes(POSITION note);
    int EditNoteIcon(POSITION note);
    int EditVibrato(POSITION note);
    int EditIconItem(POSITION item);
    // The single selected icon made a user icon; the palette's undo action is made into action.
    uint32_t RegisterSelectedIcon(std::unique_ptr<CIconPaletteUndoAction>& action);

    // ---- drag and drop of icons (effects as Qt's drop actions: 1 copy, 2 move)
    static constexpr int kEffectNone = 0;
    static constexpr int kEffectCopy = 1;
    static constexpr int kEffectMove = 2;
    static constexpr uint32_t kEffectScroll = 0x80000000u;
    int OnDragEnter(const QMimeData* data, int keyState, QPoint point);
    int OnDragOver(const QMimeData* data, int keyState, QPoint point);
    int OnDragLeave();
    uint32_t OnDragScroll(int keyState, QPoint point);
    // 1 when an icon was attached or inserted.
    int OnDrop(const QMimeData* data, int effect, QPoint point);
    const PianoRollDragState& GetDragState() const { return m_drag; }
    // The icon database the drops and the automatic vibrato use (theQPL unless set).
    void SetIconDatabase(CArdelDBManager* database) { m_icons = database; }
    CArdelDBManager* GetIconDatabase() const { return m_icons; }

    // The vibrato length and delay the automatic vibrato gives a note of length L for a ratio
    // (numerator low 16 bits, denominator high 16); the ratio is kept within 0..1.
    static void AutoVibratoFit(uint32_t L, uint32_t ratio, uint32_t& length, uint32_t& delay);

private:
    // What a gesture that never turned into a drag answers.
    static constexpr int kNoDrag = -1;
    friend class PianoRollPainter;

    IInputSource* Input();
    void Beep() const;
    int RollRight() const { return m_roll.x() + m_roll.width(); }
    int RollBottom() const { return m_roll.y() + m_roll.height(); }
    // The first item to visit for a view whose left edge is at leftClock.
    POSITION FirstVisible(CEditTrack& track, uint32_t leftClock, uint32_t mask) const;
    uint32_t LongestItem(CEditTrack& track) const;
    void LoadSkin();
    bool HasTimeSelection() const;
    void ClearTimeSelection();

    // Gestures (modal loops).
    // Waits for a press to turn into a drag; false when it was released or cancelled first.
    bool BeginDrag(IInputSource& input, QPoint& point);
    // Follows a started drag (track after each step, the view scrolled when the pointer leaves
    // the roll); ctrl follows the Ctrl key. True when released, false when cancelled.
    bool FollowDrag(IInputSource& input, QPoint& point, bool& ctrl, const std::function<void(int dx, int dy)>& track);
    int AutoScroll(QPoint point, int& dx, int& dy);
    void ShowFeedback(const std::vector<QRect>& rects, const QCursor* cursor);
    int PressArrow(int flags, QPoint point);
    int PressItem(int flags, const PianoRollHit& hit);
    int PressPart(int flags, const PianoRollHit& hit);
    int PressEmpty(int flags, QPoint point);
    int PressPencil(int flags, QPoint point);
    int PressEraser(int flags, QPoint point);
    int InsertNote(QPoint point);
    int AttachAutoVibrato(POSITION note, uint32_t pressClock);
    int RubberBand(QPoint point);
    int TimeBand(QPoint point);
    int MoveOrCopy(const PianoRollHit& hit, bool ctrlAtPress);
    int MoveWithTimeRange(const PianoRollHit& hit);
    int Resize(const PianoRollHit& hit);
    void ExtendSelection(const Target& pressed);
    int SelectInRect(const QRect& band);
    void ForEachTarget(const std::function<void(const Target&)>& f) const;
    // Sets or clears a target's selected bit without repainting.
    void ModifyTargetSelection(const Target& t, bool select);
    bool HoldsNoteIcon(CLocalClipboard& clipboard) const;
    uint32_t GridStep(uint32_t clock) const;
    int PixelsOf(uint32_t clock, uint32_t clocks) const { return ClockToX(clock + clocks) - ClockToX(clock); }

    // Lyric entry.
    int OpenEntry(int kind, POSITION note, int element);
    QRect EntryRect(int kind, POSITION note, int element);
    void DestroyEntryBox();
    int CommitLyric(POSITION note, int element, const std::string& text, int step);
    int CommitPhoneme(POSITION note, int element, const std::string& text);
    // The current track's lyrics converted; what its singers cannot say goes to the owner's
    // status line (for the note just typed, or for the whole track when none is given).
    int TransformLyrics(const CEditNoteItem* typed = nullptr);
    static std::string UnconvertedText(const std::vector<CxSampaTransformer::TUnconverted>& missed,
                                       const CEditNoteItem* typed);
    uint32_t ElementClock(CEditNoteItem* note, int element) const;

    // Vibrato drags (flag 1 start, 2 end, 4 shift) and icon drags out of the roll.
    int DragVibrato(const PianoRollHit& hit, uint32_t zone);
    int DragIconOut(const PianoRollHit& hit);
    int ApplyIconDragOut(int effect);

    // Drops.
    int DragModeOf(uint32_t iconId, uint32_t* length) const;
    bool DropRangeValid(QPoint point) const;
    void SetDropTarget(POSITION note);
    void ShowDropCross(QPoint point);
    void ClearDropFeedback();
    int DropIcon(QPoint point);
    bool ConfirmOverwrite() const;

    IPianoRollOwner* m_owner = nullptr;
    CTimeRuler* m_ruler = nullptr;
    ISkinSource* m_skin = nullptr;
    QRect m_roll;
    QRect m_keyboard;
    int m_scrollY = 0;
    QFont m_font8;
    QFont m_font9;
    int m_keyHeight = 10;
    CSequence* m_sequence = nullptr;
    std::vector<std::unique_ptr<CEditTrack>> m_tracks;
    TrackPos m_current = nullptr;
    int m_tool = kArrow;
    uint32_t m_pencilLength = 0;
    PianoRollHit m_hit;
    bool m_showVertGrid = false;
    bool m_showOtherTracks = true;
    uint32_t m_viewMask = kDefaultViewMask;
    CImageList m_headGlyphs;
    CImageList m_vibratoGlyphs;
    CImageList m_dynamicsGlyphs;
    PianoRollResources m_rollPictures;
    NoteImageResources m_noteImages;
    std::array<QImage, 3> m_patterns;  // A (song rows), B (outside the song), C (song, outer rows)
    bool m_patternsBuilt = false;
    bool m_banding = false;
    QRect m_band;
    bool m_timeBand = false;
    // The drag feedback rectangles the owner paints over the roll (empty when none).
    std::vector<QRect> m_feedback;
    const void* m_noteIconBuffer = nullptr;  // the clipboard buffer a note icon was copied into
    bool m_noteIconIsVibrato = false;
    QImage m_offscreen;
    // Rendered label texts by font, colour and text: a paint of thousands of labels draws
    // pictures instead of laying out text again.
    std::unordered_map<std::string, QImage> m_textImages;
    std::string m_textKey;

    CArdelDBManager* m_icons = nullptr;
    // In-place entry.
    QPointer<CInPlaceEdit> m_entryBox;
    std::unique_ptr<QObject> m_entryFilter;
    int m_entryKind = 0;
    int m_entryElement = -1;
    POSITION m_entryNote = nullptr;
    int m_lastEntryKind = 0;
    bool m_entryBackTab = false;
    // Drag and drop.
    PianoRollDragState m_drag;
};
