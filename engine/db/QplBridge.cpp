/*
 * Loads the voice database manager library named in the registry and binds its entry points in
 * Entry order. Each binding stores the address, or a state from kEntries when a name is missing.
 * Wrappers check IsBound for their own entry before each call, so entries bound before a missing
 * one stay usable. QPL_Init is called only when every entry is bound. A library left partly bound
 * is handed to a process-wide list instead of being unloaded.
 */
#include "engine/db/QplBridge.h"

#include "platform/DynamicLibrary.h"
#include "platform/Registry.h"

#include <mutex>
#include <vector>

namespace cx {

namespace {

struct EntryDesc {
    const char* name;
    int32_t stateWhenMissing;
};

// Rows must stay in Entry order, because Bind and EntryName index this table with Entry values.
constexpr std::array<EntryDesc, CQplBridge::kEntryCount> kEntries{{
    {"QPL_Init", CQplBridge::kNoInit},
    {"QPL_AddVoice", CQplBridge::kNoAddVoiceOrDialog},
    {"QPL_DeleteVoice", CQplBridge::kNoDeleteVoice},
    {"QPL_ActivateDialog", CQplBridge::kNoAddVoiceOrDialog},
    {"QPL_GetVersionString", CQplBridge::kNoLaterEntry},
    {"QPL_CreateVirtualVoice", CQplBridge::kNoLaterEntry},
    {"QPL_GetVirtualVoiceName", CQplBridge::kNoLaterEntry},
    {"QPL_DeleteVirtualVoice", CQplBridge::kNoLaterEntry},
    {"QPL_CopyVirtualVoice", CQplBridge::kNoLaterEntry},
    {"QPL_GetVirtualVoiceParameters", CQplBridge::kNoLaterEntry},
    {"QPL_SetVirtualVoiceParameters", CQplBridge::kNoLaterEntry},
    {"QPL_MoveVirtualVoice", CQplBridge::kNoLaterEntry},
    {"QPL_SetVirtualVoiceName", CQplBridge::kNoLaterEntry},
    {"QPL_GetVoice", CQplBridge::kNoLaterEntry},
    {"QPL_GetVoiceParameters", CQplBridge::kNoLaterEntry},
    {"QPL_GetAllVoice", CQplBridge::kNoLaterEntry},
    {"QPL_DeleteVirtualVoiceCompulsion", CQplBridge::kNoLaterEntry},
    {"QPL_AddExp", CQplBridge::kNoLaterEntry},
    {"QPL_DeleteExp", CQplBridge::kNoLaterEntry},
    {"QPL_GetExpDB", CQplBridge::kNoLaterEntry},
    {"QPL_GetVirtualExpInfo", CQplBridge::kNoLaterEntry},
    {"QPL_GetVirtualExpItems", CQplBridge::kNoLaterEntry},
    {"QPL_SetVirtualExpItemCaption", CQplBridge::kNoLaterEntry},
    {"QPL_CreateVirtualExpItem", CQplBridge::kNoLaterEntry},
    {"QPL_DeleteVirtualExpItem", CQplBridge::kNoLaterEntry},
    {"QPL_DeleteVirtualExpItems", CQplBridge::kNoLaterEntry},
    {"QPL_DeleteVirtualExpInfo", CQplBridge::kNoLaterEntry},
}};

using InitFn = int (*)();
using GetPathFn = int (*)(int, int, char*, unsigned);
using GetParametersFn = int (*)(int, int, QPLParameterTable**);
using GetExpInfoFn = int (*)(int, int, QPLExpInfo*);
using GetExpItemsFn = int (*)(int, int, int, QPLExpItems*);
using DeleteExpItemsFn = int (*)(QPLExpItems);
using DeleteExpInfoFn = int (*)(QPLExpInfo);

// A library whose binding did not complete stays loaded until the process ends: entries bound
// before the missing one may have handed out tables or started threads inside it.
void KeepForProcess(std::unique_ptr<DynamicLibrary> library)
{
    // Function-local statics are built on first use. Their lock covers bridges being destroyed on
    // different threads, and kept libraries are never released.
    static std::mutex lock;
    static std::vector<std::unique_ptr<DynamicLibrary>> kept;
    std::lock_guard<std::mutex> guard(lock);
    kept.push_back(std::move(library));
}

// A negative size must not reach the manager as a huge unsigned one.
unsigned BufferSize(int size)
{
    // For example, -5 becomes 0, not 4294967291.
    return size > 0 ? static_cast<unsigned>(size) : 0u;
}

}  // namespace

const char* CQplBridge::EntryName(int entry)
{
    return entry >= 0 && entry < kEntryCount ? kEntries[static_cast<size_t>(entry)].name : "";
}

int32_t CQplBridge::StateWhenMissing(int entry)
{
    // An entry outside the table answers kBinding.
    return entry >= 0 && entry < kEntryCount ? kEntries[static_cast<size_t>(entry)].stateWhenMissing : kBinding;
}

CQplBridge::CQplBridge()
{
    Bind();
}

CQplBridge::~CQplBridge()
{
    // A fully bound library is released with m_library when the bridge is destroyed. Any other
    // loaded library is moved to the kept list.
    if (m_library != nullptr && m_library->IsLoaded() && m_state != kBound) {
        KeepForProcess(std::move(m_library));
    }
}

void CQplBridge::Bind()
{
    m_state = kBinding;
    RegKey key;
    std::string path;
    if (key.Open(HKEY_LOCAL_MACHINE, kRegistryKey, KEY_READ) != 0 || key.QueryString(kRegistryValue, path) != 0 ||
        path.empty()) {
        m_state = kNoLibrary;
        return;
    }
    auto library = std::make_unique<DynamicLibrary>();
    if (!library->Load(path)) {
        m_state = kNoLibrary;
        return;
    }
    // The library is stored before symbols are looked up, so the destructor can see it even when
    // binding stops partway.
    m_library = std::move(library);
    for (int entry = 0; entry < kEntryCount; ++entry) {
        void* address = m_library->Symbol(kEntries[static_cast<size_t>(entry)].name);
        // The first missing name ends binding with that entry's state. Earlier addresses stay set,
        // later ones stay null, and m_initResult stays -1.
        if (address == nullptr) {
            m_state = kEntries[static_cast<size_t>(entry)].stateWhenMissing;
            return;
        }
        m_entries[static_cast<size_t>(entry)] = address;
    }
    m_initResult = Fn<InitFn>(kInit)();
    m_state = kBound;
}

bool CQplBridge::IsBound(int entry) const
{
    // The check is per entry, so a partly bound bridge still forwards calls to the entries found
    // before the gap.
    return entry >= 0 && entry < kEntryCount && m_entries[static_cast<size_t>(entry)] != nullptr;
}

std::string CQplBridge::LibraryPath() const
{
    return m_library != nullptr ? m_library->Path().string() : std::string();
}

int CQplBridge::GetVoice(int bank, int program, char* path, int size) const
{
    if (!IsBound(kGetVoice)) {
        return 1;
    }
    // GetVoice and GetExpDB share the same signature: bank, program, output buffer and its size.
    return Fn<GetPathFn>(kGetVoice)(bank, program, path, BufferSize(size));
}

int CQplBridge::GetExpDB(int bank, int program, char* path, int size) const
{
    if (!IsBound(kGetExpDB)) {
        return 1;
    }
    return Fn<GetPathFn>(kGetExpDB)(bank, program, path, BufferSize(size));
}

int CQplBridge::GetVirtualVoiceParameters(int bank, int program, QPLParameterTable** out) const
{
    if (!IsBound(kGetVirtualVoiceParameters)) {
        return 1;
    }
    return Fn<GetParametersFn>(kGetVirtualVoiceParameters)(bank, program, out);
}

int CQplBridge::GetVirtualExpInfo(int bank, int program, QPLExpInfo* out) const
{
    if (!IsBound(kGetVirtualExpInfo)) {
        return 1;
    }
    return Fn<GetExpInfoFn>(kGetVirtualExpInfo)(bank, program, out);
}

int CQplBridge::GetVirtualExpItems(int category, int bank, int program, QPLExpItems* out) const
{
    if (!IsBound(kGetVirtualExpItems)) {
        return 1;
    }
    return Fn<GetExpItemsFn>(kGetVirtualExpItems)(category, bank, program, out);
}

int CQplBridge::DeleteVirtualExpItems(QPLExpItems items) const
{
    if (!IsBound(kDeleteVirtualExpItems)) {
        return 1;
    }
    return Fn<DeleteExpItemsFn>(kDeleteVirtualExpItems)(items);
}

int CQplBridge::DeleteVirtualExpInfo(QPLExpInfo info) const
{
    if (!IsBound(kDeleteVirtualExpInfo)) {
        return 1;
    }
    return Fn<DeleteExpInfoFn>(kDeleteVirtualExpInfo)(info);
}

std::optional<std::string> CQplBridge::GetVirtualVoiceName(int bank, int program) const
{
    if (!IsBound(kGetVirtualVoiceName)) {
        return std::nullopt;
    }
    // Each call has its own buffer: a name stays valid however many bridges or threads ask.
    char buffer[kNameBufferSize] = {};
    // A non-zero answer means no name, so the buffer is never read.
    if (Fn<GetPathFn>(kGetVirtualVoiceName)(bank, program, buffer, kNameBufferSize) != 0) {
        return std::nullopt;
    }
    // The last byte is forced to NUL in case the manager filled the whole buffer.
    buffer[kNameBufferSize - 1] = '\0';
    return std::string(buffer);
}

}  // namespace cx
