/*
 * Keeps the current dictionary's table in memory in step with its file. Every file operation goes
 * through Request, which hands it to the worker and lets the presenter show the wait. The methods
 * that touch the table, the names, the current name or the stamp take the recursive lock, so calls
 * that nest on one thread (Init into CreateDictionaryFile and Reload, Reload into
 * ListDictionaries) do not block themselves. RegisterWord and DeleteWord change the table first
 * and undo the change when the request fails. LookUp reads the registry on every call, so it
 * follows a choice made by another process.
 */
#include "pronounce/user_dictionary/UserDictionaryManager.h"

#include <cstring>
#include <system_error>

#include "platform/FileAttributes.h"
#include "platform/MachineRoot.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/ResultCodes.h"
#include "platform/SharedFile.h"
#include "pronounce/user_dictionary/DictionaryText.h"
#include "pronounce/user_dictionary/HWX.h"
#include "voicedb/common/RegistryRoutines.h"

namespace {

constexpr uint32_t kRegistryBufferSize = 256;
constexpr uint32_t kFirstWaitMs = 1000;
constexpr const char* kCaption = "User Dictionary";

// Matches the registry name against the current name with the table's own word comparison.
bool NamesEqual(const std::string& a, const std::string& b)
{
    return CWordTable::CompareWords(a, b) == 0;
}

// A dictionary name names a file of the dictionary folder and nothing else.
bool IsPlainFileName(const std::string& name)
{
    // Rejects the empty name, "." and "..", any name with '/', and any name with control bytes.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           !HasControlBytes(name);
}

bool HasDictionaryExtension(const std::string& name)
{
    // Tests the last four characters with the word comparison; a name shorter than four characters
    // fails.
    return name.size() >= 4 && CWordTable::CompareWords(name.substr(name.size() - 4), ".udc") == 0;
}

}  // namespace

CUserDictionaryManager::CUserDictionaryManager(Environment environment) : m_environment(std::move(environment)) {}

CUserDictionaryManager::~CUserDictionaryManager() = default;

std::string CUserDictionaryManager::ReadRegistryName()
{
    // The buffer is zeroed and the read is limited to one byte less than its size, so a terminator
    // is always left; a value of 300 bytes keeps at most 255.
    char buffer[kRegistryBufferSize] = {};
    RegReadValue(kHwxKey, kUserDictionaryValue, buffer, sizeof buffer - 1, cx::REG_SZ);
    std::string name(buffer, strnlen(buffer, sizeof buffer - 1));
    // A name that would lead out of the dictionary folder counts as none.
    return IsPlainFileName(name) ? name : std::string();
}

void CUserDictionaryManager::WriteRegistryName(const std::string& name)
{
    // The size counts the terminator, so an empty name writes one byte.
    RegWriteValue(kHwxKey, kUserDictionaryValue, name.c_str(), static_cast<uint32_t>(name.size() + 1), cx::REG_SZ);
}

void CUserDictionaryManager::SetPresenter(WaitPresenter presenter)
{
    std::lock_guard lock(m_lock);
    // Swapped under the lock, so it cannot change while another thread's request, which runs under
    // the same lock, is using it.
    m_environment.presenter = std::move(presenter);
}

int CUserDictionaryManager::Init()
{
    std::lock_guard lock(m_lock);
    // A second Init returns 0 and leaves the folder, worker and table as they are.
    if (m_initialised) return 0;
    m_folder = m_environment.folder.empty() ? cx::MachineRoot() / kDictionaryFolderName : m_environment.folder;
    std::error_code ec;
    // Errors go into ec and are not looked at; Init goes on either way.
    std::filesystem::create_directories(m_folder, ec);
    // The worker must exist before Reload, because Request declines every operation without one.
    m_worker = std::make_unique<CDictionaryWorker>(m_folder, m_environment.worker);
    m_currentName = ReadRegistryName();
    // When the registry names a file that is not there, an empty one is made so that Reload can
    // load it.
    if (!m_currentName.empty() && !std::filesystem::is_regular_file(m_folder / m_currentName, ec)) {
        CreateDictionaryFile(m_currentName);
    }
    Reload();
    // Set whatever Reload returned; a failed load has already cleared the current name, so Init
    // still succeeds with no dictionary.
    m_initialised = true;
    return 0;
}

int CUserDictionaryManager::Close()
{
    std::lock_guard lock(m_lock);
    m_table.Clear();
    m_stamp = 0;
    m_names.clear();
    m_currentName.clear();
    // The worker goes last, after the state that refers to its results is cleared.
    m_worker.reset();
    // A later Init starts a new worker; without one every request would be declined.
    m_initialised = false;
    return 0;
}

