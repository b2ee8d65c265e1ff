// A small library the tests load by a Windows-style name. It exports two entry points and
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
