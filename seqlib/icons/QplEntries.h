// The voice database manager's entry points that the class library calls, bound once per
// open database manager and shared by all four databases, with the one item table of the last
// QPL_GetVirtualExpItems call (freed before the next one and when a database empties). Each
// wrapper keeps the entry's result as the last result and answers 1 for success, 0 otherwise
// (also when the entry is not bound). User-interface thread only.
#pragma once

#include "voicedb/QplTypes.h"

namespace cx {
class DynamicLibrary;
}

struct QplEntries {
    int (*Init)() = nullptr;
    void (*Delete)() = nullptr;
    int (*GetVirtualVoiceName)(int, int, char*, unsigned) = nullptr;
    int (*GetVirtualVoiceParameters)(int, int, QPLParameterTable**) = nullptr;
    int (*GetVirtualExpItems)(int, int, int, QPLExpItems*) = nullptr;
    int (*DeleteVirtualExpItems)(QPLExpItems) = nullptr;
    int (*CreateVirtualExpItem)(int, int, int, int, const char*, const char*, const char*, const char*,
                                const char*) = nullptr;
    int (*DeleteVirtualExpItem)(int, int, int, int) = nullptr;

    // Binds all eight; false (and nothing bound) when any is missing.
    bool Bind(cx::DynamicLibrary& library);
    void Unbind();
    bool IsBound() const { return Init != nullptr; }
};

// The library-wide binding and item table.
QplEntries& Qpl();
// Frees the item table of the last QPL_GetVirtualExpItems.
void FreeQplItemTable();
// The item table of the last successful call (null otherwise).
QPLExpItems QplItemTable();

int CallGetVirtualVoiceName(int& last, int bank, int program, char* buffer, unsigned size);
int CallGetVirtualVoiceParameters(int& last, int bank, int program, QPLParameterTable** out);
int CallGetVirtualExpItems(int& last, int category, int bank, int program);
int CallCreateVirtualExpItem(int& last, int category, int bank, int program, int item, const char* name,
                             const char* file, const char* caption, const char* singer, const char* developer);
int CallDeleteVirtualExpItem(int& last, int category, int bank, int program, int index);
