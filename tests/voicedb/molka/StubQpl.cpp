// A stand-in manager library for the binding tests: every QPL_ name, answering as an empty
// manager would, and StubQpl_InitCalls telling how often QPL_Init ran. Builds that lack one
// entry point come from a linker version script.
#include "voicedb/QplTypes.h"

// extern "C" keeps the names unmangled so that dlsym finds them by their plain QPL_ spelling, and
// default visibility keeps them exported even when the rest of the build hides symbols.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Lives in the stub library's own data, so it can be read only while that library is loaded; the
// tests read it through StubQpl_InitCalls after dlopen with RTLD_NOLOAD.
int g_initCalls = 0;
}

STUB_EXPORT int StubQpl_InitCalls() { return g_initCalls; }
// The comma expression counts the call first and then reports success with 0.
STUB_EXPORT int QPL_Init() { return ++g_initCalls, 0; }
STUB_EXPORT void QPL_Delete() {}
STUB_EXPORT const char* QPL_GetVersionString() { return "stub"; }
STUB_EXPORT unsigned char QPL_ActivateDialog(void*, int*, int*) { return 0; }
STUB_EXPORT int QPL_AddVoice(const char*, const char*, const char*) { return 0; }
STUB_EXPORT int QPL_DeleteVoice(const char*) { return 0; }
STUB_EXPORT int QPL_GetVoice(int, int, char*, unsigned) { return 7; }
// Clears the caller's pointer so that no table is handed back along with the answer 7.
STUB_EXPORT int QPL_GetAllVoice(QPLVoiceTable** out) { return *out = nullptr, 7; }
STUB_EXPORT int QPL_GetVoiceParameters(int, int, QPLParameterTable** out) { return *out = nullptr, 7; }
// The numbers 70 to 79 differ from the binding's own answer of 1 for an unbound name. A test that
// sees 70 here knows that the call reached this stub.
STUB_EXPORT int QPL_CreateVirtualVoice(const char*, int, int) { return 70; }
STUB_EXPORT int QPL_CopyVirtualVoice(int, int, int, int, const char*) { return 71; }
STUB_EXPORT int QPL_GetVirtualVoiceParameters(int, int, QPLParameterTable** out) { return *out = nullptr, 72; }
STUB_EXPORT int QPL_SetVirtualVoiceParameters(int, int, const QPLParameterTable*) { return 73; }
STUB_EXPORT int QPL_MoveVirtualVoice(int, int, int, int) { return 74; }
STUB_EXPORT int QPL_GetVirtualVoiceName(int, int, char* buffer, unsigned size)
{
    // Five bytes are needed: four letters and the terminator. With a smaller size the call answers
    // 1 and leaves the buffer untouched.
    if (size < 5) return 1;
    buffer[0] = 's', buffer[1] = 't', buffer[2] = 'u', buffer[3] = 'b', buffer[4] = '\0';
    return 0;
}
STUB_EXPORT int QPL_SetVirtualVoiceName(int, int, const char*) { return 75; }
STUB_EXPORT int QPL_DeleteVirtualVoice(int, int) { return 76; }
STUB_EXPORT int QPL_DeleteVirtualVoiceCompulsion(int, int) { return 77; }
STUB_EXPORT int QPL_BackupAllVoice() { return 78; }
STUB_EXPORT int QPL_UndoAllVoice(int) { return 79; }
STUB_EXPORT int QPL_AddExp(int, int, const char*, const char*) { return 0; }
STUB_EXPORT int QPL_DeleteExp(const char*) { return 0; }
STUB_EXPORT int QPL_GetExpDB(int, int, char*, unsigned) { return 7; }
STUB_EXPORT int QPL_GetVirtualExpInfo(int, int, QPLExpInfo*) { return 7; }
STUB_EXPORT int QPL_GetVirtualExpItems(int, int, int, QPLExpItems*) { return 7; }
STUB_EXPORT int QPL_SetVirtualExpItemCaption(int, int, int, int, const char*) { return 7; }
STUB_EXPORT int QPL_CreateVirtualExpItem(int, int, int, int, const char*, const char*, const char*, const char*,
                                         const char*)
{
    return 7;
}
STUB_EXPORT int QPL_DeleteVirtualExpItem(int, int, int, int) { return 7; }
// Takes the items by value and answers 0, as an empty manager has nothing to free.
STUB_EXPORT int QPL_DeleteVirtualExpItems(QPLExpItems) { return 0; }
STUB_EXPORT int QPL_DeleteVirtualExpInfo(QPLExpInfo) { return 0; }
