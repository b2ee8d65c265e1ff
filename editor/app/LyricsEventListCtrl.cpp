/*
 * Lists the lyric notes of one edit track as rows showing position, note name, lyrics, phonetic
 * symbols and a protect mark, and lets the user edit each lyric element in place. Initialize
 * copies every lyric note into a Row that holds its own cloned lyric, so all edits touch only
 * these copies until CommitToTrack writes them back in the same note order. Focus is a row plus a
 * column and an element index. LayoutRow caches the element rectangles of one row, and hit tests,
 * the in-place editor and the focus mark all read from that cache. Each edit saves a one-level
 * undo copy of its row and is bracketed by begin-change and changed notifications.
 */
#include "editor/app/LyricsEventListCtrl.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "editor/controls/ControlIds.h"
#include "editor/controls/InPlaceEdit.h"
#include "editor/controls/PointFont.h"
#include "editor/model/EditItem.h"
#include "editor/model/EditLyric.h"
#include "editor/model/EditTrack.h"
#include "platform/MessageBox.h"
#include "seqlib/model/GridManager.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/PhoneticDic.h"

namespace {

// Characters below a blank never reach an element.
std::string KeepPrintable(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out;
}

QString Utf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void Beep()
{
    cx::MessageBeep(cx::MB_OK);
}

}  // namespace

// This is a deep copy: the lyric object is duplicated, so the undo record and the live row never
// share elements; a row without a lyric gives a copy without one.
CLyricsEventListCtrl::Row CLyricsEventListCtrl::Row::Clone() const
{
    Row copy;
    copy.modified = modified;
    copy.protect = protect;
    copy.position = position;
    copy.length = length;
    copy.noteNumber = noteNumber;
    copy.dynamics = dynamics;
    if (lyric) copy.lyric = std::make_unique<CLyricObject>(lyric.get());
    return copy;
}

CLyricsEventListCtrl::CLyricsEventListCtrl(QWidget* parent)
    : CGridWnd(parent),
      m_lyricEditFont(PointFont(90, QStringLiteral("MS UI Gothic"))),
      m_phonemeEditFont(PointFont(90, QStringLiteral("MS UI Gothic")))
{
}

CLyricsEventListCtrl::~CLyricsEventListCtrl() = default;

int CLyricsEventListCtrl::Initialize(CMasterTrack* master, CEditTrack* track, int preMeasures)
{
    if (track == nullptr) return 0;
    SetHeaderFont(80, QStringLiteral("Arial"));
    SetItemFont(90, QStringLiteral("Arial"));
    static const struct {
        const char* heading;
        int width;
    } columns[] = {{"POSITION", 80}, {"NOTE", 40}, {"LYRICS", 150}, {"PHONETIC SYMBOLS", 138}, {"PROTECT", 59}};
    // Columns are added only on the first call, so Initialize can run again on the same control
    // without repeating them.
    if (GetColumnCount() == 0) {
        for (int c = 0; c < 5; ++c) InsertColumn(c, QString::fromLatin1(columns[c].heading), 0, columns[c].width, c);
    }
    SetImageColumn(kColumnProtect, 1);
    m_background = QColor(129, 135, 146);
    m_focusFill = QColor(103, 108, 117);

    // The in-place editor is created once and reused; it reports its end through OnEditCommand.
    if (m_edit == nullptr) {
        m_edit = new CInPlaceEdit(this);
        SetDlgCtrlID(m_edit, kEditId);
        m_edit->hide();
        m_edit->SetTabEnds(true);
        connect(m_edit, &CInPlaceEdit::command, this, [this](int, int code) { OnEditCommand(code); });
    }

    // A fresh grid manager is built on each call, and positions are turned into measure, beat and
    // tick from the master track when one is given.
    m_grid = std::make_unique<CGridManager>();
    m_grid->Create();
    if (master != nullptr) m_grid->Update(master);
    m_preMeasures = preMeasures;
    m_track = track;

    // Rows, undo state and the cached layout are all reset, so nothing from an earlier track
    // survives.
    DeleteAllItems();
    m_rows.clear();
    m_undoState = 0;
    m_layoutRow = -1;
    POSITION pos = track->GetFirstNotePosition();
    while (pos) {
        CEditNoteItem* note = track->GetNextNote(pos);
        // Notes without a lyric are skipped, so row indexes count lyric notes only, and
        // CommitToTrack walks the track in the same way.
        if (note == nullptr || note->GetLyric() == nullptr) continue;
        Row row;
        row.lyric = note->GetLyric()->CloneLyricObject();
        // A lyric that cannot be cloned aborts with 0 and leaves the rows built so far in place.
        if (!row.lyric) return 0;
        // A row counts as protected when the lyric's phoneme-edit mark is not zero.
        row.protect = row.lyric->GetPhonemeEditMark() != 0;
        row.position = note->GetClock();
        row.length = note->GetLength();
        row.noteNumber = static_cast<uint16_t>(note->GetNoteNumber());
        row.dynamics = static_cast<uint16_t>(note->GetDynamics());
        m_rows.push_back(std::move(row));
    }
    for (int r = 0; r < GetRowCount(); ++r) {
        if (InsertItemWithImage(r, PositionText(m_rows[static_cast<size_t>(r)].position), 0) < 0) return 0;
        SetItemText(r, kColumnNote, NoteName(m_rows[static_cast<size_t>(r)].noteNumber));
        RefreshRow(r);
    }
    Layout();
    return 1;
}

