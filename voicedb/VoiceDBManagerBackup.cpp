// Backup and undo of all voices: the files directly in the voice folder and the virtual voice
// registrations, kept in the folder "work" with the registrations in "regtmp".
#include <string>
#include <vector>

#include "platform/ResultCodes.h"
#include "voicedb/FileWorker.h"
#include "voicedb/Registrations.h"
#include "voicedb/VoiceDBManager.h"
#include "voicedb/common/RegistryRoutines.h"

namespace {

// The file worker options used both to write and to read "regtmp", so the backup is read back the
// same way it was written.
constexpr FileWorkerOptions kProtectedPlain{1, 0};
constexpr const char* kBackupFolder = "work";
constexpr const char* kRegistrationFile = "regtmp";

}  // namespace

int CVoiceDBManager::CopyFolderFiles(const std::string& sourceFolder, const std::string& targetFolder)
{
    return CopyFolderFilesExcept(sourceFolder, targetFolder, std::string());
}

// Clears the target folder (not recursively) and makes it again, accepting 13 when it still
// exists. Then it copies each listed file of the source. The first failed copy removes the target
// folder again and answers the copy failure.
int CVoiceDBManager::CopyFolderFilesExcept(const std::string& sourceFolder, const std::string& targetFolder,
                                           const std::string& skip)
{
    // The result is ignored: a target that is missing or cannot be removed still goes on to
    // MakeFolderChain.
    RemoveFolder(targetFolder, false);
    const int made = MakeFolderChain(targetFolder);
    if (made != 0 && made != 13) return made;
    const std::string source = NormaliseFolder(sourceFolder);
    const std::string target = NormaliseFolder(targetFolder);
    std::vector<std::string> names;
    if (!vdb::ListFiles(source, names)) return QPL_FOLDER_MISSING;
    for (const std::string& name : names) {
        // An empty skip passes over nothing. UndoAllVoice uses skip to keep "regtmp" out of the
        // voice folder.
        if (!skip.empty() && name == skip) continue;
        if (!vdb::CopyFileNoReplace(source + name, target + name)) {
            RemoveFolder(targetFolder, false);
            return QPL_COPY_FAILED;
        }
    }
    return QPL_DONE;
}

// Writes one line for each voice whose "vvoice" key lists at least one value. Voices whose key
// cannot be listed, or that have no values, are passed over.
int CVoiceDBManager::BackupRegistry()
{
    std::string text;
    std::vector<vdb::NamedValue> values;
    try {
        for (const std::string& voiceID : vdb::ListSubKeys(kVoiceKey)) {
            if (!vdb::ListValues(vdb::SubKeyPath(vdb::SubKeyPath(kVoiceKey, voiceID), "vvoice"), values)) continue;
            if (values.empty()) continue;
            vdb::AppendRegistrationLine(text, voiceID, values);
        }
    } catch (const std::bad_alloc&) {
        return QPL_NO_MEMORY;
    }
    // With nothing registered, no "regtmp" is written, so a later undo has no registration file to
    // read.
    if (text.empty()) return QPL_DONE;
    uint32_t time = 0;
    return FileWorkerWrite(text.data(), static_cast<uint32_t>(text.size()), kProtectedPlain,
                           m_voiceDir + kBackupFolder + "/" + kRegistrationFile, &time);
}

int CVoiceDBManager::BackupAllVoice()
{
    if (!m_initialised) return QPL_NOT_INITIALISED;
    const ChangeScope change(*this, kVoiceMap);
    if (change.Result() != 0) return change.Result();
    // The files are copied before the registrations are saved. A failed copy returns before any
    // "regtmp" is written.
    const int rc = CopyFolderFiles(m_voiceDir, m_voiceDir + kBackupFolder);
    if (rc != 0) return rc;
    return BackupRegistry();
}

// Deletes each installed voice's "vvoice" key and rewrites it only from the backup entries with
// that voice's ID. Entries for voices no longer under the voice key are dropped. A failed write
// makes the result 1 but the other values are still written.
int CVoiceDBManager::RestoreRegistry()
{
    // "regtmp" stays until the whole undo has succeeded: deleted here, a failure later on
    // would leave a backup that could never be restored.
    std::string text;
    uint32_t time = 0;
    int rc = FileWorkerRead(text, kProtectedPlain, m_voiceDir + kBackupFolder + "/" + kRegistrationFile, &time);
    if (rc != 0) return rc;
    std::vector<vdb::RegistrationEntry> entries;
    try {
        rc = vdb::ParseRegistrationText(text, entries);
    } catch (const std::bad_alloc&) {
        return QPL_NO_MEMORY;
    }
    if (rc != 0) return rc;
    int result = QPL_DONE;
    for (const std::string& voiceID : vdb::ListSubKeys(kVoiceKey)) {
        const std::string key = vdb::SubKeyPath(vdb::SubKeyPath(kVoiceKey, voiceID), "vvoice");
        RegDeleteKeyPath(key.c_str());
        for (const vdb::RegistrationEntry& entry : entries) {
            if (entry.voiceID != voiceID) continue;
            for (const vdb::NamedValue& pair : entry.values) {
                if (RegWriteValue(key.c_str(), pair.name.c_str(), pair.data.c_str(),
                                  static_cast<uint32_t>(pair.data.size()), cx::REG_SZ) != 1) {
                    result = QPL_OUT_OF_RANGE;
                }
            }
        }
    }
    return result;
}

int CVoiceDBManager::UndoAllVoice(int restore)
{
    if (!m_initialised) return QPL_NOT_INITIALISED;
    const ChangeScope change(*this, kVoiceMap);
    if (change.Result() != 0) return change.Result();
    // Stays 7 when the backup is only discarded.
    int result = QPL_EMPTY;
    const std::string backup = m_voiceDir + kBackupFolder;
    // Only the low byte counts: 0x100 masks to 0 and discards, while 0x101 restores.
    if ((restore & 0xFF) != 0) {
        int rc = RestoreRegistry();
        if (rc != 0) return rc;
        rc = CopyFolderFilesExcept(backup, m_voiceDir, kRegistrationFile);
        if (rc != 0) return rc;
        // This process's map follows the restored file at once: a later save of a stale map
        // would undo the undo (and a restore without a stamp would never be re-read).
        auto cells = std::make_unique<CellMap>();
        uint32_t mapTime = 0;
        rc = ReadMapFile(m_voiceMapPath, &mapTime, *cells);
        if (rc == 0) {
            m_voiceMap = *cells;
            m_voiceMapTime = mapTime;
        } else if (!vdb::FileExists(m_voiceMapPath)) {
            m_voiceMap = CellMap{};
            m_voiceMapTime = 0;
        }
        result = QPL_DONE;
    }
    // Reached both after a restore and after a discard. The early returns above keep the backup,
    // so a failed restore can be tried again.
    RemoveFolder(backup, true);
    return result;
}