int CUserDictionaryManager::Request(CDictionaryWorker::Operation operation, CWordTable* table,
                                    const CWordEntry* entry, const std::string& name, uint32_t* stamp)
{
    // Before Init and after Close there is no worker, and every request is declined.
    if (!m_worker) return HWX_DECLINED;
    // The wait dialog runs an event loop while this thread's request is in hand: a request made
    // from inside it (a lookup of a lyric conversion, say) would wait for itself.
    thread_local bool requesting = false;
    // A second request on the same thread, while one is still in hand, gets HWX_FILE_BUSY instead
    // of waiting for itself.
    if (requesting) return HWX_FILE_BUSY;
    requesting = true;
    // Clears the flag on every way out of the function.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{requesting};
    // Put and Remove write the file; Load and Delete do not.
    const bool save = operation == CDictionaryWorker::Operation::Put ||
                      operation == CDictionaryWorker::Operation::Remove;
    m_worker->Begin(operation, table, entry, name, stamp);
    // A save shows the presenter at once; any other request first waits up to 1000 ms and shows it
    // only when still not done. Without a presenter the thread just waits.
    if (m_environment.presenter && (save || !m_worker->WaitFor(kFirstWaitMs))) {
        m_environment.presenter(*m_worker, save);
    }
    // The worker's result for the request is the method's result.
    return m_worker->Wait();
}

int CUserDictionaryManager::CreateDictionaryFile(const std::string& name)
{
    std::lock_guard lock(m_lock);
    // The name is checked before it is joined to the folder.
    if (!IsPlainFileName(name)) return HWX_DECLINED;
    const std::filesystem::path path = m_folder / name;
    {
        // An existing dictionary keeps its words.
        cx::SharedFile file;
        // OpenAlways makes a missing file and opens an existing one without emptying it. With no
        // sharing, a file held open elsewhere fails the open and the call is declined. The inner
        // scope closes the file before its attributes are set.
        if (file.Open(path, cx::GENERIC_WRITE, cx::FILE_SHARE_NONE, cx::Disposition::OpenAlways) !=
            cx::ERROR_SUCCESS) {
            return HWX_DECLINED;
        }
    }
    cx::SetFileAttributes(path, cx::FILE_ATTRIBUTE_READONLY | cx::FILE_ATTRIBUTE_HIDDEN);
    // The stamp goes back to 0, as it does in SetCurrentName and Close.
    m_stamp = 0;
    return 0;
}

void CUserDictionaryManager::ListDictionaries()
{
    std::lock_guard lock(m_lock);
    m_names.clear();
    std::error_code ec;
    // An error from the iterator ends the listing; only regular files ending in ".udc" are kept.
    for (const auto& item : std::filesystem::directory_iterator(m_folder, ec)) {
        const std::string name = item.path().filename().string();
        if (item.is_regular_file(ec) && HasDictionaryExtension(name)) m_names.push_back(name);
    }
}

int CUserDictionaryManager::Reload()
{
    std::lock_guard lock(m_lock);
    ListDictionaries();
    // With no current dictionary the table is empty and there is nothing to load.
    if (m_currentName.empty()) {
        m_table.Clear();
        m_stamp = 0;
        return 0;
    }
    const int result = Request(CDictionaryWorker::Operation::Load, &m_table, nullptr, m_currentName, &m_stamp);
    // A failed load leaves no current dictionary, so later registrations answer HWX_NO_DICTIONARY.
    if (result != 0) {
        m_table.Clear();
        m_currentName.clear();
        m_stamp = 0;
    }
    return result;
}

int32_t CUserDictionaryManager::LookUp(const char* word, char* out, int32_t outLen)
{
    std::lock_guard lock(m_lock);
    // Before Init the answer is -1 and the buffer is left as it was.
    if (!m_initialised) return -1;
    // The buffer is cleared before any other exit, so an answer of 0 leaves an empty string.
    if (out != nullptr && outLen > 0) std::memset(out, 0, static_cast<size_t>(outLen));
    const std::string name = ReadRegistryName();
    if (name.empty() || word == nullptr) return 0;

    const CWordEntry* found = nullptr;
    CWordTable other;
    if (!NamesEqual(name, m_currentName)) {
        // Another process chose another dictionary: answer from it, keep ours.
        uint32_t stamp = 0;
        // The other dictionary is loaded into a table of this call only, so the current table and
        // stamp keep what they had.
        if (Request(CDictionaryWorker::Operation::Load, &other, nullptr, name, &stamp) != 0) return 0;
        found = other.DictFind(word);
    } else {
        if (Request(CDictionaryWorker::Operation::Load, &m_table, nullptr, m_currentName, &m_stamp) != 0) return 0;
        found = m_table.DictFind(word);
    }
    if (found == nullptr) return 0;
    const auto length = static_cast<int32_t>(found->pronunciation.size());
    // The text is copied only when it fits with its terminator, but the length is returned either
    // way. With outLen 256, a 255-byte pronunciation is copied and 255 returned; a 256-byte one is
    // not copied, yet 256 is returned.
    if (out != nullptr && length <= outLen - 1) std::memcpy(out, found->pronunciation.data(), found->pronunciation.size());
    return length;
}

