// The editor's model of one track: bound to one class-library track (CSequenceObject), it keeps
// an edit item for every note, dynamics icon and singer change of the track's stream, in
// stream order, and is the only way the editor changes the track's events. Every change goes
// through the edit protocol: BeginEdit (a description of every item, for undo), the change,
// CommitEdit (length, modified flag, the action to the track's own undo manager). The edits
// themselves: insertion, a note's icons, deletion, copy and paste, moves, length and pitch
// changes, time inserted and removed; also the break-point lists and their flat form, the
// exchange of events and lists with an undo action, and whole-track snapshots.
// Owns its items and its undo manager, never the sequence object. User-interface thread only;
// operations answer 0 when an allocation fails, a required item is missing, or the stream
// and the item list disagree; nothing is shown to the user.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/model/EditItem.h"
#include "editor/model/TrackEventUndoAction.h"
#include "editor/model/TrackSnapshot.h"
#include "editor/model/UndoManager.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/SequenceObject.h"

class CEditTrack : public CObject {
public:
    static constexpr int kLists = CTrackEventUndoAction::kLists;

    CEditTrack() = default;
    ~CEditTrack() override;
    CEditTrack(const CEditTrack&) = delete;
    CEditTrack& operator=(const CEditTrack&) = delete;

    // Binds the track and builds the items; the manager is kept only on success.
    int Attach(CSequenceObject* sequence, std::unique_ptr<CUndoManager> undo);
    int RebuildItems() { return BuildItems(); }
    int BuildItems();
    CSequenceObject* GetSequenceObject() const { return m_sequence; }
    CUndoManager* GetUndoManager() const { return m_undo.get(); }

    const std::string& GetName() const { return m_sequence->GetName(); }
    void SetName(const std::string& name) { m_sequence->SetName(name); }
    int GetPlayMode() const { return m_sequence->GetPlayMode(); }
    void SetPlayMode(int mode) { m_sequence->SetPlayMode(mode); }
    int GetColorIndex() const { return m_colorIndex; }
    void SetColorIndex(int index);
    uint32_t GetColor() const { return m_sequence->GetColor(); }
    int GetInitialLanguage() const { return m_sequence->GetInitialLanguage(); }
    int GetDynamicsMode() const { return m_sequence->GetDynamicsMode(); }
    // Stores the mode only; the piano roll converts the dynamics.
    void SetDynamicsMode(int mode) { m_sequence->SetDynamicsMode(mode); }
    uint32_t GetLength() const { return m_sequence->GetLength(); }
    void SetModified(int modified) { m_sequence->SetModify(modified); }
    int GetModified() const { return m_sequence->GetModify(); }
    double GetVibratoLengthRatio() const { return m_vibratoRatio; }
    void SetVibratoLengthRatio(double ratio) { m_vibratoRatio = ratio; }

    int CanUndo() const { return m_undo && m_undo->CanUndo(); }
    int CanRedo() const { return m_undo && m_undo->CanRedo(); }
    CUndoAction* GetUndoAction() const { return m_undo ? m_undo->GetUndoAction() : nullptr; }
    CUndoAction* GetRedoAction() const { return m_undo ? m_undo->GetRedoAction() : nullptr; }
    int Undo() { return m_undo ? m_undo->Undo() : 0; }
    int Redo() { return m_undo ? m_undo->Redo() : 0; }
    int ClearUndo();

    // ---- the item list (a mask selects items whose type and mask is not 0)
    POSITION GetFirstItemPosition(uint32_t mask) const;
    POSITION GetLastItemPosition(uint32_t mask) const;
    CEditItem* GetNextItem(POSITION& pos, uint32_t mask) const;
    CEditItem* GetPrevItem(POSITION& pos, uint32_t mask) const;
    CEditItem* GetItemOfType(POSITION pos, uint32_t mask) const;
    CEditItem* GetItemAt(POSITION pos) const { return pos; }
    size_t GetItemCount() const { return m_items.GetCount(); }
    // The first item of the mask holding all the flags, else the last of the mask.
    POSITION FindItemWithFlags(uint32_t flags, uint32_t mask) const;
    POSITION GetFirstNotePosition() const { return GetFirstItemPosition(kItemNote); }
    POSITION GetLastNotePosition() const { return GetLastItemPosition(kItemNote); }
    CEditNoteItem* GetNextNote(POSITION& pos) const;
    CEditNoteItem* GetPrevNote(POSITION& pos) const;
    POSITION GetFirstIconPosition() const { return GetFirstItemPosition(kItemIcon); }
    CEditIconItem* GetNextIcon(POSITION& pos) const;
    POSITION GetFirstSingerPosition() const { return GetFirstItemPosition(kItemSinger); }
    POSITION GetLastSingerPosition() const { return GetLastItemPosition(kItemSinger); }
    CEditSingerItem* GetNextSinger(POSITION& pos) const;
    CEditSingerItem* GetPrevSinger(POSITION& pos) const;
    CEditSingerItem* FindSingerAt(uint32_t clock) const;
    int GetLanguageAt(uint32_t clock) const;

