// The piano roll's text entry in place: the entry box over a lyric or phonetic element, its
// ending (commit, then Tab moves on), setting a lyric's text with the English word division,
// moving the entry between elements, and converting the track's lyrics to phonetic symbols.
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <algorithm>

#include "editor/controls/ControlIds.h"
#include "editor/controls/InPlaceEdit.h"
#include "editor/score/PianoRoll.h"
#include "editor/score/PianoRollOwner.h"
#include "editor/score/ScoreGeometry.h"
#include "editor/score/TimeRuler.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/SampaTransformer.h"

namespace {

// Notes whether the key that ends the box is Shift+Tab: the box itself only says "Tab".
class EntryKeyWatch : public QObject {
public:
    explicit EntryKeyWatch(bool* backTab) : m_backTab(backTab) {}

protected:
    // Records the direction on each Tab or Backtab press but never consumes the event, so the box
    // still sees the key and ends on Tab. Other keys leave the flag unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab) {
                *m_backTab = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Points at the roll's m_entryBackTab, which OpenEntry resets to false for each new box.
    bool* m_backTab;
};

}  // namespace

// The element's clock is the note's clock plus the element's offset. Example: a note at 960 with
// offset 120 gives 1080; a note without a lyric gives its own clock.
uint32_t CPianoRoll::ElementClock(CEditNoteItem* note, int element) const
{
    CEditLyric* lyric = note->GetLyric();
    return note->GetClock() + (lyric ? lyric->GetElementOffset(element) : 0);
}

// Returns a null rect when there is no note or no label. Otherwise the label's rect is widened or
// narrowed to a fixed width of 80.
QRect CPianoRoll::EntryRect(int kind, POSITION pos, int element)
{
    CEditNoteItem* note = AsNote(pos);
    if (!note) return QRect();
    const NoteLayout l = LayoutNote(ItemRect(note));
    QRect r = kind == kPartLyric ? LyricLabelRect(note, l, element) : PhonemeLabelRect(note, l, element);
    if (r.isNull()) return r;
    r.setWidth(80);
    return r;
}

int CPianoRoll::BeginLyricEntry(POSITION note, int element)
{
    return OpenEntry(kPartLyric, note, element);
}

int CPianoRoll::BeginPhonemeEntry(POSITION note, int element)
{
    return OpenEntry(kPartPhoneme, note, element);
}

// Any open box is destroyed first, so at most one entry box exists. Returns 0 for an element index
// outside the lyric, or when the box cannot be placed.
int CPianoRoll::OpenEntry(int kind, POSITION pos, int element)
{
    DestroyEntryBox();
    CEditNoteItem* note = AsNote(pos);
    QWidget* parent = m_owner ? m_owner->Window() : nullptr;
    if (!note || !note->GetLyric() || element < 0 || element >= note->GetLyric()->GetElementCount() || !parent) return 0;
    QRect r = EntryRect(kind, pos, element);
    if (r.isNull()) return 0;
    // Pages until the box is inside the roll; a page that moves nothing ends the search (a roll
    // narrower than the box, or the view at its end).
    auto scrolled = [&](int dx, int dy) {
        const QRect before = r;
        m_owner->ScrollPage(dx, dy);
        r = EntryRect(kind, pos, element);
        return r != before && !r.isNull();
    };
    // Scrolls toward whichever side the box overflows. Scrolling right stops once the box's left
    // edge would leave the roll, so a box wider than the visible area is never pushed off its left
    // side.
    if (r.left() < m_roll.left()) {
        while (r.left() < m_roll.left() && scrolled(-1, 0)) {}
    } else {
        while (Right(r) > RollRight() && r.left() > m_roll.left() && scrolled(1, 0)) {}
    }
    if (r.top() < m_roll.top()) {
        while (r.top() < m_roll.top() && scrolled(0, -1)) {}
    } else {
        while (r.y() + r.height() > RollBottom() && r.top() > m_roll.top() && scrolled(0, 1)) {}
    }
    if (r.isNull()) return 0;

    // The entry's kind, element and note are stored before the box exists; OnEntryEnd reads them
    // back when the box ends.
    m_entryKind = kind;
    m_entryElement = element;
    m_entryNote = pos;
    m_entryBackTab = false;
    auto* box = new CInPlaceEdit(parent);
    SetDlgCtrlID(box, kEntryId);
    box->setFrame(true);
    box->SetBkColor(QColor(0xF0, 0xF0, 0xF0));
    box->setFont(m_font9);
    // Tab ends the entry; the end reason then tells OnEntryEnd to move to the neighbouring
    // element.
    box->SetTabEnds(true);
    box->SetIgnoreWheel(false);
    box->setGeometry(r);
    m_entryFilter = std::make_unique<EntryKeyWatch>(&m_entryBackTab);
    box->installEventFilter(m_entryFilter.get());
    // The box is the context of the connection, so the connection goes away with the box.
    QObject::connect(box, &CInPlaceEdit::command, box, [this](int id, int code) {
        // The box reports to its window, which ends the entry; a roll without one ends it here.
        if (code == kInPlaceEditEnded && !(m_owner && m_owner->NotifyEditEnded(id))) OnEntryEnd(id);
    });
    m_entryBox = box;
    CEditLyric* lyric = note->GetLyric();
    const QString text = QString::fromStdString(kind == kPartLyric ? lyric->GetLyricString(element) : lyric->GetPhonemeString(element));
    box->show();
    // The text is loaded first and the modified flag is cleared afterwards, so only the user's own
    // typing counts as a change.
    box->Begin(&text, 0);
    box->setModified(false);
    return 1;
}

