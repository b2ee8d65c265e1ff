#include "voicedb/common/SpanOfChars.h"

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length that a lead byte announces; 1 for ASCII and for bytes that cannot lead.
int AnnouncedLength(unsigned char c)
{
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 1;
}

bool SetHasChar(std::string_view set, std::string_view ch)
{
    for (size_t i = 0; i < set.size();) {
        const size_t len = static_cast<size_t>(Utf8CharLength(set.substr(i)));
        if (set.substr(i, len) == ch) return true;
        i += len;
    }
    return false;
}

} // namespace

int Utf8CharLength(std::string_view text)
{
    if (text.empty()) return 0;
    const int want = AnnouncedLength(static_cast<unsigned char>(text[0]));
    int len = 1;
    while (len < want && static_cast<size_t>(len) < text.size() &&
           IsContinuation(static_cast<unsigned char>(text[len])))
        ++len;
    // A truncated sequence is taken byte by byte.
    return len == want ? len : 1;
}

int Utf8LastCharLength(std::string_view text)
{
    if (text.empty()) return 0;
    // Walk back over at most three continuation bytes to a lead byte whose
    // sequence ends exactly at the end of the text.
    size_t start = text.size() - 1;
    for (int back = 0; back < 3 && start > 0 && IsContinuation(static_cast<unsigned char>(text[start])); ++back)
        --start;
    const int len = Utf8CharLength(text.substr(start));
    return start + static_cast<size_t>(len) == text.size() ? len : 1;
}

int SpanOfChars(std::string_view text, std::string_view set)
{
    if (text.empty() || set.empty()) return 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t len = static_cast<size_t>(Utf8CharLength(text.substr(pos)));
        if (!SetHasChar(set, text.substr(pos, len))) break;
        pos += len;
    }
    return static_cast<int>(pos);
}

int SpanOfChars(const char* text, const char* set)
{
    if (text == nullptr || set == nullptr) return 0;
    return SpanOfChars(std::string_view(text), std::string_view(set));
}
