// The ".hidden" list reader over arbitrary bytes: no crash, every name it keeps can name a file
// of the folder, and what it reads back from its own writer's text is what it wrote.
#include "platform/FileAttributes.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto names = cx::ParseHiddenList(text);
    for (const std::string& name : names) {
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos || name.find('\n') != std::string::npos) {
            std::abort();
        }
    }
    if (cx::ParseHiddenList(cx::FormatHiddenList(names)) != names) std::abort();
    return 0;
}
