// The message that refuses a typed value outside its range: "Invalid Parameter !\n\nmin : %d,
// max : %d" in an exclamation box through the platform's message box. GUI thread only.
#pragma once

void ShowInvalidParameter(int minimum, int maximum);
