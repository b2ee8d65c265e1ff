// A bounded history of undo actions with a current position. It owns the actions it was given
// and tells its owner (the score window) synchronously whenever an action is added, undone or
// redone. A failed undo or redo changes nothing, the position included. User-interface thread
// only.
#pragma once

#include <deque>
#include <memory>

class CUndoAction;
class IScoreUndoTarget;

class CUndoManager {
public:
    CUndoManager() = default;
    virtual ~CUndoManager();
    CUndoManager(const CUndoManager&) = delete;
    CUndoManager& operator=(const CUndoManager&) = delete;

    // depth below 1: unlimited.
    int Init(IScoreUndoTarget* owner, int depth);
    // Drops the redo tail and, at the depth, the oldest actions; the action becomes current.
    // 0 for a null action.
    int AddAction(std::unique_ptr<CUndoAction> action);
    int CanUndo() const { return m_current >= 0; }
    int CanRedo() const { return m_current + 1 < static_cast<int>(m_actions.size()); }
    CUndoAction* GetUndoAction() const;
    CUndoAction* GetRedoAction() const;
    int Undo();
    int Redo();
    // After the sequence was saved: every step away from here leaves it modified.
    int MarkAllModified();
    void RemoveAll();
    int GetCount() const { return static_cast<int>(m_actions.size()); }

private:
    void Notify();

    IScoreUndoTarget* m_owner = nullptr;
    int m_depth = 0;
    std::deque<std::unique_ptr<CUndoAction>> m_actions;  // oldest first
    int m_current = -1;                                  // the action the next Undo undoes
};
