/*
 * Manages two cell maps, one for voices and one for expression databases, each a grid of cell
 * numbers indexed by bank and program. The maps are held in memory and saved through the file
 * worker to a map file in their folder. Init resolves both folders from registry settings, starts
 * the watch thread and file worker, and checks or rebuilds the maps under the change lock. Each
 * saving change runs inside a ChangeScope, which takes the cross-process lock file once per
 * nesting and re-reads any map whose file identity, times or size changed. A map that cannot be
 * read blocks the changes that need it. RunEditLocked adds a time-limited registry edit flag and
 * bumps the update stamp that RefreshVoiceMap compares with the last one it saw.
 */
#include "voicedb/VoiceDBManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileAttributes.h"
#include "platform/MachineRoot.h"
#include "platform/NamedMutex.h"
#include "platform/ResultCodes.h"
#include "voicedb/FileWorker.h"
#include "voicedb/Registrations.h"
#include "voicedb/common/RegistryRoutines.h"

namespace fs = std::filesystem;

namespace {

constexpr FileWorkerOptions kMapOptions{1, 0};  // protected, not scrambled
constexpr uint32_t kMapRetryInterval = 1000;    // ms between tries of a map that cannot be read

// Folder settings longer than this are not believed to be paths.
constexpr uint32_t kMaxFolderSetting = 1u << 20;

uint32_t NowSeconds()
{
    // The cast keeps the low 32 bits of the clock's value.
    return static_cast<uint32_t>(cx::UnixTimeNow());
}

uint32_t ReadDword(const char* key, const char* valueName, int32_t* rc)
{
    uint8_t bytes[4] = {};
    *rc = RegReadValue(key, valueName, bytes, sizeof bytes, cx::REG_DWORD);
    // Assembled little-endian, independent of host order. When the read fails, the
    // zero-initialised bytes give 0. Example: 0x10,0x27,0,0 gives 10000.
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
}

bool WriteDword(const char* key, const char* valueName, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    // The write counts as done only on a return of 1, unlike the reads, which are compared with
    // ERROR_SUCCESS.
    return RegWriteValue(key, valueName, bytes, sizeof bytes, cx::REG_DWORD) == 1;
}

// The text of a REG_SZ value of any length; the registry's result code in rc.
std::string ReadStringValue(const char* key, const char* valueName, bool create, int32_t* rc)
{
    std::vector<char> buffer(256);
    for (;;) {
        const auto size = static_cast<uint32_t>(buffer.size());
        *rc = create ? RegReadValueCreate(key, valueName, buffer.data(), size, cx::REG_SZ)
                     : RegReadValue(key, valueName, buffer.data(), size, cx::REG_SZ);
        // The buffer grows 256, 1024, 4096 and so on, times four, up to 1048576 bytes. If the
        // value is still larger then, rc stays ERROR_MORE_DATA and an empty text is returned.
        if (*rc != cx::ERROR_MORE_DATA || buffer.size() >= kMaxFolderSetting) break;
        buffer.assign(buffer.size() * 4, '\0');
    }
    if (*rc != cx::ERROR_SUCCESS) return std::string();
    // Cut at the first zero; without one, the whole buffer is taken.
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& suffix)
{
    if (suffix.size() > text.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          // Only ASCII letters are folded; other bytes, UTF-8 sequences included,
                          // must match exactly.
                          const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
                          return lower(a) == lower(b);
                      });
}

struct FolderEntry {
    std::string name;
    bool folder = false;
};

// The folder's entries in name order; false when it cannot be listed.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>& entries)
{
    entries.clear();
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec) return false;
    for (const fs::directory_entry& entry : it) {
        FolderEntry e;
        e.name = entry.path().filename().string();
        // Bookkeeping entries are dropped before their type is read, so they never appear as files
        // or folders.
        if (vdb::IsBookkeepingFile(e.name)) continue;
        std::error_code typeError;
        e.folder = entry.is_directory(typeError);
        entries.push_back(std::move(e));
    }
    // Byte-wise name order, so FindFileByExtension's "first match" does not depend on the
    // directory's own order.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return true;
}

