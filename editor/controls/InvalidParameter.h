// The messages that refuse a typed value outside its range: "<what>\n\nmin : %d, max : %d" in an
// exclamation box through the platform's message box, "Invalid Parameter !" when no other
// heading is given. GUI thread only.
#pragma once

#include <string_view>

void ShowInvalidRange(std::string_view what, int minimum, int maximum);
void ShowInvalidParameter(int minimum, int maximum);
