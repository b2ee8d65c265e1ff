#include "device/DeviceWorker.h"

#include "platform/Clock.h"

#include <cstdio>
#include <new>

CDeviceWorker::CDeviceWorker(uint32_t pollInterval, CDeviceState& state, Notify notify)
    : m_state(state), m_notify(std::move(notify)), m_pollInterval(pollInterval)
{
    try {
        m_thread = std::make_unique<CThreadControl>(pollInterval, [this](CThreadControl& control) { Run(control); });
    } catch (const std::bad_alloc&) {
        m_thread.reset();
    }
}

CDeviceWorker::~CDeviceWorker()
{
    m_thread.reset();  // asks the thread to stop and joins it
}

template <class T>
T CDeviceWorker::Locked(const T& field)
{
    Lock();
    T value = field;
    Unlock();
    return value;
}

void CDeviceWorker::SetDeviceFilePath(const char* path)
{
    Lock();
    m_path = path != nullptr ? path : "";
    Unlock();
}

int32_t CDeviceWorker::GetReadingState()
{
    return Locked(m_readingState);
}

void CDeviceWorker::SetReadingState(int32_t state)
{
    Lock();
    m_readingState = state;
    Unlock();
}

int CDeviceWorker::WaitForReadingState(uint32_t timeout, int32_t state)
{
    const uint32_t start = cx::GetTickCount();
    while (GetReadingState() != state) {
        if (timeout != 0 && cx::GetTickCount() - start >= timeout) {
            return 1000;
        }
        cx::Sleep(10);
    }
    return 0;
}

void CDeviceWorker::RequestStartSynthesis()
{
    Lock();
    if (m_liveTrackMask != 0) {
        m_startRequest = 1;
        m_stopRequest = 0;
    }
    Unlock();
}

void CDeviceWorker::RequestStopSynthesis()
{
    Lock();
    m_stopRequest = 1;
    m_startRequest = 0;
    Unlock();
}

bool CDeviceWorker::HasLiveTracks()
{
    return Locked(m_liveTrackMask) != 0;
}

uint32_t CDeviceWorker::GetLiveTrackMask()
{
    return Locked(m_liveTrackMask);
}

void CDeviceWorker::SetLiveTrackMask(uint32_t mask)
{
    Lock();
    m_liveTrackMask = mask;
    Unlock();
}

void CDeviceWorker::SetPlaySettings(const std::array<uint32_t, kPlayModeWords>& block)
{
    Lock();
    m_playSettings.playWait = block[0];
    m_playSettings.reseekThreshold = block[1];
    m_playSettings.chasePlay = block[2];
    m_playSettings.presend = block[4];
    Unlock();
}

PlaySettings CDeviceWorker::GetPlaySettings()
{
    return Locked(m_playSettings);
}

bool CDeviceWorker::OpenEngine()
{
    return false;
}

bool CDeviceWorker::ReadDeviceFile(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    bool result = true;
    uint8_t header[8];
    while (std::fread(header, 1, sizeof header, file) == sizeof header) {
        const uint32_t length = uint32_t(header[4]) | (uint32_t(header[5]) << 8) | (uint32_t(header[6]) << 16) |
                                (uint32_t(header[7]) << 24);
        // Every record is passed over by its length, whatever its type.
        if (std::fseek(file, long(length), SEEK_CUR) != 0) {
            break;
        }
        if (GetReadingState() == kReadingStop) {
            result = false;
            break;
        }
        cx::Sleep(1);
    }
    std::fclose(file);
    return result;
}

void CDeviceWorker::ProcessPath()
{
    // Taken and cleared at once: a path handed over during the reading waits for the next pass.
    Lock();
    const std::string path = std::move(m_path);
    m_path.clear();
    Unlock();
    if (path.empty()) {
        return;
    }
    SetReadingState(kReadingFile);
    const bool ok = ReadDeviceFile(path.c_str());
    m_state.SetFileStatus(ok && GetReadingState() == kReadingFile ? 1 : 2);
    SetReadingState(kReadingIdle);
}

bool CDeviceWorker::TakeRequest(uint8_t& request)
{
    Lock();
    const bool taken = request != 0 && m_liveTrackMask != 0;
    request = 0;
    Unlock();
    return taken;
}

void CDeviceWorker::HandleStartRequest()
{
    if (TakeRequest(m_startRequest)) {
        m_notify(DEVMSG_SYNTHESIS_STARTED);
    }
}

void CDeviceWorker::HandleStopRequest()
{
    if (TakeRequest(m_stopRequest)) {
        SetSynthesisRunning(false);
        m_notify(DEVMSG_SYNTHESIS_STOPPED);
    }
}

void CDeviceWorker::Run(CThreadControl& control)
{
    while (control.IsStopRequested() == 0) {
        ProcessPath();
        HandleStartRequest();
        HandleStopRequest();
        if (control.SleepInterval()) {
            break;
        }
    }
    SetSynthesisRunning(false);
}
