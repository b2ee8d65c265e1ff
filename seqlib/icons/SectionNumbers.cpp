/*
 * Parses and formats section numbers by hand and with std::from_chars and std::to_chars, none of
 * which consult the locale. Each parser first skips the same six blank characters and stops at the
 * first character it cannot use, so trailing text is ignored; none of them reports an error to its
 * caller.
 */
#include "seqlib/icons/SectionNumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

std::string_view SkipBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                             text.front() == '\n' || text.front() == '\f' || text.front() == '\v')) {
        text.remove_prefix(1);
    }
    return text;
}

}  // namespace

int ParseDecimal(std::string_view text)
{
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        // The running value is capped at 2^31, so long digit strings cannot overflow int64; the
        // cap still lets "-2147483648" reach INT_MIN, while "99999999999" is clamped to INT_MAX
        // below.
        value = std::min<int64_t>(value * 10 + (c - '0'), int64_t{std::numeric_limits<int32_t>::max()} + 1);
    }
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
}

double ParseFloat(std::string_view text)
{
    text = SkipBlanks(text);
    // from_chars accepts a leading minus but not a plus, so the plus is stripped here.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    // Text out of double's range, or "inf" and "nan", which parse but are not finite, give 0.
    return ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

std::string FormatFixed6(double value)
{
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    // A value whose fixed form does not fit 64 characters, such as 1e100, gives "0.000000".
    return ec == std::errc() ? std::string(text, end) : std::string("0.000000");
}

uint32_t ParseIconNumber(std::string_view text)
{
    text = SkipBlanks(text);
    if (!text.empty() && text.front() == '$') {
        uint32_t value = 0;
        int digits = 0;
        // Reading stops after eight digits, so "$123456789" gives 0x12345678; a lone "$" gives 0.
        for (size_t i = 1; i < text.size() && digits < 8; ++i, ++digits) {
            const char c = text[i];
            int d = 0;
            if (c >= '0' && c <= '9') {
                d = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                d = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                d = c - 'A' + 10;
            } else {
                break;
            }
            value = value << 4 | static_cast<uint32_t>(d);
        }
        return value;
    }
    // A decimal id may use all 32 bits (ids of status 128 and up read back as written).
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        // Saturates at 0xFFFFFFFF; a leading sign is not a digit, so "-5" reads as 0.
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'), 0xFFFFFFFFull);
    }
    return static_cast<uint32_t>(value);
}
