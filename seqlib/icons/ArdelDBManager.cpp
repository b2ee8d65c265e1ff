/*
 * Routes every icon and singer request to one of four databases, chosen by the icon's status and,
 * for dynamics, by the user bit of its variation. OpenDatabase loads the manager library, binds
 * and initialises its entries, and only then opens the voice and expression databases, which query
 * it, followed by the preset and user icon files. CloseDatabase goes the other way: it empties the
 * tables and writes "User.def" if it changed, then calls the editor's and manager's delete entries
 * before unloading them. Enumeration reports statuses, articulations and variations to callbacks,
 * and the reference-map helpers collect those reports into a CCrossReferenceMap.
 */
#include "seqlib/icons/ArdelDBManager.h"

#include <dlfcn.h>

#include <QtGui/QImage>

#include <algorithm>
#include <filesystem>

#include "platform/BindEntry.h"
#include "platform/MachineRoot.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "seqlib/icons/IconCopy.h"
#include "seqlib/icons/QplEntries.h"
#include "seqlib/icons/TruxApp.h"
#include "seqlib/model/CrossReferenceMap.h"

// The library's single manager, built with the default environment.
CArdelDBManager theQPL;

namespace {

// The library path a registry key names in its "PATH" value; empty when there is none.
std::string RegisteredPath(const char* key)
{
    cx::RegKey reg;
    std::string path;
    if (reg.Open(cx::HKEY_LOCAL_MACHINE, key, cx::KEY_READ) != 0 || reg.QueryString("PATH", path) != 0) {
        return {};
    }
    // Registry values longer than 260 characters are cut to their first 260.
    return path.size() > 260 ? path.substr(0, 260) : path;
}

void Exclamation(const char* text)
{
    // Every failure this file reports goes through here, as a beep followed by a modal box titled
    // "CANTORIX".
    cx::MessageBeep(cx::MB_ICONEXCLAMATION);
    cx::MessageBox(text, "CANTORIX", cx::MB_OK | cx::MB_ICONEXCLAMATION);
}

// A copy of src in the class of its status; null when src is not of that class.
CIconObject* CopyOf(const CIconObject* src)
{
    // release hands the new object to the caller; a null src or a class that does not match the
    // status gives null.
    return src ? CloneIconOfStatus(*src).release() : nullptr;
}

}  // namespace

CArdelDBManager::CArdelDBManager(DBManagerEnvironment environment) : m_environment(std::move(environment)) {}

CArdelDBManager::~CArdelDBManager()
{
    // The databases' tables and pictures go with them; the libraries are unloaded by their
    // handles. The user file is written only by CloseDatabase.
    if (m_open) {
        m_expressionDB.RemoveAll();
        if (Qpl().IsBound()) {
            Qpl().Unbind();
        }
    }
}

std::string CArdelDBManager::IconFolder() const
{
    // When iconFolder is empty, the folder of the module holding this code is used; if that lookup
    // fails too, folder stays empty and "AiconDB.def" is looked for relative to the working
    // directory.
    std::string folder = m_environment.iconFolder;
    if (folder.empty()) {
        GetModuleFolderPath(folder);
    }
    return folder;
}

std::string CArdelDBManager::UserFolder() const
{
    return m_environment.userFolder.empty() ? cx::MachineRoot().string() : m_environment.userFolder;
}

int CArdelDBManager::GetModuleFolderPath(std::string& path)
{
    // The address of one of this class's own functions asks which loaded module contains it, so
    // the result is the class library's file rather than the executable.
    const std::filesystem::path file = cx::ModulePath(reinterpret_cast<const void*>(&CArdelDBManager::GetModuleFolderPath));
    if (file.empty()) {
        return 0;
    }
    // The trailing "/" lets callers append a file name directly.
    path = file.parent_path().string() + "/";
    return 1;
}

