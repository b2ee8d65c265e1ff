#include "platform/MessageBox.h"

#include <array>
#include <cstdio>
#include <mutex>

namespace cx {

namespace {
std::mutex g_mutex;
MessageBoxHandler g_boxHandler;
MessageBeepHandler g_beepHandler;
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
    MessageBoxHandler handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_boxHandler;
    }
    if (handler) {
        return handler(std::string(text), std::string(caption), flags);
    }
    std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    return DefaultButton(flags);
}

void MessageBeep(uint32_t type)
{
    MessageBeepHandler handler;
    {
        std::lock_guard lock(g_mutex);
        handler = g_beepHandler;
    }
    if (handler) {
        handler(type);
    }
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard lock(g_mutex);
    std::swap(handler, g_boxHandler);
    return handler;
}

MessageBeepHandler SetMessageBeepHandler(MessageBeepHandler handler)
{
    std::lock_guard lock(g_mutex);
    std::swap(handler, g_beepHandler);
    return handler;
}

}  // namespace cx
