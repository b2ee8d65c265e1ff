// The piano roll's selection (targets, counts, Shift ranges), deletion, the clipboard operations,
// overlap removal and the dynamics mode switch.
#include <algorithm>
#include <map>

#include "editor/model/EditorCaption.h"
#include "editor/model/LocalClipboard.h"
#include "editor/score/PianoRoll.h"
#include "editor/score/PianoRollOwner.h"
#include "editor/score/TimeRuler.h"
#include "platform/MessageBox.h"
#include "seqlib/model/PexBuffers.h"

namespace {

// The flag word of a target, read and changed.
uint32_t TargetFlags(uint16_t part, int element, POSITION pos)
{
    // A null position has no flags. The lyric, phoneme, head, tail and vibrato parts exist only on
    // note items, so on an icon item they read 0.
    if (!pos) return 0;
    auto* note = pos->GetType() == kItemNote ? static_cast<CEditNoteItem*>(pos) : nullptr;
    switch (part) {
    case CPianoRoll::kPartNote:
    case CPianoRoll::kPartIconItem: return pos->GetFlags();
    case CPianoRoll::kPartLyric: return note && note->GetLyric() ? note->GetLyric()->GetLyricFlags(element) : 0;
    case CPianoRoll::kPartPhoneme: return note && note->GetLyric() ? note->GetLyric()->GetPhonemeFlags(element) : 0;
    case CPianoRoll::kPartHead: return note ? note->GetNoteHeadIconFlags(0xFFFFFFFF) : 0;
    case CPianoRoll::kPartTail: return note ? note->GetNoteTailIconFlags(0xFFFFFFFF) : 0;
    case CPianoRoll::kPartVibrato: return note ? note->GetVibratoIconFlags(0xFFFFFFFF) : 0;
    default: return 0;
    }
}

// Changes are dropped silently when the target is missing: a lyric or phoneme index outside the
// element count, a head, tail or vibrato part with no icon attached, or an unknown part.
void ModifyTarget(uint16_t part, int element, POSITION pos, uint32_t set, uint32_t clear)
{
    if (!pos) return;
    auto* note = pos->GetType() == kItemNote ? static_cast<CEditNoteItem*>(pos) : nullptr;
    switch (part) {
    case CPianoRoll::kPartNote:
    case CPianoRoll::kPartIconItem: pos->ModifyFlags(set, clear); break;
    case CPianoRoll::kPartLyric:
        if (note && note->GetLyric() && element >= 0 && element < note->GetLyric()->GetElementCount()) {
            note->GetLyric()->ModifyLyricFlags(element, set, clear);
        }
        break;
    case CPianoRoll::kPartPhoneme:
        if (note && note->GetLyric() && element >= 0 && element < note->GetLyric()->GetElementCount()) {
            note->GetLyric()->ModifyPhonemeFlags(element, set, clear);
        }
        break;
    case CPianoRoll::kPartHead:
        if (note && note->GetNoteHeadIcon()) note->ModifyNoteHeadIconFlags(set, clear);
        break;
    case CPianoRoll::kPartTail:
        if (note && note->GetNoteTailIcon()) note->ModifyNoteTailIconFlags(set, clear);
        break;
    case CPianoRoll::kPartVibrato:
        if (note && note->GetVibratoIcon()) note->ModifyVibratoIconFlags(set, clear);
        break;
    default: break;
    }
}

}  // namespace

// Visits targets in track order. An icon item gives one target. A note gives its own target, then
// one per lyric element, then one per phoneme element with the same indices, then its head, tail
// and vibrato icons when attached. Callers rely on this order, for example FindSelected's "first".
void CPianoRoll::ForEachTarget(const std::function<void(const Target&)>& f) const
{
    if (!m_current) return;
    POSITION pos = m_current->GetFirstItemPosition(kItemNote | kItemIcon);
    while (pos) {
        // GetNextItem advances pos to the following item, so the item's own position is kept first
        // and carried by every target built from it.
        POSITION here = pos;
        CEditItem* item = m_current->GetNextItem(pos, kItemNote | kItemIcon);
        if (item->GetType() == kItemIcon) {
            f({kPartIconItem, -1, here});
            continue;
        }
        auto* note = static_cast<CEditNoteItem*>(item);
        f({kPartNote, -1, here});
        const int count = note->GetLyric() ? note->GetLyric()->GetElementCount() : 0;
        for (int i = 0; i < count; ++i) f({kPartLyric, i, here});
        for (int i = 0; i < count; ++i) f({kPartPhoneme, i, here});
        if (note->GetNoteHeadIcon()) f({kPartHead, -1, here});
        if (note->GetNoteTailIcon()) f({kPartTail, -1, here});
        if (note->GetVibratoIcon()) f({kPartVibrato, -1, here});
    }
}

