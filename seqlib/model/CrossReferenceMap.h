// An ordered list of (id, name) pairs that can also be searched by id and by name; the maps
// point at the element most recently added or set under an id or a name. Owns its elements.
// A position is an element (null for none) and stays valid until that element is removed.
// One thread at a time; no failures beyond 0 / null results.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "seqlib/model/SeqObject.h"

class TRUX_API CCrossReferenceMap : public CObject {
public:
    struct Element;
    using Position = Element*;

    CCrossReferenceMap() = default;
    ~CCrossReferenceMap() override;
    CCrossReferenceMap(const CCrossReferenceMap&) = delete;
    CCrossReferenceMap& operator=(const CCrossReferenceMap&) = delete;

    Position AddHead(uint32_t id, const std::string& name);
    Position AddTail(uint32_t id, const std::string& name);
    Position InsertBefore(Position position, uint32_t id, const std::string& name);
    Position InsertAfter(Position position, uint32_t id, const std::string& name);
    void SetAt(Position position, uint32_t id, const std::string& name);
    void RemoveAt(Position position);
    int RemoveHead();
    int RemoveTail();
    void RemoveAll();

    int GetHead(uint32_t* id, std::string* name) const;
    int GetTail(uint32_t* id, std::string* name) const;
    Position GetHeadPosition() const;
    Position GetTailPosition() const;
    // The element at position; position moves to the next / previous (null past the end).
    void GetNext(Position& position, uint32_t* id, std::string* name) const;
    void GetPrev(Position& position, uint32_t* id, std::string* name) const;
    void GetAt(Position position, uint32_t* id, std::string* name) const;
    Position FindIndex(int index) const;
    Position Find(uint32_t id) const;
    Position Find(const std::string& name) const;
    int Lookup(uint32_t id, std::string* name) const;
    int Lookup(const std::string& name, uint32_t* id) const;
    int GetCount() const { return static_cast<int>(m_list.size()); }
    int IsEmpty() const { return m_list.empty() ? 1 : 0; }

    struct Element {
        uint32_t id;
        std::string name;
        std::list<Element>::iterator self;
    };

private:
    Position InsertAt(std::list<Element>::iterator where, uint32_t id, const std::string& name);
    static void Out(const Element& e, uint32_t* id, std::string* name);

    std::list<Element> m_list;
    std::unordered_map<uint32_t, Element*> m_byId;
    std::unordered_map<std::string, Element*> m_byName;
};
