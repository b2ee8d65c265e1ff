/*
 * Keeps the program map as two vectors indexed by slot: database pointers and owned keys. The
 * loader calls SetDb and SetKey for each slot. Find scans the keys and answers with the database
 * of the same slot, so a slot that has a key but no database answers null. Contains and GetKey
 * read only the keys.
 */
#include "engine/plan/VoiceProgramMap.h"

namespace cx {

namespace {

// MIDI data bytes run from 0 to 127.
bool IsMidiNumber(int32_t value)
{
    return value >= 0 && value <= 127;
}

}  // namespace

CVoiceProgramMap::CVoiceProgramMap(int32_t capacity) : m_capacity(capacity)
{
    // Below 1 both vectors stay empty, and HasSlots reports that.
    if (capacity >= 1) {
        m_dbs.assign(static_cast<size_t>(capacity), nullptr);
        m_keys.resize(static_cast<size_t>(capacity));
    }
}

int CVoiceProgramMap::SetDb(int32_t index, CVoiceDbFile* db)
{
    if (!HasSlots() || index < 0 || index >= m_capacity) {
        return 1;
    }
    // A null db empties the slot's database but leaves its key.
    m_dbs[static_cast<size_t>(index)] = db;
    return 0;
}

int CVoiceProgramMap::SetKey(int32_t index, int32_t bank, int32_t program)
{
    if (!HasSlots() || index < 0 || index >= m_capacity || !IsMidiNumber(bank) || !IsMidiNumber(program)) {
        return 1;
    }
    // Assigning the new unique_ptr frees the slot's old key.
    m_keys[static_cast<size_t>(index)] = std::make_unique<CVoiceProgramKey>(bank, program);
    return 0;
}

CVoiceDbFile* CVoiceProgramMap::Find(int32_t bank, int32_t program) const
{
    if (!IsMidiNumber(bank) || !IsMidiNumber(program) || !HasSlots()) {
        return nullptr;
    }
    // The scan runs in slot order, so the lowest slot holding the pair wins.
    for (size_t i = 0; i < m_keys.size(); ++i) {
        const CVoiceProgramKey* key = m_keys[i].get();
        if (key != nullptr && key->bankSelect == bank && key->programChange == program) {
            return m_dbs[i];
        }
    }
    return nullptr;
}

int CVoiceProgramMap::GetKey(int32_t index, int32_t& bank, int32_t& program) const
{
    if (index < 0 || index >= m_capacity) {
        return 1;
    }
    // A slot the loader never reached has no key: report it like a map without slots.
    if (!HasSlots() || m_keys[static_cast<size_t>(index)] == nullptr) {
        return 2;
    }
    const CVoiceProgramKey& key = *m_keys[static_cast<size_t>(index)];
    bank = key.bankSelect;
    program = key.programChange;
    // Bank and program are written before the range check, so the caller gets them even when the
    // answer is 3.
    return IsMidiNumber(bank) && IsMidiNumber(program) ? 0 : 3;
}

bool CVoiceProgramMap::Contains(int32_t bank, int32_t program) const
{
    // Unlike Find, this does no range check and ignores the slot's database. It is true for any
    // slot whose key holds the pair.
    for (const auto& key : m_keys) {
        if (key != nullptr && key->bankSelect == bank && key->programChange == program) {
            return true;
        }
    }
    return false;
}

CVoiceDbFile* CVoiceProgramMap::DbAt(int32_t index) const
{
    if (!HasSlots() || index < 0 || index >= m_capacity) {
        return nullptr;
    }
    return m_dbs[static_cast<size_t>(index)];
}

}  // namespace cx