void CPianoRoll::ModifyTargetSelection(const Target& t, bool select)
{
    ModifyTarget(t.part, t.element, t.pos, select ? kFlagSelected : 0, select ? 0 : kFlagSelected);
}

bool CPianoRoll::IsSelected(uint16_t part, int element, POSITION pos) const
{
    return (TargetFlags(part, element, pos) & kFlagSelected) != 0;
}

int CPianoRoll::Select(uint16_t part, int element, POSITION pos, bool select)
{
    if (!pos) return 0;
    ModifyTarget(part, element, pos, select ? kFlagSelected : 0, select ? 0 : kFlagSelected);
    // Returns 1 for any non-null position, even when the flag was already as asked or the target
    // does not exist; only the target's rectangle is repainted.
    Invalidate(TargetRect(part, element, pos), false);
    return 1;
}

int CPianoRoll::SelectOnly(uint16_t part, int element, POSITION pos)
{
    // The other selected targets are gathered first and deselected after the walk, so no flags
    // change while ForEachTarget is still iterating.
    std::vector<Target> others;
    ForEachTarget([&](const Target& t) {
        if ((t.part != part || t.element != element || t.pos != pos) && IsSelected(t.part, t.element, t.pos)) {
            others.push_back(t);
        }
    });
    for (const Target& t : others) Select(t.part, t.element, t.pos, false);
    return Select(part, element, pos, true);
}

int CPianoRoll::SelectAll(bool select)
{
    if (!m_current) return 0;
    ForEachTarget([&](const Target& t) {
        // Tails are left untouched in both directions, so select-all never selects a tail icon and
        // deselect-all leaves a selected tail selected.
        if (t.part != kPartTail) ModifyTarget(t.part, t.element, t.pos, select ? kFlagSelected : 0, select ? 0 : kFlagSelected);
    });
    InvalidateAll(false);
    return 1;
}

void CPianoRoll::DeselectAllButNotes()
{
    // Only parts of notes and icon items lose their selection here; note selection is kept.
    ForEachTarget([&](const Target& t) {
        if (t.part != kPartNote && IsSelected(t.part, t.element, t.pos)) Select(t.part, t.element, t.pos, false);
    });
}

int CPianoRoll::GetSelectionCounts(SelectionCounts* out) const
{
    SelectionCounts c;
    // first starts above any clock, so when no note or icon is selected first > last and the span
    // comes out 0.
    uint32_t first = 0xFFFFFFFF;
    uint32_t last = 0;
    ForEachTarget([&](const Target& t) {
        if (!IsSelected(t.part, t.element, t.pos)) return;
        switch (t.part) {
        case kPartNote: ++c.notes; break;
        case kPartIconItem: ++c.icons; break;
        case kPartLyric: ++c.lyrics; break;
        case kPartPhoneme: ++c.phonemes; break;
        case kPartHead: ++c.heads; break;
        case kPartTail: ++c.tails; break;
        case kPartVibrato: ++c.vibratos; break;
        default: break;
        }
        // The span covers only selected notes and icon items. For example, notes at 480 (length
        // 240) and 960 (length 480) give first 480, last 1440, span 960.
        if (t.part == kPartNote || t.part == kPartIconItem) {
            first = std::min(first, t.pos->GetClock());
            last = std::max(last, t.pos->GetClock() + t.pos->GetLength());
        } else if (!t.pos->GetFlags(kFlagSelected)) {
            ++c.partsOfUnselectedNotes;
        }
    });
    c.span = first <= last ? last - first : 0;
    if (out) *out = c;
    // The total counts every selected target of every kind, including tails.
    return c.notes + c.icons + c.lyrics + c.phonemes + c.heads + c.tails + c.vibratos;
}

