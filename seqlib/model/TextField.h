// Copying text into the fixed-size fields of exchanged records: UTF-8 text that does not fit
// is cut at a character boundary and always terminated. No state, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "seqlib/model/TruxApi.h"

// The longest prefix of text of at most max bytes that does not split a UTF-8 character.
TRUX_API std::string_view Utf8Prefix(std::string_view text, size_t max);
// Copies text into dst[size] (size >= 1), cut before a character that would not fit.
TRUX_API void CopyTextField(char* dst, size_t size, std::string_view text);
// The text of a terminated (or full) field of size bytes.
TRUX_API std::string ReadTextField(const char* src, size_t size);