int CArdelDBManager::LoadLibraryA()
{
    // The manager library is required: a missing path, a failed load, a failed bind or a failed
    // Init all give 0. The editor library below is optional, and every failure there still gives
    // 1.
    const std::string managerPath = RegisteredPath(kManagerKey);
    if (managerPath.empty() || !m_managerLibrary.Load(managerPath)) {
        return 0;
    }
    // An entry the library calls that is missing counts as a missing library.
    if (!Qpl().Bind(m_managerLibrary)) {
        m_managerLibrary.Unload();
        return 0;
    }
    // A nonzero result from Init counts as failure.
    if (Qpl().Init() != 0) {
        return 0;
    }
    const std::string editorPath = RegisteredPath(kEditorKey);
    if (editorPath.empty() || !m_editorLibrary.Load(editorPath)) {
        return 1;
    }
    // Only MOLKA_Init and MOLKA_Delete decide whether the editor is usable; the other three
    // entries may stay null, which OpenVoiceEditDialog and SetVoiceEditDialogMode check before
    // calling.
    const bool called = cx::BindEntry(m_editorLibrary, m_molkaInit, "MOLKA_Init") &&
                        cx::BindEntry(m_editorLibrary, m_molkaDelete, "MOLKA_Delete");
    cx::BindEntry(m_editorLibrary, m_molkaOpenDialog, "MOLKA_OpenDialog");
    cx::BindEntry(m_editorLibrary, m_molkaGetVersionString, "MOLKA_GetVersionString");
    cx::BindEntry(m_editorLibrary, m_molkaSetDialogMode, "MOLKA_SetDialogMode");
    // All five pointers are cleared so that none points into the library once it is unloaded.
    if (!called) {
        m_molkaInit = nullptr;
        m_molkaDelete = nullptr;
        m_molkaOpenDialog = nullptr;
        m_molkaGetVersionString = nullptr;
        m_molkaSetDialogMode = nullptr;
        m_editorLibrary.Unload();
        return 1;
    }
    m_molkaInit();
    return 1;
}

int CArdelDBManager::OpenDatabase()
{
    // A second call does nothing while the databases are open.
    if (m_open) {
        return 1;
    }
    if (!LoadLibraryA() || !m_voiceDB.OpenDatabase() || !m_expressionDB.OpenDatabase()) {
        return 0;
    }
    // The results of these two loads are not checked: their failures show a message box but do not
    // stop the opening.
    m_iconDB.LoadDatabase((std::filesystem::path(IconFolder()) / "AiconDB.def").string().c_str());
    m_userDB.LoadDatabase((std::filesystem::path(UserFolder()) / "User.def").string().c_str());
    // Runs after the load so that each user icon's button gets its name drawn on it.
    m_userDB.DrawNames();
    TruxApp().LoadK4ROLibrary(m_environment.japaneseLibrary, m_environment.englishLibrary);
    m_open = 1;
    return 1;
}

void CArdelDBManager::CloseDatabase()
{
    m_expressionDB.RemoveAll();
    m_voiceDB.RemoveAll();
    m_iconDB.RemoveAll();
    // Must come before m_userDB.RemoveAll, which clears the database path that SaveDatabase writes
    // to. The parent folder is created first, with errors ignored, so the file can be written
    // under a folder that does not exist yet.
    if (m_userDB.IsChanged()) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(m_userDB.GetDatabasePath()).parent_path(), ec);
        if (!m_userDB.SaveDatabase()) {
            Exclamation("Failed to save UserDB fle !");
        }
    }
    m_userDB.RemoveAll();
    // The editor's delete entry runs while its library is still loaded; the pointers are then
    // cleared before the unload.
    if (m_editorLibrary.IsLoaded()) {
        if (m_molkaDelete) {
            m_molkaDelete();
        }
        m_molkaInit = nullptr;
        m_molkaDelete = nullptr;
        m_molkaOpenDialog = nullptr;
        m_molkaGetVersionString = nullptr;
        m_molkaSetDialogMode = nullptr;
        m_editorLibrary.Unload();
    }
    if (m_managerLibrary.IsLoaded()) {
        // The manager's delete entry runs before its entries are unbound and the library is
        // unloaded.
        if (Qpl().Delete) {
            Qpl().Delete();
        }
        Qpl().Unbind();
        m_managerLibrary.Unload();
    }
    TruxApp().FreeK4ROLibrary();
    m_open = 0;
}

int CArdelDBManager::OpenVoiceEditDialog(int* languageCode, int* programCode, uint8_t* changedCells)
{
    if (!m_molkaOpenDialog) {
        Exclamation("Cannot open Voice Edit Dialog !");
        return -1;
    }
    // The codes are used only when both pointers are given; otherwise -1 is passed for both and
    // neither is written back.
    const bool given = languageCode && programCode;
    int language = given ? *languageCode : -1;
    int program = given ? *programCode : -1;
    int flags = 0;
    // The dialog fills a 16384-byte buffer, and a non-null changedCells must hold that many bytes.
    std::vector<uint8_t> cells(16384, 0);
    if (!m_molkaOpenDialog(m_mainWindow, &language, &program, &flags, cells.data())) {
        Exclamation("Cannot open Voice Edit Dialog !");
        return -1;
    }
    if (changedCells) {
        std::copy(cells.begin(), cells.end(), changedCells);
    }
    // Only the low byte of the dialog's flags counts. Example: flags 0x81 with the language moved
    // from 0 to 1 writes the new codes back and gives 128 | 1 = 129.
    const int f = flags & 0xFF;
    int result = (f & 0x80) ? 128 : 0;
    const bool moved = given && (language != *languageCode || program != *programCode);
    if ((f & 1) && moved) {
        *languageCode = language;
        *programCode = program;
        result |= 1;
    }
    // Bits 2 or 4 make the voice database reload so that names and parameters match the edits. The
    // codes are compared again here because bit 0 may not have been set.
    if (f & 6) {
        if (given && (language != *languageCode || program != *programCode)) {
            *languageCode = language;
            *programCode = program;
            result |= 1;
        }
        m_voiceDB.OpenDatabase();
        result |= 2;
    }
    // Any nonzero cell also reports that the singers changed.
    if (std::any_of(cells.begin(), cells.end(), [](uint8_t c) { return c != 0; })) {
        result |= 2;
    }
    return result;
}