CPianoRoll::Target CPianoRoll::FindSelected(uint16_t part) const
{
    Target found;
    bool done = false;
    ForEachTarget([&](const Target& t) {
        // ForEachTarget cannot stop early, so done makes later matches ignored; kPartNone matches
        // any part. With no match the default Target is returned.
        if (done || (part != kPartNone && t.part != part)) return;
        if (IsSelected(t.part, t.element, t.pos)) {
            found = t;
            done = true;
        }
    });
    return found;
}

int CPianoRoll::CountSelected(uint32_t mask) const
{
    if (!m_current) return 0;
    int n = 0;
    POSITION pos = m_current->GetFirstItemPosition(mask);
    while (CEditItem* item = m_current->GetNextItem(pos, mask)) n += item->GetFlags(kFlagSelected) ? 1 : 0;
    return n;
}

int CPianoRoll::CountItems(uint32_t mask) const
{
    if (!m_current) return 0;
    int n = 0;
    POSITION pos = m_current->GetFirstItemPosition(mask);
    while (m_current->GetNextItem(pos, mask)) ++n;
    return n;
}

// Bits are set for what exists on the track, not what is selected: 128 when any icon item exists,
// 14 when any note exists, and 16, 32 and 64 when some note has a head, tail or vibrato icon.
uint8_t CPianoRoll::GetEditableFlags() const
{
    if (!m_current) return 0;
    uint8_t flags = 0;
    POSITION pos = m_current->GetFirstItemPosition(kItemNote | kItemIcon);
    while (CEditItem* item = m_current->GetNextItem(pos, kItemNote | kItemIcon)) {
        if (item->GetType() == kItemIcon) {
            flags |= 128;
            continue;
        }
        auto* note = static_cast<CEditNoteItem*>(item);
        flags |= 14;
        if (note->GetNoteHeadIcon()) flags |= 16;
        if (note->GetNoteTailIcon()) flags |= 32;
        if (note->GetVibratoIcon()) flags |= 64;
    }
    return flags;
}

// ---- deletion

int CPianoRoll::DeleteSelection()
{
    // A time selection takes precedence over target selection; its deletion goes to the owner, and
    // with no owner nothing is deleted.
    if (HasTimeSelection()) return m_owner ? m_owner->DeleteTimeRange() : 0;
    if (!m_current) return 0;
    // The undo snapshot is saved before anything is marked, so it holds the events as they were
    // before deletion.
    std::unique_ptr<CTrackEventUndoAction> action = m_current->CreateUndoAction(1);
    if (!action || !m_current->SaveEventsToUndoAction(action.get())) return 0;
    int marked = 0;
    ForEachTarget([&](const Target& t) {
        if (IsSelected(t.part, t.element, t.pos)) {
            ModifyTarget(t.part, t.element, t.pos, kFlagDelete, 0);
            ++marked;
        }
    });
    if (marked == 0) return 0;  // the action is released here, unused
    // On failure the delete marks are cleared from all notes and icon items, and the track is
    // otherwise left as it was.
    const int done = m_current->DeleteMarkedEvents(0);
    if (!done) {
        m_current->ModifyItemFlags(0, 0, kFlagDelete, kItemNote | kItemIcon);
        return 0;
    }
    // The hover/hit record is reset because it may point at items that no longer exist.
    m_hit = PianoRollHit{};
    InvalidateAll(true);
    return m_current->CommitEdit(std::move(action));
}

// ---- clipboard

bool CPianoRoll::CanCopy() const
{
    SelectionCounts c;
    const int total = GetSelectionCounts(&c);
    // A note/icon copy is allowed only when no selected part belongs to an unselected note. A
    // selected note plus a lyric of another, unselected note gives false.
    if ((c.notes || c.icons) && c.partsOfUnselectedNotes == 0) return true;
    // Otherwise exactly one selected target is allowed, and it must be a head or vibrato icon.
    return total == 1 && (c.heads == 1 || c.vibratos == 1);
}

