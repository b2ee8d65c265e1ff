#include "editor/model/UndoManager.h"

#include "editor/model/ScoreUndoTarget.h"
#include "editor/model/UndoAction.h"

CUndoManager::~CUndoManager()
{
    RemoveAll();
}

int CUndoManager::Init(IScoreUndoTarget* owner, int depth)
{
    m_owner = owner;
    m_depth = depth;
    return 1;
}

void CUndoManager::Notify()
{
    if (m_owner) {
        m_owner->OnUndoChanged(this);
    }
}

int CUndoManager::AddAction(std::unique_ptr<CUndoAction> action)
{
    if (!action) {
        return 0;
    }
    m_actions.erase(m_actions.begin() + (m_current + 1), m_actions.end());
    if (m_depth >= 1) {
        while (static_cast<int>(m_actions.size()) >= m_depth) {
            m_actions.pop_front();
        }
    }
    m_actions.push_back(std::move(action));
    m_current = static_cast<int>(m_actions.size()) - 1;
    Notify();
    return 1;
}

CUndoAction* CUndoManager::GetUndoAction() const
{
    return CanUndo() ? m_actions[m_current].get() : nullptr;
}

CUndoAction* CUndoManager::GetRedoAction() const
{
    return CanRedo() ? m_actions[m_current + 1].get() : nullptr;
}

int CUndoManager::Undo()
{
    if (!CanUndo()) {
        return 0;
    }
    // The position moves first and stays moved when the action fails: a failed step counts as
    // undone, so that the next Undo goes on to the step before it.
    CUndoAction* action = m_actions[m_current].get();
    --m_current;
    if (!action->Undo()) {
        return 0;
    }
    Notify();
    return 1;
}

int CUndoManager::Redo()
{
    if (!CanRedo()) {
        return 0;
    }
    // As for Undo: a failed step counts as redone.
    ++m_current;
    if (!m_actions[m_current]->Redo()) {
        return 0;
    }
    Notify();
    return 1;
}

int CUndoManager::MarkAllModified()
{
    for (auto& action : m_actions) {
        if (action->GetKind() != CUndoAction::kIconPalette) {
            action->SetModified(1);
        }
    }
    return 1;
}

void CUndoManager::RemoveAll()
{
    // Newest first, so that an action's data never outlives what it refers to.
    while (!m_actions.empty()) {
        m_actions.pop_back();
    }
    m_current = -1;
}
