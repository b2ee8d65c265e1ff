/*
 * Keeps (id, name) elements in a std::list and indexes them from two hash maps of raw element
 * pointers. Every insertion goes through InsertAt, which stores each element's own list iterator
 * inside it, so a Position (a plain element pointer) can be turned back into an iterator for
 * stepping, inserting next to it and erasing. List nodes never move, so pointers held by the maps
 * and by callers stay valid until RemoveAt or RemoveAll erases the element. Lookups by id or name
 * go straight to the maps, while FindIndex walks the list.
 */
#include "seqlib/model/CrossReferenceMap.h"

#include <iterator>

CCrossReferenceMap::~CCrossReferenceMap() = default;

CCrossReferenceMap::Position CCrossReferenceMap::InsertAt(std::list<Element>::iterator where, uint32_t id,
                                                          const std::string& name)
{
    auto it = m_list.insert(where, Element{id, name, {}});
    // The element must hold its own iterator before any Position is handed out; GetNext, GetPrev,
    // InsertBefore, InsertAfter and RemoveAt all step or erase through it.
    it->self = it;
    // Assignment replaces any earlier entry under the same id or name, so the maps point at the
    // newest element; an older element with that key keeps its list place but is no longer found
    // by that key.
    m_byId[id] = &*it;
    m_byName[name] = &*it;
    return &*it;
}

void CCrossReferenceMap::Out(const Element& e, uint32_t* id, std::string* name)
{
    if (id) {
        *id = e.id;
    }
    if (name) {
        *name = e.name;
    }
}

CCrossReferenceMap::Position CCrossReferenceMap::AddHead(uint32_t id, const std::string& name)
{
    return InsertAt(m_list.begin(), id, name);
}

CCrossReferenceMap::Position CCrossReferenceMap::AddTail(uint32_t id, const std::string& name)
{
    return InsertAt(m_list.end(), id, name);
}

CCrossReferenceMap::Position CCrossReferenceMap::InsertBefore(Position position, uint32_t id, const std::string& name)
{
    // A null position inserts at the head, so InsertBefore(nullptr, ...) acts like AddHead.
    return InsertAt(position ? position->self : m_list.begin(), id, name);
}

CCrossReferenceMap::Position CCrossReferenceMap::InsertAfter(Position position, uint32_t id, const std::string& name)
{
    // A null position appends; otherwise the new element goes at the iterator after this one,
    // which is end() for the tail.
    return InsertAt(position ? std::next(position->self) : m_list.end(), id, name);
}

void CCrossReferenceMap::SetAt(Position position, uint32_t id, const std::string& name)
{
    if (!position) {
        return;
    }
    // The old id and name keep pointing here unless another element took them since.
    position->id = id;
    position->name = name;
    m_byId[id] = position;
    m_byName[name] = position;
}

void CCrossReferenceMap::RemoveAt(Position position)
{
    if (!position) {
        return;
    }
    m_byId.erase(position->id);
    m_byName.erase(position->name);
    // Map entries still pointing here from an earlier SetAt go too.
    std::erase_if(m_byId, [&](const auto& kv) { return kv.second == position; });
    std::erase_if(m_byName, [&](const auto& kv) { return kv.second == position; });
    // The list node goes last, after both maps stop pointing at it, because position dangles once
    // the node is erased.
    m_list.erase(position->self);
}

int CCrossReferenceMap::RemoveHead()
{
    if (m_list.empty()) {
        return 0;
    }
    RemoveAt(&m_list.front());
    return 1;
}

int CCrossReferenceMap::RemoveTail()
{
    if (m_list.empty()) {
        return 0;
    }
    RemoveAt(&m_list.back());
    return 1;
}

void CCrossReferenceMap::RemoveAll()
{
    // Clearing the maps along with the list leaves no pointers to freed elements.
    m_byId.clear();
    m_byName.clear();
    m_list.clear();
}

int CCrossReferenceMap::GetHead(uint32_t* id, std::string* name) const
{
    if (m_list.empty()) {
        return 0;
    }
    Out(m_list.front(), id, name);
    return 1;
}

int CCrossReferenceMap::GetTail(uint32_t* id, std::string* name) const
{
    if (m_list.empty()) {
        return 0;
    }
    Out(m_list.back(), id, name);
    return 1;
}

CCrossReferenceMap::Position CCrossReferenceMap::GetHeadPosition() const
{
    // The const_cast lets a const map hand out the non-const Position type.
    return m_list.empty() ? nullptr : const_cast<Element*>(&m_list.front());
}

CCrossReferenceMap::Position CCrossReferenceMap::GetTailPosition() const
{
    return m_list.empty() ? nullptr : const_cast<Element*>(&m_list.back());
}

void CCrossReferenceMap::GetNext(Position& position, uint32_t* id, std::string* name) const
{
    if (!position) {
        return;
    }
    Out(*position, id, name);
    auto next = std::next(position->self);
    // Stepping from the tail leaves position null, which ends a walk that starts at
    // GetHeadPosition and loops while position is non-null.
    position = next == m_list.end() ? nullptr : &*next;
}

void CCrossReferenceMap::GetPrev(Position& position, uint32_t* id, std::string* name) const
{
    if (!position) {
        return;
    }
    Out(*position, id, name);
    // Stepping back from the head leaves position null.
    position = position->self == m_list.begin() ? nullptr : &*std::prev(position->self);
}

void CCrossReferenceMap::GetAt(Position position, uint32_t* id, std::string* name) const
{
    if (position) {
        Out(*position, id, name);
    }
}

CCrossReferenceMap::Position CCrossReferenceMap::FindIndex(int index) const
{
    // A negative or too large index gives null; otherwise a linear walk, e.g. index 2 on a list of
    // five advances twice from the head.
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    auto it = m_list.begin();
    std::advance(it, index);
    return const_cast<Element*>(&*it);
}

CCrossReferenceMap::Position CCrossReferenceMap::Find(uint32_t id) const
{
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

CCrossReferenceMap::Position CCrossReferenceMap::Find(const std::string& name) const
{
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : it->second;
}

int CCrossReferenceMap::Lookup(uint32_t id, std::string* name) const
{
    Position p = Find(id);
    if (!p) {
        // On 0 the out value is left untouched.
        return 0;
    }
    if (name) {
        *name = p->name;
    }
    return 1;
}

int CCrossReferenceMap::Lookup(const std::string& name, uint32_t* id) const
{
    Position p = Find(name);
    if (!p) {
        return 0;
    }
    if (id) {
        *id = p->id;
    }
    return 1;
}