int CPianoRoll::Copy(CLocalClipboard& clipboard)
{
    if (!m_current || !clipboard.GetEventBuffer()) return 0;
    SelectionCounts c;
    const int total = GetSelectionCounts(&c);
    CPexEventBuffer* buffer = clipboard.GetEventBuffer();
    int ok = 0;
    // The note-icon record is cleared on every copy and set only when a single note icon was
    // copied, so Paste sees it only while that copy is the latest.
    m_noteIconBuffer = nullptr;
    if (c.notes || c.icons) {
        buffer->RemoveAll();
        ok = m_current->CopySelection(buffer);
    } else if (total == 1 && (c.heads || c.vibratos)) {
        ok = m_current->CopySelectedNoteIcon(buffer);
        if (ok) {
            m_noteIconBuffer = buffer;
            m_noteIconIsVibrato = c.vibratos != 0;
        }
    }
    if (ok) {
        clipboard.SetRange(0, 0);
        clipboard.SetHasEvents(1);
    }
    return ok;
}

int CPianoRoll::Cut(CLocalClipboard& clipboard)
{
    if (!m_current || !clipboard.GetEventBuffer()) return 0;
    SelectionCounts c;
    const int total = GetSelectionCounts(&c);
    CPexEventBuffer* buffer = clipboard.GetEventBuffer();
    int ok = 0;
    m_noteIconBuffer = nullptr;
    if (c.notes || c.icons) {
        // The snapshot is taken before cutting and committed only when the cut succeeded; on
        // failure it is released unused.
        std::unique_ptr<CTrackEventUndoAction> action = m_current->CreateUndoAction(1);
        if (!action || !m_current->SaveEventsToUndoAction(action.get())) return 0;
        buffer->RemoveAll();
        ok = m_current->CutSelection(buffer, 0);
        if (ok) m_current->CommitEdit(std::move(action));
    } else if (total == 1 && (c.heads || c.vibratos)) {
        ok = m_current->CutSelectedNoteIcon(buffer);
        if (ok) {
            m_noteIconBuffer = buffer;
            m_noteIconIsVibrato = c.vibratos != 0;
        }
    }
    if (ok) {
        clipboard.SetRange(0, 0);
        clipboard.SetHasEvents(1);
        InvalidateAll(true);
    }
    return ok;
}

namespace {

// The span of a buffer's notes and icons, from the first start to the last end; and the number
// of entries.
uint32_t BufferSpan(CPexEventBuffer* buffer, int* entries = nullptr)
{
    uint32_t first = 0xFFFFFFFF;
    uint32_t last = 0;
    int count = 0;
    if (buffer) {
        buffer->SeekToBegin();
        uint32_t clock = 0;
        // Entry deltas accumulate into absolute clocks. Notes take their length from the note
        // record and icons from the attached icon. Other kinds count with length 0. For example, a
        // note at delta 0 of length 480 and an icon 960 later of length 240 give first 0, last
        // 1200, span 1200.
        for (uint32_t kind = buffer->SeekNext(); kind != kStatusAfterLast; kind = buffer->SeekNext()) {
            tagPexEventEntry entry{};
            buffer->ReadEvent(&entry);
            clock += entry.delta;
            ++count;
            uint32_t length = 0;
            if (kind == kEventNote) {
                if (const auto* d = dynamic_cast<const tagPexNoteEvent*>(buffer->GetRecord(entry.id))) length = d->length;
            } else if (kind == kEventIcon) {
                const auto* d = dynamic_cast<const tagPexDynamicsEvent*>(buffer->GetRecord(entry.id));
                if (d && d->icon.icon) length = d->icon.icon->GetLength();
            }
            first = std::min(first, clock);
            last = std::max(last, clock + length);
        }
    }
    if (entries) *entries = count;
    // An empty or null buffer leaves first above last and yields span 0 and 0 entries.
    return first <= last ? last - first : 0;
}

}  // namespace

