/*
 * Keeps one shared ReWire port handle under m_mutex. Connection opens it on demand and Drop gives
 * it up, and both Send and the reader thread (Run) use them. Run loops until the stop flag is set:
 * with no handle it waits out the retry interval; otherwise it waits briefly for notices and
 * passes each one through ParseNotice into posts to the parent. Send checks every message, renews
 * a handle whose device went, and sends the messages in order. Shutdown sets the stop flag, joins
 * the reader and only then disconnects, so the reader is no longer using the handle when it
 * closes.
 */
#include "outside/quorl/QuorlPanel.h"

#include <chrono>

#include "platform/MessageQueue.h"

namespace quorl {

namespace {

constexpr uint32_t kConnectTimeoutMs = 200;
constexpr auto kRetryInterval = std::chrono::milliseconds(100);
constexpr uint32_t kWaitSliceMs = 50;  // how soon the reader sees a shutdown
constexpr uint32_t kLargestNotice = 8192;

}  // namespace

int CQuorlPanel::Init()
{
    std::lock_guard lock(m_mutex);
    // A second Init while the reader runs does nothing. m_stop is reset so that a thread started
    // again after Shutdown does not exit at once.
    if (!m_thread.joinable()) {
        m_stop = false;
        m_thread = std::thread([this] { Run(); });
    }
    return 0;
}

void CQuorlPanel::Shutdown()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        // Clearing the parent together with the stop flag ends the posts before the reader has
        // even been joined.
        m_parent = nullptr;
    }
    m_wake.notify_all();
    // Joined outside the lock: the reader takes m_mutex in Stopping, Post and Connection, so
    // holding it here could deadlock.
    if (m_thread.joinable()) m_thread.join();
    RWComHandle port = 0;
    {
        std::lock_guard lock(m_mutex);
        port = m_port;
        m_port = 0;
    }
    if (port != 0) RWPComDisconnect(port);
}

void CQuorlPanel::SetParent(cx::PostTarget* parent)
{
    std::lock_guard lock(m_mutex);
    m_parent = parent;
}

bool CQuorlPanel::IsConnected()
{
    RWComHandle port = 0;
    {
        std::lock_guard lock(m_mutex);
        port = m_port;
    }
    return port != 0 && RWPComIsConnected(port) == RW_CONNECTED;
}

bool CQuorlPanel::Stopping()
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

void CQuorlPanel::Post(const PanelEvent& event)
{
    std::lock_guard lock(m_mutex);
    if (m_parent != nullptr) m_parent->Post(event.message, event.wParam, event.lParam);
}

RWComHandle CQuorlPanel::Connection()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_port != 0) return m_port;
    }
    // m_connectMutex keeps Send and the reader from opening two connections at once. The handle is
    // checked again after taking it.
    std::lock_guard connecting(m_connectMutex);
    {
        std::lock_guard lock(m_mutex);
        if (m_port != 0) return m_port;  // made while this caller waited
    }
    RWComHandle port = 0;
    // m_mutex is not held across the connect, so IsConnected, Post and Stopping are never blocked
    // for the connect timeout.
    if (RWPComConnect(kSignature, kConnectTimeoutMs, &port) != RW_OK) return 0;
    std::lock_guard lock(m_mutex);
    m_port = port;
    return port;
}

void CQuorlPanel::Drop(RWComHandle port)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_port != port) return;  // already dropped by another caller
        m_port = 0;
    }
    RWPComDisconnect(port);
}

int CQuorlPanel::Send(std::initializer_list<std::vector<uint8_t>> messages)
{
    for (const auto& message : messages) {
        // One empty message rejects the whole batch before anything is sent.
        if (message.empty()) return -1;
    }
    RWComHandle port = Connection();
    if (port != 0 && RWPComIsConnected(port) != RW_CONNECTED) {
        // The device went since the last call: a new one may serve the port already.
        Drop(port);
        port = Connection();
    }
    if (port == 0) {
        Post({kEventNotConnected, 0, 0});
        return 0;
    }
    for (const auto& message : messages) {
        const int32_t result = RWPComSend(port, kCommandChannel, uint32_t(message.size()), message.data());
        // These two results drop the handle so the next call connects again. Other failures keep
        // the handle and just report 0, and messages already sent stay sent.
        if (result == RW_NOT_CONNECTED || result == RW_BAD_PARAMETER) {
            Drop(port);
            Post({kEventNotConnected, 0, 0});
            return 0;
        }
        if (result != RW_OK) return 0;
    }
    return 1;
}

void CQuorlPanel::Run()
{
    std::vector<uint8_t> buffer(kLargestNotice);
    while (!Stopping()) {
        const RWComHandle port = Connection();
        if (port == 0) {
            std::unique_lock lock(m_mutex);
            // The predicate lets Shutdown's notify_all end the wait at once instead of after the
            // retry interval.
            m_wake.wait_for(lock, kRetryInterval, [this] { return m_stop; });
            continue;
        }
        const int32_t waited = RWPComWait(port, kNoticeChannel, kWaitSliceMs);
        if (waited == RW_OK) {
            uint32_t size = 0;
            // Every queued notice is drained before waiting again. size tells ParseNotice how many
            // bytes of the buffer hold this notice.
            while (RWPComRead(port, kNoticeChannel, uint32_t(buffer.size()), &size, buffer.data()) == RW_OK) {
                for (const PanelEvent& event : ParseNotice({buffer.data(), size})) Post(event);
            }
        } else if (waited != RW_NO_MESSAGE) {
            Drop(port);  // the device went: connect again when its port comes back
        }
    }
}

}  // namespace quorl
