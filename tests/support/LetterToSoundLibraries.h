// The letter-to-sound libraries kept loaded for the whole test process, as a running editor keeps
// them: each English instance binds the user dictionary library once and keeps that binding (and
// what the binding allocates) for as long as the library stays. Both instances are made here
// once, outside the leak check, so that the conversions a test runs are checked on their own.
#pragma once

#include <gtest/gtest.h>

#if defined(CX_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#define CX_OUTSIDE_LEAK_CHECK __lsan::ScopedDisabler outside
#else
#define CX_OUTSIDE_LEAK_CHECK
#endif

#include "platform/DynamicLibrary.h"
#include "pronounce/letter_to_sound/K4ro.h"

namespace cxtest {

inline ::testing::AssertionResult KeepLetterToSoundLoaded()
{
    static cx::DynamicLibrary kept[] = {cx::DynamicLibrary("HWX.DLL"), cx::DynamicLibrary("K4RO_ENG.DLL"),
                                        cx::DynamicLibrary("K4RO_JPN.DLL")};
    for (const cx::DynamicLibrary& library : kept) {
        if (!library.IsLoaded()) return ::testing::AssertionFailure() << library.Error();
    }
    static const bool bound = [] {
        CX_OUTSIDE_LEAK_CHECK;
        auto create = kept[1].Bind<k4roCreateFunc>("k4roCreate");
        auto remove = kept[1].Bind<k4roDeleteFunc>("k4roDelete");
        const int a = create(0);
        const int b = create(0);
        remove(a);
        remove(b);
        return a >= 0 && b >= 0;
    }();
    if (!bound) return ::testing::AssertionFailure() << "the English library made no instances";
    return ::testing::AssertionSuccess();
}

}  // namespace cxtest