    // ---- flags
    // Items of the mask holding the required bits, and the parts of its notes holding them, get
    // the change; the number of words changed.
    int ModifyItemFlags(uint32_t required, uint32_t set, uint32_t clear, uint32_t mask);
    int ModifyFlagsInRange(uint32_t start, uint32_t length, uint32_t set, uint32_t clear, int whollyInside);
    int SelectAll(int select);
    int RemoveFlaggedEvents(uint32_t flags);
    int UpdateItemAttributes(uint32_t mask);
    int ValidateNoteItem(CEditNoteItem* item);
    int ValidateIconItem(CEditIconItem* item);

    // ---- edit protocol
    // With undo: an action holding a description of every item; null without undo or when
    // the description cannot be made (the edit then goes on without undo).
    std::unique_ptr<CTrackEventUndoAction> BeginEdit(int subOperation, int withUndo);
    std::unique_ptr<CTrackEventUndoAction> CreateUndoAction(int subOperation);
    // Length, language, modified flag, then the action to the undo manager; 0 (the action
    // freed) when there is an action and no manager.
    int CommitEdit(std::unique_ptr<CTrackEventUndoAction> action);
    uint32_t UpdateLength();
    // The track's language becomes that of its (last) singer at clock 0, as a saved and
    // reopened track has it; unchanged without one.
    void FollowStartSinger();

    // ---- items from records
    std::unique_ptr<CEditNoteItem> CreateNoteItem(uint32_t clock, tagChartSeqEvent* record);
    std::unique_ptr<CEditIconItem> CreateIconItem(uint32_t clock, tagChartSeqEvent* record);
    std::unique_ptr<CEditSingerItem> CreateSingerItem(uint32_t clock, tagChartSeqEvent* record);
    POSITION InsertItemSorted(std::unique_ptr<CEditItem> item);
    int MergeItemList(std::vector<std::unique_ptr<CEditItem>>& items);
    void RemoveAllItems() { m_items.RemoveAll(); }
    int IsEventOfItem(const CCsqEvent& view, const CEditItem* item, int checkClock) const;
    int SeekEventToItem(CCsqEvent& view, POSITION pos) const;

    // ---- flat copies
    // A full description of every item, the tail icons included, and of the track's MIDI
    // messages in their places; 1.
    int WriteAllItems(CPexEventBuffer* buffer) const;
    // The track's events become the buffer's; the length is left to the caller.
    int LoadEventsFromBuffer(CPexEventBuffer* buffer);

    // ---- break points (ids 1..18 voice control, 19 dynamics, 20 pitch-bend sensitivity,
    // 21 pitch bend, 22 tremolo depth)
    CBreakPointList* GetBreakPointList(int id, int create);
    CBreakPointList* GetDynamicsBreakPointList() { return GetBreakPointList(19, 0); }
    CBreakPointList* GetPitchBendSensBreakPointList() { return GetBreakPointList(20, 0); }
    CBreakPointList* GetPitchBendBreakPointList() { return GetBreakPointList(21, 0); }
    CBreakPointList* GetTremoloDepthBreakPointList() { return GetBreakPointList(22, 0); }
    CBreakPointList* GetVoiceControlBreakPointList(int index, int create) { return GetBreakPointList(index + 1, create); }
    static int WriteBreakPointsToBuffer(CPexControllerBuffer* buffer, const CBreakPointList* list, int id);
    static int MergeBreakPointsIntoBuffer(CPexControllerBuffer* buffer, const CBreakPointList* list, int id);
    int LoadBreakPointsFromBuffer(CPexControllerBuffer* buffer, int id);

    // ---- undo exchange
    int SaveEventsToUndoAction(CTrackEventUndoAction* action) const;
    int SaveBreakPointsToUndoAction(CTrackEventUndoAction* action, const CBreakPointList* list, int id);
    int AddBreakPointsToUndoAction(CTrackEventUndoAction* action, const CBreakPointList* list, int id);
    int SwapEventsWithUndoAction(CTrackEventUndoAction* action);
    int SwapBreakPointsWithUndoAction(CTrackEventUndoAction* action);
    int SwapAllBreakPointsWithUndoAction(CTrackEventUndoAction* action);
    // Everything the action holds, all or nothing: every new buffer is made before the track
    // changes; a failure leaves track and action as they were. Then the modified flags.
    int SwapWithUndoAction(CTrackEventUndoAction* action);

