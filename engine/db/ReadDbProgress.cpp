/*
 * Keeps the process-wide state for the database-reading progress display. It holds the two status
 * texts, the handover that passes the reading between threads, a settable factory for the progress
 * thread, a host-mode flag and a count of open windows. Each piece is a function-local static with
 * its own mutex, except the atomic flag. Waiters block on condition variables that Move and
 * ReadDbWindowClosed notify after changing the state under its lock.
 */
#include "engine/db/ReadDbProgress.h"

#include <atomic>
#include <chrono>

namespace cx {

namespace {

struct SharedTexts {
    std::mutex lock;
    std::string database;
    std::string counter;
};

SharedTexts& Texts()
{
    static SharedTexts texts;
    return texts;
}

struct Windows {
    std::mutex lock;
    std::condition_variable closed;
    int open = 0;
};

Windows& OpenWindows()
{
    static Windows windows;
    return windows;
}

std::mutex& FactoryLock()
{
    static std::mutex lock;
    return lock;
}

ReadDbProgressFactory& Factory()
{
    static ReadDbProgressFactory factory;
    return factory;
}

std::atomic<bool> g_hostMode{false};

}  // namespace

std::string_view CutUtf8(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes) {
        return text;
    }
    size_t end = maxBytes;
    // Step back over continuation bytes so that no character is split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

void SetReadDbDatabaseText(std::string_view text)
{
    std::lock_guard<std::mutex> guard(Texts().lock);
    // Texts longer than kReadDbTextBytes - 1 bytes are cut at a character boundary.
    Texts().database = CutUtf8(text, kReadDbTextBytes - 1);
}

void SetReadDbCounterText(std::string_view text)
{
    std::lock_guard<std::mutex> guard(Texts().lock);
    Texts().counter = CutUtf8(text, kReadDbTextBytes - 1);
}

std::string ReadDbDatabaseText()
{
    std::lock_guard<std::mutex> guard(Texts().lock);
    return Texts().database;
}

std::string ReadDbCounterText()
{
    std::lock_guard<std::mutex> guard(Texts().lock);
    return Texts().counter;
}

void CReadDbHandover::Move(State to)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Nothing moves back: a late Take after an Abandon or a Release keeps the later state.
        if (static_cast<int>(to) <= static_cast<int>(m_state) || m_state == State::Abandoned) {
            return;
        }
        m_state = to;
    }
    // Waiters are notified after the lock is released, so they do not wake only to block on it.
    m_changed.notify_all();
}

void CReadDbHandover::Take()
{
    Move(State::Taken);
}

void CReadDbHandover::Release()
{
    Move(State::Released);
}

void CReadDbHandover::Abandon()
{
    Move(State::Abandoned);
}

CReadDbHandover::State CReadDbHandover::WaitWhile(State from, uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_lock);
    // The wait returns on a change or on timeout, and either way it answers the current state, so
    // callers compare it with the state they waited on.
    m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_state != from; });
    return m_state;
}

CReadDbHandover::State CReadDbHandover::WaitTaken(uint32_t timeoutMs)
{
    return WaitWhile(State::Waiting, timeoutMs);
}

CReadDbHandover::State CReadDbHandover::WaitReleased(uint32_t timeoutMs)
{
    return WaitWhile(State::Taken, timeoutMs);
}

CReadDbHandover::State CReadDbHandover::Current() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_state;
}

ReadDbProgressFactory SetReadDbProgressFactory(ReadDbProgressFactory factory)
{
    std::lock_guard<std::mutex> guard(FactoryLock());
    // The old factory is moved out before the new one goes in, and the caller gets it back.
    ReadDbProgressFactory previous = std::move(Factory());
    Factory() = std::move(factory);
    return previous;
}

std::unique_ptr<CReadDbProgressThread> MakeReadDbProgressThread(std::shared_ptr<CReadDbHandover> handover)
{
    ReadDbProgressFactory factory;
    {
        std::lock_guard<std::mutex> guard(FactoryLock());
        // The factory is copied under the lock and called outside it, so a factory may itself call
        // SetReadDbProgressFactory without deadlocking.
        factory = Factory();
    }
    if (!factory) {
        return nullptr;
    }
    return factory(std::move(handover));
}

void SetReadDbHostMode(bool hostMode)
{
    g_hostMode = hostMode;
}

bool ReadDbHostMode()
{
    return g_hostMode;
}

void ReadDbWindowOpened()
{
    std::lock_guard<std::mutex> guard(OpenWindows().lock);
    ++OpenWindows().open;
}

void ReadDbWindowClosed()
{
    {
        std::lock_guard<std::mutex> guard(OpenWindows().lock);
        // The count never drops below zero, even for unmatched close calls.
        if (OpenWindows().open > 0) {
            --OpenWindows().open;
        }
    }
    OpenWindows().closed.notify_all();
}

int ReadDbWindowsOpen()
{
    std::lock_guard<std::mutex> guard(OpenWindows().lock);
    return OpenWindows().open;
}

bool WaitReadDbWindowsGone(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> guard(OpenWindows().lock);
    // This answers true at once when no window is open, and false when the timeout passes with
    // windows still open.
    return OpenWindows().closed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                         [] { return OpenWindows().open == 0; });
}

}  // namespace cx