QString CLyricsEventListCtrl::NoteName(int note)
{
    static const char* const names[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B"};
    // The note is clamped to 0..127, and the octave is n/12 - 2: note 60 gives "C3", and note 0
    // gives "C-2".
    const int n = std::clamp(note, 0, 127);
    return QStringLiteral("%1%2").arg(QString::fromLatin1(names[n % 12])).arg(n / 12 - 2);
}

QString CLyricsEventListCtrl::PositionText(uint32_t clock) const
{
    tagSongPosition position{};
    if (m_grid) m_grid->ClockToSongPosition(clock, position);
    // Measures are shifted so that the first measure after the pre-measures shows as 1, and beats
    // are shown 1-based: with preMeasures 1, measure 2 beat 0 tick 5 prints as "  2: 1:005".
    return QString::asprintf("%3d:%2d:%03d", position.measure - m_preMeasures + 1, position.beat + 1, position.tick);
}

const CLyricsEventListCtrl::Row* CLyricsEventListCtrl::GetRow(int row) const
{
    return ValidRowIndex(row) ? &m_rows[static_cast<size_t>(row)] : nullptr;
}

int CLyricsEventListCtrl::ElementCount(int row) const
{
    const Row* r = GetRow(row);
    return r && r->lyric ? r->lyric->GetElementCount() : 0;
}

uint32_t CLyricsEventListCtrl::ElementClock(int row, int element) const
{
    const Row* r = GetRow(row);
    if (r == nullptr) return 0;
    // 64-bit: a long note times its rates must not wrap.
    uint64_t clock = r->position;
    // The clock of an element is the note's position plus the length share of every earlier
    // element, each share being length times delta rate, truncated and floored at 0. For position
    // 480, length 960 and a first rate of 0.5, element 1 starts at 960.
    for (int j = 0; j < element && j < ElementCount(row); ++j) {
        const double part = static_cast<double>(r->length) * r->lyric->GetElementAt(j)->GetDeltaRate();
        clock += static_cast<uint64_t>(std::max(0.0, std::trunc(part)));
    }
    // The sum is capped at UINT32_MAX instead of wrapping.
    return static_cast<uint32_t>(std::min<uint64_t>(clock, UINT32_MAX));
}

int CLyricsEventListCtrl::GetLanguageAt(uint32_t clock) const
{
    return m_track ? m_track->GetLanguageAt(clock) : 0;
}

int CLyricsEventListCtrl::GetRowLanguage(int row) const
{
    const Row* r = GetRow(row);
    return GetLanguageAt(r ? r->position : 0);
}

int CLyricsEventListCtrl::GetElementLanguage(int row, int element) const
{
    return GetLanguageAt(ElementClock(row, element));
}

int CLyricsEventListCtrl::GetFocusRowLanguage() const
{
    const int focus = GetFocusItem();
    // Without a focused row, the language at clock 0 is used.
    return focus < 0 ? GetLanguageAt(0) : GetElementLanguage(focus, 0);
}

int CLyricsEventListCtrl::GetFocusElementLanguage() const
{
    const int focus = GetFocusItem();
    if (focus < 0) return GetLanguageAt(0);
    // Only the text columns have a focused element; other columns take the row's first element.
    if (m_focusColumn == kColumnLyrics || m_focusColumn == kColumnPhonemes) return GetElementLanguage(focus, m_focusElement);
    return GetElementLanguage(focus, 0);
}

QFont CLyricsEventListCtrl::ElementFont(int language) const
{
    // Language 1 is measured and drawn with Arial, and every other language with the other font;
    // LayoutRow depends on this choice for its widths.
    return language == 1 ? PointFont(90, QStringLiteral("Arial")) : PointFont(90, QStringLiteral("ＭＳ ゴシック"));
}

const std::vector<QRect>& CLyricsEventListCtrl::ElementRects(int column) const
{
    return column == kColumnPhonemes ? m_phonemeRects : m_lyricRects;
}

bool CLyricsEventListCtrl::IsEditing() const
{
    return m_edit != nullptr && m_edit->IsEditing();
}

void CLyricsEventListCtrl::LayoutRow(int row)
{
    // The row is recorded as laid out even when it is invalid; the rectangles are then left empty.
    m_layoutRow = row;
    m_lyricRects.clear();
    m_phonemeRects.clear();
    const Row* r = GetRow(row);
    if (r == nullptr) return;
    const int count = r->lyric->GetElementCount();
    m_lyricRects.resize(static_cast<size_t>(count));
    m_phonemeRects.resize(static_cast<size_t>(count));
    for (int column : {kColumnLyrics, kColumnPhonemes}) {
        QRect cell;
        GetSubItemRect(row, column, LVIR_BOUNDS, cell);
        // The cell is inset 6 pixels on the left and 2 at the top and bottom before the elements
        // are placed.
        cell.adjust(6, 2, 0, -2);
        std::vector<QRect>& rects = column == kColumnLyrics ? m_lyricRects : m_phonemeRects;
        int x = cell.left();
        // Each element gets one blank before and one after, so neighbours are two blanks apart; a
        // zero-width text still gets a 1-pixel rectangle so it can be hit.
        for (int e = 0; e < count; ++e) {
            const CLyricElement* element = r->lyric->GetElementAt(e);
            const QFontMetrics metrics(ElementFont(GetElementLanguage(row, e)));
            const QString text = Utf8(column == kColumnLyrics ? element->GetLyricString() : element->GetPhonemeString());
            const int blank = metrics.horizontalAdvance(QLatin1Char(' '));
            x += blank;
            const int width = std::max(1, metrics.horizontalAdvance(text));
            rects[static_cast<size_t>(e)] = QRect(x, cell.top(), width, cell.height());
            x += width + blank;
        }
    }
}

void CLyricsEventListCtrl::RefreshRow(int row)
{
    Row* r = ValidRowIndex(row) ? &m_rows[static_cast<size_t>(row)] : nullptr;
    if (r == nullptr) return;
    QString lyrics;
    QString phonemes;
    for (int e = 0; e < r->lyric->GetElementCount(); ++e) {
        const CLyricElement* element = r->lyric->GetElementAt(e);
        if (e > 0) {
            // Elements are joined with two spaces in the plain cell text.
            lyrics += QStringLiteral("  ");
            phonemes += QStringLiteral("  ");
        }
        lyrics += Utf8(element->GetLyricString());
        phonemes += Utf8(element->GetPhonemeString());
    }
    SetItemText(row, kColumnLyrics, lyrics);
    SetItemText(row, kColumnPhonemes, phonemes);
    // The item data carries the protect flag as 1 or 0, which the image column draws.
    SetItemData(row, r->protect ? 1 : 0);
    // The cached rectangles are rebuilt only when they belong to this row, so a change in another
    // row never replaces the focused row's layout.
    if (row == GetFocusItem() || row == m_layoutRow) LayoutRow(row);
    update();
}

void CLyricsEventListCtrl::Notify(int code)
{
    emit notify(GetDlgCtrlID(this), code);
}

void CLyricsEventListCtrl::SetFocusElement(int column, int element)
{
    // An unchanged focus sends no notification.
    if (column == m_focusColumn && element == m_focusElement) return;
    m_focusColumn = column;
    m_focusElement = element;
    Notify(kNotifyFocusChanged);
    update();
}

int CLyricsEventListCtrl::SetFocusCell(int row, int column, int element)
{
    if (m_rows.empty()) return 0;
    // Out-of-range rows are clamped to the first or last row, and the element is clamped only for
    // the text columns.
    row = std::clamp(row, 0, GetRowCount() - 1);
    LayoutRow(row);
    SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    EnsureVisible(row, false);
    int count = ElementCount(row);
    if (column == kColumnLyrics || column == kColumnPhonemes) element = std::clamp(element, 0, std::max(0, count - 1));
    SetFocusElement(column, element);
    update();
    return 1;
}

int CLyricsEventListCtrl::HasEdits() const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.modified; }) ? 1 : 0;
}

