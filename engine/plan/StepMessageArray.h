// The messages of one synthesis step. CStepMessageList is the NRPN decoder's record of the step's
// messages (consecutive pool nodes from the first one); CStepMessageArray is the per-slot array of
// references to them that the message interpreter reads, filled from the list after decoding and
// emptied (its messages released to the pool) after the step. The array refers to pool nodes it
// does not own. Used only by the thread that drives the engine slot. Failures are result codes:
// 1 for a missing argument, a full array or a reference to a node that holds no message.
#pragma once

#include "engine/plan/SysExMessage.h"

#include <array>
#include <cstdint>

namespace cx {

class CStepMessageRef
{
public:
    CStepMessageRef() = default;
    virtual ~CStepMessageRef() = default;
    void Reset() { message = nullptr; }

    CSysExMessage* message = nullptr;
};

class CStepMessageList
{
public:
    CStepMessageList() = default;
    virtual ~CStepMessageList() = default;
    // No first node, count 0; the step length and the continue flag stay.
    void Clear()
    {
        first = nullptr;
        count = 0;
    }

    CSysExMessage* first = nullptr;
    int32_t count = 0;
    int32_t stepLength = 0;    // whole milliseconds, 5 or 6
    uint8_t continueFlag = 0;  // 0 until the first decoded step
};

class CStepMessageArray
{
public:
    static constexpr int32_t kCapacity = 3456;

    CStepMessageArray();
    virtual ~CStepMessageArray() = default;

    void Clear();
    // 1 for no message or a full array, else stores the reference and returns 0.
    int Append(CSysExMessage* message);
    // Refills the array with the list's messages. 1 for no list, a refused append, or a list that
    // ends early (a missing node, a free node or one that holds no message); else 0.
    int FillFromList(const CStepMessageList* list);
    // Releases every referenced message and empties the array: 0. A missing or free message stops
    // the walk with 1; the references not yet released stay in the array, in order.
    int ReleaseMessages();

    int32_t GetCount() const { return m_count; }
    int32_t GetStepLength() const { return m_stepLength; }
    CSysExMessage* GetMessage(int32_t index) const
    {
        return index >= 0 && index < m_count ? m_refs[index].message : nullptr;
    }

private:
    int32_t m_count = 0;
    int32_t m_stepLength = 0;  // whole milliseconds
    std::array<CStepMessageRef, kCapacity> m_refs;
};

}  // namespace cx
