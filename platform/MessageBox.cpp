#include "platform/MessageBox.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>

// The handlers are process-wide. Every module (the program and each library) links its own copy
// of this layer, yet a library's message box must reach the program's handler. The program
// exports its slot (see platform/CMakeLists.txt) and every copy looks it up by name, falling back
// to its own slot in a process whose program exports none (a foreign host). The slot is
// constant-initialised: no module's start-up code ever constructs it again.
extern "C" {
struct CxHostHooks {
    std::atomic_flag busy;
    const cx::MessageBoxHandler* box;
    const cx::MessageBeepHandler* beep;
};
// A library without a version script shares the program's slot, which the address sanitizer
// would then count as defined twice.
#if defined(__clang__)
__attribute__((visibility("default"), no_sanitize("address"))) CxHostHooks cx_host_hooks;
#else
__attribute__((visibility("default"))) CxHostHooks cx_host_hooks;
#endif
}

namespace cx {

namespace {

CxHostHooks& HostHooks()
{
    static CxHostHooks* const hooks = [] {
        void* shared = ::dlsym(RTLD_DEFAULT, "cx_host_hooks");
        return shared != nullptr ? static_cast<CxHostHooks*>(shared) : &cx_host_hooks;
    }();
    return *hooks;
}

// A short spin lock around the slot: taken only to copy or swap a pointer's target.
class HooksLock {
public:
    HooksLock() : m_hooks(HostHooks())
    {
        while (m_hooks.busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~HooksLock() { m_hooks.busy.clear(std::memory_order_release); }
    HooksLock(const HooksLock&) = delete;
    HooksLock& operator=(const HooksLock&) = delete;
    CxHostHooks& Get() { return m_hooks; }

private:
    CxHostHooks& m_hooks;
};

template <class Handler>
Handler Swap(const Handler* CxHostHooks::*slot, Handler handler)
{
    std::unique_ptr<const Handler> next = handler ? std::make_unique<const Handler>(std::move(handler)) : nullptr;
    std::unique_ptr<const Handler> previous;
    {
        HooksLock hooks;
        previous.reset(hooks.Get().*slot);
        hooks.Get().*slot = next.release();
    }
    return previous ? *previous : Handler{};
}

template <class Handler>
Handler Current(const Handler* CxHostHooks::*slot)
{
    HooksLock hooks;
    const Handler* current = hooks.Get().*slot;
    return current != nullptr ? *current : Handler{};
}

}  // namespace

int DefaultButton(uint32_t flags)
{
    static const std::array<std::array<int, 3>, 6> buttons = {{
        {IDOK, IDOK, IDOK},
        {IDOK, IDCANCEL, IDCANCEL},
        {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO, IDNO},
        {IDRETRY, IDCANCEL, IDCANCEL},
    }};
    uint32_t kind = flags & 0xF;
    if (kind >= buttons.size()) {
        kind = 0;
    }
    uint32_t which = (flags >> 8) & 0xF;
    if (which > 2) {
        which = 0;
    }
    return buttons[kind][which];
}

int MessageBox(std::string_view text, std::string_view caption, uint32_t flags)
{
    const MessageBoxHandler handler = Current(&CxHostHooks::box);
    if (handler) {
        return handler(std::string(text), std::string(caption), flags);
    }
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    return DefaultButton(flags);
}

void MessageBeep(uint32_t type)
{
    const MessageBeepHandler handler = Current(&CxHostHooks::beep);
    if (handler) {
        handler(type);
    }
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    return Swap(&CxHostHooks::box, std::move(handler));
}

MessageBeepHandler SetMessageBeepHandler(MessageBeepHandler handler)
{
    return Swap(&CxHostHooks::beep, std::move(handler));
}

bool HasMessageBoxHandler()
{
    HooksLock hooks;
    return hooks.Get().box != nullptr;
}

}  // namespace cx