void CLyricsEventListCtrl::SetRowModified(int row, bool modified)
{
    if (ValidRowIndex(row)) m_rows[static_cast<size_t>(row)].modified = modified;
}

void CLyricsEventListCtrl::SetRowProtected(int row, bool protect)
{
    if (!ValidRowIndex(row)) return;
    m_rows[static_cast<size_t>(row)].protect = protect;
    RefreshRow(row);
}

void CLyricsEventListCtrl::SaveUndo(int row)
{
    if (!ValidRowIndex(row)) return;
    // Only one row is kept: every new edit replaces the previous undo copy, and state 1 means an
    // undo is available.
    m_undoRecord = m_rows[static_cast<size_t>(row)].Clone();
    m_undoRow = row;
    m_undoColumn = m_focusColumn;
    m_undoElement = m_focusElement;
    m_undoState = 1;
}

int CLyricsEventListCtrl::SetElementLyric(int row, int element, const std::string& text)
{
    if (element < 0 || element >= ElementCount(row)) return 0;
    // The begin-change notice and the undo copy come before the text is set.
    Notify(kNotifyBeginChange);
    SaveUndo(row);
    Row& r = m_rows[static_cast<size_t>(row)];
    std::string typed = CleanLyricText(text);
    const int language = GetRowLanguage(row);
    if (!SetLyricElementText(*r.lyric, element, typed, language)) return 0;
    r.modified = true;
    ++m_changes;
    RefreshRow(row);
    Notify(kNotifyChanged);
    return 1;
}