void CPianoRoll::DestroyEntryBox()
{
    // m_entryBox is cleared before the box is torn down, so an end reported during teardown finds
    // no box. The QPointer skips a box that is already deleted.
    QPointer<CInPlaceEdit> box = m_entryBox;
    m_entryBox = nullptr;
    if (box) {
        // Cancelled first: hiding the focused box would end it once more through focus loss.
        box->Cancel();
        // The box is disconnected before it is hidden, so no further end report reaches
        // OnEntryEnd.
        QObject::disconnect(box, &CInPlaceEdit::command, nullptr, nullptr);
        if (m_entryFilter) box->removeEventFilter(m_entryFilter.get());
        box->hide();
        // Deletion is deferred because this can run inside the box's own command signal, through
        // OnEntryEnd and CancelEntry.
        box->deleteLater();
    }
    m_entryFilter.reset();
}

void CPianoRoll::CancelEntry()
{
    DestroyEntryBox();
    m_entryKind = 0;
    m_entryElement = -1;
    m_entryNote = nullptr;
}

int CPianoRoll::OnEntryEnd(int id)
{
    // Acts once per box: a second report of the same end finds the box gone or a new one open.
    if (id != kEntryId || !m_entryBox || m_entryBox->IsEditing()) return 0;
    // Every value is copied out first, because CancelEntry below destroys the box and clears the
    // entry state.
    const int reason = m_entryBox->EndReasonCode();
    const bool modified = m_entryBox->isModified();
    const std::string text = m_entryBox->text().toStdString();
    const bool back = m_entryBackTab;
    const int kind = m_entryKind;
    const POSITION pos = m_entryNote;
    const int element = m_entryElement;
    if (modified) {
        if (kind == kPartLyric) {
            // A lyric ended with Shift+Tab passes step -1, and any other end passes 1. This
            // decides where SetLyricText leaves the selection.
            CommitLyric(pos, element, text, reason == CInPlaceEdit::kTab && back ? -1 : 1);
        } else {
            CommitPhoneme(pos, element, text);
        }
        m_lastEntryKind = kind;
    }
    CancelEntry();
    // The move happens after the old box is gone; MoveEntry opens the next box itself.
    if (reason == CInPlaceEdit::kTab) MoveEntry(back ? -1 : 1);
    return 1;
}

// Converts the whole sequence at the master's initial tempo, or the default tempo without a
// master. Status text is shown only when something was converted.
int CPianoRoll::TransformLyrics(const CEditNoteItem* typed)
{
    if (!m_current) return 0;
    CMasterTrack* master = m_ruler ? m_ruler->GetMasterTrack() : nullptr;
    const uint32_t tempo = master ? master->GetInitialTempo() : CMasterTrack::kDefaultTempo;
    CxSampaTransformer transformer;
    const int converted = transformer.DoTransform(m_current->GetSequenceObject(), tempo);
    if (converted && m_owner) m_owner->ShowStatusText(UnconvertedText(transformer.GetUnconverted(), typed));
    return converted;
}

