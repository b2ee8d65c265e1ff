// The voice database manager of one process: the voice map and the expression map (which
// virtual voice and virtual expression answer to each bank select / program change), the
// folders and registry keys that hold the machine's registrations, the edit lock and change
// stamp shared with other processes, and the folder operations the registrations are built on;
// on top of them the installing and removing of voices and expression databases, the virtual
// voices and virtual expression items, and the backup and undo of all voices. Files are always
// reached by full paths: the process's current folder is never changed.
//
// It owns the two maps in memory, the change-watch thread (through CThreadControl) and the
// process's file worker (through CFileWorker), both created by Init and stopped and joined by
// the destructor before anything they use goes away. Map files are read and written only
// through the file worker.
//
// Threads: the operations run on their callers' threads and take no lock of their own; the
// manager's own lock (it is a CCritSect) is held by the manager's dialog run. Results are the
// manager's codes: 0 done, 1 out of range / not found / file error, 2 file busy, 6 folder
// missing, 7 empty cell, 9 file missing, 13 folder exists already, -2 / -94 / -95 folder not
// removed, -4 not initialised, -93 edit lock held; the full table is QPLResult (QplTypes.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "voicedb/ExpInfoDocument.h"
#include "voicedb/QplTypes.h"
#include "voicedb/MapFile.h"
#include "voicedb/common/CritSect.h"
#include "voicedb/common/ParameterList.h"
#include "voicedb/common/ThreadControl.h"

class CFileWorker;
namespace cx {
class NamedMutex;
}

// Registry keys (below HKEY_LOCAL_MACHINE) and file names of the registrations.
inline constexpr const char* kVoiceKey = "Software\\CANTORIX\\DATABASE\\VOICE";
inline constexpr const char* kExpressionKey = "Software\\CANTORIX\\DATABASE\\EXPRESSION";
inline constexpr const char* kVoiceDirValue = "VoiceDir";
inline constexpr const char* kExpressionDirValue = "ExpressionDir";
inline constexpr const char* kVoiceMapName = "voice.map";
inline constexpr const char* kExpressionMapName = "expression.map";

// Poll interval of the change-watch thread, in milliseconds.
inline constexpr uint32_t kChangeWatchInterval = 100;

// An edit lock younger than this many whole minutes (or dated less than a minute ahead) is held.
inline constexpr int kEditLockMinutes = 4;

// The working record of the virtual voice operations, filled by the caller and completed by them.
struct tagVoiceRequest {
    std::string sourceFolder;       // AddVoice: where the installer left the files
    std::string databaseFileName;   // AddVoice: the ".ddb" found
    std::string parameterFileName;  // AddVoice: the ".vvd" found
    std::string voiceID;            // AddVoice
    std::string newName;            // the VOICENAME to set, empty for none
    std::string ownerVoiceID;       // empty: the voice of the source cell
    std::string parameterText;      // empty: read from the source cell
    int destinationGiven = 0;
    int sourceBank = -1;
    int sourceProgram = -1;
    int destinationBank = -1;
    int destinationProgram = -1;
    int number = -1;  // the virtual voice number chosen
};

// One entry of the voice list.
struct tagVoiceEntry {
    std::string voiceID;
    std::string voiceName;
    int voiceNumber = 0;
};

// The working record of AddExp.
struct tagExpRequest {
    std::string sourceFolder;
    std::string infoFileName;
    std::string targetFolderName;
    std::string infoText;
    int destinationGiven = 0;
    int bank = -1;
    int program = -1;
    int number = -1;
};

// Registry value of a voice's own key, written by its installer: the voice's language, which is
// its voice number (the bank its virtual voices live in): 0 Japanese, 1 English.
inline constexpr const char* kVoiceLanguageValue = "Language";

class CVoiceDBManager : public CCritSect {
public:
    CVoiceDBManager();
    ~CVoiceDBManager() override;
    CVoiceDBManager(const CVoiceDBManager&) = delete;
    CVoiceDBManager& operator=(const CVoiceDBManager&) = delete;

    // Starts the change watch and the file worker (once, however often it runs), finds the two
    // folders, loads both maps and checks them against the registry and the files: the voice
    // map's registrations are repaired and, when no cell is valid, the map is rebuilt from the
    // installed voices; the expression map is checked and repaired. 0, also when folders, maps or
    // registry values are missing. A map that exists but cannot be read (busy, 2; file error, 1)
    // is never taken as missing: it is reported on standard error, its half of the manager
    // (voices or expressions) finds every cell empty and refuses every change with that code
    // until the file can be read again, and the other half works; Init then answers the code.
    // A second call only tries such a map again and answers what is still wrong.
    int Init();
    // The code of a map that exists but could not be read when it was last tried; 0 when none.
    int VoiceMapProblem() const { return m_voiceMapProblem; }
    int ExpMapProblem() const { return m_expMapProblem; }