bool CPianoRoll::HoldsNoteIcon(CLocalClipboard& clipboard) const
{
    int entries = 0;
    BufferSpan(clipboard.GetEventBuffer(), &entries);
    // True only while the clipboard's buffer is still the one Copy or Cut recorded for a note icon
    // and it still holds exactly one entry.
    return m_noteIconBuffer && m_noteIconBuffer == clipboard.GetEventBuffer() && entries == 1;
}

bool CPianoRoll::CanPaste(CLocalClipboard& clipboard) const
{
    if (!m_current || !m_ruler || !clipboard.HasSelectionEvents()) return false;
    // A note icon needs exactly one selected note to attach to. Other contents must fit from the
    // ruler cursor on. With the cursor at 1920 and a span of 960, both 1920 and 2880 must lie in
    // the song.
    if (HoldsNoteIcon(clipboard)) return CountSelected(kItemNote) == 1;
    const uint32_t cursor = m_ruler->m_cursorClock;
    return m_ruler->IsClockInSong(cursor) && m_ruler->IsClockInSong(cursor + BufferSpan(clipboard.GetEventBuffer()));
}

int CPianoRoll::Paste(CLocalClipboard& clipboard)
{
    if (!CanPaste(clipboard)) return 0;
    CPexEventBuffer* buffer = clipboard.GetEventBuffer();
    if (HoldsNoteIcon(clipboard)) {
        const bool vibrato = m_noteIconIsVibrato;
        // CanPaste has ensured exactly one note is selected, so this finds it.
        POSITION pos = m_current->FindItemWithFlags(kFlagSelected, kItemNote);
        auto* note = static_cast<CEditNoteItem*>(pos);
        const bool occupied = vibrato ? note->GetVibratoIcon() != nullptr : note->GetNoteHeadIcon() != nullptr;
        // The prompt appears only when the slot the icon would fill is taken; any answer but Yes
        // cancels the paste.
        if (occupied && cx::MessageBox("Icon already attached. Overwrite ?", kEditorCaption,
                                       cx::MB_YESNO | cx::MB_ICONEXCLAMATION) != cx::IDYES) {
            return 0;
        }
        const AutoVibratoSettings settings = m_owner ? m_owner->AutomaticVibrato() : AutoVibratoSettings{};
        // The high 16 bits are the denominator and the low 16 the numerator: 0x00040003 gives 3/4
        // = 0.75. Ratios above 1 are capped at 1.0, and a zero denominator gives 0.0.
        const uint32_t den = settings.lengthRatio >> 16;
        const double ratio = den ? std::min(1.0, static_cast<double>(settings.lengthRatio & 0xFFFF) / den) : 0.0;
        m_current->SetVibratoLengthRatio(ratio);
        const int ok = m_current->PasteNoteIcon(pos, buffer);
        InvalidateAll(true);
        return ok;
    }
    // Everything is deselected first, so the selection afterwards is whatever PasteEvents leaves
    // selected.
    SelectAll(false);
    const int ok = m_current->PasteEvents(m_ruler->m_cursorClock, 0, buffer, 1);
    InvalidateAll(true);
    return ok;
}

int CPianoRoll::InsertFromClipboard(uint32_t clock, CLocalClipboard& clipboard)
{
    if (!m_current || !clipboard.GetEventBuffer()) return 0;
    uint32_t start = 0, end = 0;
    clipboard.GetRange(&start, &end);
    SelectAll(false);
    // The clipboard's range start is passed as the source start of the insertion at clock.
    const int ok = m_current->InsertEventsFromBuffer(clock, start, clipboard.GetEventBuffer(), 0);
    InvalidateAll(true);
    return ok;
}

bool CPianoRoll::CanPasteAtCursor(CLocalClipboard& clipboard) const
{
    if (!m_ruler || !clipboard.HasRange()) return false;
    uint32_t start = 0, end = 0;
    clipboard.GetRange(&start, &end);
    // The range length end − start must fit before the song end: with start 480, end 1440 and the
    // cursor at 3840, the song must end at 4800 or later.
    return m_ruler->GetSongEndClock() >= m_ruler->m_cursorClock + (end - start);
}

