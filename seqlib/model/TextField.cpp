#include "seqlib/model/TextField.h"

#include <cstring>

void CopyTextField(char* dst, size_t size, std::string_view text)
{
    if (size == 0) {
        return;
    }
    size_t n = std::min(text.size(), size - 1);
    // Step back over continuation bytes so a character is never split.
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
            --n;
        }
    }
    std::memcpy(dst, text.data(), n);
    std::memset(dst + n, 0, size - n);
}

std::string ReadTextField(const char* src, size_t size)
{
    return std::string(src, strnlen(src, size));
}
