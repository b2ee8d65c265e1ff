// Phonetic units: one piece of a note's phonetic time line (the stationary part of a phoneme or
// the articulation from one phoneme to the next) with its length split into a first and a
// second part, as read from a voice database; CPhoneticUnitList, a note's units in order; and
// CUnitScan, the work record of the walks over a unit list. A unit borrows the phoneme
// dictionary and voice database it reads from; the list owns its units. One thread (the engine
// instance's). Failures are result codes (1 for an unknown phoneme, contradictory lengths or a
// missing target).
#pragma once

#include "engine/plan/LinkedChain.h"

#include <array>
#include <cstdint>

namespace cx {

class CPhonemeDictionary;
class CVoiceDbFile;

class CPhoneticUnit : public ChainLinks<CPhoneticUnit> {
public:
    static constexpr uint8_t kNoPhoneme = 255;

    CPhoneticUnit() = default;
    CPhoneticUnit(const CPhonemeDictionary* dictionary, CVoiceDbFile* db) : m_dictionary(dictionary), m_db(db) {}
    virtual ~CPhoneticUnit() = default;

    // Reads the articulation (first, second) at the pitch key from the database and settles the
    // parts against the total. 1 for a phoneme the dictionary lacks or a part longer than the
    // total; a missing articulation keeps the lengths held and settles them.
    int LoadFromDb(const char* firstName, const char* secondName, float keyValue);
    // Every field but the links; the target takes this unit's dictionary and database.
    int CopyTo(CPhoneticUnit* target) const;
    // First and second part shifted by the boundary shift (when the total is above 0), and the
    // total. 1 without outputs.
    int GetSpan(double* first, double* second, double* total) const;
    // 2 when available < minimum; else 0 when the total is at least max(available x 0.1,
    // minimum), 1 otherwise.
    int CheckFit(double available, double minimum) const;
    int Scale(double factor);
    void Restore();
    // Re-derives parts, total and scales after one of them changed: mode 1 a new total, 2 the
    // first part, 3 the second part, anything else both parts. 1 only for mode 2 with a
    // negative boundary shift. An inactive unit is left alone (0).
    int Fit(int mode);

    const CPhonemeDictionary* Dictionary() const { return m_dictionary; }
    CVoiceDbFile* Db() const { return m_db; }
    void SetContext(const CPhonemeDictionary* dictionary, CVoiceDbFile* db)
    {
        m_dictionary = dictionary;
        m_db = db;
    }

    uint8_t active = 0;
    uint8_t firstScaled = 0;
    uint8_t secondScaled = 0;
    uint8_t firstUnflagged = 0;
    uint8_t secondUnflagged = 0;
    uint8_t syllable = 0;
    double total = 0.0;
    double first = 0.0;
    double second = 0.0;
    double shift = 0.0;
    double savedTotal = 0.0;
    double savedFirst = 0.0;
    double savedSecond = 0.0;
    double savedShift = 0.0;
    double firstScale = 1.0;
    double secondScale = 1.0;
    uint8_t firstPhoneme = kNoPhoneme;
    uint8_t secondPhoneme = kNoPhoneme;
    uint32_t consonantAdvancement = 64;
    uint32_t noteNumber = 72;
    uint32_t thirdValue = 0;
    uint8_t language = 0;
    uint8_t program = 0;
    int32_t kind = 0;

private:
    // Splits the parts against the total; 1 when a lone part exceeds it.
    int SettleParts();

    const CPhonemeDictionary* m_dictionary = nullptr;
    CVoiceDbFile* m_db = nullptr;
};

class CPhoneticUnitList {
public:
    CPhoneticUnitList(const CPhonemeDictionary* dictionary, CVoiceDbFile* db) : m_dictionary(dictionary), m_db(db) {}
    virtual ~CPhoneticUnitList() = default;
    CPhoneticUnitList(const CPhoneticUnitList&) = delete;
    CPhoneticUnitList& operator=(const CPhoneticUnitList&) = delete;

    // Inserts a copy of unit before `before` (at the end when null), made current; 1 for none.
    int InsertCopy(const CPhoneticUnit* unit, CPhoneticUnit* before = nullptr);
    CPhoneticUnit* FindFirstByKind(int32_t kind) const;
    // First phoneme index of the one unit of kind 1 (kind 2). 1 without a dictionary or with
    // two or more such units; else 0 (phoneme unchanged when there is none).
    int GetKind1Phoneme(uint8_t& phoneme) const { return GetSinglePhoneme(1, phoneme); }
    int GetKind2Phoneme(uint8_t& phoneme) const { return GetSinglePhoneme(2, phoneme); }
    void Remove(CPhoneticUnit* unit) { m_units.Remove(unit); }

    CPhoneticUnit* SeekFirst() { return m_units.SeekFirst(); }
    CPhoneticUnit* SeekLast() { return m_units.SeekLast(); }
    CPhoneticUnit* GetCurrent() const { return m_units.GetCurrent(); }
    CPhoneticUnit* First() const { return m_units.First(); }
    CPhoneticUnit* Last() const { return m_units.Last(); }
    int32_t Count() const { return m_units.Count(); }
    const CPhonemeDictionary* Dictionary() const { return m_dictionary; }
    CVoiceDbFile* Db() const { return m_db; }

private:
    int GetSinglePhoneme(int32_t kind, uint8_t& phoneme) const;

    LinkedChain<CPhoneticUnit> m_units;
    const CPhonemeDictionary* m_dictionary;
    CVoiceDbFile* m_db;
};

// What a walk over a unit list has seen; every field 0 at construction.
struct CUnitScan {
    int32_t kindSought = 0;
    uint8_t sawKind6 = 0;
    uint8_t sawKind7 = 0;
    uint8_t sawStationary = 0;
    uint8_t sawNucleus = 0;
    uint8_t found = 0;
    uint8_t handled = 0;
    uint8_t spareFlag = 0;
    int32_t stationaryCount = 0;
    int32_t nucleusCount = 0;
    std::array<int32_t, 4> words{};
    double accumulated = 0.0;
    double sumBefore = 0.0;
    double sumAfter = 0.0;
    double space = 0.0;
    double available = 0.0;
    double target = 0.0;
    double room = 0.0;
    CPhoneticUnit* kind6 = nullptr;
    CPhoneticUnit* kind7 = nullptr;
    CPhoneticUnit* stop = nullptr;
};

}  // namespace cx