    // A change of the registrations. For its length the manager holds the change lock, shared by
    // every process of the machine (a lock file in the machine root) and every thread of this one,
    // on maps re-read first when their files changed since this process last read or wrote them,
    // so that no process saves a map over another's change or picks a file number another took.
    // Nested scopes share the outer one. Result() is 0, or why the change may not go on: -93 when
    // the lock could not be had in time, or the code of a needed map that cannot be read.
    enum : int { kNoMap = 0, kVoiceMap = 1, kExpMap = 2 };
    class ChangeScope {
    public:
        ChangeScope(CVoiceDBManager& manager, int neededMaps);
        ~ChangeScope();
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;
        int Result() const { return m_result; }

    private:
        CVoiceDBManager& m_manager;
        std::unique_lock<std::recursive_mutex> m_call;
        bool m_entered = false;
        int m_result = 0;
    };
    // How long a change waits for another process's change to end, in milliseconds.
    static constexpr uint32_t kChangeLockTimeout = 60000;
    bool IsInitialised() const { return m_initialised; }

    // Cells. Out-of-range bank or program: 1 and nothing changes. With save the whole map file
    // is rewritten and the file worker's result returned.
    int GetVoiceCell(int bank, int program, int* number) const;
    int SetVoiceCell(int bank, int program, int number, bool save);
    int GetExpCell(int bank, int program, int* number) const;  // 7 for an empty cell
    int SetExpCell(int bank, int program, int number, bool save);
    // *bank is -1 (any bank, 0 upwards) or the bank to search; 1 with both -1 when none is empty.
    int FindEmptyVoiceCell(int* bank, int* program) const;

    int SaveVoiceMap();
    int SaveExpMap();

    // A folder setting (REG_SZ of any length) of the HKEY_LOCAL_MACHINE key. Only a missing
    // value is created as "./"; one that cannot be read for another reason is left alone, and
    // it and an empty one are taken as "./" (the current folder, never the file system's root).
    static std::string ReadFolderSetting(const char* key, const char* valueName);
    // Every "\" becomes "/", and the text ends with "/".
    static std::string NormaliseFolder(std::string folder);

    // Folder operations.
    static int MakeFolderChain(const std::string& path);  // 0 made, 13 existed, 1 failed
    static int FindFileByExtension(const std::string& folder, const std::string& extension,
                                   std::string* name);  // 0, 1 none, 6 folder unlistable
    // name null looks up the folder itself. 0 with the name (and last-write time), else 9.
    static int LookUpFile(const std::string& folder, const char* name, std::string* foundName,
                          uint32_t* time);
    static int RemoveFolder(const std::string& path, bool recursive);  // 0, 6, -94, -95, -2
    int VoiceFolderExists(const std::string& voiceID) const;           // 0 or 6
    int ExpFolderExists(const std::string& name) const;                // 0 or 6
    int VexpFolderExists(int number) const;                            // 0 or 6

    // Edit lock and change stamp, shared by every process through the registry.
    bool TakeEditLock();
    void ReleaseEditLock();
    // Writes "update edit" := now, or one more than the stamp when that is already now or up to a
    // minute ahead, so that every change makes the stamp grow.
    void StampUpdate();
    uint32_t GetUpdateStamp() const;
    // Re-reads voice.map when another process stamped a change and the file changed since.
    void RefreshVoiceMap();
    // Runs an operation under the edit lock: -93 when the lock is held elsewhere (or cannot be
    // written); otherwise the operation's result, with a stamp after a 0; the lock is released.
    int RunEditLocked(const std::function<int()>& operation);

    // Asks the user for a cell, given a caption and the source cell: true with the chosen cell
    // after OK. The program installs one where it can show dialogs (the cell copy dialog); without
    // one nothing is chosen, as if the user cancelled.
    using CellChooser =
        std::function<bool(const std::string& caption, int sourceBank, int sourceProgram, int* bank, int* program)>;
    static void SetCellChooser(CellChooser chooser);
    static bool ChooseCell(const std::string& caption, int sourceBank, int sourceProgram, int* bank, int* program);

    const std::string& GetVoiceDir() const { return m_voiceDir; }
    const std::string& GetVoiceMapPath() const { return m_voiceMapPath; }
    const std::string& GetExpDir() const { return m_expDir; }
    const std::string& GetExpMapPath() const { return m_expMapPath; }
    const CellMap& GetVoiceMap() const { return m_voiceMap; }
    const CellMap& GetExpMap() const { return m_expMap; }
    CThreadControl* GetChangeWatch() const { return m_watch.get(); }