bool FolderExists(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(fs::path(path), ec);
}

CVoiceDBManager::CellChooser& InstalledCellChooser()
{
    // A function-local static: a single chooser for every manager in the process, built on first
    // use.
    static CVoiceDBManager::CellChooser chooser;
    return chooser;
}

}  // namespace

CVoiceDBManager::CVoiceDBManager() = default;

CVoiceDBManager::~CVoiceDBManager()
{
    // Both threads end (and are joined) before the state they use goes.
    m_watch.reset();
    m_worker.reset();
}

// Holds references into the manager's own members, so writes through a slot change that map's
// state directly. A slot must not outlive the manager. folderExists alone is a copy.
struct CVoiceDBManager::MapSlot {
    const std::string& path;
    CellMap& cells;
    uint32_t& time;
    MapFileVersion& version;
    int& problem;
    uint32_t& tried;
    bool folderExists;
};

CVoiceDBManager::MapSlot CVoiceDBManager::Slot(MapKind kind)
{
    // MapKind::Voice picks the voice members; any other kind picks the expression members.
    if (kind == MapKind::Voice) {
        return {m_voiceMapPath, m_voiceMap,        m_voiceMapTime,   m_voiceMapVersion,
                m_voiceMapProblem, m_voiceMapTried, m_voiceFolderExists};
    }
    return {m_expMapPath, m_expMap, m_expMapTime, m_expMapVersion, m_expMapProblem, m_expMapTried, m_expFolderExists};
}

namespace {

bool MapFileVersionOf(const std::string& path, uint64_t* fileId, int64_t* writeTimeNs, int64_t* changeTimeNs,
                      uint64_t* size)
{
    cx::FileStatus status;
    if (cx::GetFileStatus(path, status) != cx::ERROR_SUCCESS) return false;
    *fileId = status.fileId;
    *writeTimeNs = status.lastWriteTimeNs;
    *changeTimeNs = status.changeTimeNs;
    *size = status.size;
    return true;
}

}  // namespace

int CVoiceDBManager::SyncMap(MapKind kind, bool force)
{
    MapSlot slot = Slot(kind);
    // Before Init the path is empty: there is no file to follow and the cells stay as they are.
    if (slot.path.empty()) return 0;
    MapFileVersion now;
    if (!MapFileVersionOf(slot.path, &now.fileId, &now.writeTimeNs, &now.changeTimeNs, &now.size)) {
        // A map file that was there and was taken away leaves no cell set; where none was ever
        // seen, the cells are this process's own.
        if (slot.version != MapFileVersion{} || slot.problem != 0) slot.cells = CellMap{};
        // A zero version makes the next file that appears differ from it, so that file is read.
        slot.version = {};
        slot.time = 0;
        slot.problem = 0;
        return 0;
    }
    // The same file identity, times and size as last read, read without problem: nothing to do.
    if (slot.problem == 0 && now == slot.version) return 0;
    // Without force, an unchanged file that failed is read again only after kMapRetryInterval ms.
    // Example: failed at tick 5000, a call at 5600 returns the old problem and one at 6000 reads.
    // The unsigned subtraction stays correct when the tick count wraps.
    if (!force && slot.problem != 0 && now == slot.version && cx::GetTickCount() - slot.tried < kMapRetryInterval) {
        return slot.problem;
    }
    // Read into a fresh map, so the cells are replaced only by a complete successful read.
    auto cells = std::make_unique<CellMap>();
    const int rc = ReadMapFile(slot.path, &slot.time, *cells);
    // The file went away between the status check and the read; starting over takes the
    // missing-file path above.
    if (rc == QPL_FILE_MISSING) return SyncMap(kind, force);
    if (rc != 0) {
        // Reported once per failure run, not at every retry.
        if (slot.problem == 0) {
            ReportProblem("cannot read " + slot.path + ": " + cx::ResultText(FileWorkerLastError()) +
                          (kind == MapKind::Voice ? "; voices" : "; expression databases") +
                          " are unavailable and unchanged until it can be read");
        }
        // A map that cannot be read leaves no cells, and its version is kept so an unchanged file
        // waits for the retry interval.
        slot.cells = CellMap{};
        slot.problem = rc;
        slot.version = now;
        slot.tried = cx::GetTickCount();
        return rc;
    }
    slot.cells = *cells;
    slot.version = now;
    slot.problem = 0;
    return 0;
}

