// Text encodings of stored files: the system writes UTF-8; files from older versions carry the
// Windows Japanese code page (CP932), which readers convert. No state, any thread.
#pragma once

#include <string>
#include <string_view>

#include "seqlib/model/TruxApi.h"

TRUX_API bool IsValidUtf8(std::string_view text);
// CP932 bytes as UTF-8; a byte sequence that is not CP932 becomes U+FFFD.
TRUX_API std::string Cp932ToUtf8(std::string_view text);
// The text as UTF-8: unchanged when it is valid UTF-8, else read as CP932.
TRUX_API std::string StoredTextToUtf8(std::string_view text);
// True when the UTF-8 text holds kana, kanji or other Japanese characters.
TRUX_API bool IsJapaneseText(std::string_view text);
