/*
 * Checks whether stored bytes are well-formed UTF-8 and converts CP932 to UTF-8 through iconv.
 * StoredTextToUtf8 passes valid UTF-8 through and converts anything else. A scan for lead bytes of
 * U+2E80 and above tells Japanese text from other UTF-8.
 */
#include "seqlib/model/TextEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

// The lead byte fixes how many continuation bytes follow and how many payload bits it adds. For
// example, C3 A9 gives extra 1 and cp (0x03 << 6) | 0x29 = 0xE9.
bool IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<uint8_t>(text[i]);
        size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (extra >= n - i) {
            return false;  // cut inside the character
        }
        for (size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<uint8_t>(text[i + k]);
            if ((d & 0xC0) != 0x80) {
                return false;
            }
            cp = cp << 6 | (d & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string Cp932ToUtf8(std::string_view text)
{
    // When iconv has no CP932 converter, the bytes come back unchanged rather than empty.
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::string(text);
    }
    std::string out;
    // A double-byte character grows from 2 to 3 bytes, so half again is a first guess; the string
    // still grows past it when needed.
    out.reserve(text.size() * 3 / 2 + 4);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char buf[4096];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<size_t>(o - buf));
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means buf filled up. Its converted bytes are already appended, so the
            // loop goes round with an empty buf.
            if (errno == E2BIG) {
                continue;
            }
            // Not CP932 (or cut inside a double-byte character): one byte becomes U+FFFD.
            out += "\xEF\xBF\xBD";
            ++in;
            --inLeft;
            // Resets the converter's state before going on after the skipped byte.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

std::string StoredTextToUtf8(std::string_view text)
{
    return IsValidUtf8(text) ? std::string(text) : Cp932ToUtf8(text);
}

bool IsJapaneseText(std::string_view text)
{
    // Every Japanese character (kana, kanji, full-width forms) lies beyond U+2E7F: three UTF-8
    // bytes or more, led by 0xE2 (from U+2E80) and above.
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<uint8_t>(text[i]);
        // U+2E80 encodes as E2 BA 80, so an 0xE2 lead counts only with a second byte of 0xBA or
        // more. Continuation bytes never reach 0xE2.
        if (c >= 0xE3 || (c == 0xE2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) >= 0xBA)) {
            return true;
        }
    }
    return false;
}