void CVoiceDBManager::SyncMaps()
{
    // Forced: both maps are read again whatever the retry interval.
    SyncMap(MapKind::Voice, true);
    SyncMap(MapKind::Expression, true);
}

void CVoiceDBManager::ReportProblem(const std::string& text)
{
    std::fprintf(stderr, "voice database manager: %s\n", text.c_str());
}

CVoiceDBManager::ChangeScope::ChangeScope(CVoiceDBManager& manager, int neededMaps)
    : m_manager(manager), m_call(manager.m_callLock)
{
    CVoiceDBManager& m = m_manager;
    if (m.m_changeLockPath.empty()) return;  // not initialised: nothing is shared yet
    // Only the outermost scope takes the lock file and re-reads the maps; inner scopes only add to
    // the depth.
    if (m.m_changeDepth++ == 0) {
        m_entered = true;
        if (!m.m_changeLock) m.m_changeLock = std::make_unique<cx::NamedMutex>(cx::NamedMutex::LockFile{m.m_changeLockPath});
        // A lock file nobody may create (a machine root that is not this user's to write) makes
        // no change possible anyway; the change then fails on its own files.
        if (m.m_changeLock->Result() == cx::ERROR_SUCCESS &&
            m.m_changeLock->Wait(kChangeLockTimeout) != cx::WaitResult::Signalled) {
            // The lock was not won: the depth is reset, and the destructor sees -93 and releases
            // nothing.
            m.m_changeDepth = 0;
            m_entered = false;
            m_result = -93;
            return;
        }
        m.SyncMaps();
    }
    // A voice map problem takes precedence over an expression map problem when both are needed.
    if ((neededMaps & kVoiceMap) != 0 && m.m_voiceMapProblem != 0) m_result = m.m_voiceMapProblem;
    if ((neededMaps & kExpMap) != 0 && m.m_expMapProblem != 0 && m_result == 0) m_result = m.m_expMapProblem;
}

CVoiceDBManager::ChangeScope::~ChangeScope()
{
    CVoiceDBManager& m = m_manager;
    if (m.m_changeLockPath.empty() || m_result == -93) return;
    // The lock file is released only when the outermost scope ends.
    if (--m.m_changeDepth == 0 && m.m_changeLock) m.m_changeLock->Release();
}

int CVoiceDBManager::Init()
{
    std::lock_guard call(m_callLock);
    if (m_initialised) {
        // A repeated Init only re-reads both maps and reports their state, voice problem first.
        SyncMaps();
        return m_voiceMapProblem != 0 ? m_voiceMapProblem : m_expMapProblem;
    }
    if (!m_watch) m_watch = std::make_unique<CThreadControl>(kChangeWatchInterval);
    if (!m_worker) m_worker = std::make_unique<CFileWorker>();

    m_voiceFolderExists = ResolveFolder(kVoiceKey, kVoiceDirValue, m_voiceDir);
    m_voiceMapPath = m_voiceDir + kVoiceMapName;
    m_expFolderExists = ResolveFolder(kExpressionKey, kExpressionDirValue, m_expDir);
    m_expMapPath = m_expDir + kExpressionMapName;
    std::error_code ec;
    // Errors are ignored here; a missing root makes the lock file fail, and ChangeScope then goes
    // on without the lock.
    fs::create_directories(cx::MachineRoot(), ec);
    m_changeLockPath = (cx::MachineRoot() / "voicedb.lock").string();
    // The rebuild creates virtual voices, which answer only to an initialised manager.
    m_initialised = true;

    // Two processes starting at once must not both repair (or rebuild) the same maps.
    const ChangeScope change(*this, kNoMap);
    // The change lock was not won within its timeout.
    if (change.Result() != 0) {
        SyncMaps();  // without the lock: use what is there, repair nothing
    } else {
        // A map that exists but cannot be read is not to be repaired from nothing and saved over
        // the real one: its half stays as it is. Voices and expressions fail apart.
        const auto checkShort = [](const std::string& path) {
            cx::FileStatus status;
            // A file shorter than a full map image is reported only; the check and rebuild still
            // go on.
            if (cx::GetFileStatus(path, status) == cx::ERROR_SUCCESS && status.size < kMapFileSize) {
                ReportProblem(path + " is " + std::to_string(status.size) + " bytes long instead of " +
                              std::to_string(kMapFileSize) + ": it was cut short; the cells it lacks are taken as "
                              "empty and the registrations are placed again");
            }
        };
        // Checked only when the map could be read and either its file or its folder exists.
        if (m_voiceMapProblem == 0 && (vdb::FileExists(m_voiceMapPath) || m_voiceFolderExists)) {
            checkShort(m_voiceMapPath);
            // Rebuilt only when the check finds no valid cell at all.
            if (CheckVoiceMap(true) == QPL_NO_VALID_CELL) RebuildVoiceMap();
        }
        if (m_expMapProblem == 0 && (vdb::FileExists(m_expMapPath) || m_expFolderExists)) {
            checkShort(m_expMapPath);
            CheckExpMap(true);
        }
    }
    return m_voiceMapProblem != 0 ? m_voiceMapProblem : m_expMapProblem;
}

