/*
 * Loads the voice database manager library whose path is stored in the registry, binds its entry
 * points by name and forwards each dialog operation to the bound pointer. Bind reads the path,
 * loads the library and binds in a fixed order. Only when every entry point is found does it call
 * QPL_Init. The state it stores makes later Bind calls return at once until Unbind sets it back to
 * 0. Every wrapper checks its pointer first, so a call before Bind or after a failed Bind answers
 * 1 (or null) without entering the library.
 */
#include "voicedb/molka/VoiceDBLibrary.h"

#include "platform/Registry.h"

namespace {

// "Path" holds at most this many bytes, its terminating zero included.
constexpr uint32_t kMaxPathBytes = 260;

// The path of the manager library, or "" when the key or the value cannot be read.
std::string ReadManagerPath()
{
    // A key that cannot be opened gives the empty path, which Bind turns into state -1.
    cx::RegKey key;
    if (key.Open(cx::HKEY_LOCAL_MACHINE, kManagerKey, cx::KEY_ALL_ACCESS) != 0) return {};
    char buffer[kMaxPathBytes] = {};
    uint32_t type = 0;
    // The size goes in as the buffer's capacity; the buffer starts all zero, so a shorter value is
    // already terminated.
    uint32_t size = sizeof buffer;
    if (key.QueryValue(kManagerPathValue, &type, buffer, &size) != 0) return {};
    // A value that fills all 260 bytes without a zero is cut to 259 characters here, so the
    // std::string below never reads past the buffer.
    buffer[sizeof buffer - 1] = '\0';
    return std::string(buffer);
}

}  // namespace

CVoiceDBLibrary::~CVoiceDBLibrary()
{
    Unbind();
}

template <class Fn>
bool CVoiceDBLibrary::BindOne(Fn& pointer, const char* name)
{
    // The library's Bind answers null for a name it does not export, and that null is stored, so a
    // missing entry point leaves its pointer cleared.
    pointer = m_library.Bind<Fn>(name);
    return pointer != nullptr;
}

int CVoiceDBLibrary::Bind()
{
    // Any state other than 0 is returned as it is, a failure included: after -1 a second Bind does
    // not retry until Unbind resets the state.
    if (m_state != 0) return m_state;
    const std::string path = ReadManagerPath();
    // An empty path and a library that fails to load both end as -1; no entry point is looked up.
    if (path.empty() || !m_library.Load(path)) {
        m_state = -1;
        return m_state;
    }
    // Looked up in this order, stopping at the first one missing; those found stay bound.
    if (!BindOne(m_init, "QPL_Init")) return m_state = -2;
    if (!BindOne(m_addVoice, "QPL_AddVoice")) return m_state = -3;
    if (!BindOne(m_deleteVoice, "QPL_DeleteVoice")) return m_state = -4;
    // QPL_ActivateDialog missing gives -3, the same code as QPL_AddVoice missing, so -3 alone does
    // not tell which one failed.
    if (!BindOne(m_activateDialog, "QPL_ActivateDialog")) return m_state = -3;
    // The && chain stops at the first name not found; the pointers after it stay null and the
    // state becomes -7.
    const bool all = BindOne(m_getVersionString, "QPL_GetVersionString") &&
                     BindOne(m_createVirtualVoice, "QPL_CreateVirtualVoice") &&
                     BindOne(m_getVirtualVoiceName, "QPL_GetVirtualVoiceName") &&
                     BindOne(m_deleteVirtualVoice, "QPL_DeleteVirtualVoice") &&
                     BindOne(m_copyVirtualVoice, "QPL_CopyVirtualVoice") &&
                     BindOne(m_getVirtualVoiceParameters, "QPL_GetVirtualVoiceParameters") &&
                     BindOne(m_setVirtualVoiceParameters, "QPL_SetVirtualVoiceParameters") &&
                     BindOne(m_moveVirtualVoice, "QPL_MoveVirtualVoice") &&
                     BindOne(m_setVirtualVoiceName, "QPL_SetVirtualVoiceName") &&
                     BindOne(m_getVoice, "QPL_GetVoice") &&
                     BindOne(m_getVoiceParameters, "QPL_GetVoiceParameters") &&
                     BindOne(m_getAllVoice, "QPL_GetAllVoice") &&
                     BindOne(m_deleteVirtualVoiceCompulsion, "QPL_DeleteVirtualVoiceCompulsion") &&
                     BindOne(m_backupAllVoice, "QPL_BackupAllVoice") &&
                     BindOne(m_undoAllVoice, "QPL_UndoAllVoice") && BindOne(m_addExp, "QPL_AddExp") &&
                     BindOne(m_deleteExp, "QPL_DeleteExp") && BindOne(m_getExpDB, "QPL_GetExpDB") &&
                     BindOne(m_getVirtualExpInfo, "QPL_GetVirtualExpInfo") &&
                     BindOne(m_getVirtualExpItems, "QPL_GetVirtualExpItems") &&
                     BindOne(m_setVirtualExpItemCaption, "QPL_SetVirtualExpItemCaption") &&
                     BindOne(m_createVirtualExpItem, "QPL_CreateVirtualExpItem") &&
                     BindOne(m_deleteVirtualExpItem, "QPL_DeleteVirtualExpItem") &&
                     BindOne(m_deleteVirtualExpItems, "QPL_DeleteVirtualExpItems") &&
                     BindOne(m_deleteVirtualExpInfo, "QPL_DeleteVirtualExpInfo");
    if (!all) return m_state = -7;
    m_init();  // an initialised manager returns at once
    return m_state = 1;
}

