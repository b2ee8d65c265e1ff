// The editor's one door to everything that names an expression icon or a singer: loads the
// voice database manager and the singer editor libraries (their paths in the registry), opens
// and closes the four databases, routes every icon question to the database of the icon's kind,
// hands out copies of model icons, registers and removes user icons, lists kinds, variants and
// icons for the palette and dialogs, gives each icon its button picture and runs the singer
// editor dialog. The library's one instance is theQPL. User-interface thread only; failures
// are 0 / null results, opening problems are reported in message boxes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/DynamicLibrary.h"
#include "seqlib/icons/IconDatabases.h"

class CCrossReferenceMap;

// Where the manager finds its files and libraries; the defaults are those of an installed
// system (the presets beside the class library, "User.def" under the machine root).
struct DBManagerEnvironment {
    std::string iconFolder;  // holds "AiconDB.def"; empty: the class library's folder
    std::string userFolder;  // holds "User.def"; empty: the machine root
    std::string japaneseLibrary = "K4RO_JPN.DLL";
    std::string englishLibrary = "K4RO_ENG.DLL";
};

class TRUX_API CArdelDBManager : public CObject {
public:
    static constexpr const char* kManagerKey = "SOFTWARE\\CANTORIX\\COMMON\\DBMANAGER";
    static constexpr const char* kEditorKey = "SOFTWARE\\CANTORIX\\COMMON\\VOICEEDITOR";

    explicit CArdelDBManager(DBManagerEnvironment environment = {});
    ~CArdelDBManager() override;
    CArdelDBManager(const CArdelDBManager&) = delete;
    CArdelDBManager& operator=(const CArdelDBManager&) = delete;

    // ---- icon ids ----
    static uint32_t MakeIconID(int status, int articulation, int variation)
    {
        return CIconObject::MakeIconID(status, articulation, variation);
    }
    static int StatusFromID(uint32_t id) { return CIconObject::StatusFromID(id); }
    static int ArticulationFromID(uint32_t id) { return CIconObject::ArticulationFromID(id); }
    static int VariationFromID(uint32_t id) { return CIconObject::VariationFromID(id); }
    static uint32_t MakeSingerIconID(int languageCode, int programCode)
    {
        return MakeIconID(kIconSinger, 1, (languageCode & 0xFF) << 8 | (programCode & 0xFF));
    }
    uint32_t MakeDefaultIconID(int status, int articulation) const;

    // ---- lifetime ----
    int OpenDatabase();
    void CloseDatabase();
    int IsOpen() const { return m_open; }
    // The window the singer editor dialog runs over (the editor's main window, a QWidget*).
    void SetMainWindow(void* window) { m_mainWindow = window; }
    // The result mask of the dialog (bit 0 the singer changed, bit 1 singers changed, 128 as
    // the dialog said), or -1 when it cannot run.
    int OpenVoiceEditDialog(int* languageCode, int* programCode, uint8_t* changedCells);
    void SetVoiceEditDialogMode(int mode);
    CVoiceDB* GetVoiceDB() { return &m_voiceDB; }
    CExpressionDB* GetExpressionDB() { return &m_expressionDB; }
    CAiconDB* GetIconDB() { return &m_iconDB; }
    CUserDB* GetUserDB() { return &m_userDB; }

    // ---- icons ----
    CIconObject* GetModelIconObject(uint32_t id);
    // New copies the caller owns; null for unknown ids.
    CIconObject* CreateIconObject(uint32_t id);
    CIconObject* CreateIconObject(int status, int articulation, int variation);
    CIconObject* CreateIconObject(const CIconObject* src);
    int LoadIconParameter(CIconObject* icon);
    // Makes icon a user icon of its database. A nonzero result is icon's new id and the
    // database owns icon; 0 means icon was not taken and still belongs to the caller.
    uint32_t RegisterIconObject(CIconObject* icon);
    CIconObject* UnregisterIconObject(uint32_t id);
    CIconObject* ReplaceIconObject(CIconObject* icon);
    int RestoreUserIconObject(CIconObject* icon);
    int LookupIconOverview(uint32_t id, tagArdelIconOverview* out);
    int LookupIconOverview(int status, int articulation, int variation, tagArdelIconOverview* out);
    int VerifyIconID(uint32_t id) { return LookupIconOverview(id, nullptr); }
    uint32_t ConvertToDefaultIconID(uint32_t id);
    uint32_t ConvertToDefaultIconID(int status, int articulation, int variation);
    uint32_t GetDefaultSingerVariation(int languageCode) const;
    // The singer's name (also into name); null when unknown.
    const char* GetSingerName(std::string& name, int languageCode, int programCode) const;
    int ReloadSingerIcon(CIconSinger* icon, int languageCode, int programCode) const;
    static int GetButtonBitmapSize(int& width, int& height);
    const QImage* GetButtonBitmap(uint32_t id);
    const QImage* GetButtonBitmap(int status, int articulation, int variation);

    // ---- enumeration ----
    int EnumIconStatus(EnumStatusProc proc, long param);
    int EnumIconArticulation(int status, EnumArticulationProc proc, long param);
    int EnumIconVariation(int status, int articulation, EnumVariationProc proc, long param);
    int GetStatusReferenceMap(CCrossReferenceMap& map);
    int GetArticulationReferenceMap(CCrossReferenceMap& map, int status);
    int GetVariationReferenceMap(CCrossReferenceMap& map, int status, int articulation);

protected:
    CArdelDBIF* GetDB(int status, int articulation, int variation);
    int LoadLibraryA();
    static int GetModuleFolderPath(std::string& path);
    CIconObject* GetModelIconObject(int status, int articulation, int variation);

private:
    static int AppEnumIconStatusProc(int status, const char* name, long param);
    static int AppEnumIconArticulationProc(int status, int articulation, const char* name, long param);
    static int AppEnumIconVariationProc(int status, int articulation, int variation, const char* name, long param);
    CArdelDBIF* GetUserTarget(int status);
    std::string IconFolder() const;
    std::string UserFolder() const;

    DBManagerEnvironment m_environment;
    int m_open = 0;
    void* m_mainWindow = nullptr;
    cx::DynamicLibrary m_managerLibrary;
    cx::DynamicLibrary m_editorLibrary;
    int (*m_molkaInit)() = nullptr;
    void (*m_molkaDelete)() = nullptr;
    unsigned char (*m_molkaOpenDialog)(void*, int*, int*, int*, uint8_t*) = nullptr;
    const char* (*m_molkaGetVersionString)() = nullptr;
    void (*m_molkaSetDialogMode)(int) = nullptr;
    CVoiceDB m_voiceDB;
    CExpressionDB m_expressionDB;
    CAiconDB m_iconDB;
    CUserDB m_userDB;
};

TRUX_API extern CArdelDBManager theQPL;
