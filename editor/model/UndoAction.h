// Undo actions: the base, which keeps the document's modified flag to exchange on undo and
// redo, and the sequence-wide actions the score window records: bar edits (track snapshots,
// optionally the sequence header and master track), track add / delete / rename / move, master
// track edits and user-icon changes of the icon palette. The actions do their steps through
// the score window (IScoreUndoTarget) and own what they keep. User-interface thread only;
// Undo and Redo answer 1 or 0 as the window's step does.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "editor/model/TrackSnapshot.h"
#include "seqlib/icons/IconObject.h"
#include "seqlib/model/MasterTrack.h"
#include "seqlib/model/Sequence.h"

class IScoreUndoTarget;
class CEditTrack;

class CUndoAction {
public:
    enum Kind { kBarEdit = 1, kTrack = 2, kMasterTrack = 3, kIconPalette = 4, kTrackEvent = 5 };

    virtual ~CUndoAction() = default;
    CUndoAction(const CUndoAction&) = delete;
    CUndoAction& operator=(const CUndoAction&) = delete;

    virtual int Undo() { return 0; }
    virtual int Redo() { return 0; }
    virtual void FreeData() {}

    int GetKind() const { return m_kind; }
    int GetSubOperation() const { return m_subOperation; }
    int GetModified() const { return m_modified; }
    void SetModified(int modified) { m_modified = modified; }

protected:
    CUndoAction(int kind, int subOperation, int modified)
        : m_modified(modified), m_kind(kind), m_subOperation(subOperation) {}

private:
    int m_modified;
    int m_kind;
    int m_subOperation;
};

// 1: the tracks' contents; 2: also the sequence header and the master track.
class CBarEditUndoAction : public CUndoAction {
public:
    CBarEditUndoAction(IScoreUndoTarget* window, int subOperation);
    ~CBarEditUndoAction() override { FreeData(); }

    int Undo() override;
    int Redo() override;
    void FreeData() override;

    std::unique_ptr<tagSequenceHeaderInfo> header;
    std::unique_ptr<CMasterTrack> masterTrack;
    std::vector<std::unique_ptr<tagTrackSnapshot>> snapshots;

private:
    IScoreUndoTarget* m_window;
};

// 1 track added or copied, 2 deleted, 4 renamed, 5 moved.
class CTrackUndoAction : public CUndoAction {
public:
    CTrackUndoAction(IScoreUndoTarget* window, int subOperation);
    ~CTrackUndoAction() override;

    // Has the window add a track and keeps its index and edit track; 0 (index -1) when the
    // window cannot add one or has no edit track for it.
    int AddTrack();
    int Undo() override;
    int Redo() override;
    void FreeData() override;

    int trackIndex = -1;
    CEditTrack* listPosition = nullptr;  // the piano roll's edit track of the track
    std::vector<uint8_t> mixerChannelState;  // the window's, carried only
    // While the track is out of the sequence the action keeps it; the window takes it back
    // (std::move) when it restores the track, and whatever is left is freed with the action.
    std::unique_ptr<CEditTrack> keptTrack;
    std::unique_ptr<CSequenceObject> keptSequence;
    std::unique_ptr<CObject> keptTrackAudio;
    std::string oldName;
    int fromIndex = 0;
    int toIndex = 0;

private:
    template <typename Step>
    int Exchange(Step step);

    IScoreUndoTarget* m_window;
};

// The sub-operation tells the time ruler what to rebuild: 1 tempo only, 2 time signatures only.
class CMasterTrackUndoAction : public CUndoAction {
public:
    CMasterTrackUndoAction(IScoreUndoTarget* window, int subOperation);
    ~CMasterTrackUndoAction() override { FreeData(); }

    // Keeps a copy of the sequence's master track; 0 when the copy cannot be made.
    int SaveMasterTrack(CMasterTrack& master);
    // master takes the kept copy's content and the action keeps master's content instead;
    // 0 (nothing changed) without a kept copy or when the clone cannot be made.
    int SwapMasterTrack(CMasterTrack* master);
    CMasterTrack* GetMasterTrack() const { return m_copy.get(); }
    int Undo() override;
    int Redo() override;
    void FreeData() override { m_copy.reset(); }

private:
    template <typename Step>
    int Exchange(Step step);

    IScoreUndoTarget* m_window;
    std::unique_ptr<CMasterTrack> m_copy;
};

// dest gets source's events, modified flag and initial tempo, key and time signature; 1.
int CopyMasterTrack(CMasterTrack* dest, CMasterTrack* source);
// A new created master track filled from source; null when it cannot be made.
std::unique_ptr<CMasterTrack> CloneMasterTrack(CMasterTrack* source);

// 1 user icon added, 2 deleted, 3 replaced. Nobody reads the results: both directions answer 1.
class CIconPaletteUndoAction : public CUndoAction {
public:
    CIconPaletteUndoAction(IScoreUndoTarget* window, int subOperation);
    ~CIconPaletteUndoAction() override;

    int Undo() override;
    int Redo() override;
    void FreeData() override { iconObject.reset(); }

    uint32_t iconId = 0;
    // The window takes the icon (std::move) where the step hands it to the palette.
    std::unique_ptr<CIconObject> iconObject;
    std::unique_ptr<CObject> secondObject;  // the window's, carried only

private:
    IScoreUndoTarget* m_window;
};