// ---- overlaps and dynamics mode

int CPianoRoll::RemoveOverlaps()
{
    if (!m_current) return 0;
    auto action = m_current->BeginEdit(9, 1);
    bool changed = false;
    bool marked = false;
    // Walks neighbouring pairs: pos sits after note, and a copy advanced past next finds the
    // following note without disturbing the walk.
    POSITION pos = m_current->GetFirstNotePosition();
    CEditNoteItem* note = pos ? m_current->GetNextNote(pos) : nullptr;
    while (note) {
        POSITION nextPos = pos;
        CEditNoteItem* next = nextPos ? m_current->GetNextNote(nextPos) : nullptr;
        if (!next) break;
        const uint32_t end = note->GetClock() + note->GetLength();
        if (next->GetClock() < end) {
            // Two notes starting together: the earlier one in list order is marked for deletion.
            // Otherwise it is cut to end where the next starts; a note at 0 of length 960 followed
            // by one at 480 becomes length 480, with its lyric and vibrato refitted.
            if (next->GetClock() == note->GetClock()) {
                note->ModifyFlags(kFlagDelete, 0);
                marked = true;
            } else {
                note->SetLength(next->GetClock() - note->GetClock());
                if (CEditLyric* lyric = note->GetLyric()) lyric->SetNoteLength(note->GetLength());
                m_current->FitVibratoToNote(note);
            }
            changed = true;
        }
        note = next;
        pos = nextPos;
    }
    // When the marked notes cannot be deleted, the marks are cleared and the track is swapped with
    // the action from BeginEdit before returning 0.
    if (marked && !m_current->DeleteMarkedEvents(0)) {
        m_current->ModifyItemFlags(0, 0, kFlagDelete, kItemNote);
        if (action) m_current->SwapWithUndoAction(action.get());
        return 0;
    }
    // With no overlap found, the action from BeginEdit is dropped uncommitted.
    if (!changed) return 0;
    m_current->UpdateItemAttributes(kItemNote);
    m_current->CommitEdit(std::move(action));
    InvalidateAll(true);
    return 1;
}

int CPianoRoll::SetDynamicsMode(int mode)
{
    // Mode 0 switches back only the tracks now in mode 1 and reports 1 when at least one changed.
    if (mode == 0) {
        bool changed = false;
        for (auto& track : m_tracks) {
            if (track->GetDynamicsMode() != 1) continue;
            track->SetDynamicsMode(0);
            track->UpdateLength();
            track->SetModified(1);
            changed = true;
        }
        return changed ? 1 : 0;
    }
    // Without an owner the resolution is −1, so the points are built from the icons' own points.
    const int resolution = m_owner ? m_owner->DynamicsResolution() : -1;
    for (auto& track : m_tracks) {
        CBreakPointList points;
        track->BuildDynamicsFromIcons(&points, resolution);
        if (!points.empty()) {
            CBreakPointList* list = track->GetBreakPointList(19, 1);
            if (list) {
                // Merged in clock order; a point at a clock already in the list replaces its value.
                std::map<uint32_t, tagBreakPoint> merged;
                for (const tagBreakPoint& p : *list) merged[p.clock] = p;
                for (const tagBreakPoint& p : points) {
                    auto it = merged.find(p.clock);
                    if (it != merged.end()) {
                        // Only the value is replaced; the other fields of the existing point stay.
                        it->second.value = p.value;
                    } else {
                        merged[p.clock] = p;
                    }
                }
                list->clear();
                for (const auto& [clock, p] : merged) list->push_back(p);
            }
            // Icon items are removed only from tracks whose icons produced points; every track is
            // still switched to mode 1.
            track->ModifyItemFlags(0, kFlagDelete, 0, kItemIcon);
            track->DeleteMarkedEvents(0);
        }
        track->SetDynamicsMode(1);
        track->UpdateLength();
        track->SetModified(1);
    }
    InvalidateAll(true);
    // Reports 1 whenever there is any track, whether or not points were built.
    return m_tracks.empty() ? 0 : 1;
}
