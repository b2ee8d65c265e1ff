// The dialogs the piano roll opens on a note or an icon item (phonemes, note icon, vibrato,
// dynamics mark, crescendo), each confirmed change one undo step of the current track, and the
// registration of the selected icon as a user icon.
#include <algorithm>

#include "editor/model/EditorCaption.h"
#include "editor/model/UndoAction.h"
#include "editor/score/PianoRoll.h"
#include "editor/score/PianoRollOwner.h"
#include "editor/score/TimeRuler.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/ArdelDBManager.h"
#include "seqlib/icons/IconDynamics.h"
#include "seqlib/model/CrossReferenceMap.h"

namespace {

// Dialog answers are compared with this value, so any other answer, such as a cancel, is treated
// as no change.
constexpr int kOk = cx::IDOK;

}  // namespace

// Returns 1 only when the dialog is confirmed and reports a modification. Otherwise it returns 0
// and the action from BeginEdit is never committed, so nothing reaches the track's undo history.
int CPianoRoll::EditNotePhonemes(POSITION pos)
{
    CEditNoteItem* note = AsNote(pos);
    IScoreDialogs* dialogs = m_owner ? m_owner->Dialogs() : nullptr;
    if (!m_current || !note || !dialogs) return 0;
    PhonemeEditFields fields;
    fields.track = m_current;
    fields.master = m_ruler ? m_ruler->GetMasterTrack() : nullptr;
    fields.preMeasures = m_ruler ? m_ruler->GetPreMeasures() : 0;
    // Each note before this one adds one to noteIndex. This gives the dialog the note's place in
    // the track's note order.
    POSITION walk = m_current->GetFirstNotePosition();
    while (CEditNoteItem* n = m_current->GetNextNote(walk)) {
        if (n == note) break;
        ++fields.noteIndex;
    }
    // The edit is opened before the dialog runs, so that everything the dialog changes in the
    // track falls into this one undo step.
    auto action = m_current->BeginEdit(9, 1);
    if (dialogs->PhonemeEdit(m_owner->Window(), fields) != kOk || !fields.modified) return 0;
    m_current->CommitEdit(std::move(action));
    // The whole roll is redrawn here, not just the note's area as in the icon and vibrato edits.
    InvalidateAll(true);
    return 1;
}

int CPianoRoll::EditNoteIcon(POSITION pos)
{
    CEditNoteItem* note = AsNote(pos);
    IScoreDialogs* dialogs = m_owner ? m_owner->Dialogs() : nullptr;
    // A note without a head icon, or whose head icon has no icon object, gets no dialog.
    if (!m_current || !note || !dialogs || !note->GetNoteHeadIcon() || !note->GetNoteHeadIcon()->GetIconObject()) return 0;
    NoteIconParamFields fields;
    fields.icon = note->GetNoteHeadIcon()->GetIconObject();
    fields.noteAttribute = note->GetAttribute();
    fields.noteLength = NoteLengthParts::Of(note->GetLength());
    // GetNextNote returns the note at walk and advances it, so the first call steps over this
    // note. The second call yields the following note, if there is one, for nextNoteLength.
    POSITION walk = pos;
    m_current->GetNextNote(walk);  // this note
    if (CEditNoteItem* next = walk ? m_current->GetNextNote(walk) : nullptr) {
        fields.nextNoteLength = NoteLengthParts::Of(next->GetLength());
    }
    auto action = m_current->BeginEdit(9, 1);
    if (dialogs->NoteIconParam(m_owner->Window(), fields) != kOk || !fields.modified) return 0;
    m_current->CommitEdit(std::move(action));
    Invalidate(ItemArea(note), true);
    return 1;
}

int CPianoRoll::EditVibrato(POSITION pos)
{
    CEditNoteItem* note = AsNote(pos);
    IScoreDialogs* dialogs = m_owner ? m_owner->Dialogs() : nullptr;
    if (!m_current || !note || !dialogs || !note->GetVibratoIcon() || !note->GetVibratoIcon()->GetIconObject()) return 0;
    VibratoParamFields fields;
    fields.icon = note->GetVibratoIcon()->GetIconObject();
    fields.noteLength = note->GetLength();
    // A negative delay is clamped to 0 before the unsigned cast, so -5 becomes 0 rather than a
    // huge value.
    fields.delay = static_cast<uint32_t>(std::max(0, note->GetVibratoDelay()));
    auto action = m_current->BeginEdit(9, 1);
    if (dialogs->VibratoParam(m_owner->Window(), fields) != kOk || !fields.modified) return 0;
    // The dialog works on the copy in fields. The delay is written back to the note only after a
    // confirmed change, and before CommitEdit so that the step includes it.
    note->SetVibratoDelay(static_cast<int32_t>(fields.delay));
    m_current->CommitEdit(std::move(action));
    Invalidate(ItemArea(note), true);
    return 1;
}

