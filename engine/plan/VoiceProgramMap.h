// The program maps of an engine instance: which loaded database (voice or expression) answers a
// bank select and program change pair. A map has a fixed number of slots, each holding a database
// pointer (not owned: the database loader owns the files) and an owned key. The loader fills the
// slots in order; the planner and the message interpreter look pairs up. One thread (the engine
// instance's). Failures are result codes (1, 2, 3 as each member says) or a null database.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace cx {

class CVoiceDbFile;

class CVoiceProgramKey {
public:
    CVoiceProgramKey(int32_t bank, int32_t program) : bankSelect(bank), programChange(program) {}
    virtual ~CVoiceProgramKey() = default;

    int32_t bankSelect;
    int32_t programChange;
};

class CVoiceProgramMap {
public:
    // A capacity below 1 gives a map without slots on which every operation fails.
    explicit CVoiceProgramMap(int32_t capacity);
    virtual ~CVoiceProgramMap() = default;
    CVoiceProgramMap(const CVoiceProgramMap&) = delete;
    CVoiceProgramMap& operator=(const CVoiceProgramMap&) = delete;

    // 1 without slots or for an index outside 0..capacity-1; else stores the pointer, 0.
    int SetDb(int32_t index, CVoiceDbFile* db);
    // 1 without slots, for an index out of range or a number outside 0..127; else the slot's
    // key becomes (bank, program) (an old key is replaced), 0.
    int SetKey(int32_t index, int32_t bank, int32_t program);
    // The database of the first slot whose key is (bank, program); null for numbers outside
    // 0..127, without slots or when no key matches.
    CVoiceDbFile* Find(int32_t bank, int32_t program) const;
    // 1 for an index out of range; 2 without slots or when the slot has no key; else the key's
    // numbers, with 3 when either lies outside 0..127 and 0 otherwise.
    int GetKey(int32_t index, int32_t& bank, int32_t& program) const;
    bool Contains(int32_t bank, int32_t program) const;

    int32_t Capacity() const { return m_capacity; }
    bool HasSlots() const { return !m_dbs.empty(); }
    // The database in a slot (null when empty or out of range).
    CVoiceDbFile* DbAt(int32_t index) const;

private:
    int32_t m_capacity;
    std::vector<CVoiceDbFile*> m_dbs;
    std::vector<std::unique_ptr<CVoiceProgramKey>> m_keys;
};

}  // namespace cx
