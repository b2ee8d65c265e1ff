// The ".udc" file format of the user dictionaries: one entry a line, the word, a TAB and the
// pronunciation (symbols separated by single spaces), lines ending in CR LF.
//
// Reading is lenient and safe: a line ends at CR or LF (a last line without its end counts);
// leading spaces and tabs are skipped; the word runs to the next space or tab; the separator
// is any run of spaces and tabs; the pronunciation is the rest of the line. A line whose word
// or pronunciation is empty, or that holds a byte below 0x20 (a tab inside the pronunciation
// included), is dropped. Pure functions; any thread; nothing fails.
#pragma once

#include <string>
#include <string_view>

#include "pronounce/user_dictionary/WordTable.h"

// Splits one line (without its line end); false, with both parts empty, for a dropped line.
bool SplitDictionaryLine(std::string_view line, std::string& word, std::string& pronunciation);

// Empties table and fills it with the valid lines of text.
void ReadDictionaryText(std::string_view text, CWordTable& table);

// The table as file text, in table order.
std::string WriteDictionaryText(const CWordTable& table);

// True when text holds a byte from 0x01 to 0x1F (such a word or pronunciation cannot be stored).
bool HasControlBytes(std::string_view text);
