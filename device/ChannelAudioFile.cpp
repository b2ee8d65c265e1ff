#include "device/ChannelAudioFile.h"

void CChannelAudioFile::Reset() {}

void CChannelAudioFile::Empty()
{
    Lock();
    m_sampleCount = 0;
    Unlock();
}

uint32_t CChannelAudioFile::GetSampleCount()
{
    Lock();
    const uint32_t count = m_sampleCount;
    Unlock();
    return count;
}
