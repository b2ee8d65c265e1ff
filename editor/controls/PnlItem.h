// Windowless panel elements: a window (the mixer, a panel) builds a tree of them, routes its
// paint and mouse input to them, and they draw themselves with QPainter in the host window's
// client coordinates. An element's rectangle is relative to its parent element. Deleting an
// element detaches its children and unlinks it from its parent; the owner deletes every element.
// GUI thread only.
#pragma once

#include <QRect>
#include <vector>

class QPainter;

class CPnlItem {
public:
    CPnlItem() = default;
    CPnlItem(const CPnlItem&) = delete;
    CPnlItem& operator=(const CPnlItem&) = delete;
    virtual ~CPnlItem();

    virtual void Draw(QPainter& painter);
    virtual CPnlItem* Find(const CPnlItem* item);
    virtual CPnlItem* HitTest(int x, int y);
    virtual int OnLButtonDown(QPainter* painter, unsigned flags, int x, int y);
    virtual void OnLButtonUp(QPainter* painter, unsigned flags, int x, int y);
    virtual void OnMouseMove(QPainter* painter, unsigned flags, int x, int y);
    virtual int OnLButtonDblClk(QPainter* painter, unsigned flags, int x, int y);

    int Create(const QRect& rect, int id, CPnlItem* parent);
    // With a painter the element redraws.
    void SetRect(const QRect& rect, QPainter* painter);
    void AddChild(CPnlItem* child);
    void RemoveChild(CPnlItem* child);
    // Its rectangle in the host window's client coordinates.
    QRect GetHostRect() const;
    void SetState(int state, QPainter* painter);
    // The first element of the subtree, children before the element, whose state is above 0.
    CPnlItem* FindPressed();

    const QRect& Rect() const { return m_rect; }
    int Id() const { return m_id; }
    int State() const { return m_state; }
    CPnlItem* Parent() const { return m_parent; }
    const std::vector<CPnlItem*>& Children() const { return m_children; }

protected:
    QRect m_rect;
    int m_id = 0;
    int m_state = 0;
    CPnlItem* m_parent = nullptr;
    std::vector<CPnlItem*> m_children;
};