int CLyricsEventListCtrl::SetElementPhoneme(int row, int element, const std::string& text, bool replace, bool verify)
{
    if (element < 0 || element >= ElementCount(row)) return 0;
    Row& r = m_rows[static_cast<size_t>(row)];
    CLyricElement* target = r.lyric->GetElementAt(element);
    std::string phonemes = KeepPrintable(text);
    // With replace false the new symbols are appended after the current ones with one space
    // between; an empty current string takes them alone.
    if (!replace) {
        const std::string current = target->GetPhonemeString();
        phonemes = current.empty() ? phonemes : current + " " + phonemes;
    }
    const int language = GetRowLanguage(row);
    // Verification runs before any notice or undo copy, so rejected symbols leave the undo record
    // untouched.
    if (verify && !phonemes.empty() && !CxPhoneticDic::Verify(phonemes.c_str(), language)) return 0;
    Notify(kNotifyBeginChange);
    SaveUndo(row);
    SetLyricElementPhonemes(*r.lyric, element, phonemes, language);
    // Setting phonetic symbols by hand always marks the row protected.
    r.protect = true;
    r.modified = true;
    ++m_changes;
    RefreshRow(row);
    Notify(kNotifyChanged);
    return 1;
}

int CLyricsEventListCtrl::DeleteFocusElement()
{
    const int row = GetFocusItem();
    const int count = ElementCount(row);
    if (row < 0 || m_focusElement < 0 || m_focusElement >= count) {
        Beep();
        return 0;
    }
    // In the phonemes column Delete clears the element's symbols without verification instead of
    // removing the element.
    if (m_focusColumn == kColumnPhonemes) return SetElementPhoneme(row, m_focusElement, std::string(), true, false);
    if (m_focusColumn != kColumnLyrics) {
        Beep();
        return 0;
    }
    Notify(kNotifyBeginChange);
    SaveUndo(row);
    Row& r = m_rows[static_cast<size_t>(row)];
    RemoveLyricElement(*r.lyric, m_focusElement, GetRowLanguage(row), 1);
    // Removing an element can change the phoneme-edit mark, so the protect flag is read back from
    // the lyric.
    r.protect = r.lyric->GetPhonemeEditMark() != 0;
    r.modified = true;
    ++m_changes;
    // Focus moves to the new last element when the deleted one was last, and becomes -1 when no
    // element is left.
    m_focusElement = std::min(m_focusElement, r.lyric->GetElementCount() - 1);
    RefreshRow(row);
    Notify(kNotifyChanged);
    return 1;
}

