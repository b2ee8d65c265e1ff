// The exports of libReWire.so: the engine's open state, the host lock and the handle tables of
// the com ports of this process. Handles are small numbers looked up under one lock; a port in
// use stays alive until its last caller lets go, so a destroy never pulls it from under a read.

#include "outside/rewire/ReWire.h"

#include "outside/rewire/DeviceComPort.h"
#include "outside/rewire/PanelComPort.h"
#include "platform/NamedMutex.h"
#include "platform/SingleInstance.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <span>

namespace {

// The same name is used for the named lock a host takes in RWMHostStart and for the query that
// asks whether any process holds it.
constexpr const char* kHostLockName = "ReWire-Host";

// Maps handles to ports held by shared_ptr: Find gives the caller its own reference, and Take
// unlists the entry, so a port is destroyed only when the table and every caller that found it
// have let go.
template <class Port>
class PortTable {
public:
    RWComHandle Add(std::unique_ptr<Port> port)
    {
        std::lock_guard lock(m_mutex);
        // Handles count up from 1; if the counter wraps to 0 it is bumped once more, so 0xFFFFFFFF
        // is followed by 1 and 0 is never handed out.
        const RWComHandle handle = ++m_next == 0 ? ++m_next : m_next;
        m_ports.emplace(handle, std::shared_ptr<Port>(std::move(port)));
        return handle;
    }
    std::shared_ptr<Port> Find(RWComHandle handle)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_ports.find(handle);
        // The returned copy keeps the port alive after the lock is released, even if another
        // thread takes the handle meanwhile.
        return it != m_ports.end() ? it->second : nullptr;
    }
    std::shared_ptr<Port> Take(RWComHandle handle)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_ports.find(handle);
        if (it == m_ports.end()) {
            return nullptr;
        }
        // Moving the pointer out before the erase makes the port's destructor run after this lock
        // is released, in this caller or in whichever caller holds it last.
        auto port = std::move(it->second);
        m_ports.erase(it);
        return port;
    }

private:
    std::mutex m_mutex;
    RWComHandle m_next = 0;
    std::map<RWComHandle, std::shared_ptr<Port>> m_ports;
};

// mutex guards only open and hostLock; each port table has its own lock, so port calls never wait
// on the engine state.
struct Engine {
    std::mutex mutex;
    bool open = false;
    std::unique_ptr<cx::NamedMutex> hostLock;
    PortTable<rewire::DeviceComPort> devicePorts;
    PortTable<rewire::PanelComPort> panelPorts;
};

// Never destroyed: a host's threads may still call in while the process exits. It lives in the
// library's own storage, not on the heap, so a library that links the engine (the front panel)
// takes it along when it is unloaded instead of leaving it behind unreachable.
Engine& TheEngine()
{
    alignas(Engine) static unsigned char storage[sizeof(Engine)];
    static Engine* const engine = new (storage) Engine;
    return *engine;
}

template <class Port, class Call>
int32_t WithPort(PortTable<Port>& table, RWComHandle handle, Call call)
{
    // port holds a reference for the whole call, so a destroy on another thread only unlists the
    // handle; an unknown handle, 0 included, gives RW_BAD_PARAMETER.
    const auto port = table.Find(handle);
    return port ? call(*port) : RW_BAD_PARAMETER;
}

}  // namespace