// --- Cells -------------------------------------------------------------------------------

int CVoiceDBManager::GetVoiceCell(int bank, int program, int* number) const
{
    if (!CellInRange(bank, program)) {
        *number = 0;
        return 1;
    }
    *number = m_voiceMap[bank][program].number;
    return 0;
}

int CVoiceDBManager::SetVoiceCell(int bank, int program, int number, bool save)
{
    if (!CellInRange(bank, program)) return 1;
    // Memory only: no lock and no save. A later scope's sync replaces the cells if the file has
    // changed meanwhile.
    if (!save) {
        m_voiceMap[bank][program].number = number;
        return 0;
    }
    // The lock and sync come before the cell is set, so the change applies to the latest file
    // content, and then the whole map is saved.
    const ChangeScope change(*this, kVoiceMap);
    if (change.Result() != 0) return change.Result();
    m_voiceMap[bank][program].number = number;
    return SaveVoiceMap();
}

int CVoiceDBManager::GetExpCell(int bank, int program, int* number) const
{
    if (!CellInRange(bank, program)) {
        *number = 0;
        return 1;
    }
    *number = m_expMap[bank][program].number;
    // Number 0 marks an empty cell and gives 7 (QPL_EMPTY); GetVoiceCell returns 0 for it instead.
    return *number == 0 ? 7 : 0;
}

int CVoiceDBManager::SetExpCell(int bank, int program, int number, bool save)
{
    if (!CellInRange(bank, program)) return 1;
    if (!save) {
        m_expMap[bank][program].number = number;
        return 0;
    }
    const ChangeScope change(*this, kExpMap);
    if (change.Result() != 0) return change.Result();
    m_expMap[bank][program].number = number;
    return SaveExpMap();
}

int CVoiceDBManager::FindEmptyVoiceCell(int* bank, int* program) const
{
    int first = 0;
    int last = kMapBanks - 1;
    // Bank -1 searches all banks in order; any other value searches only that bank, for example
    // *bank=3 gives the first empty program of bank 3.
    if (*bank != -1) {
        first = *bank;
        last = *bank;
    }
    // A bank outside the map, such as -2, is not searched and ends as -1/-1 with 1.
    if (first >= 0 && last < kMapBanks) {
        for (int b = first; b <= last; ++b) {
            for (int p = 0; p < kMapPrograms; ++p) {
                if (m_voiceMap[b][p].number == 0) {
                    *bank = b;
                    *program = p;
                    return 0;
                }
            }
        }
    }
    *bank = -1;
    *program = -1;
    return 1;
}

int CVoiceDBManager::SaveVoiceMap()
{
    return WriteMapFile(MapKind::Voice, m_voiceMapPath, &m_voiceMapTime, m_voiceMap);
}

