// The lyrics event list of the Phoneme Edit dialog: one row per note of a track with its song
// position, note name, the lyric of each syllable element, their phonetic symbols and a PROTECT
// check for the lyric's hand-edited mark. Rows hold their own copies of the notes' lyric objects;
// the edits (syllable splitting, phoneme edits, deletes, protection) change only the copies, one
// change can be undone and redone, and CommitToTrack hands the copies of changed rows to the
// notes. Owns its rows and the in-place edit; the track and master track are the caller's.
// The parent hears notify(id, -101) when the focused column or element changes and 4096 / 4097
// before and after a row changes. Refused actions beep. GUI thread only.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/controls/GridWnd.h"
#include "seqlib/model/LyricObject.h"

class CEditTrack;
class CGridManager;
class CInPlaceEdit;
class CMasterTrack;

class CLyricsEventListCtrl : public CGridWnd {
    Q_OBJECT

public:
    enum Column : int {
        kColumnNone = -1,
        kColumnPosition = 0,
        kColumnNote = 1,
        kColumnLyrics = 2,
        kColumnPhonemes = 3,
        kColumnProtect = 4,
    };
    static constexpr int kNotifyFocusChanged = -101;
    static constexpr int kNotifyBeginChange = 4096;
    static constexpr int kNotifyChanged = 4097;
    static constexpr int kEditId = 1020;

    struct Row {
        bool modified = false;
        bool protect = false;  // the lyric's hand-edited mark
        uint32_t position = 0;
        uint32_t length = 0;
        uint16_t noteNumber = 0;
        uint16_t dynamics = 0;
        std::unique_ptr<CLyricObject> lyric;

        Row Clone() const;
    };

    explicit CLyricsEventListCtrl(QWidget* parent = nullptr);
    ~CLyricsEventListCtrl() override;

    // Columns, edit box, time signatures and one row per note; FALSE on failure.
    int Initialize(CMasterTrack* master, CEditTrack* track, int preMeasures);
    // Row clamped to the last; FALSE for an empty list.
    int SetFocusCell(int row, int column, int element);
    int HasEdits() const;
    // Hands the changed rows' lyrics to their notes; FALSE when a note no longer matches its row
    // (the rows before it are committed).
    int CommitToTrack();

    int SetElementLyric(int row, int element, const std::string& text);
    int SetElementPhoneme(int row, int element, const std::string& text, bool replace, bool verify);
    void SetRowModified(int row, bool modified);
    // Shows a row protected or not after its lyric's mark was changed from outside the list.
    void SetRowProtected(int row, bool protect);

    // The user's actions, as keys and clicks reach them.
    int MoveFocus(int delta);
    int DeleteFocusElement();
    int ToggleProtect();
    int Undo();
    int Redo();
    int BeginEdit();
    // Ends an open edit; with commit its text goes to the element. FALSE when the text was
    // refused (the edit stays open).
    int EndEdit(bool commit);
    // Commits an open edit and edits the next (1) or previous (-1) element of the column.
    int TabEdit(int delta);
    // A key while the list has the focus; true when taken.
    bool OnKey(int key, Qt::KeyboardModifiers modifiers);
    // A left press or double click in list coordinates.
    void OnLeftPress(QPoint at);
    void OnDoubleClick(QPoint at);

    int GetFocusColumn() const { return m_focusColumn; }
    int GetFocusElement() const { return m_focusElement; }
    int GetFocusLyricElement() const { return m_focusColumn == kColumnLyrics ? m_focusElement : -1; }
    int GetFocusPhonemeElement() const { return m_focusColumn == kColumnPhonemes ? m_focusElement : -1; }
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    const Row* GetRow(int row) const;
    int GetLanguageAt(uint32_t clock) const;
    int GetRowLanguage(int row) const;
    int GetElementLanguage(int row, int element) const;
    // The language of the focus row's first element (of clock 0 without focus row).
    int GetFocusRowLanguage() const;
    int GetFocusElementLanguage() const;
    bool CanUndo() const { return m_undoState == 1; }
    bool CanRedo() const { return m_undoState == 2; }
    int GetChangeCount() const { return m_changes; }
    CInPlaceEdit* GetEdit() const { return m_edit; }
    bool IsEditing() const;
    // The element rectangles of the focus row in one of the two columns.
    const std::vector<QRect>& ElementRects(int column) const;

    // "%3d:%2d:%03d" of the song position (measure and beat 1-based).
    QString PositionText(uint32_t clock) const;
    // "C-2" for 0 .. "G8" for 127.
    static QString NoteName(int note);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool ValidRowIndex(int row) const { return row >= 0 && row < GetRowCount(); }
    int ElementCount(int row) const;
    uint32_t ElementClock(int row, int element) const;
    QFont ElementFont(int language) const;
    void LayoutRow(int row);
    void RefreshRow(int row);
    void SaveUndo(int row);
    int SwapUndo(int nextState);
    void Notify(int code);
    void SetFocusElement(int column, int element);
    // Column and element under a point of the focus row (element -1 where none).
    void HitFocusRow(QPoint at, int& column, int& element) const;
    void OnEditCommand(int code);

    CEditTrack* m_track = nullptr;
    std::unique_ptr<CGridManager> m_grid;
    int m_preMeasures = 0;
    std::vector<Row> m_rows;
    std::vector<QRect> m_lyricRects;
    std::vector<QRect> m_phonemeRects;
    int m_layoutRow = -1;
    int m_focusColumn = kColumnNone;
    int m_focusElement = 0;
    int m_undoState = 0;  // 0 nothing, 1 undo possible, 2 redo possible
    int m_undoRow = -1;
    int m_undoColumn = kColumnNone;
    int m_undoElement = 0;
    Row m_undoRecord;
    int m_changes = 0;
    CInPlaceEdit* m_edit = nullptr;
    int m_editColumn = kColumnNone;
    QFont m_lyricEditFont;
    QFont m_phonemeEditFont;
};
