// The singer editor library's module object: whether MOLKA_Init ran, the binding to the voice
// database manager behind it, and the manager operations that the singer editor dialog runs
// every request through. Each operation answers -4 (null for a text) before Init, 1 (null)
// when its manager entry point is not bound, else the manager's result.
//
// The library keeps one static module; tests make their own. GUI thread only; the CCritSect
// base is never locked (the dialog is modal and one per process).
#pragma once

#include <cstdint>
#include <string>

#include "voicedb/common/CritSect.h"
#include "voicedb/molka/VoiceDBLibrary.h"

class CMolkaModule : public CCritSect {
public:
    CMolkaModule() = default;
    ~CMolkaModule() override = default;

    // Sets initialised and, the first time, binds the manager; always 0.
    int Init();
    bool IsInitialised() const { return m_initialised; }
    CVoiceDBLibrary& Library() { return m_library; }

    // "Version 0.0.2.0 Bult <build date>", or null before Init; valid until the next call.
    const char* GetVersionString();

    int CreateVirtualVoice(const char* voiceID, int bank, int program);
    int CopyVirtualVoice(int sourceBank, int sourceProgram, int destinationBank, int destinationProgram,
                         const char* name);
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
    bool m_initialised = false;
    CVoiceDBLibrary m_library;
    std::string m_versionText;
};