extern "C" {

int32_t RWDOpenImp(uint32_t deviceVersion)
{
    // Only the major part is compared: 1002003 / 1000000 = 1 is served, while 2000000 gives 2 and
    // is refused.
    if (deviceVersion / 1000000 != RW_ENGINE_VERSION / 1000000) {
        return RW_VERSION_UNSUPPORTED;
    }
    Engine& engine = TheEngine();
    std::lock_guard lock(engine.mutex);
    // There is one open flag per process, so a second open is refused until RWDCloseImp clears it.
    if (engine.open) {
        return RW_ALREADY_OPEN;
    }
    engine.open = true;
    return RW_OK;
}

int32_t RWDIsCloseOKImp(void)
{
    return RW_OK;
}

int32_t RWDCloseImp(void)
{
    Engine& engine = TheEngine();
    std::lock_guard lock(engine.mutex);
    if (!engine.open) {
        return RW_NOT_OPEN;
    }
    engine.open = false;
    return RW_OK;
}

int32_t RWIsReWireMixerAppRunningImp(void)
{
    Engine& engine = TheEngine();
    {
        std::lock_guard lock(engine.mutex);
        // When this process holds the host lock, the answer comes from that; otherwise the engine
        // lock is released before the system is asked whether another process holds the named
        // lock.
        if (engine.hostLock) {
            return RW_OK;
        }
    }
    return cx::IsSingleInstanceHeld(kHostLockName) ? RW_OK : 0;
}

int32_t RWDComCreateImp(const char signature[4], uint32_t channelCount, const RWComChannelDesc* channels,
                        RWComHandle* handle)
{
    if (handle == nullptr || channels == nullptr) {
        return RW_BAD_PARAMETER;
    }
    *handle = 0;
    std::unique_ptr<rewire::DeviceComPort> port;
    // A count above RW_MAX_COM_CHANNELS becomes an empty span, so no description past the
    // sixteenth is read; Create decides what an empty list yields.
    const int32_t result = rewire::DeviceComPort::Create(
        signature, std::span<const RWComChannelDesc>(channels, channelCount > RW_MAX_COM_CHANNELS ? 0 : channelCount),
        port);
    // Only a port made with RW_OK gets a handle; on any failure *handle stays 0, which no table
    // entry has.
    if (result == RW_OK) {
        *handle = TheEngine().devicePorts.Add(std::move(port));
    }
    return result;
}

int32_t RWDComCheckConnectionImp(RWComHandle handle)
{
    return WithPort(TheEngine().devicePorts, handle,
                    [](auto& port) { return port.IsConnected() ? RW_CONNECTED : RW_NOT_CONNECTED; });
}

int32_t RWDComDestroyImp(RWComHandle handle)
{
    // The handle is unlisted at once, so later calls with it, and a second destroy, give
    // RW_BAD_PARAMETER; the port goes when the last call still using it returns.
    return TheEngine().devicePorts.Take(handle) ? RW_OK : RW_BAD_PARAMETER;
}

int32_t RWDComDoesMessageFitImp(RWComHandle handle, uint32_t channel, uint32_t size)
{
    return WithPort(TheEngine().devicePorts, handle, [&](auto& port) { return port.DoesMessageFit(channel, size); });
}

int32_t RWDComSendImp(RWComHandle handle, uint32_t channel, uint32_t size, const void* data)
{
    return WithPort(TheEngine().devicePorts, handle, [&](auto& port) { return port.Send(channel, size, data); });
}

int32_t RWDComReadImp(RWComHandle handle, uint32_t channel, uint32_t bufferSize, uint32_t* size, void* buffer)
{
    return WithPort(TheEngine().devicePorts, handle,
                    [&](auto& port) { return port.Read(channel, bufferSize, size, buffer); });
}

int32_t RWDComBytesAvailableImp(RWComHandle handle, uint32_t channel, uint32_t* bytes)
{
    return WithPort(TheEngine().devicePorts, handle, [&](auto& port) { return port.BytesAvailable(channel, bytes); });
}

uint32_t RWDComDroppedPackets(RWComHandle handle)
{
    const auto port = TheEngine().devicePorts.Find(handle);
    // An unknown handle reads as 0, the same as a port that dropped nothing.
    return port ? port->Dropped() : 0;
}

int32_t RWPComConnect(const char signature[4], uint32_t timeoutMs, RWComHandle* handle)
{
    if (handle == nullptr) {
        return RW_BAD_PARAMETER;
    }
    *handle = 0;
    std::unique_ptr<rewire::PanelComPort> port;
    const int32_t result = rewire::PanelComPort::Connect(signature, timeoutMs, port);
    if (result == RW_OK) {
        *handle = TheEngine().panelPorts.Add(std::move(port));
    }
    return result;
}

int32_t RWPComDisconnect(RWComHandle handle)
{
    // Only the handle is unlisted here; the port is destroyed once no call, such as a Wait that is
    // still blocking, holds it.
    return TheEngine().panelPorts.Take(handle) ? RW_OK : RW_BAD_PARAMETER;
}

int32_t RWPComIsConnected(RWComHandle handle)
{
    return WithPort(TheEngine().panelPorts, handle,
                    [](auto& port) { return port.IsConnected() ? RW_CONNECTED : RW_NOT_CONNECTED; });
}

int32_t RWPComSend(RWComHandle handle, uint32_t channel, uint32_t size, const void* data)
{
    return WithPort(TheEngine().panelPorts, handle, [&](auto& port) { return port.Send(channel, size, data); });
}

int32_t RWPComRead(RWComHandle handle, uint32_t channel, uint32_t bufferSize, uint32_t* size, void* buffer)
{
    return WithPort(TheEngine().panelPorts, handle,
                    [&](auto& port) { return port.Read(channel, bufferSize, size, buffer); });
}

int32_t RWPComBytesAvailable(RWComHandle handle, uint32_t channel, uint32_t* bytes)
{
    return WithPort(TheEngine().panelPorts, handle, [&](auto& port) { return port.BytesAvailable(channel, bytes); });
}

int32_t RWPComWait(RWComHandle handle, uint32_t channel, uint32_t timeoutMs)
{
    return WithPort(TheEngine().panelPorts, handle, [&](auto& port) { return port.Wait(channel, timeoutMs); });
}

uint32_t RWPComDroppedPackets(RWComHandle handle)
{
    const auto port = TheEngine().panelPorts.Find(handle);
    return port ? port->Dropped() : 0;
}

int32_t RWMHostStart(void)
{
    Engine& engine = TheEngine();
    std::lock_guard lock(engine.mutex);
    // Starting twice in one process gets RW_OK from the lock already held.
    if (engine.hostLock) {
        return RW_OK;
    }
    // The lock object is kept only if it owns the named lock; otherwise it is dropped on return
    // and the process holds none.
    auto hostLock = std::make_unique<cx::NamedMutex>(kHostLockName, true);
    if (!hostLock->IsOwner()) {
        return RW_PORT_IN_USE;  // another host runs
    }
    engine.hostLock = std::move(hostLock);
    return RW_OK;
}

int32_t RWMHostStop(void)
{
    Engine& engine = TheEngine();
    std::lock_guard lock(engine.mutex);
    // Resetting drops the lock object taken in RWMHostStart; with none held this does nothing and
    // still returns RW_OK.
    engine.hostLock.reset();
    return RW_OK;
}

}  // extern "C"