int CLyricsEventListCtrl::ToggleProtect()
{
    const int row = GetFocusItem();
    if (row < 0) {
        Beep();
        return 0;
    }
    Notify(kNotifyBeginChange);
    SaveUndo(row);
    Row& r = m_rows[static_cast<size_t>(row)];
    r.protect = !r.protect;
    // The flag is written into the lyric as well, so it reaches the track through CommitToTrack.
    r.lyric->SetPhonemeEditMark(r.protect ? 1 : 0);
    r.modified = true;
    ++m_changes;
    RefreshRow(row);
    Notify(kNotifyChanged);
    return 1;
}

int CLyricsEventListCtrl::SwapUndo(int nextState)
{
    if (!ValidRowIndex(m_undoRow)) {
        Beep();
        return 0;
    }
    Notify(kNotifyBeginChange);
    // Swapping, rather than copying, puts the replaced row into the record, so a second swap
    // restores it: Undo moves to state 2 and Redo moves back to state 1.
    std::swap(m_rows[static_cast<size_t>(m_undoRow)], m_undoRecord);
    m_undoState = nextState;
    RefreshRow(m_undoRow);
    if (m_undoRow != GetFocusItem()) {
        SetFocusCell(m_undoRow, m_undoColumn, m_undoElement);
    } else {
        LayoutRow(m_undoRow);
        int column = m_undoColumn;
        int element = m_undoElement;
        // A focus that was saved outside the text columns is moved to the first lyric element when
        // the undone row is already focused.
        if (column != kColumnLyrics && column != kColumnPhonemes) {
            column = kColumnLyrics;
            element = 0;
        }
        SetFocusElement(column, std::clamp(element, 0, std::max(0, ElementCount(m_undoRow) - 1)));
    }
    ++m_changes;
    Notify(kNotifyChanged);
    return 1;
}

int CLyricsEventListCtrl::Undo()
{
    if (m_undoState != 1) {
        Beep();
        return 0;
    }
    return SwapUndo(2);
}

int CLyricsEventListCtrl::Redo()
{
    if (m_undoState != 2) {
        Beep();
        return 0;
    }
    return SwapUndo(1);
}

