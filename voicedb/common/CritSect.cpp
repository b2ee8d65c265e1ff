/*
 * Lock and Unlock reach the recursive mutex only while m_usable is nonzero; the destructor clears
 * it.
 */
#include "voicedb/common/CritSect.h"

CCritSect::CCritSect() : m_usable(1) {}

CCritSect::~CCritSect()
{
    m_usable = 0;
}

int CCritSect::Lock()
{
    if (m_usable != 0) {
        m_section.lock();
    }
    return m_usable;
}

int CCritSect::Unlock()
{
    if (m_usable != 0) {
        m_section.unlock();
    }
    return m_usable;
}
