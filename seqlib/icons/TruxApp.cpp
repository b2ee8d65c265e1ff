/*
 * Loads, frees and hands out the application object's two letter-to-sound libraries, reporting a
 * failed load with a beep and a message box.
 */
#include "seqlib/icons/TruxApp.h"

#include <cstdio>

#include "platform/MessageBox.h"

namespace {

int LoadOrReport(cx::DynamicLibrary& library, const std::string& name)
{
    // An already loaded library counts as success, so calling LoadK4ROLibrary again loads nothing
    // twice.
    if (library.IsLoaded() || library.Load(name)) {
        return 1;
    }
    char text[600];
    std::snprintf(text, sizeof text, "Could not load \"%s\" !", name.c_str());
    cx::MessageBeep(cx::MB_ICONEXCLAMATION);
    cx::MessageBox(text, "CANTORIX", cx::MB_OK | cx::MB_ICONEXCLAMATION);
    return 0;
}

}  // namespace

int CTRUXApp::LoadK4ROLibrary(const std::string& japanese, const std::string& english)
{
    // The && stops at a Japanese failure, so the English library is then neither loaded nor
    // reported.
    return LoadOrReport(m_japanese, japanese) && LoadOrReport(m_english, english) ? 1 : 0;
}

void CTRUXApp::FreeK4ROLibrary()
{
    m_japanese.Unload();
    m_english.Unload();
}

cx::DynamicLibrary* CTRUXApp::GetK4ROLibrary(int language)
{
    // Any language code other than 0 or 1 gives null.
    cx::DynamicLibrary* library = language == 0 ? &m_japanese : language == 1 ? &m_english : nullptr;
    return library && library->IsLoaded() ? library : nullptr;
}

std::string CTRUXApp::GetVersionString()
{
    return "TRUX.dll Version 0.17 Rev.073 Built 2005/8/17";
}

CTRUXApp& TruxApp()
{
    static CTRUXApp app;
    return app;
}