int CLyricsEventListCtrl::CommitToTrack()
{
    if (m_track == nullptr) return 0;
    POSITION pos = m_track->GetFirstNotePosition();
    size_t index = 0;
    while (pos && index < m_rows.size()) {
        CEditNoteItem* note = m_track->GetNextNote(pos);
        // Notes without a lyric are skipped in the same way as in Initialize, so the nth lyric
        // note meets the nth row.
        if (note == nullptr || note->GetLyric() == nullptr) continue;
        const Row& row = m_rows[index++];
        // When a note's clock or note number differs from its row, the method returns 0; the rows
        // before that one have already been copied.
        if (note->GetClock() != row.position || note->GetNoteNumber() != row.noteNumber) return 0;
        // The modified flag is passed with each row's elements.
        note->GetLyric()->CopyElementsFrom(row.lyric.get(), m_track->GetLanguageAt(note->GetClock()),
                                           row.modified ? 1 : 0);
    }
    // A track that lost notes behind the list cannot take the remaining rows.
    return index == m_rows.size() ? 1 : 0;
}

int CLyricsEventListCtrl::MoveFocus(int delta)
{
    const int row = GetFocusItem();
    if (row < 0) {
        Beep();
        return 0;
    }
    const int count = ElementCount(row);
    int column = m_focusColumn;
    int element = m_focusElement + delta;
    // Moving right past the last lyric element jumps to the first phonetic element, and moving
    // left before the first phonetic element jumps to the last lyric element. With 3 elements,
    // lyric element 2 plus 1 gives phoneme element 0.
    if (column == kColumnLyrics) {
        if (element < 0) {
            element = 0;
        } else if (element >= count) {
            column = kColumnPhonemes;
            element = 0;
        }
    } else if (column == kColumnPhonemes) {
        if (element < 0) {
            column = kColumnLyrics;
            element = std::max(0, count - 1);
        } else if (element >= count) {
            element = std::max(0, count - 1);
        }
    } else {
        // From any other column, a left or right move lands on the first lyric element.
        column = kColumnLyrics;
        element = 0;
    }
    SetFocusElement(column, element);
    return 1;
}

int CLyricsEventListCtrl::BeginEdit()
{
    const int row = GetFocusItem();
    if (row < 0 || (m_focusColumn != kColumnLyrics && m_focusColumn != kColumnPhonemes) || m_focusElement < 0 ||
        m_focusElement >= ElementCount(row) || m_edit == nullptr) {
        Beep();
        return 0;
    }
    // The rectangles are rebuilt if they belong to another row, because the editor is placed over
    // the focused element's rectangle.
    if (m_layoutRow != row) LayoutRow(row);
    const QRect element = ElementRects(m_focusColumn)[static_cast<size_t>(m_focusElement)];
    const CLyricElement* e = m_rows[static_cast<size_t>(row)].lyric->GetElementAt(m_focusElement);
    m_editColumn = m_focusColumn;
    m_edit->setFont(m_focusColumn == kColumnLyrics ? m_lyricEditFont : m_phonemeEditFont);
    // The editor is 80 pixels wide and starts 2 pixels left of the element, whatever the element's
    // own width.
    m_edit->setGeometry(element.left() - 2, element.top(), 80, element.height());
    const QString text = Utf8(m_focusColumn == kColumnLyrics ? e->GetLyricString() : e->GetPhonemeString());
    m_edit->show();
    m_edit->Begin(&text, -1);
    m_edit->setModified(false);
    return 1;
}

int CLyricsEventListCtrl::EndEdit(bool commit)
{
    // Without a visible editor there is nothing to end, and the call counts as success.
    if (m_edit == nullptr || !m_edit->isVisible()) return 1;
    const int row = GetFocusItem();
    if (commit && m_edit->isModified() && row >= 0) {
        const std::string text = m_edit->text().toStdString();
        const int language = GetRowLanguage(row);
        int done = 0;
        if (m_editColumn == kColumnLyrics) {
            // An emptied text is replaced by the language's default lyric or default phoneme
            // rather than stored empty.
            done = SetElementLyric(row, m_focusElement, text.empty() ? CLyricObject::GetDefaultLyric(language) : text);
        } else {
            done = SetElementPhoneme(row, m_focusElement, text.empty() ? CLyricObject::GetDefaultPhoneme(language) : text,
                                     true, true);
        }
        // A refused text keeps the editor open and returns 0, and callers such as TabEdit and
        // OnLeftPress stop there.
        if (!done) {
            Beep();
            m_edit->Resume();
            return 0;
        }
    }
    if (m_edit->IsEditing()) m_edit->Cancel();
    m_edit->hide();
    m_editColumn = kColumnNone;
    setFocus(Qt::OtherFocusReason);
    return 1;
}

