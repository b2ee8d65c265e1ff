// A small library the tests load by a Windows-style name. It exports a few entry points and
// deliberately lacks a third ("CXTEST_Missing").
#define CXTEST_EXPORT extern "C" __attribute__((visibility("default")))

CXTEST_EXPORT int CXTEST_Add(int a, int b)
{
    return a + b;
}

CXTEST_EXPORT const char* CXTEST_GetVersionString()
{
    return "cxtest 1.0";
}

#include "platform/MessageBox.h"

// Asks the user through the library's own copy of the platform layer.
CXTEST_EXPORT int CXTEST_Ask(const char* text)
{
    return cx::MessageBox(text, "cxtest", cx::MB_YESNO);
}