int CUserDictionaryManager::RegisterWord(const std::string& word, const std::string& pronunciation, bool ask)
{
    std::lock_guard lock(m_lock);
    if (!m_initialised) return HWX_DECLINED;
    if (m_currentName.empty()) return HWX_NO_DICTIONARY;
    // Empty text or control bytes in either string are refused before the table changes.
    if (word.empty() || pronunciation.empty() || HasControlBytes(word) || HasControlBytes(pronunciation)) {
        ShowResultMessage(HWX_ILLEGAL_TEXT);
        return HWX_ILLEGAL_TEXT;
    }
    const CWordEntry entry{word, pronunciation};
    std::optional<CWordEntry> previous;
    // For an existing word in ask mode, a No answer declines with the table unchanged; otherwise
    // the old entry is kept for the undo.
    if (CWordEntry* found = m_table.DictFind(word)) {
        if (ask && cx::MessageBox("Already exist!! Do you want to overwrite?", kCaption,
                                  cx::MB_YESNO | cx::MB_ICONQUESTION) == cx::IDNO) {
            return HWX_DECLINED;
        }
        previous = *found;
        *found = entry;
    } else {
        m_table.DictInsert(entry);
    }
    // The table already holds the new entry when the file request is made.
    const int result = Request(CDictionaryWorker::Operation::Put, &m_table, &entry, m_currentName, &m_stamp);
    if (result != 0) {
        // Not stored: the table goes back to what the file holds.
        if (CWordEntry* found = m_table.DictFind(word)) {
            if (previous) {
                *found = *previous;
            } else {
                m_table.DictRemove(word);
            }
        }
    }
    // Every result is passed on; only HWX_FILE_BUSY and HWX_ILLEGAL_TEXT make a message.
    ShowResultMessage(result);
    return result;
}

int CUserDictionaryManager::DeleteWord(const std::string& word)
{
    std::lock_guard lock(m_lock);
    // Not checked against m_initialised: before Init, Request declines and the entry is put back.
    if (m_currentName.empty()) return HWX_NO_DICTIONARY;
    const CWordEntry* found = m_table.DictFind(word);
    // A word not in the table answers 0 without any request.
    if (found == nullptr) return 0;
    const CWordEntry removed = *found;
    m_table.DictRemove(word);
    const int result = Request(CDictionaryWorker::Operation::Remove, &m_table, &removed, m_currentName, &m_stamp);
    // A failed removal puts the entry back, unless the word is already in the table again.
    if (result != 0 && m_table.DictFind(word) == nullptr) m_table.DictInsert(removed);
    ShowResultMessage(result);
    return result;
}

int CUserDictionaryManager::DeleteDictionary(const std::string& name)
{
    std::lock_guard lock(m_lock);
    if (!IsPlainFileName(name)) return HWX_DECLINED;
    const int result = Request(CDictionaryWorker::Operation::Delete, nullptr, nullptr, name, nullptr);
    // Any successful delete, whatever the name, clears the current choice, the registry value and
    // the table.
    if (result == 0) {
        m_currentName.clear();
        WriteRegistryName("");
        m_table.Clear();
        m_stamp = 0;
    }
    return result;
}

void CUserDictionaryManager::ShowResultMessage(int result)
{
    // Other results, 0 and HWX_DECLINED among them, show nothing.
    if (result == HWX_FILE_BUSY) {
        cx::MessageBox("Filed to update user dictionary!!", kCaption, cx::MB_OK | cx::MB_ICONEXCLAMATION);
    } else if (result == HWX_ILLEGAL_TEXT) {
        cx::MessageBox("The user word contains illegal character(s)!!", kCaption, cx::MB_OK | cx::MB_ICONEXCLAMATION);
    }
}

CWordTable CUserDictionaryManager::Table()
{
    std::lock_guard lock(m_lock);
    // Returns a copy, so the dialog can read it outside the lock.
    return m_table;
}

std::vector<std::string> CUserDictionaryManager::DictionaryNames()
{
    std::lock_guard lock(m_lock);
    return m_names;
}

std::string CUserDictionaryManager::CurrentName()
{
    std::lock_guard lock(m_lock);
    return m_currentName;
}

void CUserDictionaryManager::SetCurrentName(const std::string& name)
{
    std::lock_guard lock(m_lock);
    // A name that fails the check leaves no current dictionary.
    m_currentName = IsPlainFileName(name) ? name : std::string();
    m_stamp = 0;
}