int CLyricsEventListCtrl::TabEdit(int delta)
{
    const int row = GetFocusItem();
    if (row < 0 || (m_focusColumn != kColumnLyrics && m_focusColumn != kColumnPhonemes)) {
        Beep();
        return 0;
    }
    // The current edit is committed first; a refused text stops the move.
    if (m_edit != nullptr && m_edit->isVisible() && !EndEdit(true)) return 0;
    const int element = m_focusElement + delta;
    // Tabbing past either end beeps and does not wrap to the other column or to another row.
    if (element < 0 || element >= ElementCount(row)) {
        Beep();
        EndEdit(false);
        return 0;
    }
    SetFocusElement(m_focusColumn, element);
    return BeginEdit();
}

void CLyricsEventListCtrl::OnEditCommand(int code)
{
    if (code != kInPlaceEditEnded || m_edit == nullptr) return;
    switch (m_edit->EndReasonCode()) {
    case CInPlaceEdit::kEnter:
        EndEdit(true);
        break;
    case CInPlaceEdit::kTab:
        TabEdit(1);
        break;
    default:  // Escape, focus lost, wheel: the typed text is dropped
        m_edit->hide();
        m_editColumn = kColumnNone;
        break;
    }
}

bool CLyricsEventListCtrl::OnKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    if (ctrl) {
        if (key == Qt::Key_Z) {
            Undo();
        } else if (key == Qt::Key_Y) {
            Redo();
        } else if (key == Qt::Key_Home || key == Qt::Key_End) {
            // Ctrl+Home and Ctrl+End go to the base list's key handling; Ctrl+Z and Ctrl+Y are
            // handled here.
            return PreTranslateKey(key, modifiers);
        }
        return true;  // other Ctrl keys are swallowed
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        BeginEdit();
        return true;
    case Qt::Key_Escape:
        Beep();
        return true;
    case Qt::Key_Tab:
        TabEdit(1);
        return true;
    case Qt::Key_Backtab:
        TabEdit(-1);
        return true;
    case Qt::Key_Left:
        MoveFocus(-1);
        return true;
    case Qt::Key_Right:
        MoveFocus(1);
        return true;
    case Qt::Key_Delete:
        DeleteFocusElement();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int focus = GetFocusItem();
        if (focus < 0) return false;
        const int next = std::clamp(focus + (key == Qt::Key_Up ? -1 : 1), 0, GetRowCount() - 1);
        // The target row is laid out and the element clamped to its count before the base list
        // moves focus; the row that actually has focus is then laid out again.
        LayoutRow(next);
        if (m_focusColumn == kColumnLyrics || m_focusColumn == kColumnPhonemes) {
            m_focusElement = std::clamp(m_focusElement, 0, std::max(0, ElementCount(next) - 1));
        }
        PreTranslateKey(key, modifiers);
        LayoutRow(GetFocusItem());
        Notify(kNotifyFocusChanged);
        return true;
    }
    default:
        return PreTranslateKey(key, modifiers);
    }
}