int CVoiceDBManager::SaveExpMap()
{
    return WriteMapFile(MapKind::Expression, m_expMapPath, &m_expMapTime, m_expMap);
}

int CVoiceDBManager::ReadMapFile(const std::string& path, uint32_t* time, CellMap& cells) const
{
    // Read whatever the remembered time: a skipped read would leave only zeros to take.
    std::vector<uint8_t> image(kMapFileSize, 0);
    uint32_t readTime = 0;
    // A full-size zeroed image is filled; time is written only when the read succeeds.
    const int rc = FileWorkerRead(image.data(), static_cast<uint32_t>(image.size()), kMapOptions, path, &readTime);
    if (rc != 0) return rc;
    ReadMapImage(image.data(), image.size(), cells);
    *time = readTime;
    return 0;
}

int CVoiceDBManager::WriteMapFile(MapKind kind, const std::string& path, uint32_t* time, const CellMap& cells)
{
    const std::vector<uint8_t> image = BuildMapImage(kind, cells);
    const int rc = FileWorkerWrite(image.data(), static_cast<uint32_t>(image.size()), kMapOptions, path, time);
    MapFileVersion& version = kind == MapKind::Voice ? m_voiceMapVersion : m_expMapVersion;
    // A map that could not be saved is read again at the next change: the cells it refused
    // must not be saved by a later change as if they were.
    version = {};
    // The version of this process's own write is recorded, so the next sync does not take it for
    // another process's change.
    if (rc == 0) MapFileVersionOf(path, &version.fileId, &version.writeTimeNs, &version.changeTimeNs, &version.size);
    return rc;
}

void CVoiceDBManager::SetCellChooser(CellChooser chooser)
{
    // Replaces the chooser for the whole process, every manager included.
    InstalledCellChooser() = std::move(chooser);
}

bool CVoiceDBManager::ChooseCell(const std::string& caption, int sourceBank, int sourceProgram, int* bank,
                                 int* program)
{
    const CellChooser& chooser = InstalledCellChooser();
    // With no chooser installed, no cell is chosen.
    return chooser && chooser(caption, sourceBank, sourceProgram, bank, program);
}

// --- Folder settings ---------------------------------------------------------------------

std::string CVoiceDBManager::ReadFolderSetting(const char* key, const char* valueName)
{
    int32_t rc = 0;
    std::string text = ReadStringValue(key, valueName, false, &rc);
    if (rc == cx::ERROR_FILE_NOT_FOUND) {
        // Only a setting that does not exist gets the default; a failure of another kind must
        // not overwrite a configured folder.
        RegWriteValue(key, valueName, "./", 2, cx::REG_SZ);
        // Read again with creation, so the value just written is returned.
        text = ReadStringValue(key, valueName, true, &rc);
    }
    // An empty folder would name the root of the file system: use the current folder instead.
    if (text.empty()) text = "./";
    return text;
}