int CPianoRoll::EditIconItem(POSITION pos)
{
    IScoreDialogs* dialogs = m_owner ? m_owner->Dialogs() : nullptr;
    // Only icon items are handled here; notes and other items return 0.
    if (!m_current || !pos || pos->GetType() != kItemIcon) return 0;
    auto* item = static_cast<CEditIconItem*>(pos);
    // Overlapped items are refused with a message before any undo step is opened.
    if (item->GetAttribute() & kAttrOverlap) {
        cx::MessageBox("Unable to edit overlapped symbol !", kEditorCaption, cx::MB_OK | cx::MB_ICONEXCLAMATION);
        return 0;
    }
    CIconObject* icon = item->GetIconObject();
    if (!dialogs || !icon) return 0;
    // The area is taken before the dialog because the edit may change the item's extent. Both the
    // old and the new area are redrawn at the end.
    const QRect before = ItemArea(item);
    auto action = m_current->BeginEdit(9, 1);
    int answer = 0;
    int modified = 0;
    if (icon->GetArticulation() == kDynamicsMark) {
        DynamicsParamFields fields;
        fields.icon = icon;
        answer = dialogs->DynamicsParam(m_owner->Window(), fields);
        modified = fields.modified;
    } else {
        CrescendoParamFields fields;
        fields.icon = icon;
        // The dynamics in effect before the item: the previous item's mark, or where the previous
        // crescendo or decrescendo ends.
        POSITION walk = pos;
        // The first call returns this item and moves walk back, so the second call yields the icon
        // item before it.
        m_current->GetPrevItem(walk, kItemIcon);  // this item
        if (CEditItem* prev = walk ? m_current->GetPrevItem(walk, kItemIcon) : nullptr) {
            if (const auto* d = dynamic_cast<const CIconDynamics*>(static_cast<CEditIconItem*>(prev)->GetIconObject())) {
                // A dynamics mark passes on its start dynamics. A crescendo or decrescendo passes
                // its end dynamics through CalcExportDynamics.
                fields.startDynamics = d->GetArticulation() == kDynamicsMark
                                           ? d->GetStartDynamics()
                                           : CIconDynamics::CalcExportDynamics(72, d->GetEndDynamics());
            }
        }
        walk = pos;
        m_current->GetNextItem(walk, kItemIcon);  // this item
        const CEditItem* next = walk ? m_current->GetNextItem(walk, kItemIcon) : nullptr;
        // The span runs to the next icon item, or else to the song end. Without a ruler the end is
        // the item's own clock, giving a span of 0. Example: item at 480 and next at 1440 give a
        // span of 960; an end not after the item gives 0.
        const uint32_t end = next ? next->GetClock() : (m_ruler ? m_ruler->GetSongEndClock() : item->GetClock());
        fields.span = end > item->GetClock() ? end - item->GetClock() : 0;
        answer = dialogs->CrescendoParam(m_owner->Window(), fields);
        modified = fields.modified;
    }
    if (answer != kOk || !modified) return 0;
    m_current->CommitEdit(std::move(action));
    Invalidate(before | ItemArea(item), true);
    return 1;
}

// Returns the id of the registered icon, or 0. On success it fills action with an undo action that
// the caller then owns.
uint32_t CPianoRoll::RegisterSelectedIcon(std::unique_ptr<CIconPaletteUndoAction>& action)
{
    IScoreDialogs* dialogs = m_owner ? m_owner->Dialogs() : nullptr;
    if (!m_current || !m_icons || !dialogs) return 0;
    SelectionCounts counts;
    // Only a selection of exactly one target can be registered.
    if (GetSelectionCounts(&counts) != 1) return 0;
    const Target t = FindSelected();
    const CIconObject* icon = nullptr;
    if (t.part == kPartIconItem) {
        icon = static_cast<CEditIconItem*>(t.pos)->GetIconObject();
    } else if (CEditNoteItem* note = AsNote(t.pos)) {
        const CEditIcon* part = t.part == kPartHead      ? note->GetNoteHeadIcon()
                                : t.part == kPartTail    ? note->GetNoteTailIcon()
                                : t.part == kPartVibrato ? note->GetVibratoIcon()
                                                         : nullptr;
        icon = part ? part->GetIconObject() : nullptr;
    }
    if (!icon) return 0;
    CCrossReferenceMap names;
    // The existing names for icons of the same status and articulation are gathered. The dialog
    // receives them, and the chosen name decides below whether an icon is replaced or a new one
    // registered.
    m_icons->GetVariationReferenceMap(names, icon->GetStatus(), icon->GetArticulation());
    IconNameFields fields;
    fields.names = &names;
    fields.name = icon->GetIDString();
    fields.comment = icon->GetCaption();
    if (dialogs->IconName(m_owner->Window(), fields) != kOk) return 0;

    // The copy is owned by the unique_ptr until the database accepts it, so every failing path
    // frees it.
    std::unique_ptr<CIconObject> copy(m_icons->CreateIconObject(icon));
    if (!copy) {
        cx::MessageBox("Cannot register user icon !", kEditorCaption, cx::MB_OK | cx::MB_ICONEXCLAMATION);
        return 0;
    }
    // A copy of a built-in icon remembers the variation it was made from.
    if (!CIconObject::IsUserIcon(icon->GetIconID())) copy->SetOriginalVariation(icon->GetVariation());
    copy->SetIDString(fields.name);
    copy->SetCaption(fields.comment);
    uint32_t used = 0;
    uint32_t id = 0;
    // A name that is already used replaces that icon under the same id. The replaced object goes
    // into the undo action (kind 3), which then owns it.
    if (names.Lookup(fields.name, &used)) {
        copy->SetVariation(CIconObject::VariationFromID(used));
        CIconObject* replaced = m_icons->ReplaceIconObject(copy.get());
        if (replaced) {
            copy.release();  // the database keeps it
            id = used;
            action = std::make_unique<CIconPaletteUndoAction>(m_owner->UndoTarget(), 3);
            action->iconId = id;
            action->iconObject.reset(replaced);
        }
    } else {
        // A new name registers a new icon; an id of 0 means the database refused it.
        id = m_icons->RegisterIconObject(copy.get());
        if (id) {
            copy.release();
            action = std::make_unique<CIconPaletteUndoAction>(m_owner->UndoTarget(), 1);
            action->iconId = id;
        }
    }
    // Both a failed replacement and a failed registration leave id at 0 and report here.
    if (!id) cx::MessageBox("Cannot register user icon !", kEditorCaption, cx::MB_OK | cx::MB_ICONEXCLAMATION);
    return id;
}
