/*
 * Holds the device's shared transport and command fields behind a lock, plus per-channel gains
 * that the audio side reads without locking. Plain fields go through Locked and SetLocked, which
 * copy under the lock. Each channel's volume, pan and the left and right gains derived from them
 * are written under the lock as well. They are published with a version counter, so GetChannel
 * sees the four together.
 */
#include "device/DeviceState.h"

CDeviceState::CDeviceState() = default;

template <class T>
T CDeviceState::Locked(const T& field)
{
    Lock();
    const T value = field;
    Unlock();
    return value;
}

template <class T>
void CDeviceState::SetLocked(T& field, T value)
{
    Lock();
    field = value;
    Unlock();
}

int32_t CDeviceState::GetCommand() { return Locked(m_command); }
void CDeviceState::SetCommand(int32_t command) { SetLocked(m_command, command); }
// Reading and clearing in one lock keeps a command set in between from being lost or taken twice.
int32_t CDeviceState::TakeCommand()
{
    Lock();
    const int32_t command = m_command;
    m_command = kCommandNone;
    Unlock();
    return command;
}

// Like TakeCommand, leaves kNoPosition behind so the same position is not applied twice.
uint32_t CDeviceState::TakePendingPosition()
{
    Lock();
    const uint32_t position = m_pendingPosition;
    m_pendingPosition = kNoPosition;
    Unlock();
    return position;
}

int32_t CDeviceState::GetTransportState() { return Locked(m_transportState); }
void CDeviceState::SetTransportState(int32_t state) { SetLocked(m_transportState, state); }
uint8_t CDeviceState::GetSendingFlag() { return Locked(m_sending); }
void CDeviceState::SetSendingFlag(uint8_t flag) { SetLocked(m_sending, flag); }
uint32_t CDeviceState::GetPendingPosition() { return Locked(m_pendingPosition); }
void CDeviceState::SetPendingPosition(uint32_t position) { SetLocked(m_pendingPosition, position); }
int32_t CDeviceState::GetFileStatus() { return Locked(m_fileStatus); }
void CDeviceState::SetFileStatus(int32_t status) { SetLocked(m_fileStatus, status); }
uint8_t CDeviceState::GetClearRequest() { return Locked(m_clearRequest); }
void CDeviceState::SetClearRequest(uint8_t request) { SetLocked(m_clearRequest, request); }
uint32_t CDeviceState::GetReportInterval() { return Locked(m_reportInterval); }
void CDeviceState::SetReportInterval(uint32_t ms) { SetLocked(m_reportInterval, ms); }

void CDeviceState::Recompute(Channel& channel)
{
    // p = (pan + 1) / 2; left = 2 (1 - p) v, right = 2 p v: both 1.0 at the centre and volume 1.
    const double volume = channel.volume.load(std::memory_order_relaxed);
    // Pan -1 gives p = 0, so left 2v and right 0. Pan 0.5 at volume 1 gives p = 0.75, so left 0.5
    // and right 1.5.
    const double p = (channel.pan.load(std::memory_order_relaxed) + 1.0) / 2.0;
    channel.left.store(2.0 * (1.0 - p) * volume, std::memory_order_relaxed);
    channel.right.store(2.0 * p * volume, std::memory_order_relaxed);
}

void CDeviceState::SetVolume(uint32_t channel, double volume)
{
    if (channel >= kDeviceChannelCount) {
        return;
    }
    Channel& c = m_channels[channel];
    Lock();  // one writer at a time; readers never take it
    // The version is odd while the fields change and even again after; the lock keeps two writers
    // from interleaving their increments.
    c.version.fetch_add(1, std::memory_order_acq_rel);
    c.volume.store(volume, std::memory_order_relaxed);
    Recompute(c);
    c.version.fetch_add(1, std::memory_order_release);
    Unlock();
}

void CDeviceState::SetPan(uint32_t channel, double pan)
{
    if (channel >= kDeviceChannelCount) {
        return;
    }
    Channel& c = m_channels[channel];
    Lock();
    c.version.fetch_add(1, std::memory_order_acq_rel);
    // A pan outside -1..1 is stored as the centre, 0.
    c.pan.store((pan < -1.0 || pan > 1.0) ? 0.0 : pan, std::memory_order_relaxed);
    Recompute(c);
    c.version.fetch_add(1, std::memory_order_release);
    Unlock();
}

double CDeviceState::GetGain(uint32_t channel, int which) const
{
    if (channel >= kDeviceChannelCount) {
        return 0.0;
    }
    const Channel& c = m_channels[channel];
    // which selects -1 volume, 0 left gain, 1 right gain; any other value gives 0.
    switch (which) {
    case -1:
        return c.volume.load(std::memory_order_relaxed);
    case 0:
        return c.left.load(std::memory_order_relaxed);
    case 1:
        return c.right.load(std::memory_order_relaxed);
    default:
        return 0.0;
    }
}

void CDeviceState::SetMute(uint32_t channel, uint32_t mute)
{
    if (channel < kDeviceChannelCount) {
        // Mute has no version step and is written without the lock, so it changes apart from the
        // gains.
        m_channels[channel].mute.store(mute, std::memory_order_relaxed);
    }
}

uint32_t CDeviceState::GetMute(uint32_t channel) const
{
    return channel < kDeviceChannelCount ? m_channels[channel].mute.load(std::memory_order_relaxed) : 0;
}

ChannelSnapshot CDeviceState::GetChannel(uint32_t channel) const
{
    ChannelSnapshot snapshot;
    if (channel >= kDeviceChannelCount) {
        // An out-of-range channel reads as silent.
        snapshot.volume = snapshot.left = snapshot.right = 0.0;
        return snapshot;
    }
    const Channel& c = m_channels[channel];
    // A sequence lock: retry while a change was under way or happened meanwhile.
    for (;;) {
        const uint32_t before = c.version.load(std::memory_order_acquire);
        // An odd version means a writer is mid-change, so the loop spins until it is even.
        if ((before & 1) == 0) {
            snapshot.volume = c.volume.load(std::memory_order_relaxed);
            snapshot.pan = c.pan.load(std::memory_order_relaxed);
            snapshot.left = c.left.load(std::memory_order_relaxed);
            snapshot.right = c.right.load(std::memory_order_relaxed);
            // Keeps the field loads from moving after the recheck, so a matching version proves no
            // write happened between them.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (c.version.load(std::memory_order_relaxed) == before) {
                break;
            }
        }
    }
    // Read after the consistent block, so it may belong to a newer change than the gains.
    snapshot.mute = c.mute.load(std::memory_order_relaxed);
    return snapshot;
}
