// The panel's end of the ReWire link: keeps a connection to the device's com port "CaEd" (made
// when the port appears and made again after the device went), sends the editor's commands on
// channel 1 and, on a reader thread of its own, turns the device's notices on channel 0 into
// events posted to the parent (QuorlMessages.h). A call that finds no connection posts 11030 and
// reports failure. Every member may be called from any thread; the parent is only posted to,
// under the panel's lock, so that SetParent(null) stops the posts at once. The reader thread
// starts with Init and is stopped and joined by Shutdown or the destructor.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "outside/quorl/QuorlMessages.h"
#include "outside/rewire/CaEdMessages.h"
#include "outside/rewire/ReWire.h"

namespace cx {
class PostTarget;
}

namespace quorl {

class CQuorlPanel {
public:
    static constexpr char kSignature[4] = {'C', 'a', 'E', 'd'};

    CQuorlPanel() = default;
    ~CQuorlPanel() { Shutdown(); }
    CQuorlPanel(const CQuorlPanel&) = delete;
    CQuorlPanel& operator=(const CQuorlPanel&) = delete;

    // Starts the reader (once); succeeds with or without a device: 0.
    int Init();
    void Shutdown();
    void SetParent(cx::PostTarget* parent);
    bool IsConnected();

    // Sends the messages in order: 1 when all went, 0 when the port is not connected (11030 is
    // posted) or the device does not take them, -1 for a message that cannot be sent (empty).
    int Send(std::initializer_list<std::vector<uint8_t>> messages);

private:
    void Run();
    // The connection, connecting when there is none; 0 when no device serves the port.
    RWComHandle Connection();
    void Drop(RWComHandle port);
    void Post(const PanelEvent& event);
    bool Stopping();

    std::mutex m_mutex;  // the parent, the port handle and the stop flag
    std::mutex m_connectMutex;  // one connection attempt at a time
    std::condition_variable m_wake;
    cx::PostTarget* m_parent = nullptr;
    RWComHandle m_port = 0;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace quorl
