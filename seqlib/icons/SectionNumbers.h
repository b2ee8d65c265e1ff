// Numbers in the icon files' section texts: decimal integers read as the C library's atoi
// reads them, "%f" fractions, and icon ids written "$" + hexadecimal or decimal. Reading and
// writing do not depend on the process locale (the editor's toolkit sets one). No state, any
// thread; unreadable text reads as 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Leading blanks, an optional sign and the digits that follow; saturates at the int range.
int ParseDecimal(std::string_view text);
// Leading blanks, then a decimal fraction; 0 when none.
double ParseFloat(std::string_view text);
// "%f": six decimals, "." as the separator.
std::string FormatFixed6(double value);
// "$" + up to eight hexadecimal digits (others end the number), else a decimal number.
uint32_t ParseIconNumber(std::string_view text);
