#include "engine/plan/StepMessageArray.h"

namespace cx {

CStepMessageArray::CStepMessageArray()
{
    Clear();
}

void CStepMessageArray::Clear()
{
    m_stepLength = 0;
    for (int32_t i = 0; i < m_count && i < kCapacity; ++i)
        m_refs[i].Reset();
    m_count = 0;
}

int CStepMessageArray::Append(CSysExMessage* message)
{
    if (message == nullptr || m_count < 0 || m_count >= kCapacity)
        return 1;
    m_refs[m_count].message = message;
    ++m_count;
    return 0;
}

int CStepMessageArray::FillFromList(const CStepMessageList* list)
{
    if (list == nullptr)
        return 1;
    Clear();
    m_stepLength = list->stepLength;
    CSysExMessage* node = list->first;
    for (int32_t i = 0; i < list->count; ++i) {
        // A step's messages are consecutive nodes in use; anything else means the list lost
        // messages, which the caller must learn of.
        if (node == nullptr || node->inUse == 0 || node->kind != 1)
            return 1;
        if (Append(node) != 0)
            return 1;
        node = node->next;
    }
    return 0;
}

int CStepMessageArray::ReleaseMessages()
{
    int32_t released = 0;
    int result = 0;
    for (; released < m_count; ++released) {
        CSysExMessage* message = m_refs[released].message;
        if (message == nullptr || message->inUse == 0) {
            result = 1;
            break;
        }
        message->Release();
    }
    // Keep what was not released at the front, so the array stays a list without holes.
    const int32_t remaining = m_count - released;
    for (int32_t i = 0; i < remaining; ++i)
        m_refs[i] = m_refs[released + i];
    for (int32_t i = remaining; i < m_count; ++i)
        m_refs[i].Reset();
    m_count = remaining;
    return result;
}

}  // namespace cx
