// What the database loader and the database-reading progress window share, without the window
// itself: the two progress texts (database and counter) under one lock, the hand-over between the
// loader's thread and the window (taken when the window has started, released when it has
// finished, abandoned when it ends or never starts), the two messages the loader posts, the
// plug-in host mode, and the factory through which a user-interface library offers the window.
// Without an installed factory (or when it makes nothing, e.g. without a QApplication) a load
// runs without a window. Any thread may call anything here; nothing fails.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace cx {

// Messages the loader posts to the window's thread.
inline constexpr uint32_t kReadDbFinish = 0x464;
inline constexpr uint32_t kReadDbProgress = 0x465;

// The process-wide progress texts, each at most 131 bytes (cut at a character boundary).
inline constexpr size_t kReadDbTextBytes = 132;
void SetReadDbDatabaseText(std::string_view text);
void SetReadDbCounterText(std::string_view text);
std::string ReadDbDatabaseText();
std::string ReadDbCounterText();
// The longest UTF-8 prefix of text of at most maxBytes bytes that ends on a character boundary.
std::string_view CutUtf8(std::string_view text, size_t maxBytes);

// Stands for the mutex the loader and the window thread hand between them.
class CReadDbHandover {
public:
    enum class State { Waiting, Taken, Released, Abandoned };

    // Window side.
    void Take();     // the window has started: the loader may read the first database
    void Release();  // the window has finished: the loader may return
    void Abandon();  // the window ended without finishing (or never started): nobody waits

    // Loader side: the state once it has left Waiting (resp. Taken), or the current state
    // after timeoutMs.
    State WaitTaken(uint32_t timeoutMs);
    State WaitReleased(uint32_t timeoutMs);
    State Current() const;

private:
    State WaitWhile(State from, uint32_t timeoutMs);
    void Move(State to);

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    State m_state = State::Waiting;
};

// The loader's handle on the window's thread. Destroying the handle forgets the thread; the
// window ends on its own.
class CReadDbProgressThread {
public:
    virtual ~CReadDbProgressThread() = default;
    // Delivers kReadDbFinish or kReadDbProgress to the window's thread; ignored once the window
    // is gone.
    virtual void PostThreadMessage(uint32_t message) = 0;
};

// Makes the window's thread for one load (null: no window). Any thread calls it.
using ReadDbProgressFactory =
    std::function<std::unique_ptr<CReadDbProgressThread>(std::shared_ptr<CReadDbHandover>)>;
// Installs the factory; returns the one it replaces.
ReadDbProgressFactory SetReadDbProgressFactory(ReadDbProgressFactory factory);
std::unique_ptr<CReadDbProgressThread> MakeReadDbProgressThread(std::shared_ptr<CReadDbHandover> handover);

// Plug-in host mode: the window does not linger after the load, and the host can wait for
// every progress window to be gone (WaitReadDbWindowsGone) before it unloads the engine.
void SetReadDbHostMode(bool hostMode);
bool ReadDbHostMode();
void ReadDbWindowOpened();
void ReadDbWindowClosed();
int ReadDbWindowsOpen();
// True when no progress window is open, waiting up to timeoutMs for the last to close.
bool WaitReadDbWindowsGone(uint32_t timeoutMs);

}  // namespace cx
