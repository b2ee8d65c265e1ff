/*
 * Copies UTF-8 text into fixed fields and reads it back, cutting only at character boundaries.
 */
#include "seqlib/model/TextField.h"

#include <algorithm>
#include <cstring>

std::string_view Utf8Prefix(std::string_view text, size_t max)
{
    if (text.size() <= max) {
        return text;
    }
    // Step back over continuation bytes so a character is never split.
    size_t n = max;
    // For example, 61 C3 A9 with max 2: text[2] is a continuation byte, so n drops to 1, giving
    // "a".
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) {
        --n;
    }
    return text.substr(0, n);
}

void CopyTextField(char* dst, size_t size, std::string_view text)
{
    if (size == 0) {
        return;
    }
    const size_t n = Utf8Prefix(text, size - 1).size();
    std::memcpy(dst, text.data(), n);
    std::memset(dst + n, 0, size - n);
}

std::string ReadTextField(const char* src, size_t size)
{
    return std::string(src, strnlen(src, size));
}
