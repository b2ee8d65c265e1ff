// What the undo machinery needs of the score window: its sequence-wide undo and redo steps, its
// track list and the modified flags, and the note that a history changed. The score window
// implements it; tests use a recording fake. Called on the user-interface thread only; each
// step answers 1 for success and 0 for failure, as the window reports it.
#pragma once

class CUndoManager;
class CTrackUndoAction;
class CMasterTrackUndoAction;
class CIconPaletteUndoAction;
class CBarEditUndoAction;
class CEditTrack;

class IScoreUndoTarget {
public:
    virtual ~IScoreUndoTarget() = default;

    // The modified flag of the track at the index; outside the track list (-1) the sequence's.
    virtual int GetModified(int trackIndex) = 0;
    // Sets what GetModified reads; the track actions exchange the sequence's flag through it.
    virtual void SetModified(int trackIndex, int modified) = 0;
    // Appends a track and makes it current; its index, or -1 when it cannot be made.
    virtual int AddTrack() = 0;
    // The edit track behind a tab index; null out of range.
    virtual CEditTrack* GetTrackPosition(int tabIndex) = 0;

    virtual int DeleteTrackByAction(CTrackUndoAction* action) = 0;
    virtual int RestoreTrack(CTrackUndoAction* action) = 0;
    virtual int UndoDeleteTrack(CTrackUndoAction* action) = 0;
    virtual int RedoDeleteTrack(CTrackUndoAction* action) = 0;
    virtual int SwapTrackName(CTrackUndoAction* action) = 0;
    virtual int RedoRenameTrack(CTrackUndoAction* action) = 0;
    virtual int UndoMoveTrack(CTrackUndoAction* action) = 0;
    virtual int RedoMoveTrack(CTrackUndoAction* action) = 0;

    virtual int UndoMasterTrackEdit(CMasterTrackUndoAction* action) = 0;
    virtual int RedoMasterTrackEdit(CMasterTrackUndoAction* action) = 0;

    virtual int UndoAddUserIcon(CIconPaletteUndoAction* action) = 0;
    virtual int RedoAddUserIcon(CIconPaletteUndoAction* action) = 0;
    virtual int UndoDeleteUserIcon(CIconPaletteUndoAction* action) = 0;
    virtual int RedoDeleteUserIcon(CIconPaletteUndoAction* action) = 0;
    virtual int UndoReplaceUserIcon(CIconPaletteUndoAction* action) = 0;
    virtual int RedoReplaceUserIcon(CIconPaletteUndoAction* action) = 0;

    virtual int SwapTrackObjects(CBarEditUndoAction* action) = 0;
    virtual int RedoTrackObjects(CBarEditUndoAction* action) = 0;
    virtual int SwapSequenceState(CBarEditUndoAction* action) = 0;
    virtual int RedoSequenceState(CBarEditUndoAction* action) = 0;

    // A manager's history changed (an action added, undone or redone); called before the
    // manager's call returns.
    virtual void OnUndoChanged(CUndoManager* manager) = 0;
};