    // The scratch list and the cached virtual expression with its cell (-1, -1 when none).
    CParameterList& SharedParameterList() { return m_parameters; }
    CExpInfoDocument& ExpDocument() { return m_expDocument; }
    void GetExpCacheCell(int* bank, int* program) const
    {
        *bank = m_expBank;
        *program = m_expProgram;
    }
    void SetExpCacheCell(int bank, int program)
    {
        m_expBank = bank;
        m_expProgram = program;
    }

    // --- Voices and virtual voices ------------------------------------------------------
    // Every operation answers -4 before Init, except ReadVirtualVoice, WriteVirtualVoice and
    // GetVirtualVoiceName, which then find every cell empty. Files are reached by full paths.
    int AddVoice(const std::string& sourceFolder, const std::string& baseName, const std::string& voiceID);
    int DeleteVoice(const std::string& voiceID);
    // The path of the cell's voice database file; 8 (buffer untouched) when it does not fit.
    int GetVoice(int bank, int program, char* buffer, unsigned size);
    int GetVoiceParameters(int bank, int program, CParameterList& list);
    int GetAllVoice(std::vector<tagVoiceEntry>& list);
    int CreateVirtualVoice(const std::string& voiceID, int bank, int program);
    int CopyVirtualVoice(int sourceBank, int sourceProgram, tagVoiceRequest& request);
    int ReadVirtualVoice(int bank, int program, CParameterList& list);
    int WriteVirtualVoice(int bank, int program, CParameterList& list);
    int MoveVirtualVoice(int sourceBank, int sourceProgram, int destinationBank, int destinationProgram);
    int CopyCell(int sourceBank, int sourceProgram, int destinationBank, int destinationProgram, bool save);
    // The VOICENAME of the cell's virtual voice, valid until the next call; null on failure and
    // when the file holds no VOICENAME.
    const char* GetVirtualVoiceName(int bank, int program);
    int DeleteVirtualVoice(int bank, int program, bool compulsion);

    // Empties every cell whose virtual voice file, registration, voice folder or voice parameters
    // are gone (saving the map), after RepairVoiceRegistry; -92 when report is set and no cell
    // is valid, else 0.
    int CheckVoiceMap(bool report);
    // Drops registrations whose virtual voice file cannot be read or that find no cell in their
    // voice's bank, and places registered numbers that no cell of that bank holds. 0.
    int RepairVoiceRegistry();
    // Gives every installed voice whose folder exists a new virtual voice in the first empty
    // cell of its bank (voices whose language names no bank are passed over). 0, or 1 when a
    // voice's bank was full (the voices after it are not handled).
    int RebuildVoiceMap();

    // Serialises whole calls of the library's interface and of its dialog: the maps and the
    // scratch lists are not to be changed by two threads at once. Recursive.
    std::recursive_mutex& CallLock() { return m_callLock; }

    // Building blocks (no Init check).
    static int GetVoiceNumber(const std::string& voiceID);
    // The bank of a voice's or an expression database's key: its "Language" (0 when it has none,
    // -1 when it names no bank).
    static int GetBankOfKey(const std::string& keyPath);
    int ReadVoiceParameters(const std::string& voiceID, CParameterList& list);
    int FindVoiceOfVirtualVoice(int number, std::string& voiceID) const;
    int FindVoiceInBank(int bank, const std::string& voiceID);
    int AllocateVirtualVoice(tagVoiceRequest& request);
    int WriteNewVirtualVoiceFile(tagVoiceRequest& request);
    static int RegisterVirtualVoice(const std::string& voiceID, int number);
    static int UnregisterVirtualVoice(const std::string& voiceID, int number);
    int VirtualVoiceFileExists(int bank, int program) const;
    int DeleteVirtualVoiceFile(int bank, int program);
    int MoveVoiceFiles(tagVoiceRequest& request);
    int ReadVirtualVoiceFile(const std::string& name, CParameterList& list);
    std::string VirtualVoicePath(int number) const;

    // --- Expression databases and virtual expression items ------------------------------
    int AddExp(int bank, int program, const std::string& sourceFolder, const std::string& name);
    int DeleteExp(const std::string& name);
    int GetExpDB(int bank, int program, char* buffer, unsigned size);
    int GetVirtualExpInfo(int bank, int program, CExpInfoDocument& out);
    int CreateVirtualExpItem(int category, int bank, int program, int itemNumber, const std::string& text1,
                             const std::string& file, const std::string& caption, const std::string& text4,
                             const std::string& text5);
    int SetVirtualExpItemCaption(int category, int bank, int program, int index, const std::string& caption);
    int DeleteVirtualExpItem(int category, int bank, int program, int index);
    int CheckExpMap(bool report);
    int RepairExpRegistry();