void CArdelDBManager::SetVoiceEditDialogMode(int mode)
{
    if (m_molkaSetDialogMode) {
        m_molkaSetDialogMode(mode);
    }
}

CArdelDBIF* CArdelDBManager::GetDB(int status, int, int variation)
{
    // The articulation is not used. Statuses 1–4 go to the expression database, 5 splits by the
    // user bit, 7 is the singer database, and every other status gets null.
    switch (status) {
    case 1:
    case 2:
    case 3:
    case 4: return &m_expressionDB;
    case 5: return (variation & kUserVariation) ? static_cast<CArdelDBIF*>(&m_userDB) : &m_iconDB;
    case 7: return &m_voiceDB;
    default: return nullptr;
    }
}

CArdelDBIF* CArdelDBManager::GetUserTarget(int status)
{
    // Only expression statuses and dynamics take user icons; dynamics go to the user database
    // whatever their variation.
    if (status >= 1 && status <= 4) {
        return &m_expressionDB;
    }
    return status == kIconDynamics ? &m_userDB : nullptr;
}

uint32_t CArdelDBManager::MakeDefaultIconID(int status, int articulation) const
{
    // Takes the voice database's default singer variation for the locale, whatever the status.
    return MakeIconID(status, articulation, static_cast<int>(m_voiceDB.GetDefaultSingerVariation()));
}

CIconObject* CArdelDBManager::GetModelIconObject(int status, int articulation, int variation)
{
    CArdelDBIF* db = GetDB(status, articulation, variation);
    return db ? db->GetModelIconObject(status, articulation, variation) : nullptr;
}

CIconObject* CArdelDBManager::GetModelIconObject(uint32_t id)
{
    return GetModelIconObject(StatusFromID(id), ArticulationFromID(id), VariationFromID(id));
}

CIconObject* CArdelDBManager::CreateIconObject(int status, int articulation, int variation)
{
    return CopyOf(GetModelIconObject(status, articulation, variation));
}

CIconObject* CArdelDBManager::CreateIconObject(uint32_t id)
{
    return CreateIconObject(StatusFromID(id), ArticulationFromID(id), VariationFromID(id));
}

CIconObject* CArdelDBManager::CreateIconObject(const CIconObject* src)
{
    // Expression icons are copied only when their articulation equals their status, as in the
    // models the expression database builds (note attack at 1,1 up to vibrato at 4,4).
    if (!src || (src->GetStatus() >= 1 && src->GetStatus() <= 4 && src->GetArticulation() != src->GetStatus())) {
        return nullptr;
    }
    return CopyOf(src);
}

int CArdelDBManager::LoadIconParameter(CIconObject* icon)
{
    // The model is found by the icon's full id; its parameters replace the icon's.
    CIconObject* model = icon ? GetModelIconObject(icon->GetIconID()) : nullptr;
    return model ? icon->ReplaceParameter(model) : 0;
}

uint32_t CArdelDBManager::RegisterIconObject(CIconObject* icon)
{
    CArdelDBIF* db = icon ? GetUserTarget(icon->GetStatus()) : nullptr;
    if (!db) {
        return 0;
    }
    // The database picks the next free user number; 0 from it means the database is full or takes
    // no user icons, which is the base class's answer.
    const int variation = db->GetNewUserVariation(icon->GetStatus(), icon->GetArticulation());
    if (variation < 1) {
        return 0;
    }
    const int previous = icon->GetVariation();
    // The database files the icon by its variation, so the variation is set before registering and
    // restored on refusal, leaving the caller's icon unchanged.
    icon->SetVariation(variation);
    if (!db->RegisterIconObject(icon)) {
        icon->SetVariation(previous);
        return 0;
    }
    return icon->GetIconID();
}