std::string CVoiceDBManager::NormaliseFolder(std::string folder)
{
    // Example: "C:\voices" becomes "C:/voices/".
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

bool CVoiceDBManager::ResolveFolder(const char* key, const char* valueName, std::string& folder)
{
    folder = NormaliseFolder(ReadFolderSetting(key, valueName));
    std::error_code ec;
    // A missing folder gives false, but folder keeps its normalised text, so paths built from it
    // still form.
    if (!fs::is_directory(fs::path(folder), ec)) return false;
    // canonical resolves "./" against the current folder and gives no trailing slash, so the
    // result is normalised again.
    const fs::path full = fs::canonical(fs::path(folder), ec);
    if (ec) return false;
    folder = NormaliseFolder(full.string());
    return true;
}

// --- Folder operations -------------------------------------------------------------------

int CVoiceDBManager::MakeFolderChain(const std::string& path)
{
    const std::string folder = NormaliseFolder(path);
    // 13 is QPL_FOLDER_EXISTS.
    if (FolderExists(folder)) return 13;
    std::vector<std::string> missing;
    // Walks upward and collects each missing folder. Example: "a/b/c/" with only "a" existing
    // collects "a/b/c" and "a/b", then creates "a/b" before "a/b/c".
    std::string current = folder.substr(0, folder.size() - 1);
    while (!current.empty() && !FolderExists(current)) {
        missing.push_back(current);
        const auto slash = current.find_last_of('/');
        // A relative path with no slash left ends the walk.
        if (slash == std::string::npos) break;
        current.erase(slash);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        std::error_code ec;
        fs::create_directory(fs::path(*it), ec);
        // A folder created by someone else between the check and this call counts as success.
        if (ec && !FolderExists(*it)) return 1;
    }
    return 0;
}

int CVoiceDBManager::FindFileByExtension(const std::string& folder, const std::string& extension, std::string* name)
{
    std::vector<FolderEntry> entries;
    // 6 is QPL_FOLDER_MISSING.
    if (!ListFolder(NormaliseFolder(folder), entries)) return 6;
    for (const FolderEntry& entry : entries) {
        // The first match in name order; "x.VDB" matches ".vdb".
        if (!entry.folder && EndsWithIgnoringCase(entry.name, extension)) {
            if (name != nullptr) *name = entry.name;
            return 0;
        }
    }
    return 1;
}

int CVoiceDBManager::LookUpFile(const std::string& folder, const char* name, std::string* foundName, uint32_t* time)
{
    std::string path;
    if (name == nullptr) {
        // A null name checks the folder itself; trailing separators are stripped, but a lone "/"
        // is kept.
        path = folder;
        while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    } else {
        path = NormaliseFolder(folder) + name;
    }
    if (path.empty()) return 9;
    cx::FileStatus status;
    if (cx::GetFileStatus(path, status) != cx::ERROR_SUCCESS) return 9;
    if (foundName != nullptr) *foundName = fs::path(path).filename().string();
    if (time != nullptr && !FileTimeValue(path, time)) return 9;
    return 0;
}

int CVoiceDBManager::RemoveFolder(const std::string& path, bool recursive)
{
    const std::string folder = NormaliseFolder(path);
    std::vector<FolderEntry> entries;
    if (!ListFolder(folder, entries)) return 6;
    int result = 0;
    for (const FolderEntry& entry : entries) {
        const std::string full = folder + entry.name;
        if (entry.folder) {
            if (!recursive) {
                // A subfolder without recursion sets -95; the files are still deleted and the
                // folder is kept.
                result = -95;
                continue;
            }
            const int rc = RemoveFolder(full, true);
            // The first error is kept, but the remaining entries are still tried.
            if (rc != 0 && result == 0) result = rc;
            continue;
        }
        uint32_t attributes = 0;
        if (cx::GetFileAttributes(full, attributes) == cx::ERROR_SUCCESS &&
            (attributes & cx::FILE_ATTRIBUTE_READONLY) != 0) {
            // Read-only is cleared so the delete can go through.
            cx::SetFileAttributes(full, attributes & ~cx::FILE_ATTRIBUTE_READONLY);
        }
        if (cx::DeleteFile(full) != cx::ERROR_SUCCESS && result == 0) result = -94;
    }
    // The folder itself goes only when everything in it went.
    if (result != 0) return result;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(folder), ec)) {
        // Bookkeeping files that ListFolder skipped still block removing the folder, so they are
        // removed here.
        if (vdb::IsBookkeepingFile(entry.path().filename().string())) fs::remove(entry.path(), ec);
    }
    // -2 when the emptied folder itself cannot be removed.
    if (!fs::remove(fs::path(folder), ec) || ec) return -2;
    return 0;
}

int CVoiceDBManager::VoiceFolderExists(const std::string& voiceID) const
{
    return FolderExists(m_voiceDir + voiceID) ? 0 : 6;
}

int CVoiceDBManager::ExpFolderExists(const std::string& name) const
{
    return FolderExists(m_expDir + name) ? 0 : 6;
}

int CVoiceDBManager::VexpFolderExists(int number) const
{
    // Example: number 5 gives m_expDir + "vexp5".
    return FolderExists(m_expDir + "vexp" + std::to_string(number)) ? 0 : 6;
}

// --- Edit lock and change stamp ----------------------------------------------------------

