// The engine's binding to the voice database manager library: one per engine instance. It reads
// the library's path from the registry (HKEY_LOCAL_MACHINE SOFTWARE\CANTORIX\COMMON\DBMANAGER,
// "Path"), loads it, binds its C entry points by name in a fixed order and initialises it; the
// state records how far that got. The database loader asks it for database paths and virtual
// voice and expression information. It owns the library handle (kept for the process when the
// binding did not complete). One thread, the engine instance's; separate bridges may run on
// separate threads. Nothing is reported: a missing library or entry leaves wrappers answering 1
// (or no name) without calling anything.
#pragma once

#include "voicedb/QplTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace cx {

class DynamicLibrary;

class CQplBridge {
public:
    // Binding states.
    static constexpr int32_t kBinding = 0;
    static constexpr int32_t kBound = 1;
    static constexpr int32_t kNoLibrary = -1;
    static constexpr int32_t kNoInit = -2;
    static constexpr int32_t kNoAddVoiceOrDialog = -3;
    static constexpr int32_t kNoDeleteVoice = -4;
    static constexpr int32_t kNoLaterEntry = -7;

    // The entry points, in binding order.
    enum Entry : int {
        kInit, kAddVoice, kDeleteVoice, kActivateDialog, kGetVersionString, kCreateVirtualVoice,
        kGetVirtualVoiceName, kDeleteVirtualVoice, kCopyVirtualVoice, kGetVirtualVoiceParameters,
        kSetVirtualVoiceParameters, kMoveVirtualVoice, kSetVirtualVoiceName, kGetVoice,
        kGetVoiceParameters, kGetAllVoice, kDeleteVirtualVoiceCompulsion, kAddExp, kDeleteExp,
        kGetExpDB, kGetVirtualExpInfo, kGetVirtualExpItems, kSetVirtualExpItemCaption,
        kCreateVirtualExpItem, kDeleteVirtualExpItem, kDeleteVirtualExpItems, kDeleteVirtualExpInfo,
        kEntryCount
    };
    static const char* EntryName(int entry);
    // The state a bridge ends in when this entry is the first one missing.
    static int32_t StateWhenMissing(int entry);

    static constexpr const char* kRegistryKey = "SOFTWARE\\CANTORIX\\COMMON\\DBMANAGER";
    static constexpr const char* kRegistryValue = "Path";
    // Longest virtual voice name a bridge asks for (the manager answers 1 for a longer one).
    static constexpr unsigned kNameBufferSize = 1024;

    CQplBridge();
    ~CQplBridge();
    CQplBridge(const CQplBridge&) = delete;
    CQplBridge& operator=(const CQplBridge&) = delete;

    int32_t State() const { return m_state; }
    // What QPL_Init answered: 0, or the code of a manager that could not start whole (a map it
    // cannot read); -1 when it was never called.
    int InitResult() const { return m_initResult; }
    bool IsBound(int entry) const;
    // The loaded library's file; empty when none was loaded.
    std::string LibraryPath() const;

    // Each forwards to the manager's entry of the same name and returns its result; 1 when the
    // entry is not bound.
    int GetVoice(int bank, int program, char* path, int size) const;
    int GetExpDB(int bank, int program, char* path, int size) const;
    int GetVirtualVoiceParameters(int bank, int program, QPLParameterTable** out) const;
    int GetVirtualExpInfo(int bank, int program, QPLExpInfo* out) const;
    int GetVirtualExpItems(int category, int bank, int program, QPLExpItems* out) const;
    int DeleteVirtualExpItems(QPLExpItems items) const;
    int DeleteVirtualExpInfo(QPLExpInfo info) const;
    // The virtual voice's name, copied for this call alone; none when the entry is not bound or
    // the manager has no name for the pair.
    std::optional<std::string> GetVirtualVoiceName(int bank, int program) const;

private:
    void Bind();
    template <class Function>
    Function Fn(Entry entry) const
    {
        return reinterpret_cast<Function>(m_entries[entry]);
    }

    int32_t m_state = kBinding;
    int m_initResult = -1;
    std::unique_ptr<DynamicLibrary> m_library;
    std::array<void*, kEntryCount> m_entries{};
};

}  // namespace cx
