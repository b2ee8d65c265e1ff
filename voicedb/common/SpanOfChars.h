// Character spans and UTF-8 character bounds for the voice database text parsers.
// Pure functions over the caller's text: no state, any thread, no failure
// (empty or null input gives 0). Characters are UTF-8 sequences; a malformed
// sequence counts as single bytes, so no routine here reads past the text.
#pragma once

#include <string_view>

// Length in bytes of the longest leading run of text whose characters all occur
// in set; 0 when text or set is empty or null.
int SpanOfChars(const char* text, const char* set);
int SpanOfChars(std::string_view text, std::string_view set);

// Byte length of the first character of text (0 for an empty text).
int Utf8CharLength(std::string_view text);

// Byte length of the last character of text (0 for an empty text).
int Utf8LastCharLength(std::string_view text);