bool CVoiceDBManager::TakeEditLock()
{
    const uint32_t now = NowSeconds();
    int32_t rc = 0;
    const uint32_t taken = ReadDword(kDBManagerKey, kUnderEditValue, &rc);
    if (rc == cx::ERROR_SUCCESS) {
        // Signed age in whole minutes, truncated toward zero. A flag taken 600 s ago is 10 minutes
        // old. One up to 59 s in the future counts as 0 and still holds; only 60 s or more ahead
        // gives negative minutes and is taken over.
        const auto age = static_cast<int32_t>(now - taken);
        const int32_t minutes = age / 60;
        if (minutes >= 0 && minutes < kEditLockMinutes) return false;
    }
    if (!WriteDword(kDBManagerKey, kUnderEditValue, now)) return false;
    // The key opening is not the value being written: only a value read back counts.
    const uint32_t stored = ReadDword(kDBManagerKey, kUnderEditValue, &rc);
    return rc == cx::ERROR_SUCCESS && stored == now;
}

void CVoiceDBManager::ReleaseEditLock()
{
    // Deletes the flag whoever set it.
    RegDeleteValueName(kDBManagerKey, kUnderEditValue);
}

void CVoiceDBManager::StampUpdate()
{
    // The stamp must grow with every change: a second change within the same second would
    // otherwise go unseen by a process that refreshed after the first. A stamp up to a minute
    // ahead (changes in quick succession) is carried on by one.
    const uint32_t now = NowSeconds();
    int32_t rc = 0;
    const uint32_t previous = ReadDword(kDBManagerKey, kUpdateEditValue, &rc);
    uint32_t stamp = now;
    // Example: now=1000 with previous=1000 gives 1001, previous=1030 gives 1031, previous=1100
    // gives 1000, and a previous below now gives now.
    if (rc == cx::ERROR_SUCCESS && previous >= now && previous - now < 60) stamp = previous + 1;
    // A failed write is not reported.
    WriteDword(kDBManagerKey, kUpdateEditValue, stamp);
}

uint32_t CVoiceDBManager::GetUpdateStamp() const
{
    // The watch thread's value while it runs; otherwise the registry is read directly.
    if (m_watch) return m_watch->GetWatchValue();
    return ReadUpdateStamp();
}

void CVoiceDBManager::RefreshVoiceMap()
{
    if (!m_initialised) return;
    // A map that could not be read is tried again (when it changed, or a second later).
    if (m_expMapProblem != 0) SyncMap(MapKind::Expression, false);
    if (m_voiceMapProblem != 0) {
        SyncMap(MapKind::Voice, false);
        return;
    }
    const uint32_t stamp = GetUpdateStamp();
    // A stamp no newer than the last one seen means nothing changed since.
    if (m_lastSeenStamp >= stamp) return;
    uint32_t fileTime = 0;
    if (LookUpFile(m_voiceDir, kVoiceMapName, nullptr, &fileTime) == 0 && fileTime != m_voiceMapTime) {
        // A map that cannot be read now keeps the cells as they were and is tried again, at
        // most once a second unless it was only busy.
        if (m_refreshFailed != 0 && m_refreshFailed != 2 && cx::GetTickCount() - m_voiceMapTried < kMapRetryInterval) {
            return;
        }
        auto cells = std::make_unique<CellMap>();
        m_refreshFailed = ReadMapFile(m_voiceMapPath, &m_voiceMapTime, *cells);
        if (m_refreshFailed != 0) {
            m_voiceMapTried = cx::GetTickCount();
            return;
        }
        m_voiceMap = *cells;
    }
    // Recorded only after a successful read or an unchanged file, so a failed read is tried again
    // at the next call with the same stamp.
    m_lastSeenStamp = stamp;
}

int CVoiceDBManager::RunEditLocked(const std::function<int()>& operation)
{
    // -93 is QPL_EDIT_LOCKED: another editor's flag is still fresh, or ours could not be written
    // and read back.
    if (!TakeEditLock()) return -93;
    const int result = operation();
    // Only a successful operation bumps the stamp; the flag is released whatever the result.
    if (result == 0) StampUpdate();
    ReleaseEditLock();
    return result;
}