void CLyricsEventListCtrl::HitFocusRow(QPoint at, int& column, int& element) const
{
    column = kColumnNone;
    element = -1;
    const int row = GetFocusItem();
    if (row < 0) return;
    // A point inside the item itself is taken as a hit on the protect mark.
    if (IsPointInItem(at, row)) {
        column = kColumnProtect;
        return;
    }
    for (int c = 0; c < GetColumnCount(); ++c) {
        QRect cell;
        GetSubItemRect(row, c, LVIR_BOUNDS, cell);
        if (!cell.contains(at)) continue;
        column = c;
        if (c == kColumnLyrics || c == kColumnPhonemes) {
            const std::vector<QRect>& rects = ElementRects(c);
            // When rectangles overlap, the last element that contains the point wins.
            for (size_t e = 0; e < rects.size(); ++e) {
                if (rects[e].contains(at)) element = static_cast<int>(e);
            }
        }
        return;
    }
}

void CLyricsEventListCtrl::OnLeftPress(QPoint at)
{
    // A click first commits any open edit, so clicking elsewhere saves the typed text.
    if (m_edit != nullptr && m_edit->isVisible() && !EndEdit(true)) return;  // a refused text swallows the press
    setFocus(Qt::MouseFocusReason);
    if (!GetItemsRect().contains(at)) return;
    const int row = HitTest(at);
    if (row < 0) return;
    if (row != GetFocusItem()) {
        LayoutRow(row);
        SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    int column = kColumnNone;
    int element = -1;
    HitFocusRow(at, column, element);
    if (column == kColumnProtect) {
        ToggleProtect();
        // A click on the mark both toggles it and moves focus there.
        SetFocusElement(kColumnProtect, 0);
    } else if (column == kColumnLyrics || column == kColumnPhonemes) {
        // A click on a text cell between elements keeps the current element index, clamped to this
        // row's count.
        SetFocusElement(column, element < 0 ? std::clamp(m_focusElement, 0, std::max(0, ElementCount(row) - 1)) : element);
    } else if (column != kColumnNone) {
        SetFocusElement(column, 0);
    }
    update();
}

void CLyricsEventListCtrl::OnDoubleClick(QPoint at)
{
    int column = kColumnNone;
    int element = -1;
    HitFocusRow(at, column, element);
    if ((column == kColumnLyrics || column == kColumnPhonemes) && element >= 0) {
        SetFocusElement(column, element);
        BeginEdit();
        return;
    }
    // Double-clicks on the protect mark are ignored, because the first click has already toggled
    // it.
    if (column == kColumnProtect) return;
    Notify(NM_DBLCLK);
}

void CLyricsEventListCtrl::keyPressEvent(QKeyEvent* event)
{
    if (!OnKey(event->key(), event->modifiers())) QWidget::keyPressEvent(event);
}

void CLyricsEventListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // A press with any other button closes the editor and drops its text.
        if (m_edit != nullptr && m_edit->isVisible()) EndEdit(false);
        return;
    }
    const QPoint at = event->position().toPoint();
    // Presses on a border or outside the item area go to the base grid's handling.
    if (BorderAt(at) >= 0 || !GetItemsRect().contains(at)) {
        CGridWnd::mousePressEvent(event);
        return;
    }
    OnLeftPress(at);
    Notify(NM_CLICK);
}

void CLyricsEventListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    if (BorderAt(at) >= 0) {
        CGridWnd::mouseDoubleClickEvent(event);
        return;
    }
    OnDoubleClick(at);
}

void CLyricsEventListCtrl::paintEvent(QPaintEvent* event)
{
    CGridWnd::paintEvent(event);
    const int row = GetFocusItem();
    // The mark is drawn only when the cached rectangles belong to the focused row and a text
    // column has focus.
    if (row < 0 || row != m_layoutRow || (m_focusColumn != kColumnLyrics && m_focusColumn != kColumnPhonemes)) return;
    const std::vector<QRect>& rects = ElementRects(m_focusColumn);
    if (m_focusElement < 0 || m_focusElement >= static_cast<int>(rects.size())) return;
    // The focused element is marked with the focus colour, one pixel right and down.
    QPainter painter(this);
    painter.setClipRect(GetItemsRect());
    painter.setPen(QColor(0, 255, 214));
    painter.drawRect(rects[static_cast<size_t>(m_focusElement)].adjusted(0, 1, 0, -1));
}