// With a typed note, only misses at that note's clock are reported. Language 1 is named English
// and any other value Japanese. Example: three misses and no typed note give "3 lyrics are not in
// the singer's language…".
std::string CPianoRoll::UnconvertedText(const std::vector<CxSampaTransformer::TUnconverted>& missed,
                                        const CEditNoteItem* typed)
{
    const auto languageName = [](int language) { return std::string(language == 1 ? "English" : "Japanese"); };
    std::vector<const CxSampaTransformer::TUnconverted*> shown;
    for (const CxSampaTransformer::TUnconverted& u : missed) {
        if (!typed || u.clock == typed->GetClock()) shown.push_back(&u);
    }
    if (shown.empty()) return {};
    const CxSampaTransformer::TUnconverted& first = *shown.front();
    const std::string sung = CLyricObject::GetDefaultPhoneme(first.language);
    if (typed) {
        return "\"" + first.lyric + "\" is not " + languageName(first.language) + ": the " +
               languageName(first.language) + " singer sings \"" + sung + "\" for it. Give the note a " +
               languageName(1 - first.language) + " singer (Singer lane), or type a " +
               languageName(first.language) + " lyric.";
    }
    return std::to_string(shown.size()) + " lyric" + (shown.size() == 1 ? " is" : "s are") +
           " not in the singer's language and sing the default vowel (the first: \"" + first.lyric + "\", " +
           languageName(first.language) + " singer).";
}

// Returns 1 only when the conversion converted something, yet the step is committed either way
// once the text was set.
int CPianoRoll::CommitLyric(POSITION pos, int element, const std::string& text, int step)
{
    if (!m_current || !AsNote(pos)) return 0;
    auto action = m_current->BeginEdit(9, 1);
    if (!SetLyricText(pos, element, text, step)) return 0;  // the action is dropped unused
    // The text is in the track whether or not its symbols could be made: the step is kept either
    // way, so that the change can be undone and is saved.
    const int converted = TransformLyrics(AsNote(pos));
    m_current->CommitEdit(std::move(action));
    InvalidateAll(true);
    return converted ? 1 : 0;
}

// The phoneme is set in the language in force at the element's clock, not at the note's start.
int CPianoRoll::CommitPhoneme(POSITION pos, int element, const std::string& text)
{
    CEditNoteItem* note = AsNote(pos);
    if (!m_current || !note || !note->GetLyric()) return 0;
    auto action = m_current->BeginEdit(9, 1);
    const int language = m_current->GetLanguageAt(ElementClock(note, element));
    if (!note->GetLyric()->SetElementPhoneme(element, text, language)) return 0;
    note->GetLyric()->ModifyPhonemeFlags(element, kFlagSelected, 0);
    m_current->CommitEdit(std::move(action));
    Invalidate(ItemArea(note), true);
    return 1;
}