    // Building blocks (no Init check).
    int FindExpOfVirtualExp(int number, std::string& name) const;
    int FindExpInMap(const std::string& name);
    int CopyExpFiles(tagExpRequest& request, bool move);
    int AllocateVirtualExp(tagExpRequest& request);
    int WriteNewVirtualExpFile(tagExpRequest& request);
    static int RegisterVirtualExp(const std::string& name, int number);
    static int UnregisterVirtualExp(const std::string& name, int number);
    int VirtualExpFileExists(int bank, int program) const;
    int LoadVirtualExp(int bank, int program, CExpInfoDocument& document);
    int SaveVirtualExp(int bank, int program, CExpInfoDocument& document);
    int DeleteVirtualExpFiles(int bank, int program);
    int DeleteCellExp(int bank, int program);
    int ReadExpInfo(const std::string& name, CExpInfoDocument& document);
    int ReadVirtualExpFile(const std::string& name, CExpInfoDocument& document);
    std::string VirtualExpPath(int number) const;

    // --- Backup and undo of all voices --------------------------------------------------
    int BackupAllVoice();
    // Only the low byte of restore counts: 0 discards the backup (7), else it is put back (0).
    int UndoAllVoice(int restore);
    static int CopyFolderFiles(const std::string& sourceFolder, const std::string& targetFolder);
    // As CopyFolderFiles, passing over the file named skip (empty: none).
    static int CopyFolderFilesExcept(const std::string& sourceFolder, const std::string& targetFolder,
                                     const std::string& skip);
    int BackupRegistry();
    int RestoreRegistry();

    // The dialog's parent window and its last position (-1, -1 before it ever ran).
    void* GetDialogParent() const { return m_dialogParent; }
    void SetDialogParent(void* parent) { m_dialogParent = parent; }
    void GetDialogPosition(int* x, int* y) const
    {
        *x = m_dialogX;
        *y = m_dialogY;
    }
    void SetDialogPosition(int x, int y)
    {
        m_dialogX = x;
        m_dialogY = y;
    }

private:
    // What tells a map file's versions apart (any write gives a new one).
    struct MapFileVersion {
        uint64_t fileId = 0;
        int64_t writeTimeNs = 0;
        int64_t changeTimeNs = 0;
        uint64_t size = 0;
        bool operator==(const MapFileVersion&) const = default;
    };
    struct MapSlot;
    MapSlot Slot(MapKind kind);
    // Brings a map up to its file: re-read when the file is not the version last read or
    // written, empty when there is none. 0, or the code of a file that cannot be read (the
    // map's problem then). A map that could not be read is tried again when its file changed,
    // when force is set, or a second after the last try.
    int SyncMap(MapKind kind, bool force);
    void SyncMaps();
    // Says on standard error what went wrong, for the user and whoever looks at the log.
    static void ReportProblem(const std::string& text);
    // Reads a map file whole into a fresh cell table; the table is only used on a 0.
    int ReadMapFile(const std::string& path, uint32_t* time, CellMap& cells) const;
    int WriteMapFile(MapKind kind, const std::string& path, uint32_t* time, const CellMap& cells);
    // Takes a folder setting as the full path of the folder; false when the folder is missing.
    static bool ResolveFolder(const char* key, const char* valueName, std::string& folder);
    // Makes the voice (expression) folder when missing and takes it again as a full path.
    void EnsureVoiceFolder();
    void EnsureExpFolder();
    // Loads the cell's virtual expression into the cached document unless it is there already.
    int LoadExpCache(int bank, int program);

    CellMap m_voiceMap{};
    CellMap m_expMap{};
    std::string m_voiceDir;
    std::string m_voiceMapPath;
    std::string m_expDir;
    std::string m_expMapPath;
    uint32_t m_voiceMapTime = 0;
    uint32_t m_expMapTime = 0;
    uint32_t m_lastSeenStamp = 0;
    CParameterList m_parameters;        // scratch while a virtual voice file is written
    CExpInfoDocument m_expDocument;     // the virtual expression last loaded
    int m_expBank = -1;                 // and its cell
    int m_expProgram = -1;
    void* m_dialogParent = nullptr;
    int m_dialogX = -1;
    int m_dialogY = -1;
    std::unique_ptr<CThreadControl> m_watch;
    std::unique_ptr<CFileWorker> m_worker;
    std::string m_voiceNameText;  // what GetVirtualVoiceName handed out last
    std::recursive_mutex m_callLock;
    bool m_initialised = false;
    int m_voiceMapProblem = 0;
    int m_expMapProblem = 0;
    uint32_t m_voiceMapTried = 0;  // millisecond tick of the last failed read
    uint32_t m_expMapTried = 0;
    int m_refreshFailed = 0;  // what the last re-read of voice.map for a change stamp gave
    MapFileVersion m_voiceMapVersion;
    MapFileVersion m_expMapVersion;
    std::string m_changeLockPath;
    std::unique_ptr<cx::NamedMutex> m_changeLock;
    int m_changeDepth = 0;
    bool m_voiceFolderExists = false;
    bool m_expFolderExists = false;
};