CIconObject* CArdelDBManager::UnregisterIconObject(uint32_t id)
{
    CArdelDBIF* db = GetUserTarget(StatusFromID(id));
    return db ? db->UnregisterIconObject(StatusFromID(id), ArticulationFromID(id), VariationFromID(id)) : nullptr;
}

CIconObject* CArdelDBManager::ReplaceIconObject(CIconObject* icon)
{
    CArdelDBIF* db = icon ? GetUserTarget(icon->GetStatus()) : nullptr;
    return db ? db->ReplaceIconObject(icon) : nullptr;
}

int CArdelDBManager::RestoreUserIconObject(CIconObject* icon)
{
    CArdelDBIF* db = icon ? GetUserTarget(icon->GetStatus()) : nullptr;
    return db ? db->RestoreUserIconObject(icon) : 0;
}

int CArdelDBManager::LookupIconOverview(int status, int articulation, int variation, tagArdelIconOverview* out)
{
    CArdelDBIF* db = GetDB(status, articulation, variation);
    return db ? db->LookupIconOverview(status, articulation, variation, out) : 0;
}

int CArdelDBManager::LookupIconOverview(uint32_t id, tagArdelIconOverview* out)
{
    return LookupIconOverview(StatusFromID(id), ArticulationFromID(id), VariationFromID(id), out);
}

uint32_t CArdelDBManager::ConvertToDefaultIconID(int status, int articulation, int)
{
    uint32_t id = 0;
    // Statuses 1–5 map to variation 1 of the same articulation; for example (3, 3, 7) becomes (3,
    // 3, 1) if that model exists. A singer maps to the default singer, and other statuses return
    // (status, 1, 1) without being checked.
    if (status >= 1 && status <= 5) {
        id = MakeIconID(status, articulation, 1);
    } else if (status == kIconSinger) {
        id = MakeIconID(kIconSinger, 1, static_cast<int>(m_voiceDB.GetDefaultSingerVariation()));
    } else {
        return MakeIconID(status, 1, 1);
    }
    return VerifyIconID(id) ? id : 0;
}

uint32_t CArdelDBManager::ConvertToDefaultIconID(uint32_t id)
{
    return ConvertToDefaultIconID(StatusFromID(id), ArticulationFromID(id), VariationFromID(id));
}

uint32_t CArdelDBManager::GetDefaultSingerVariation(int languageCode) const
{
    return m_voiceDB.GetDefaultSingerVariation(languageCode);
}

const char* CArdelDBManager::GetSingerName(std::string& name, int languageCode, int programCode) const
{
    return m_voiceDB.GetSingerName(name, languageCode, programCode) ? name.c_str() : nullptr;
}

int CArdelDBManager::ReloadSingerIcon(CIconSinger* icon, int languageCode, int programCode) const
{
    return m_voiceDB.ReloadSingerIcon(icon, languageCode, programCode);
}

int CArdelDBManager::GetButtonBitmapSize(int& width, int& height)
{
    // The built-in picture is loaded on every call; when it cannot be loaded, both sizes are 0 and
    // the result is 0.
    const auto picture = CArdelDBIF::LoadBuiltInBitmap(1000);
    width = picture ? picture->width() : 0;
    height = picture ? picture->height() : 0;
    return picture ? 1 : 0;
}

const QImage* CArdelDBManager::GetButtonBitmap(int status, int articulation, int variation)
{
    tagArdelIconOverview overview;
    // Mask 16 asks only for the button picture, which stays owned by the database until its icon
    // is removed.
    overview.mask = 16;
    return LookupIconOverview(status, articulation, variation, &overview) ? overview.button : nullptr;
}

const QImage* CArdelDBManager::GetButtonBitmap(uint32_t id)
{
    return GetButtonBitmap(StatusFromID(id), ArticulationFromID(id), VariationFromID(id));
}

// ---- enumeration --------------------------------------------------------------------------

int CArdelDBManager::EnumIconStatus(EnumStatusProc proc, long param)
{
    int sum = 0;
    // Only the callback's answer for note attack matters: accepted, vibrato is reported too and
    // the result is 4; refused, the result is 3. Transit and release are never reported.
    if (proc(kIconNoteAttack, CIconObject::GetStatusName(kIconNoteAttack), param)) {
        proc(kIconVibrato, CIconObject::GetStatusName(kIconVibrato), param);
        sum += 2;
    } else {
        sum += 1;
    }
    proc(kIconDynamics, CIconObject::GetStatusName(kIconDynamics), param);
    proc(kIconSinger, CIconObject::GetStatusName(kIconSinger), param);
    return sum + 2;
}