// The typed text is divided into syllables only for an English singer, a lyric of at most one
// element, and text without a hyphen.
int CPianoRoll::SetLyricText(POSITION pos, int element, const std::string& text, int step)
{
    CEditNoteItem* note = AsNote(pos);
    if (!m_current || !note || !note->GetLyric()) return 0;
    CEditLyric* lyric = note->GetLyric();
    if (element < 0 || element >= lyric->GetElementCount()) return 0;
    const uint32_t clock = ElementClock(note, element);
    const int language = m_current->GetLanguageAt(clock);

    std::vector<std::string> syllables;
    if (language == 1 && lyric->GetElementCount() < 2 && text.find('-') == std::string::npos) {
        CxSyllableDivider divider;
        if (divider.Create()) divider.DoDivide(syllables, text);
    }
    std::vector<CEditNoteItem*> receivers;
    if (syllables.size() > 1) {
        // This note and the ones after it, up to a singer of another language.
        POSITION walk = pos;
        // The walk starts at pos, so this note is the first receiver. Singers at or before the
        // element's clock are skipped. Example: two syllables go to this note and the next note.
        while (CEditItem* item = m_current->GetNextItem(walk, kItemNote | kItemSinger)) {
            if (item->GetType() == kItemSinger) {
                if (item->GetClock() > clock && m_current->GetLanguageAt(item->GetClock()) != 1) break;
                continue;
            }
            receivers.push_back(static_cast<CEditNoteItem*>(item));
            if (receivers.size() == syllables.size()) break;
        }
        // When too few notes follow, the division is dropped and the whole text goes into the one
        // element.
        if (receivers.size() < syllables.size()) {
            syllables.clear();
            receivers.clear();
        }
    }

    POSITION selectPos = pos;
    int selectElement = element;
    if (syllables.size() > 1) {
        for (size_t i = 0; i < syllables.size(); ++i) {
            CEditLyric* target = receivers[i]->GetLyric();
            // Each receiver's lyric is reset to its syllable. The first receiver without a lyric,
            // or whose reset fails, ends this with 0.
            if (!target || !target->ResetLyric(syllables[i], 1)) return 0;
        }
        // Moving forward leaves the selection on the last receiver, so the next Tab goes past the
        // divided word.
        if (step > 0) {
            selectPos = receivers.back();
            selectElement = 0;
        }
    } else {
        const int before = lyric->GetElementCount();
        if (!lyric->SetElementLyric(element, text, language)) return 0;
        // If the text split the element, the selection moves to the last new element. Example:
        // element 2 with the count going from 3 to 5 gives 4.
        if (step > 0) selectElement = std::max(0, element + lyric->GetElementCount() - before);
    }
    // The selected targets are collected before any of them is changed, so the walk does not see
    // its own changes. Then only the lyric element stays selected.
    if (step != 0) {
        std::vector<Target> selected;
        ForEachTarget([&](const Target& t) {
            if (IsSelected(t.part, t.element, t.pos)) selected.push_back(t);
        });
        for (const Target& t : selected) ModifyTargetSelection(t, false);
        ModifyTargetSelection({kPartLyric, selectElement, selectPos}, true);
    }
    return 1;
}

// Moves one element in the direction of step. Past either end of the note it jumps to the nearest
// note whose lyric has elements, skipping notes without one. Returns 0 at the track's edge.
int CPianoRoll::MoveEntry(int step)
{
    if (!m_current) return 0;
    const Target t = FindSelected();
    if (t.part != kPartLyric && t.part != kPartPhoneme) return 0;
    CEditNoteItem* note = AsNote(t.pos);
    if (!note || !note->GetLyric()) return 0;
    POSITION pos = t.pos;
    int element = t.element + step;
    if (element < 0) {
        POSITION walk = t.pos;
        m_current->GetPrevItem(walk, kItemNote);  // this note
        CEditNoteItem* prev = nullptr;
        while (CEditItem* item = m_current->GetPrevItem(walk, kItemNote)) {
            auto* n = static_cast<CEditNoteItem*>(item);
            if (n->GetLyric() && n->GetLyric()->GetElementCount() > 0) {
                prev = n;
                break;
            }
        }
        if (!prev) return 0;
        pos = prev;
        element = prev->GetLyric()->GetElementCount() - 1;
    } else if (element >= note->GetLyric()->GetElementCount()) {
        POSITION walk = t.pos;
        m_current->GetNextItem(walk, kItemNote);  // this note
        CEditNoteItem* next = nullptr;
        while (CEditItem* item = m_current->GetNextItem(walk, kItemNote)) {
            auto* n = static_cast<CEditNoteItem*>(item);
            if (n->GetLyric() && n->GetLyric()->GetElementCount() > 0) {
                next = n;
                break;
            }
        }
        if (!next) return 0;
        pos = next;
        element = 0;
    }
    // The selection follows the entry, since FindSelected is how the next move finds its starting
    // point.
    Select(t.part, t.element, t.pos, false);
    Select(t.part, element, pos, true);
    return OpenEntry(t.part, pos, element);
}

// Requires a first singer with an icon object. The whole conversion is one undo step, committed
// only when something was converted.
int CPianoRoll::ConvertAllLyrics()
{
    if (!m_current) return 0;
    POSITION pos = m_current->GetFirstSingerPosition();
    CEditSingerItem* singer = pos ? m_current->GetNextSinger(pos) : nullptr;
    if (!singer || !singer->GetIconObject()) return 0;
    auto action = m_current->BeginEdit(9, 1);
    if (!TransformLyrics()) return 0;
    m_current->CommitEdit(std::move(action));
    InvalidateAll(true);
    return 1;
}
