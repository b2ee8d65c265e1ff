// Binds a library's entry point into a typed function pointer: the one step of filling a table
// of entry points from a DynamicLibrary. Same threading as the library handle.
#pragma once

#include "platform/DynamicLibrary.h"

namespace cx {

// entry := the entry point named name, or null; true when it was found.
template <class Function>
bool BindEntry(DynamicLibrary& library, Function& entry, const char* name)
{
    entry = library.Bind<Function>(name);
    return entry != nullptr;
}

}  // namespace cx