    // ---- insertion (the new item's position; null on failure)
    POSITION InsertNote(uint32_t clock, uint32_t length, uint32_t noteNumber, uint32_t dynamics, int withUndo);
    // The track takes the icon, also on failure.
    POSITION InsertIcon(uint32_t clock, uint32_t position, std::unique_ptr<CIconObject> icon, int withUndo);
    // Replaces every singer change at the clock.
    POSITION InsertSinger(uint32_t clock, std::unique_ptr<CIconObject> singer, int withUndo);
    // A one-element lyric of the language in effect at the clock, attached; its handle or 0.
    uint32_t CreateDefaultLyric(uint32_t clock);

    // ---- note icons (position: a note item). Without a sub-operation in the name's table
    // the caller wraps these in BeginEdit / CommitEdit. The track takes the icons handed in.
    CEditIcon* SetNoteHeadIcon(POSITION pos, std::unique_ptr<CIconObject> icon);
    CEditIcon* SetNoteTailIcon(POSITION pos, std::unique_ptr<CIconObject> icon);
    CEditVibratoIcon* SetVibratoIcon(POSITION pos, std::unique_ptr<CIconObject> icon, uint32_t length, int32_t delay);
    // The icon leaves the track without being destroyed; the caller owns it.
    std::unique_ptr<CIconObject> DetachNoteHeadIcon(POSITION pos);
    std::unique_ptr<CIconObject> DetachVibratoIcon(POSITION pos);
    int MoveNoteHeadIcon(POSITION target, POSITION source, int copy, int withUndo);
    int MoveVibratoIcon(POSITION target, POSITION source, int copy, int withUndo);
    int ShiftVibratoDelay(POSITION pos, int32_t delta, int withUndo);
    int ResizeVibrato(POSITION pos, int32_t delta, int atEnd, int withUndo);
    int FitVibratoToNote(CEditNoteItem* item) { return ClampVibratoToNote(item); }
    int ClampVibratoToNote(CEditNoteItem* item);
    int ApplyVibratoLengthRatio(CEditNoteItem* item);

    // ---- deletion of what is marked 0x100
    int DeleteMarkedEvents(int withUndo);
    int DeleteMarkedNotes();
    int DeleteMarkedIcons();
    int DeleteMarkedNoteParts(CEditNoteItem* item);
    // Never the singer at clock 0.
    int DeleteMarkedSingers(int withUndo);
    int RemoveMarkedSingerEvents();
    int RemoveSingersAt(uint32_t clock);
    int RemoveSingerAt(uint32_t clock);

    // ---- copy and paste through flat buffers (entries at the items' absolute clocks)
    int CopySelection(CPexEventBuffer* buffer) const;
    int CopySelectedSingers(CPexEventBuffer* buffer) const;
    int CopySelectedNoteIcon(CPexEventBuffer* buffer) const;
    int CutSelection(CPexEventBuffer* buffer, int withUndo);
    int CutSelectedNoteIcon(CPexEventBuffer* buffer);
    // The first note or icon lands at the clock; singers are left out. A caller that made its
    // own action passes withUndo 0 and commits that action.
    int PasteEvents(uint32_t clock, int noteShift, CPexEventBuffer* buffer, int withUndo);
    int PasteNoteIcon(POSITION pos, CPexEventBuffer* buffer);
    int PasteSingers(uint32_t clock, CPexEventBuffer* buffer, int withUndo);
    int InsertEventsFromBuffer(uint32_t clock, uint32_t bufferClock, CPexEventBuffer* buffer, int withUndo);
    int DuplicateSelection(int32_t timeOffset, int noteShift, int withUndo);

    // ---- moving and reshaping what is marked (0x400 move and shift, 0x800 length)
    int MoveMarkedItems(int32_t timeOffset, int noteShift, int withUndo);
    // grid: at least 1 tick.
    int ResizeMarkedItems(int32_t delta, uint32_t grid, int withUndo);
    int ShiftMarkedNoteNumbers(int delta, int withUndo);
    static int IsLengthEditable(const CEditItem* item);
    uint32_t CalcMoveTarget(POSITION pos, int32_t offset) const;
    static int ClampMidiValue(int value) { return value < 0 ? 0 : value > 127 ? 127 : value; }