void CVoiceDBLibrary::Unbind()
{
    // The pointers go first: none may outlive the library they point into. QPL_Delete is not
    // called; the manager stops its threads when its library is unloaded.
    m_nameBuffer[0] = '\0';
    m_init = nullptr;
    m_addVoice = nullptr;
    m_deleteVoice = nullptr;
    m_activateDialog = nullptr;
    m_getVersionString = nullptr;
    m_createVirtualVoice = nullptr;
    m_getVirtualVoiceName = nullptr;
    m_deleteVirtualVoice = nullptr;
    m_copyVirtualVoice = nullptr;
    m_getVirtualVoiceParameters = nullptr;
    m_setVirtualVoiceParameters = nullptr;
    m_moveVirtualVoice = nullptr;
    m_setVirtualVoiceName = nullptr;
    m_getVoice = nullptr;
    m_getVoiceParameters = nullptr;
    m_getAllVoice = nullptr;
    m_deleteVirtualVoiceCompulsion = nullptr;
    m_backupAllVoice = nullptr;
    m_undoAllVoice = nullptr;
    m_addExp = nullptr;
    m_deleteExp = nullptr;
    m_getExpDB = nullptr;
    m_getVirtualExpInfo = nullptr;
    m_getVirtualExpItems = nullptr;
    m_setVirtualExpItemCaption = nullptr;
    m_createVirtualExpItem = nullptr;
    m_deleteVirtualExpItem = nullptr;
    m_deleteVirtualExpItems = nullptr;
    m_deleteVirtualExpInfo = nullptr;
    // The library is unloaded only after every pointer into it has been cleared.
    m_library.Unload();
    m_state = 0;
}

int CVoiceDBLibrary::CreateVirtualVoice(const char* voiceID, int bank, int program)
{
    // Each wrapper answers 1 when its entry point is not bound; otherwise it returns the manager's
    // result unchanged.
    return m_createVirtualVoice ? m_createVirtualVoice(voiceID, bank, program) : 1;
}

int CVoiceDBLibrary::CopyVirtualVoice(int sourceBank, int sourceProgram, int destinationBank,
                                      int destinationProgram, const char* name)
{
    return m_copyVirtualVoice
               ? m_copyVirtualVoice(sourceBank, sourceProgram, destinationBank, destinationProgram, name)
               : 1;
}

const char* CVoiceDBLibrary::GetVirtualVoiceName(int bank, int program)
{
    if (!m_getVirtualVoiceName) return nullptr;
    // A nonzero answer from the manager gives null; the buffer is then not copied.
    if (m_getVirtualVoiceName(bank, program, m_nameBuffer, sizeof m_nameBuffer) != 0) return nullptr;
    // The last byte is forced to zero so that a name filling all 1024 bytes still ends inside the
    // buffer.
    m_nameBuffer[sizeof m_nameBuffer - 1] = '\0';
    // The copy in m_name is what the returned pointer points into, so it stays valid until the
    // next call replaces it.
    m_name = m_nameBuffer;
    return m_name.c_str();
}

int CVoiceDBLibrary::DeleteVirtualVoice(int bank, int program)
{
    return m_deleteVirtualVoice ? m_deleteVirtualVoice(bank, program) : 1;
}

int CVoiceDBLibrary::DeleteVirtualVoiceCompulsion(int bank, int program)
{
    return m_deleteVirtualVoiceCompulsion ? m_deleteVirtualVoiceCompulsion(bank, program) : 1;
}

int CVoiceDBLibrary::GetVirtualVoiceParameters(int bank, int program, QPLParameterTable** out)
{
    // The out pointer is cleared first, so a caller sees null both when the entry point is missing
    // and when the manager leaves it unset.
    if (out != nullptr) *out = nullptr;
    return m_getVirtualVoiceParameters ? m_getVirtualVoiceParameters(bank, program, out) : 1;
}

int CVoiceDBLibrary::SetVirtualVoiceParameters(int bank, int program, const QPLParameterTable* table)
{
    return m_setVirtualVoiceParameters ? m_setVirtualVoiceParameters(bank, program, table) : 1;
}

int CVoiceDBLibrary::MoveVirtualVoice(int sourceBank, int sourceProgram, int destinationBank,
                                      int destinationProgram)
{
    return m_moveVirtualVoice ? m_moveVirtualVoice(sourceBank, sourceProgram, destinationBank, destinationProgram)
                              : 1;
}

int CVoiceDBLibrary::SetVirtualVoiceName(int bank, int program, const char* name)
{
    return m_setVirtualVoiceName ? m_setVirtualVoiceName(bank, program, name) : 1;
}

int CVoiceDBLibrary::GetVoiceParameters(int bank, int program, QPLParameterTable** out)
{
    if (out != nullptr) *out = nullptr;
    return m_getVoiceParameters ? m_getVoiceParameters(bank, program, out) : 1;
}

int CVoiceDBLibrary::GetAllVoice(QPLVoiceTable** out)
{
    if (out != nullptr) *out = nullptr;
    return m_getAllVoice ? m_getAllVoice(out) : 1;
}

int CVoiceDBLibrary::BackupAllVoice()
{
    return m_backupAllVoice ? m_backupAllVoice() : 1;
}

int CVoiceDBLibrary::UndoAllVoice(int restore)
{
    return m_undoAllVoice ? m_undoAllVoice(restore) : 1;
}
