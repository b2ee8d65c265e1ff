// CUserDictionaryManager: the user's pronunciation dictionaries of one process: the ".udc" files
// of the dictionary folder ("UDIC" under the machine root), the current one (named by the
// registry value "UserDictionary" of "Software\CANTORIX\HWX", the authority for lookups, so
// every process follows the same choice) and its word table. It answers lookups, registers and
// deletes words, creates and deletes dictionaries; all file work goes through its file worker.
//
// The manager owns the worker (from Init to Close) and the table. Lookups may come from any
// thread while the registration dialog changes the table on the GUI thread: the table is
// guarded by the manager's own lock. A file request that is not done within a second shows the
// wait dialog through the wait presenter, when the program has one (the library installs a Qt
// one); a save shows it at once. Failures are result codes (HWX.h); the messages the user sees
// go through the platform's message box.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pronounce/user_dictionary/DictionaryWorker.h"
#include "pronounce/user_dictionary/WordTable.h"

inline constexpr const char* kHwxKey = "Software\\CANTORIX\\HWX";
inline constexpr const char* kUserDictionaryValue = "UserDictionary";
inline constexpr const char* kDictionaryFolderName = "UDIC";

class CUserDictionaryManager {
public:
    // Shows the wait while the worker serves the request in hand (save: a save request) and
    // returns when it is served. Empty: the requester just waits.
    using WaitPresenter = std::function<void(CDictionaryWorker& worker, bool save)>;

    struct Environment {
        std::filesystem::path folder;  // empty: MachineRoot()/"UDIC"
        DictionaryWorkerOptions worker;
        WaitPresenter presenter;
    };

    explicit CUserDictionaryManager(Environment environment = {});
    ~CUserDictionaryManager();
    CUserDictionaryManager(const CUserDictionaryManager&) = delete;
    CUserDictionaryManager& operator=(const CUserDictionaryManager&) = delete;

    int Init();
    int Close();
    bool IsInitialised() const { return m_initialised; }

    // HWX_Word2Pronunciation.
    int32_t LookUp(const char* word, char* out, int32_t outLen);
    int RegisterWord(const std::string& word, const std::string& pronunciation, bool ask);
    int DeleteWord(const std::string& word);
    int DeleteDictionary(const std::string& name);
    int CreateDictionaryFile(const std::string& name);
    int Reload();
    void ListDictionaries();
    static void ShowResultMessage(int result);

    // What the registration dialog shows and changes.
    CWordTable Table();
    std::vector<std::string> DictionaryNames();
    std::string CurrentName();
    void SetCurrentName(const std::string& name);
    const std::filesystem::path& Folder() const { return m_folder; }
    CDictionaryWorker* Worker() { return m_worker.get(); }
    void SetPresenter(WaitPresenter presenter);

    // The registry value, read into a 256-byte buffer ("" when missing).
    static std::string ReadRegistryName();
    static void WriteRegistryName(const std::string& name);

private:
    // One request, shown to the user as the presenter does; the result.
    int Request(CDictionaryWorker::Operation operation, CWordTable* table, const CWordEntry* entry,
                const std::string& name, uint32_t* stamp);

    std::recursive_mutex m_lock;  // the table, the names, the current name and the stamp
    CWordTable m_table;
    std::vector<std::string> m_names;
    uint32_t m_stamp = 0;
    std::string m_currentName;
    std::filesystem::path m_folder;
    bool m_initialised = false;
    Environment m_environment;
    std::unique_ptr<CDictionaryWorker> m_worker;
};
