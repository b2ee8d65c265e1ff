// The class library's application object: the two letter-to-sound libraries, loaded when the
// database manager opens ("K4RO_JPN.DLL" first; without it the English one is not tried) and
// freed when it closes; the lyric converter binds its entries from them. One per process
// (TruxApp()); user-interface thread only. A library that cannot be loaded is reported in a
// message box.
#pragma once

#include <string>

#include "platform/DynamicLibrary.h"
#include "seqlib/model/TruxApi.h"

class TRUX_API CTRUXApp {
public:
    static constexpr const char* kJapaneseLibrary = "K4RO_JPN.DLL";
    static constexpr const char* kEnglishLibrary = "K4RO_ENG.DLL";

    // 1 when both loaded; 0 after the message for the first that failed.
    int LoadK4ROLibrary(const std::string& japanese = kJapaneseLibrary,
                        const std::string& english = kEnglishLibrary);
    void FreeK4ROLibrary();
    // language 0 Japanese, 1 English; null when not loaded.
    cx::DynamicLibrary* GetK4ROLibrary(int language);
    static std::string GetVersionString();

private:
    cx::DynamicLibrary m_japanese;
    cx::DynamicLibrary m_english;
};

TRUX_API CTRUXApp& TruxApp();
