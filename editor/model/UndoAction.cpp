/*
 * Each action picks one step of the score window according to its sub-operation and answers with
 * that step's result; an unknown sub-operation answers 0. The icon palette action ignores the
 * window's results and always answers 1. The track and master track actions wrap their step in
 * Exchange, which touches the kept modified flag only after the step succeeds. CopyMasterTrack
 * moves events entry by entry, and SwapMasterTrack clones before overwriting, so a failed clone
 * changes nothing.
 */
#include "editor/model/UndoAction.h"

#include "editor/model/EditTrack.h"
#include "editor/model/ScoreUndoTarget.h"
#include "seqlib/icons/IconObject.h"

// ---- bar edits

CBarEditUndoAction::CBarEditUndoAction(IScoreUndoTarget* window, int subOperation)
    : CUndoAction(kBarEdit, subOperation, window->GetModified(-1)), m_window(window)
{
}

int CBarEditUndoAction::Undo()
{
    switch (GetSubOperation()) {
    case 1: return m_window->SwapTrackObjects(this);
    case 2: return m_window->SwapSequenceState(this);
    default: return 0;
    }
}

int CBarEditUndoAction::Redo()
{
    switch (GetSubOperation()) {
    case 1: return m_window->RedoTrackObjects(this);
    case 2: return m_window->RedoSequenceState(this);
    default: return 0;
    }
}

void CBarEditUndoAction::FreeData()
{
    header.reset();
    masterTrack.reset();
    snapshots.clear();
}

// ---- track add, delete, rename, move

CTrackUndoAction::CTrackUndoAction(IScoreUndoTarget* window, int subOperation)
    : CUndoAction(kTrack, subOperation, window->GetModified(-1)), m_window(window)
{
}

CTrackUndoAction::~CTrackUndoAction()
{
    FreeData();
}

void CTrackUndoAction::FreeData()
{
    // The edit track refers to its sequence object: it goes first.
    keptTrack.reset();
    keptSequence.reset();
    keptTrackAudio.reset();
}

int CTrackUndoAction::AddTrack()
{
    const int index = m_window->AddTrack();
    if (index < 0) {
        // Index 0 would name the user's first track: undoing would delete it.
        trackIndex = -1;
        listPosition = nullptr;
        return 0;
    }
    trackIndex = index;
    // Without an edit track the call answers 0, yet trackIndex keeps the new index.
    listPosition = m_window->GetTrackPosition(index);
    return listPosition ? 1 : 0;
}

template <typename Step>
int CTrackUndoAction::Exchange(Step step)
{
    // The sequence's flag is read before the step runs. On success the window gets the flag the
    // action held and the action keeps the one read, so undo and redo alternate the two. For
    // example, with the action holding 0 and the window 1, after Undo the window shows 0 and the
    // action holds 1.
    const int saved = m_window->GetModified(-1);
    if (!step()) {
        return 0;
    }
    m_window->SetModified(-1, GetModified());
    SetModified(saved);
    return 1;
}

int CTrackUndoAction::Undo()
{
    return Exchange([this] {
        switch (GetSubOperation()) {
        case 1: return m_window->DeleteTrackByAction(this);
        case 2: {
            const int done = m_window->UndoDeleteTrack(this);
            // Only a successful step frees the kept objects; after a failure they stay, so a later
            // attempt still has them.
            if (done) {
                FreeData();
            }
            return done;
        }
        case 4: return m_window->SwapTrackName(this);
        case 5: return m_window->UndoMoveTrack(this);
        default: return 0;
        }
    });
}

int CTrackUndoAction::Redo()
{
    return Exchange([this] {
        switch (GetSubOperation()) {
        case 1: {
            const int done = m_window->RestoreTrack(this);
            if (done) {
                FreeData();
            }
            return done;
        }
        case 2: return m_window->RedoDeleteTrack(this);
        case 4: return m_window->RedoRenameTrack(this);
        case 5: return m_window->RedoMoveTrack(this);
        default: return 0;
        }
    });
}

// ---- master track