    // ---- time edits and break points
    int InsertTime(uint32_t clock, uint32_t ticks) { return EditTime(clock, ticks, true); }
    int RemoveTime(uint32_t clock, uint32_t ticks) { return EditTime(clock, ticks, false); }
    int ShiftBreakPoints(int32_t delta);
    int RemoveBreakPoints(int32_t from, int32_t to);
    uint32_t GetFirstBreakPointClock();
    // The caller made the action (CreateUndoAction, with the events saved into it) and commits
    // it afterwards; on failure the action is deleted here. The singer at clock 0 stays there.
    int MoveMarkedItemsWithBreakPoints(int32_t timeOffset, int noteShift,
                                       std::unique_ptr<CTrackEventUndoAction>& action);
    // The dynamics icons as a dynamics curve (the list is emptied first): the crescendos and
    // decrescendos by the icons' own points, or sampled every resolution ticks as the engine
    // stream samples them (-1: their own points).
    int BuildDynamicsFromIcons(CBreakPointList* list);
    int BuildDynamicsFromIcons(CBreakPointList* list, int resolution);

    // ---- snapshots
    static std::unique_ptr<tagTrackSnapshot> AllocTrackSnapshot(CPexBufferFactory& factory = CPexBufferFactory::Default());
    std::unique_ptr<tagTrackSnapshot> CreateTrackSnapshot(CPexBufferFactory& factory = CPexBufferFactory::Default());
    int RestoreTrackSnapshot(const tagTrackSnapshot* snapshot);
    static void FreeTrackSnapshot(std::unique_ptr<tagTrackSnapshot> snapshot) { snapshot.reset(); }

private:
    struct MidiAt {
        uint32_t clock;
        uint32_t rank;  // events of the same clock before it
        const tagChartSeqEvent* record;
    };
    std::vector<MidiAt> CollectMidiMessages() const;
    int Swap(CTrackEventUndoAction* action, bool events, bool controller, bool lists);
    // Attaches the objects a constructed note made; 0 when a handle cannot be had.
    int AttachNewObjects(CEditNoteItem* item);
    // The handle of the icon a constructed item made, now the track's; 0 when none.
    template <typename Item>
    uint32_t AttachNewIcon(Item* item);
    tagChartSeqEvent* RecordOf(const CCsqEvent& view) const;
    // f(list, id) for every break-point list that exists.
    template <typename F>
    void ForEachList(F&& f)
    {
        for (int id = 1; id <= kLists; ++id) {
            if (CBreakPointList* list = GetBreakPointList(id, 0)) {
                f(*list, id);
            }
        }
    }

    // An item made from a description at the clock, with its record in the table (id) and its
    // objects attached; not yet in the stream or the list. Null when it cannot be made (nothing
    // is left behind).
    std::unique_ptr<CEditItem> MakeItem(uint32_t kind, const CPexRecord* description, uint32_t clock, uint32_t& id);
    // Undoes MakeItem for an item that cannot be placed.
    void DiscardItem(std::unique_ptr<CEditItem> item, uint32_t id);
    // Puts the record id in the stream at the clock, after (or before) the events there.
    int InsertEntryAt(uint32_t clock, uint32_t id, bool afterEvents);
    // A new record in the table and the stream at the clock after the events there; its id or 0.
    uint32_t InsertRecordAt(uint32_t clock, const tagChartSeqEvent& record);
    // Whether every item is its event in stream order (MIDI messages aside): the walks in step
    // check first, so that a disagreement changes nothing.
    bool ItemsMatchStream() const;
    // Notes and dynamics icons of a buffer, at offset + their clocks, with a note shift.
    int PasteNotesAndIcons(CPexEventBuffer* buffer, int64_t offset, int noteShift);
    int PasteSingersFromBuffer(uint32_t clock, uint32_t bufferClock, CPexEventBuffer* buffer, int withUndo);
    CEditNoteItem* NoteAt(POSITION pos) const;
    // Takes the items marked 0x400 out and puts them back at base + their distance from the
    // first; the singer at clock 0 stays unless moveFirstSinger. 0 when nothing can be done.
    int MoveMarked(int32_t timeOffset, int noteShift, bool keepFirstSinger);
    // The icon under the handle of the icon it replaces, else under a new handle; 0 when it
    // cannot be placed (the caller keeps it).
    uint32_t PlaceIcon(uint32_t handle, std::unique_ptr<CIconObject>& icon);
    int EditTime(uint32_t clock, uint32_t ticks, bool insert);
    // The head (or tail) icon replaced or attached and a new part made over it.
    CEditIcon* SetNoteIcon(POSITION pos, std::unique_ptr<CIconObject> icon, bool tail);
    // The view on the item's event among the events at its clock; 0 when it is not there.
    int SeekEventAtClock(CCsqEvent& view, const CEditItem* item) const;

    CSequenceObject* m_sequence = nullptr;
    std::unique_ptr<CUndoManager> m_undo;
    CEditItemList m_items;
    int m_colorIndex = 0;
    double m_vibratoRatio = 0.0;
};

// The 16 track colours, RGB as 0x00BBGGRR.
uint32_t TrackColor(int index);