int CArdelDBManager::EnumIconArticulation(int status, EnumArticulationProc proc, long param)
{
    if (status >= 1 && status <= 4) {
        // Each expression status has one articulation, numbered like the status.
        proc(status, status, CIconObject::GetArticulationName(status, status), param);
        return 1;
    }
    if (status == kIconDynamics) {
        for (int articulation = 1; articulation <= 3; ++articulation) {
            // Returns the articulation the callback refused (refused at 2 gives 2), or 3 when all
            // three were accepted.
            if (!proc(status, articulation, CIconObject::GetArticulationName(status, articulation), param)) {
                return articulation;
            }
        }
        return 3;
    }
    if (status == kIconSinger) {
        proc(status, 1, "Singer", param);
        return 1;
    }
    // Statuses without articulations get one placeholder entry.
    proc(status, 1, "DEFAULT_ARTICURATION", param);
    return 1;
}

namespace {

// Reports the icons of a list until the callback refuses one; the number reported.
int ReportList(const IconList& list, int status, int articulation, bool user, EnumVariationProc proc, long param)
{
    int reported = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        // Empty places are skipped and not counted; the icon the callback refuses is counted.
        if (!list[i]) {
            continue;
        }
        ++reported;
        // The variation is the place plus one, with the user bit on icons of a user list.
        const int variation = static_cast<int>(i + 1) | (user ? kUserVariation : 0);
        if (!proc(status, articulation, variation, list[i]->GetIDString().c_str(), param)) {
            break;
        }
    }
    return reported;
}

}  // namespace

int CArdelDBManager::EnumIconVariation(int status, int articulation, EnumVariationProc proc, long param)
{
    if (status >= 1 && status <= 4) {
        if (articulation < 1 || articulation > 4) {
            return 0;
        }
        // Stopping in the model list does not stop the user list, which is reported as well.
        return ReportList(m_expressionDB.GetModelList(articulation), status, articulation, false, proc, param) +
               ReportList(m_expressionDB.GetUserList(articulation), status, articulation, true, proc, param);
    }
    if (status == kIconDynamics) {
        if (articulation < 1 || articulation > 3) {
            return 0;
        }
        return ReportList(m_iconDB.GetList(articulation), status, articulation, false, proc, param) +
               ReportList(m_userDB.GetList(articulation), status, articulation, true, proc, param);
    }
    if (status == kIconSinger) {
        if (articulation != 1) {
            return 0;
        }
        int reported = 0;
        // Singers are reported in key order (language byte, then program). A refusal of the first
        // gives 0; a later refusal gives the count including the refused singer.
        for (const auto& [variation, singer] : m_voiceDB.GetSingers()) {
            ++reported;
            if (!proc(status, 1, variation, singer.name.c_str(), param)) {
                return reported == 1 ? 0 : reported;
            }
        }
        return reported;
    }
    proc(status, 1, 1, "DEFAULT_VARIATION", param);
    return 1;
}

int CArdelDBManager::AppEnumIconStatusProc(int status, const char* name, long param)
{
    // param carries the address of the map; the key puts the status in the top byte. Returning 1
    // keeps the enumeration going.
    reinterpret_cast<CCrossReferenceMap*>(param)->AddTail(static_cast<uint32_t>(status) << 24, name);
    return 1;
}

int CArdelDBManager::AppEnumIconArticulationProc(int status, int articulation, const char* name, long param)
{
    reinterpret_cast<CCrossReferenceMap*>(param)->AddTail(MakeIconID(status, articulation, 0), name);
    return 1;
}

int CArdelDBManager::AppEnumIconVariationProc(int status, int articulation, int variation, const char* name,
                                              long param)
{
    reinterpret_cast<CCrossReferenceMap*>(param)->AddTail(MakeIconID(status, articulation, variation), name);
    return 1;
}

int CArdelDBManager::GetStatusReferenceMap(CCrossReferenceMap& map)
{
    // The map's address travels as the long parameter and is cast back in the App…Proc callbacks.
    EnumIconStatus(AppEnumIconStatusProc, reinterpret_cast<long>(&map));
    return 1;
}

int CArdelDBManager::GetArticulationReferenceMap(CCrossReferenceMap& map, int status)
{
    EnumIconArticulation(status, AppEnumIconArticulationProc, reinterpret_cast<long>(&map));
    return 1;
}

int CArdelDBManager::GetVariationReferenceMap(CCrossReferenceMap& map, int status, int articulation)
{
    EnumIconVariation(status, articulation, AppEnumIconVariationProc, reinterpret_cast<long>(&map));
    return 1;
}