CMasterTrackUndoAction::CMasterTrackUndoAction(IScoreUndoTarget* window, int subOperation)
    : CUndoAction(kMasterTrack, subOperation, window->GetModified(-1)), m_window(window)
{
}

int CopyMasterTrack(CMasterTrack* dest, CMasterTrack* source)
{
    if (!dest || !source) {
        return 0;
    }
    dest->RemoveAll();
    tagLocateMarker here;
    // The source's cursor is saved and restored, so the copy leaves it where it was.
    source->StoreLocation(&here);
    source->SeekToBegin();
    while (source->SeekNext() != kEndMarkWord) {
        tagMasterEventEntry entry{};
        // Entries that cannot be read are skipped rather than ending the copy.
        if (source->ReadEvent(&entry)) {
            dest->AddEvent(&entry);
        }
    }
    source->RestoreLocation(&here);
    dest->SetModify(source->GetModify());
    dest->SetInitialTempo(source->GetInitialTempo());
    dest->SetInitialKeySig(source->GetInitialKeySig());
    dest->SetInitialTimeSig(source->GetInitialTimeSig());
    return 1;
}

std::unique_ptr<CMasterTrack> CloneMasterTrack(CMasterTrack* source)
{
    auto clone = std::make_unique<CMasterTrack>();
    if (!clone->Create() || !CopyMasterTrack(clone.get(), source)) {
        return nullptr;
    }
    return clone;
}

int CMasterTrackUndoAction::SaveMasterTrack(CMasterTrack& master)
{
    // The copy is created once and refilled on later saves; a failed Create leaves no copy.
    if (!m_copy) {
        m_copy = std::make_unique<CMasterTrack>();
        if (!m_copy->Create()) {
            m_copy.reset();
            return 0;
        }
    }
    return CopyMasterTrack(m_copy.get(), &master);
}

int CMasterTrackUndoAction::SwapMasterTrack(CMasterTrack* master)
{
    if (!master || !m_copy) {
        return 0;
    }
    // Cloning first means a failure returns before master is touched. After that, master takes the
    // kept content and the clone becomes the kept copy.
    std::unique_ptr<CMasterTrack> clone = CloneMasterTrack(master);
    if (!clone) {
        return 0;
    }
    CopyMasterTrack(master, m_copy.get());
    m_copy = std::move(clone);
    return 1;
}

template <typename Step>
int CMasterTrackUndoAction::Exchange(Step step)
{
    // Only the action's flag changes here; unlike in the track action, the window's flag is left
    // to the window's step.
    const int flag = m_window->GetModified(-1);
    if (!step()) {
        return 0;
    }
    SetModified(flag);
    return 1;
}

int CMasterTrackUndoAction::Undo()
{
    return Exchange([this] { return m_window->UndoMasterTrackEdit(this); });
}

int CMasterTrackUndoAction::Redo()
{
    return Exchange([this] { return m_window->RedoMasterTrackEdit(this); });
}

// ---- icon palette

CIconPaletteUndoAction::CIconPaletteUndoAction(IScoreUndoTarget* window, int subOperation)
    : CUndoAction(kIconPalette, subOperation, 0), m_window(window)
{
}

CIconPaletteUndoAction::~CIconPaletteUndoAction()
{
    secondObject.reset();
    FreeData();
}

int CIconPaletteUndoAction::Undo()
{
    switch (GetSubOperation()) {
    case 1: m_window->UndoAddUserIcon(this); break;
    case 2:
        m_window->UndoDeleteUserIcon(this);
        // After a deleted icon is restored, the action's icon is freed whether or not the window
        // took it.
        FreeData();
        break;
    case 3: m_window->UndoReplaceUserIcon(this); break;
    default: break;
    }
    return 1;
}

int CIconPaletteUndoAction::Redo()
{
    switch (GetSubOperation()) {
    case 1:
        m_window->RedoAddUserIcon(this);
        // Redoing an add frees the action's icon in the same way.
        FreeData();
        break;
    case 2: m_window->RedoDeleteUserIcon(this); break;
    case 3: m_window->RedoReplaceUserIcon(this); break;
    default: break;
    }
    return 1;
}
