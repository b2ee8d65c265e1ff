/*
 * Keeps the element tree as raw parent and child pointers that own nothing, so the destructor only
 * unlinks in both directions. Draw, Find, HitTest and FindPressed all walk the children in
 * insertion order, depth first. A host rectangle is built by adding every ancestor's top-left
 * corner.
 */
#include "editor/controls/PnlItem.h"

#include <algorithm>

CPnlItem::~CPnlItem()
{
    // The children are only unlinked, not deleted, and each becomes the root of its own tree.
    for (CPnlItem* child : m_children) child->m_parent = nullptr;
    m_children.clear();
    if (m_parent != nullptr) m_parent->RemoveChild(this);
}

void CPnlItem::Draw(QPainter& painter)
{
    for (CPnlItem* child : m_children) child->Draw(painter);
}

CPnlItem* CPnlItem::Find(const CPnlItem* item)
{
    if (item == this) return this;
    for (CPnlItem* child : m_children) {
        if (CPnlItem* found = child->Find(item)) return found;
    }
    return nullptr;
}

// A child hit, searched depth first, wins over the element itself, and a child's rectangle is not
// limited to its parent's.
CPnlItem* CPnlItem::HitTest(int x, int y)
{
    for (CPnlItem* child : m_children) {
        if (CPnlItem* hit = child->HitTest(x, y)) return hit;
    }
    return GetHostRect().contains(x, y) ? this : nullptr;
}

int CPnlItem::OnLButtonDown(QPainter*, unsigned, int, int)
{
    return 0;
}

void CPnlItem::OnLButtonUp(QPainter*, unsigned, int, int) {}

void CPnlItem::OnMouseMove(QPainter*, unsigned, int, int) {}

// A double click is handled as one more press.
int CPnlItem::OnLButtonDblClk(QPainter* painter, unsigned flags, int x, int y)
{
    return OnLButtonDown(painter, flags, x, y);
}

int CPnlItem::Create(const QRect& rect, int id, CPnlItem* parent)
{
    m_rect = rect;
    m_id = id;
    if (parent != nullptr) parent->AddChild(this);
    return 1;
}

void CPnlItem::SetRect(const QRect& rect, QPainter* painter)
{
    m_rect = rect;
    if (painter != nullptr) Draw(*painter);
}

// A null child or the element itself is ignored. A child that already has a parent, including this
// one, is removed there first and then appended at the end.
void CPnlItem::AddChild(CPnlItem* child)
{
    if (child == nullptr || child == this) return;
    if (child->m_parent != nullptr) child->m_parent->RemoveChild(child);
    child->m_parent = this;
    m_children.push_back(child);
}

void CPnlItem::RemoveChild(CPnlItem* child)
{
    const auto found = std::find(m_children.begin(), m_children.end(), child);
    if (found == m_children.end()) return;
    m_children.erase(found);
    child->m_parent = nullptr;
}

QRect CPnlItem::GetHostRect() const
{
    QRect host = m_rect;
    // An element at (5, 5) inside a parent at (10, 20) that has no parent of its own ends at (15,
    // 25).
    for (const CPnlItem* up = m_parent; up != nullptr; up = up->m_parent) host.translate(up->m_rect.topLeft());
    return host;
}

void CPnlItem::SetState(int state, QPainter* painter)
{
    m_state = state;
    if (painter != nullptr) Draw(*painter);
}

CPnlItem* CPnlItem::FindPressed()
{
    for (CPnlItem* child : m_children) {
        if (CPnlItem* pressed = child->FindPressed()) return pressed;
    }
    return m_state > 0 ? this : nullptr;
}
