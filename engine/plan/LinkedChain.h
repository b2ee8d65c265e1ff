// The doubly linked lists of the planner (curve points, phoneme items, phonetic units): nodes
// carry their own links so that callers walk them by previous/next, while the chain owns every
// node through the forward links. A chain keeps its first and last node, an iteration cursor
// (set by seeking) and a second cursor that only removal clears. One thread; nothing fails.
#pragma once

#include <cstdint>
#include <memory>

namespace cx {

// Links of a chain node; a node type derives from ChainLinks<itself>.
template <class Node>
class ChainLinks {
public:
    Node* Next() const { return next_.get(); }
    Node* Previous() const { return previous_; }

private:
    template <class>
    friend class LinkedChain;
    Node* previous_ = nullptr;
    std::unique_ptr<Node> next_;
};

template <class Node>
class LinkedChain {
public:
    LinkedChain() = default;
    ~LinkedChain() { Clear(); }
    LinkedChain(const LinkedChain&) = delete;
    LinkedChain& operator=(const LinkedChain&) = delete;

    // Links node before `before` (at the end when before is null) and makes it current.
    Node* InsertBefore(std::unique_ptr<Node> node, Node* before, bool makeCurrent = true)
    {
        Node* raw = node.get();
        if (before == nullptr) {
            raw->previous_ = last_;
            if (last_ != nullptr)
                last_->next_ = std::move(node);
            else
                first_ = std::move(node);
            last_ = raw;
        } else {
            Node* previous = before->previous_;
            std::unique_ptr<Node>& slot = previous != nullptr ? previous->next_ : first_;
            raw->next_ = std::move(slot);
            raw->previous_ = previous;
            before->previous_ = raw;
            slot = std::move(node);
        }
        ++count_;
        if (makeCurrent)
            current_ = raw;
        return raw;
    }
    // Links node directly after `after` (at the front when after is null).
    Node* InsertAfter(std::unique_ptr<Node> node, Node* after, bool makeCurrent = true)
    {
        if (after == nullptr)
            return InsertBefore(std::move(node), First(), makeCurrent);
        return InsertBefore(std::move(node), after->Next(), makeCurrent);
    }

    // Unlinks and deletes a node of this chain; cursors on it become null.
    void Remove(Node* node)
    {
        if (node == nullptr)
            return;
        Node* previous = node->previous_;
        std::unique_ptr<Node>& slot = previous != nullptr ? previous->next_ : first_;
        std::unique_ptr<Node> owned = std::move(slot);
        slot = std::move(owned->next_);
        if (slot != nullptr)
            slot->previous_ = previous;
        else
            last_ = previous;
        if (current_ == node)
            current_ = nullptr;
        if (second_ == node)
            second_ = nullptr;
        --count_;
    }
    // Removes every node from the last to the first (no deep recursion on long chains).
    void Clear()
    {
        while (last_ != nullptr)
            Remove(last_);
        current_ = nullptr;
        second_ = nullptr;
    }

    Node* First() const { return first_.get(); }
    Node* Last() const { return last_; }
    Node* SeekFirst() { return current_ = First(); }
    Node* SeekLast() { return current_ = last_; }
    Node* GetCurrent() const { return current_; }
    void SetCurrent(Node* node) { current_ = node; }
    Node* SecondCursor() const { return second_; }
    void SetSecondCursor(Node* node) { second_ = node; }
    int32_t Count() const { return count_; }

    // The last node whose time (timeOf(node)) is at or before t, or null. The walk starts at the
    // second cursor (the first node when none) and leaves it on the node found, so that reads at
    // neighbouring times walk a few nodes only.
    template <class TimeOf>
    Node* FindAtOrBefore(double t, TimeOf timeOf)
    {
        Node* cursor = second_ != nullptr ? second_ : First();
        if (cursor == nullptr)
            return nullptr;
        if (timeOf(*cursor) <= t) {
            while (cursor->Next() != nullptr && timeOf(*cursor->Next()) <= t)
                cursor = cursor->Next();
        } else {
            while (cursor != nullptr && timeOf(*cursor) > t)
                cursor = cursor->Previous();
        }
        second_ = cursor;
        return cursor;
    }

private:
    std::unique_ptr<Node> first_;
    Node* last_ = nullptr;
    Node* current_ = nullptr;
    Node* second_ = nullptr;
    int32_t count_ = 0;
};

}  // namespace cx
