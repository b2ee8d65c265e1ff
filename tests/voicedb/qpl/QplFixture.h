// Fixture for the manager library's tests: a machine root of its own (voice and expression
// folders named in the registry), "Path" naming the built library, and the library loaded from
// that path and bound by name as the engine and the singer editor bind it.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/DynamicLibrary.h"
#include "voicedb/QPL.h"
#include "voicedb/manager/VoiceFixture.h"

namespace cxtest {

struct QplEntries {
    decltype(&QPL_Init) Init = nullptr;
    decltype(&QPL_Delete) Delete = nullptr;
    decltype(&QPL_GetVersionString) GetVersionString = nullptr;
    decltype(&QPL_ActivateDialog) ActivateDialog = nullptr;
    decltype(&QPL_AddVoice) AddVoice = nullptr;
    decltype(&QPL_DeleteVoice) DeleteVoice = nullptr;
    decltype(&QPL_GetVoice) GetVoice = nullptr;
    decltype(&QPL_GetAllVoice) GetAllVoice = nullptr;
    decltype(&QPL_GetVoiceParameters) GetVoiceParameters = nullptr;
    decltype(&QPL_CreateVirtualVoice) CreateVirtualVoice = nullptr;
    decltype(&QPL_CopyVirtualVoice) CopyVirtualVoice = nullptr;
    decltype(&QPL_GetVirtualVoiceParameters) GetVirtualVoiceParameters = nullptr;
    decltype(&QPL_SetVirtualVoiceParameters) SetVirtualVoiceParameters = nullptr;
    decltype(&QPL_MoveVirtualVoice) MoveVirtualVoice = nullptr;
    decltype(&QPL_GetVirtualVoiceName) GetVirtualVoiceName = nullptr;
    decltype(&QPL_SetVirtualVoiceName) SetVirtualVoiceName = nullptr;
    decltype(&QPL_DeleteVirtualVoice) DeleteVirtualVoice = nullptr;
    decltype(&QPL_DeleteVirtualVoiceCompulsion) DeleteVirtualVoiceCompulsion = nullptr;
    decltype(&QPL_BackupAllVoice) BackupAllVoice = nullptr;
    decltype(&QPL_UndoAllVoice) UndoAllVoice = nullptr;
    decltype(&QPL_AddExp) AddExp = nullptr;
    decltype(&QPL_DeleteExp) DeleteExp = nullptr;
    decltype(&QPL_GetExpDB) GetExpDB = nullptr;
    decltype(&QPL_GetVirtualExpInfo) GetVirtualExpInfo = nullptr;
    decltype(&QPL_GetVirtualExpItems) GetVirtualExpItems = nullptr;
    decltype(&QPL_SetVirtualExpItemCaption) SetVirtualExpItemCaption = nullptr;
    decltype(&QPL_CreateVirtualExpItem) CreateVirtualExpItem = nullptr;
    decltype(&QPL_DeleteVirtualExpItem) DeleteVirtualExpItem = nullptr;
    decltype(&QPL_DeleteVirtualExpItems) DeleteVirtualExpItems = nullptr;
    decltype(&QPL_DeleteVirtualExpInfo) DeleteVirtualExpInfo = nullptr;
};

class QplFixture : public VoiceFixture {
protected:
    void SetUp() override
    {
        // Pinned for the process, so that the sanitizer can still name the code behind what a
        // library loaded with it keeps until the process ends.
        static void* const pinned = ::dlopen(QPL_LIBRARY_PATH, RTLD_NOW | RTLD_NODELETE);
        (void)pinned;
        VoiceFixture::SetUp();
        SetString(kDBManagerKey, "Path", QPL_LIBRARY_PATH);
        ASSERT_TRUE(Load()) << m_library->Error();
    }
    void TearDown() override
    {
        m_library.reset();
        VoiceFixture::TearDown();
    }

    // Loads the library named by "Path" and binds every entry; false when anything is missing.
    bool Load()
    {
        std::string path;
        cx::RegKey key;
        if (key.Open(cx::HKEY_LOCAL_MACHINE, kDBManagerKey) != 0 || key.QueryString("Path", path) != 0) return false;
        m_library = std::make_unique<cx::DynamicLibrary>(path);
        if (!m_library->IsLoaded()) return false;
        m_missing.clear();
        const auto bind = [this](auto& entry, const char* name) {
            entry = m_library->Bind<std::remove_reference_t<decltype(entry)>>(name);
            if (entry == nullptr) m_missing.push_back(name);
        };
        QplEntries& q = m_q;
#define QPL_BIND(name) bind(q.name, "QPL_" #name)
        QPL_BIND(Init); QPL_BIND(Delete); QPL_BIND(GetVersionString); QPL_BIND(ActivateDialog);
        QPL_BIND(AddVoice); QPL_BIND(DeleteVoice); QPL_BIND(GetVoice); QPL_BIND(GetAllVoice);
        QPL_BIND(GetVoiceParameters); QPL_BIND(CreateVirtualVoice); QPL_BIND(CopyVirtualVoice);
        QPL_BIND(GetVirtualVoiceParameters); QPL_BIND(SetVirtualVoiceParameters); QPL_BIND(MoveVirtualVoice);
        QPL_BIND(GetVirtualVoiceName); QPL_BIND(SetVirtualVoiceName); QPL_BIND(DeleteVirtualVoice);
        QPL_BIND(DeleteVirtualVoiceCompulsion); QPL_BIND(BackupAllVoice); QPL_BIND(UndoAllVoice);
        QPL_BIND(AddExp); QPL_BIND(DeleteExp); QPL_BIND(GetExpDB); QPL_BIND(GetVirtualExpInfo);
        QPL_BIND(GetVirtualExpItems); QPL_BIND(SetVirtualExpItemCaption); QPL_BIND(CreateVirtualExpItem);
        QPL_BIND(DeleteVirtualExpItem); QPL_BIND(DeleteVirtualExpItems); QPL_BIND(DeleteVirtualExpInfo);
#undef QPL_BIND
        return m_missing.empty();
    }

    // The virtual voice name of a cell through the library; "" when it has none.
    std::string NameOf(int bank, int program)
    {
        char buffer[256] = {};
        return m_q.GetVirtualVoiceName(bank, program, buffer, sizeof buffer) == 0 ? buffer : "";
    }

    std::unique_ptr<cx::DynamicLibrary> m_library;
    std::vector<std::string> m_missing;
    QplEntries m_q;
};

}  // namespace cxtest
