// The singer editor's binding to the voice database manager library: finds it through
// HKEY_LOCAL_MACHINE SOFTWARE\CANTORIX\COMMON\DBMANAGER "Path", loads it, binds 29 of its
// entry points by name and initialises it. Its operations are the manager functions the singer
// editor needs; each answers 1 (or null where it answers a text) when its entry point is not
// bound, else the manager's own result.
//
// It owns the loaded library (unloaded when the object goes) and the static text of the last
// virtual voice name. The state tells how the binding went: 0 not tried, 1 everything bound and
// the manager initialised, -1 no path or the library did not load, -2 QPL_Init missing, -3 / -4
// / -7 a later entry point missing (QPL_Init is then never called). GUI thread only, like its
// callers; the manager's tables it reads are the library's and are copied before the next call.
#pragma once

#include <cstdint>
#include <string>

#include "platform/DynamicLibrary.h"
#include "voicedb/QplTypes.h"

// The manager's registry key and the value naming its library.
inline constexpr const char* kManagerKey = "SOFTWARE\\CANTORIX\\COMMON\\DBMANAGER";
inline constexpr const char* kManagerPathValue = "Path";

class CVoiceDBLibrary {
public:
    // The manager's entry points, as it exports them.
    using InitFn = int (*)();
    using DeleteFn = void (*)();
    using VersionFn = const char* (*)();
    using ActivateDialogFn = unsigned char (*)(void*, int*, int*);
    using AddVoiceFn = int (*)(const char*, const char*, const char*);
    using DeleteVoiceFn = int (*)(const char*);
    using GetVoiceFn = int (*)(int, int, char*, unsigned);
    using GetAllVoiceFn = int (*)(QPLVoiceTable**);
    using GetParametersFn = int (*)(int, int, QPLParameterTable**);
    using CreateVirtualVoiceFn = int (*)(const char*, int, int);
    using CopyVirtualVoiceFn = int (*)(int, int, int, int, const char*);
    using SetParametersFn = int (*)(int, int, const QPLParameterTable*);
    using MoveVirtualVoiceFn = int (*)(int, int, int, int);
    using GetNameFn = int (*)(int, int, char*, unsigned);
    using SetNameFn = int (*)(int, int, const char*);
    using CellFn = int (*)(int, int);
    using BackupFn = int (*)();
    using UndoFn = int (*)(int);
    using AddExpFn = int (*)(int, int, const char*, const char*);
    using DeleteExpFn = int (*)(const char*);
    using GetExpInfoFn = int (*)(int, int, QPLExpInfo*);
    using GetExpItemsFn = int (*)(int, int, int, QPLExpItems*);
    using SetCaptionFn = int (*)(int, int, int, int, const char*);
    using CreateExpItemFn = int (*)(int, int, int, int, const char*, const char*, const char*, const char*,
                                    const char*);
    using DeleteExpItemFn = int (*)(int, int, int, int);
    using DeleteExpItemsFn = int (*)(QPLExpItems);
    using DeleteExpInfoFn = int (*)(QPLExpInfo);

    CVoiceDBLibrary() = default;
    ~CVoiceDBLibrary();
    CVoiceDBLibrary(const CVoiceDBLibrary&) = delete;
    CVoiceDBLibrary& operator=(const CVoiceDBLibrary&) = delete;

    // Binds as the state above tells; a second call does nothing and returns the state.
    int Bind();
    // Frees the manager library (unbinding everything); the state goes back to 0.
    void Unbind();
    int GetState() const { return m_state; }

    // The manager operations the dialog uses.
    int CreateVirtualVoice(const char* voiceID, int bank, int program);
    int CopyVirtualVoice(int sourceBank, int sourceProgram, int destinationBank, int destinationProgram,
                         const char* name);
    // The cell's virtual voice name (a static text until the next call), or null.
    const char* GetVirtualVoiceName(int bank, int program);
    int DeleteVirtualVoice(int bank, int program);
    int DeleteVirtualVoiceCompulsion(int bank, int program);
    int GetVirtualVoiceParameters(int bank, int program, QPLParameterTable** out);
    int SetVirtualVoiceParameters(int bank, int program, const QPLParameterTable* table);
    int MoveVirtualVoice(int sourceBank, int sourceProgram, int destinationBank, int destinationProgram);
    int SetVirtualVoiceName(int bank, int program, const char* name);
    int GetVoiceParameters(int bank, int program, QPLParameterTable** out);
    int GetAllVoice(QPLVoiceTable** out);
    int BackupAllVoice();
    int UndoAllVoice(int restore);

private:
    template <class Fn>
    bool BindOne(Fn& pointer, const char* name);

    int m_state = 0;
    cx::DynamicLibrary m_library;
    char m_nameBuffer[1024] = {};
    std::string m_name;

    InitFn m_init = nullptr;
    DeleteFn m_delete = nullptr;  // never looked up
    AddVoiceFn m_addVoice = nullptr;
    DeleteVoiceFn m_deleteVoice = nullptr;
    ActivateDialogFn m_activateDialog = nullptr;
    VersionFn m_getVersionString = nullptr;
    CreateVirtualVoiceFn m_createVirtualVoice = nullptr;
    GetNameFn m_getVirtualVoiceName = nullptr;
    CellFn m_deleteVirtualVoice = nullptr;
    CopyVirtualVoiceFn m_copyVirtualVoice = nullptr;
    GetParametersFn m_getVirtualVoiceParameters = nullptr;
    SetParametersFn m_setVirtualVoiceParameters = nullptr;
    MoveVirtualVoiceFn m_moveVirtualVoice = nullptr;
    SetNameFn m_setVirtualVoiceName = nullptr;
    GetVoiceFn m_getVoice = nullptr;
    GetParametersFn m_getVoiceParameters = nullptr;
    GetAllVoiceFn m_getAllVoice = nullptr;
    CellFn m_deleteVirtualVoiceCompulsion = nullptr;
    BackupFn m_backupAllVoice = nullptr;
    UndoFn m_undoAllVoice = nullptr;
    AddExpFn m_addExp = nullptr;
    DeleteExpFn m_deleteExp = nullptr;
    GetVoiceFn m_getExpDB = nullptr;
    GetExpInfoFn m_getVirtualExpInfo = nullptr;
    GetExpItemsFn m_getVirtualExpItems = nullptr;
    SetCaptionFn m_setVirtualExpItemCaption = nullptr;
    CreateExpItemFn m_createVirtualExpItem = nullptr;
    DeleteExpItemFn m_deleteVirtualExpItem = nullptr;
    DeleteExpItemsFn m_deleteVirtualExpItems = nullptr;
    DeleteExpInfoFn m_deleteVirtualExpInfo = nullptr;
};
