// CLetterToSoundLibrary: the registration dialog's binding of the English letter-to-sound
// library ("k4ro_eng.dll"), which gives the automatic pronunciation of a typed word. It loads the
// library, binds its entries and creates one instance (mode 0: k4roCreate, mode 1:
// k4roCreateWithoutUDC, which never calls back into the user dictionary); destroying it deletes
// the instance and unloads the library. A missing library or entry, or a failed create, leaves
// the state negative, and Put and Get then answer an error code with a text for the user.
// Used by one thread (the dialog's).
#pragma once

#include <cstdint>

#include "platform/DynamicLibrary.h"
#include "pronounce/letter_to_sound/K4ro.h"

class CLetterToSoundLibrary {
public:
    CLetterToSoundLibrary(int32_t value, int mode);
    ~CLetterToSoundLibrary();
    CLetterToSoundLibrary(const CLetterToSoundLibrary&) = delete;
    CLetterToSoundLibrary& operator=(const CLetterToSoundLibrary&) = delete;

    // 1 ready; -1 no library; -2 to -6 an entry missing (create, delete, put, get, version);
    // -7 the create call failed.
    int32_t State() const { return m_state; }
    // The library's results when ready; else 100 (no library), 101 (an entry missing), 102
    // (create failed).
    int32_t Put(const k4ro_in* record);
    int32_t Get(k4ro_out* out);
    // The text for a failed state, or null.
    const char* GetErrorText() const;

private:
    int32_t NotReady() const;

    int32_t m_state = 0;
    cx::DynamicLibrary m_library;
    k4roDeleteFunc m_delete = nullptr;
    k4roPutFunc m_put = nullptr;
    k4roGetFunc m_get = nullptr;
    k4roGetVersionStringFunc m_version = nullptr;
    int32_t m_handle = -1;
};
