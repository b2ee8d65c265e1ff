// Expression databases, virtual expressions and their items.
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Registry.h"
#include "platform/ResultCodes.h"
#include "voicedb/ExpItemTable.h"
#include "voicedb/FileWorker.h"
#include "voicedb/Registrations.h"
#include "voicedb/VoiceDBManager.h"
#include "voicedb/common/RegistryRoutines.h"

namespace fs = std::filesystem;

namespace {

// Prefix shared by a virtual expression's .ved file name, its item folder and its registry value
// name; DeleteExp and RepairExpRegistry read numbers back out after it.
constexpr const char* kVexpPrefix = "vexp";

// Registration key of an expression database: a subkey of kExpressionKey named after the database.
std::string ExpKey(const std::string& name)
{
    return vdb::SubKeyPath(kExpressionKey, name);
}

// Subkey that lists the database's virtual expressions, one value per number named as VexpName
// gives it; FindExpOfVirtualExp searches these names to find the owner of a number.
std::string VexpKey(const std::string& name)
{
    return vdb::SubKeyPath(ExpKey(name), "vexp");
}

// Number 7 gives "vexp7", which names both the file vexp7.ved and the item folder vexp7 under
// m_expDir.
std::string VexpName(int number)
{
    return kVexpPrefix + std::to_string(number);
}

// Maps an item category to the name of its section in the expression document; every caller treats
// nullptr as an unknown category.
const char* CategoryName(int category)
{
    return CExpItemTable::CategoryName(category);
}

}  // namespace

// The file lies directly in the expression folder, beside the item folder of the same name. The
// join adds no separator, so m_expDir is expected to end with one.
std::string CVoiceDBManager::VirtualExpPath(int number) const
{
    return m_expDir + VexpName(number) + ".ved";
}

// Creates the expression folder if needed and, only when it can be resolved, replaces m_expDir
// with its canonical, normalised form. The map path is rebuilt from the folder either way, and
// m_expFolderExists records whether resolving succeeded.
void CVoiceDBManager::EnsureExpFolder()
{
    MakeFolderChain(m_expDir);
    std::error_code ec;
    const fs::path full = fs::canonical(fs::path(m_expDir), ec);
    if (!ec) m_expDir = NormaliseFolder(full.string());
    m_expMapPath = m_expDir + kExpressionMapName;
    m_expFolderExists = !ec;
}

// Searches the vexp subkey of every registered expression database for a value named after the
// number, using NamesEqual, and the first match decides. Number 0 marks an empty cell and never
// has an owner. A match whose database folder is missing gives QPL_FOLDER_MISSING rather than the
// name, and a number that no key lists gives QPL_OUT_OF_RANGE.
int CVoiceDBManager::FindExpOfVirtualExp(int number, std::string& name) const
{
    if (number == 0) return QPL_INVALID;
    const std::string wanted = VexpName(number);
    std::vector<vdb::NamedValue> values;
    for (const std::string& expression : vdb::ListSubKeys(kExpressionKey)) {
        // Databases without a vexp subkey, or whose values cannot be listed, are passed over.
        if (!vdb::ListValues(VexpKey(expression), values)) continue;
        for (const vdb::NamedValue& value : values) {
            if (!CParameterList::NamesEqual(value.name, wanted)) continue;
            if (ExpFolderExists(expression) != 0) return QPL_FOLDER_MISSING;
            name = expression;
            return QPL_DONE;
        }
    }
    return QPL_OUT_OF_RANGE;
}

// Reads the .ved file of this cell's virtual expression into document, replacing its contents. The
// file time is stored so that a later save or a cache check can compare against it.
int CVoiceDBManager::LoadVirtualExp(int bank, int program, CExpInfoDocument& document)
{
    int number = 0;
    int rc = GetExpCell(bank, program, &number);
    if (rc != 0) return rc;
    std::string text;
    uint32_t time = 0;
    rc = FileWorkerRead(text, kProtectedScrambled, VirtualExpPath(number), &time);
    if (rc != 0) return rc;
    // The document is cleared only after a successful read, so a failed read leaves the caller's
    // document as it was.
    document.Clear();
    document.Parse(text);
    document.SetTime(time);
    return QPL_DONE;
}

// Writes document to this cell's .ved file. A non-empty document gets its ID and FORMAT header
// keys set first; an empty one is written as it stands.
int CVoiceDBManager::SaveVirtualExp(int bank, int program, CExpInfoDocument& document)
{
    int number = 0;
    const int rc = GetExpCell(bank, program, &number);
    if (rc != 0) return rc;
    if (std::strlen(document.ToText()) != 0) {
        document.SetKeyValue("", "ID", "CANTORIX VIRTUAL VOICE");
        document.SetKeyValue("", "FORMAT", "1.0.0.0");
    }
    const std::string text = document.ToText();
    // The time from the last load goes in and the new file time comes back; it replaces the
    // document's time only when the write succeeds.
    uint32_t time = document.GetTime();
    const int written = FileWorkerWrite(text.data(), static_cast<uint32_t>(text.size()), kProtectedScrambled,
                                        VirtualExpPath(number), &time);
    if (written == 0) document.SetTime(time);
    return written;
}

// Keeps m_expDocument as the single cached expression document, tagged with its cell in m_expBank
// and m_expProgram. The item operations call this first, then edit m_expDocument and save it.
int CVoiceDBManager::LoadExpCache(int bank, int program)
{
    // The empty cache (-1, -1) is no cell: it must never stand for one.
    if (!CellInRange(bank, program)) return QPL_OUT_OF_RANGE;
    if (bank == m_expBank && program == m_expProgram) {
        // Another process may have changed the file since: the cache must not be saved over it.
        int number = 0;
        uint32_t time = 0;
        // The cache is kept only while the file's time still equals the time stamped at the last
        // load or save. Any failure to find or time the file forces a reload.
        if (GetExpCell(bank, program, &number) == 0 && FileTimeValue(VirtualExpPath(number), &time) &&
            time == m_expDocument.GetTime()) {
            return QPL_DONE;
        }
    }
    // A failed load leaves both the document and its cell tag unchanged, because LoadVirtualExp
    // touches the document only after the read succeeds.
    const int rc = LoadVirtualExp(bank, program, m_expDocument);
    if (rc != 0) return rc;
    m_expBank = bank;
    m_expProgram = program;
    return QPL_DONE;
}

// Gives the full path of the .ddb file in the folder of the database that owns this cell's virtual
// expression. The owner must be found and its registered "Installed" value must be readable and
// nonzero before the folder is searched.
int CVoiceDBManager::GetExpDB(int bank, int program, char* buffer, unsigned size)
{
    if (!m_initialised) return QPL_NOT_INITIALISED;
    int number = 0;
    int rc = GetExpCell(bank, program, &number);
    if (rc != 0) return rc;
    std::string name;
    // Every failure to find the owner, a missing folder included, is reported as QPL_INVALID.
    if (FindExpOfVirtualExp(number, name) != 0) return QPL_INVALID;
    uint32_t installed = 0;
    if (RegReadValue(ExpKey(name).c_str(), "Installed", &installed, sizeof installed, cx::REG_DWORD) !=
        cx::ERROR_SUCCESS) {
        return QPL_INSTALLED_UNREADABLE;
    }
    if (installed == 0) return QPL_INVALID;
    std::string fileName;
    rc = FindFileByExtension(m_expDir + name, ".ddb", &fileName);
    if (rc != 0) return rc;
    const std::string path = m_expDir + name + "/" + fileName;
    // size must be larger than the path length to leave room for the terminating null: a
    // 20-character path needs a size of 21 or more.
    if (buffer == nullptr || path.size() >= size) return QPL_BUFFER_TOO_SMALL;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return QPL_DONE;
}

// Gives out a parsed copy of the cell's cached document in which every item's data file field
// holds a full path under the cell's vexpN folder.
int CVoiceDBManager::GetVirtualExpInfo(int bank, int program, CExpInfoDocument& out)
{
    int rc = LoadExpCache(bank, program);
    if (rc != 0) return rc;
    int number = 0;
    rc = GetExpCell(bank, program, &number);
    if (rc != 0) return rc;
    // Working on a copy leaves m_expDocument with plain file names, because the base path is set
    // only on out.
    out.Parse(std::string(m_expDocument.ToText()));
    // Written with a base path, every F3 comes out as the full path of the item's data file.
    out.SetBasePath((m_expDir + VexpName(number) + "/").c_str());
    // The round trip through text turns the base path into the parsed fields themselves, so out
    // holds full paths without its caller knowing about a base path.
    const std::string text = out.ToText();
    out.Parse(text);
    return QPL_DONE;
}

// Checks whether the named database already has a virtual expression in the map. The first cell
// whose number it owns decides: QPL_OCCUPIED if that cell's file still loads, QPL_DONE otherwise.
// An entry whose file no longer loads therefore does not stop the database from being added again.
int CVoiceDBManager::FindExpInMap(const std::string& name)
{
    for (int b = 0; b < kMapBanks; ++b) {
        for (int p = 0; p < kMapPrograms; ++p) {
            const int number = m_expMap[b][p].number;
            std::string owner;
            if (number == 0 || FindExpOfVirtualExp(number, owner) != 0) continue;
            if (!CParameterList::NamesEqual(owner, name)) continue;
            CExpInfoDocument scratch;
            return LoadVirtualExp(b, p, scratch) == 0 ? QPL_OCCUPIED : QPL_DONE;
        }
    }
    return QPL_DONE;
}

// Picks the cell and the file number for a new virtual expression and writes them into request.
// With a destination, (-1, -1) lets the user choose through ChooseCell; any other cell is used as
// given, must lie in range and must not hold a virtual expression that is owned and still loads.
// Without a destination, the first empty cell in bank-then-program order is taken.
int CVoiceDBManager::AllocateVirtualExp(tagExpRequest& request)
{
    int bank = -1;
    int program = -1;
    if (request.destinationGiven != 0) {
        if (request.bank == -1 && request.program == -1) {
            if (!ChooseCell("ExpDB New", -1, -1, &bank, &program)) {
                request.number = -1;
                return QPL_OUT_OF_RANGE;
            }
        } else {
            bank = request.bank;
            program = request.program;
        }
        // Nothing is written for a cell outside the map.
        if (!CellInRange(bank, program)) {
            request.number = -1;
            return QPL_OUT_OF_RANGE;
        }
        int number = 0;
        // A cell whose number has no owner, or whose file no longer loads, counts as free and is
        // taken over.
        GetExpCell(bank, program, &number);
        std::string owner;
        CExpInfoDocument scratch;
        if (number != 0 && FindExpOfVirtualExp(number, owner) == 0 && LoadVirtualExp(bank, program, scratch) == 0) {
            return QPL_OCCUPIED;
        }
    } else {
        // The `bank == -1` test stops the outer loop once the inner loop has found a cell.
        for (int b = 0; b < kMapBanks && bank == -1; ++b) {
            for (int p = 0; p < kMapPrograms; ++p) {
                if (m_expMap[b][p].number == 0) {
                    bank = b;
                    program = p;
                    break;
                }
            }
        }
    }
    // Only the search without a destination gets here with bank -1, when no map cell is empty.
    if (bank == -1) {
        request.number = -1;
        return QPL_OUT_OF_RANGE;
    }
    request.bank = bank;
    request.program = program;
    // The number is the lowest n from 1 for which neither vexpN.ved nor a vexpN folder exists,
    // whatever the cell. For example, with vexp1.ved and a leftover vexp2 folder present, n is 3.
    for (int n = 1; n > 0; ++n) {
        if (!vdb::FileExists(VirtualExpPath(n)) && !vdb::FileExists(m_expDir + VexpName(n))) {
            request.number = n;
            return QPL_DONE;
        }
    }
    request.number = -1;
    return QPL_OUT_OF_RANGE;
}

// Copies (move false) or moves (move true) every file of request.sourceFolder into a folder named
// request.targetFolderName under m_expDir, all or nothing. On the first failure, the files already
// handled are deleted or moved back, and a target folder left empty is removed.
int CVoiceDBManager::CopyExpFiles(tagExpRequest& request, bool move)
{
    const std::string target = m_expDir + request.targetFolderName + "/";
    const int made = MakeFolderChain(target);
    if (made != 0 && made != 13) return made;
    const std::string source = vdb::WithSeparator(request.sourceFolder);
    std::vector<std::string> names;
    if (!vdb::ListFiles(source, names)) return QPL_FOLDER_MISSING;
    std::vector<std::string> done;
    for (const std::string& name : names) {
        const std::string from = source + name;
        const std::string to = target + name;
        // A file already in its place stays: deleting "the existing one" first would delete it.
        if (vdb::IsSameFile(from, to)) continue;
        // The file at the target is deleted first, so that both the copy and the move find that
        // place free.
        if (vdb::FileExists(to)) FileWorkerDelete(to);
        const bool ok = move ? vdb::MoveFileReplacing(from, to) : vdb::CopyFileNoReplace(from, to);
        if (ok) {
            done.push_back(name);
            continue;
        }
        // Copies go; files moved already go back, so nothing of the installer's is lost.
        for (const std::string& d : done) {
            if (move) {
                vdb::MoveFileReplacing(target + d, source + d);
            } else {
                FileWorkerDelete(target + d);
            }
        }
        std::vector<std::string> left;
        if (vdb::ListFiles(target, left) && left.empty()) RemoveFolder(target, false);
        return QPL_COPY_FAILED;
    }
    return QPL_DONE;
}

// Creates the .ved file for request.number and stores the number in the request's cell, saving the
// map. The text is request.infoText when it is given; otherwise it is a document holding only
// VOICENAME. In both cases m_expDocument ends up holding the parsed text.
int CVoiceDBManager::WriteNewVirtualExpFile(tagExpRequest& request)
{
    const std::string path = VirtualExpPath(request.number);
    // An existing file is never overwritten; AllocateVirtualExp offers only numbers that have no
    // file.
    if (vdb::FileExists(path)) return QPL_OCCUPIED;
    m_expDocument.Clear();
    std::string text;
    if (!request.infoText.empty()) {
        text = request.infoText;
        m_expDocument.Parse(text);
    } else {
        const std::string& file = request.infoFileName;
        // The name loses only its last extension: "alto.ved" gives "alto", and a name without a
        // dot is used whole, because find_last_of returns npos.
        m_expDocument.SetKeyValue("", "VOICENAME", file.substr(0, file.find_last_of('.')));
        text = m_expDocument.ToText();
    }
    uint32_t time = 0;
    const int rc = FileWorkerWrite(text.data(), static_cast<uint32_t>(text.size()), kProtectedScrambled, path, &time);
    if (rc != 0) return rc;
    return SetExpCell(request.bank, request.program, request.number, true);
}

// Records ownership of the number as an empty string value named vexpN under the database's vexp
// key. Only a result of 1 from RegWriteValue counts as success.
int CVoiceDBManager::RegisterVirtualExp(const std::string& name, int number)
{
    const std::string key = VexpKey(name);
    return RegWriteValue(key.c_str(), VexpName(number).c_str(), "", 1, cx::REG_SZ) == 1 ? QPL_DONE
                                                                                         : QPL_OUT_OF_RANGE;
}

int CVoiceDBManager::UnregisterVirtualExp(const std::string& name, int number)
{
    const std::string key = VexpKey(name);
    return RegDeleteValueName(key.c_str(), VexpName(number).c_str()) == cx::ERROR_SUCCESS ? QPL_DONE
                                                                                           : QPL_OUT_OF_RANGE;
}

// Installs an expression database whose files the installer left in sourceFolder and gives it a
// virtual expression in (bank, program), or in a cell the user chooses when both are -1. The
// source .ved is read and checked before anything is written. After that, the files are copied
// into the vexpN folder, moved into the database's own folder, and the new virtual .ved is written
// and registered, in that order.
int CVoiceDBManager::AddExp(int bank, int program, const std::string& sourceFolder, const std::string& name)
{
    if (!m_initialised) return QPL_NOT_INITIALISED;
    // The change scope lives for the whole call; a nonzero result from it ends the call before
    // anything else happens.
    const ChangeScope change(*this, kExpMap);
    if (change.Result() != 0) return change.Result();
    const bool chosen = bank == -1 && program == -1;
    if ((!chosen && !CellInRange(bank, program)) || sourceFolder.empty() || name.empty()) return QPL_INVALID;
    // The installer must already have created the database's registration key.
    if (!vdb::KeyExists(ExpKey(name))) return QPL_EMPTY;
    int rc = FindExpInMap(name);
    if (rc != 0) return rc;

    tagExpRequest request;
    rc = FindFileByExtension(sourceFolder, ".ved", &request.infoFileName);
    if (rc != 0) return rc;
    std::string text;
    uint32_t time = 0;
    rc = FileWorkerRead(text, kSourceScrambled, vdb::WithSeparator(sourceFolder) + request.infoFileName, &time);
    if (rc != 0) return rc;
    m_expDocument.Clear();
    m_expDocument.Parse(text);
    // A file without the header sections is refused before any folder or file is touched.
    if (!m_expDocument.HasHeaderSections()) return QPL_INVALID;

    EnsureExpFolder();
    request.destinationGiven = 1;
    request.bank = bank;
    request.program = program;
    request.sourceFolder = sourceFolder;
    rc = AllocateVirtualExp(request);
    if (rc != 0) return rc;
    request.targetFolderName = VexpName(request.number);
    // The files are copied, not moved, into vexpN because they must still be in the source folder
    // for the move into the database folder that follows.
    rc = CopyExpFiles(request, false);
    if (rc != 0) return rc;
    request.targetFolderName = name;
    rc = CopyExpFiles(request, true);
    if (rc != 0) {
        // If the move fails, the item folder copied just before is removed as well.
        RemoveFolder(m_expDir + VexpName(request.number), true);
        return rc;
    }
    // Earlier registrations of the database are dropped, so its vexp key then names only the
    // virtual expression made here.
    RegDeleteKeyPath(VexpKey(name).c_str());
    // m_expDocument still holds the parsed source information file, and its text becomes the
    // contents of the new virtual file.
    request.infoText = m_expDocument.ToText();
    rc = WriteNewVirtualExpFile(request);
    if (rc != 0) return rc;
    rc = RegisterVirtualExp(name, request.number);
    if (rc != 0) return rc;
    // As passed: after a chosen cell (-1, -1) the next item operation loads the cell.
    m_expBank = bank;
    m_expProgram = program;
    return QPL_DONE;
}

// Deletes the cell's .ved file and its item folder. Finding neither also counts as success; in
// every other case the file deletion's result decides, whatever happened to the folder.
int CVoiceDBManager::DeleteVirtualExpFiles(int bank, int program)
{
    int number = 0;
    const int rc = GetExpCell(bank, program, &number);
    if (rc != 0) return rc;
    const int file = FileWorkerDelete(VirtualExpPath(number));
    const int folder = RemoveFolder(m_expDir + VexpName(number), true);
    if (file == 0 || (file == QPL_FILE_MISSING && folder == QPL_FOLDER_MISSING)) return QPL_DONE;
    return file;
}

// Removes the virtual expression in this cell: its files, the cached document if it belongs to
// this cell, its registration, and finally the cell itself, with the map saved. The number is read
// first because every later step needs it. The owner lookup after the files are gone works because
// it reads only the registry and the database folder.
int CVoiceDBManager::DeleteCellExp(int bank, int program)
{
    if (!m_initialised) return QPL_NOT_INITIALISED;
    const ChangeScope change(*this, kExpMap);
    if (change.Result() != 0) return change.Result();
    int number = 0;
    GetExpCell(bank, program, &number);
    int rc = DeleteVirtualExpFiles(bank, program);
    if (rc != 0) return rc;
    // The cached document of this cell is gone with its file.
    if (bank == m_expBank && program == m_expProgram) {
        m_expDocument.Clear();
        m_expBank = -1;
        m_expProgram = -1;
    }
    std::string name;
    rc = FindExpOfVirtualExp(number, name);
    if (rc != 0) return rc;
    rc = UnregisterVirtualExp(name, number);
    if (rc != 0) return rc;
    return SetExpCell(bank, program, 0, true);
}

// Removes an expression database. It deletes its virtual expression together with the cell that
// holds it, or only unregisters it when no cell holds it. It then clears map cells that no longer
// check out and removes the registration key, the database folder and the cache.
int CVoiceDBManager::DeleteExp(const std::string& name)
{
    if (!m_initialised) return QPL_NOT_INITIALISED;
    const ChangeScope change(*this, kExpMap);
    if (change.Result() != 0) return change.Result();
    if (name.empty()) return QPL_INVALID;
    if (!vdb::KeyExists(ExpKey(name))) return QPL_EMPTY;
    std::vector<vdb::NamedValue> values;
    vdb::ListValues(VexpKey(name), values);
    for (const vdb::NamedValue& value : values) {
        const int number = vdb::NumberAfterPrefix(value.name, kVexpPrefix);
        // Only value names longer than the prefix whose first four characters match it are taken:
        // "vexp12" is handled, "vexp" alone is passed over.
        if (value.name.size() <= std::strlen(kVexpPrefix) ||
            !CParameterList::NamesEqual(std::string_view(value.name).substr(0, 4), kVexpPrefix)) {
            continue;
        }
        int rc = 0;
        bool held = false;
        // Number 0 never matches, since 0 marks an empty cell.
        for (int b = 0; b < kMapBanks && !held; ++b) {
            for (int p = 0; p < kMapPrograms; ++p) {
                if (number != 0 && m_expMap[b][p].number == number) {
                    held = true;
                    rc = DeleteCellExp(b, p);
                    break;
                }
            }
        }
        if (!held) rc = UnregisterVirtualExp(name, number);
        if (rc != 0) return rc;
        break;
    }
    // CheckExpMap first brings the registry into line with the files and then clears cells whose
    // owner, item folder or file is gone.
    CheckExpMap(true);
    RegDeleteKeyPath(VexpKey(name).c_str());
    RemoveFolder(m_expDir + name, true);
    // The cache is dropped whatever cell it was for, since its file may have belonged to this
    // database.
    m_expDocument.Clear();
    m_expBank = -1;
    m_expProgram = -1;
    return QPL_DONE;
}

// Adds an item to the cell's virtual expression. The data file is copied into the vexpN folder
// under its looked-up name, then a record is appended to the category's section of the cached
// document, which is then saved. Field 7 is the mark that SetVirtualExpItemCaption and
// DeleteVirtualExpItem check: they refuse a record holding "0".
int CVoiceDBManager::CreateVirtualExpItem(int category, int bank, int program, int itemNumber,
                                          const std::string& text1, const std::string& file,
                                          const std::string& caption, const std::string& text4,
                                          const std::string& text5)
{
    const ChangeScope change(*this, kExpMap);
    if (change.Result() != 0) return change.Result();
    // A relative name is taken from the process's current folder, which the manager never changes.
    std::error_code ec;
    // An empty name never reaches fs::absolute. Together with a path that ends in a separator and
    // so has no file name, it is turned away with QPL_FILE_MISSING just below.
    const fs::path filePath = file.empty() ? fs::path() : fs::absolute(fs::path(file), ec);
    std::string fileName;
    if (file.empty() || ec || filePath.filename().empty() ||
        LookUpFile(filePath.parent_path().string(), filePath.filename().string().c_str(), &fileName, nullptr) != 0) {
        return QPL_FILE_MISSING;
    }
    int number = 0;
    int rc = GetExpCell(bank, program, &number);
    if (rc != 0) return rc;
    // The copy replaces a data file of the same name already in the folder. Items naming it then
    // share the file, which DeleteVirtualExpItem allows for.
    if (!vdb::CopyFileReplacing(filePath.string(), m_expDir + VexpName(number) + "/" + fileName)) return QPL_OCCUPIED;

    ExpInfoRecord record;
    record.fields[1] = std::to_string(itemNumber);
    record.fields[2] = text1;
    record.fields[3] = fileName;
    record.fields[4] = caption;
    record.fields[5] = text4;
    record.fields[6] = text5;
    record.fields[7].assign(1, '1');  // the item is not protected
    rc = LoadExpCache(bank, program);
    if (rc != 0) return rc;
    const char* section = CategoryName(category);
    // "Common" holds keys, not records: nothing is added there.
    if (section == nullptr || category == 1 || m_expDocument.FindSection(section) == nullptr) return QPL_DONE;
    if (m_expDocument.SetRecord(section, -1, record) == nullptr) return QPL_DONE;
    return SaveVirtualExp(bank, program, m_expDocument);
}

// Sets field 4, the caption, of record index in the category's section, then saves the cached
// document. A missing record gives QPL_OUT_OF_RANGE, and a record marked "0" in field 7 gives
// QPL_INVALID.
int CVoiceDBManager::SetVirtualExpItemCaption(int category, int bank, int program, int index,
                                              const std::string& caption)
{
    const ChangeScope change(*this, kExpMap);
    if (change.Result() != 0) return change.Result();
    const int rc = LoadExpCache(bank, program);
    if (rc != 0) return rc;
    const char* section = CategoryName(category);
    ExpInfoRecord* record = section != nullptr ? m_expDocument.GetRecord(section, index) : nullptr;
    if (record == nullptr) return QPL_OUT_OF_RANGE;
    if (record->fields[7] == "0") return QPL_INVALID;
    record->fields[4] = caption;
    return SaveVirtualExp(bank, program, m_expDocument);
}

// Removes record index from the category's section together with its data file. The file is
// deleted before the record is removed, so a failed deletion leaves the document unchanged. A data
// file that is already missing stops the call as well.
int CVoiceDBManager::DeleteVirtualExpItem(int category, int bank, int program, int index)
{
    const ChangeScope change(*this, kExpMap);
    if (change.Result() != 0) return change.Result();
    int rc = LoadExpCache(bank, program);
    if (rc != 0) return rc;
    const char* section = CategoryName(category);
    if (section == nullptr) return QPL_OUT_OF_RANGE;
    const ExpInfoRecord* record = m_expDocument.GetRecord(section, index);
    if (record == nullptr) return QPL_EMPTY;
    if (record->fields[7] == "0") return QPL_INVALID;
    int number = 0;
    rc = GetExpCell(bank, program, &number);
    if (rc != 0) return rc;
    const std::string dataFile = record->fields[3];
    const std::string path = m_expDir + VexpName(number) + "/" + dataFile;
    if (!vdb::FileExists(path)) return QPL_FILE_MISSING;
    // Items whose data files share a name share the file: it goes with the last item using it.
    bool shared = false;
    // Walks the sections by index until GetSection returns null. Only record sections are
    // compared, and the record being deleted is skipped by its address.
    for (int s = 0; const ExpInfoSection* other = m_expDocument.GetSection(s); ++s) {
        if (!other->IsRecordSection()) continue;
        for (const auto& r : other->records) {
            if (r.get() != record && r->fields[3] == dataFile) shared = true;
        }
    }
    if (!shared) {
        rc = FileWorkerDelete(path);
        if (rc != 0) return rc;
    }
    if (!m_expDocument.DeleteRecord(section, index)) return QPL_OUT_OF_RANGE;
    return SaveVirtualExp(bank, program, m_expDocument);
}

int CVoiceDBManager::VirtualExpFileExists(int bank, int program) const
{
    int number = 0;
    const int rc = GetExpCell(bank, program, &number);
    if (rc != 0) return rc;
    return vdb::FileExists(VirtualExpPath(number)) ? QPL_DONE : QPL_FILE_MISSING;
}

// Reads the information file that came with the database, from the database's own folder, using
// the installer's scramble mode. Every failure, including a file without header sections, becomes
// QPL_INVALID.
int CVoiceDBManager::ReadExpInfo(const std::string& name, CExpInfoDocument& document)
{
    std::string fileName;
    const std::string folder = m_expDir + name + "/";
    int rc = FindFileByExtension(folder, ".ved", &fileName);
    if (rc != 0) return QPL_INVALID;
    std::string text;
    uint32_t time = 0;
    rc = FileWorkerRead(text, kSourceScrambled, folder + fileName, &time);
    if (rc != 0) return QPL_INVALID;
    document.Parse(text);
    return document.HasHeaderSections() ? QPL_DONE : QPL_INVALID;
}

// name is a registry value name such as vexp3, so this reads that virtual .ved file with the same
// mode SaveVirtualExp writes in.
int CVoiceDBManager::ReadVirtualExpFile(const std::string& name, CExpInfoDocument& document)
{
    std::string text;
    uint32_t time = 0;
    const int rc = FileWorkerRead(text, kProtectedScrambled, m_expDir + name + ".ved", &time);
    if (rc != 0) return rc;
    document.Parse(text);
    document.SetTime(time);
    return QPL_DONE;
}

// Brings the registry into line with the files for each registered database. It drops all
// registrations when the database folder or information file is gone, and drops each vexpN value
// whose .ved is missing. Any registered virtual expression that no cell holds is put back into the
// map.
int CVoiceDBManager::RepairExpRegistry()
{
    for (const std::string& name : vdb::ListSubKeys(kExpressionKey)) {
        // Registrations go only with what they stand for: a database whose folder or
        // information file is gone. One that cannot be read now keeps them for a later start.
        std::string infoFile;
        if (ExpFolderExists(name) != 0 || FindFileByExtension(m_expDir + name, ".ved", &infoFile) == 1) {
            RegDeleteKeyPath(VexpKey(name).c_str());
            continue;
        }
        CExpInfoDocument info;
        if (ReadExpInfo(name, info) != 0) continue;
        std::vector<vdb::NamedValue> values;
        vdb::ListValues(VexpKey(name), values);
        for (const vdb::NamedValue& value : values) {
            CExpInfoDocument virtualExp;
            const int read = ReadVirtualExpFile(value.name, virtualExp);
            if (read == QPL_FILE_MISSING) {
                RegDeleteValueName(VexpKey(name).c_str(), value.name.c_str());
                continue;
            }
            const int number = vdb::NumberAfterPrefix(value.name, kVexpPrefix);
            // Files that fail to read for any other reason, and value names without a number, are
            // left for a later run.
            if (read != 0 || number == 0) continue;
            bool held = false;
            for (int b = 0; b < kMapBanks && !held; ++b) {
                for (int p = 0; p < kMapPrograms && !held; ++p) held = m_expMap[b][p].number == number;
            }
            if (held) continue;
            // A map that lost the cell (cut short, emptied) gets the expression back in a free
            // cell of its bank, as voices get theirs: the expressions are not to be lost with it.
            const int bank = GetBankOfKey(ExpKey(name));
            int freeBank = -1;
            int freeProgram = -1;
            const auto findFree = [&](int first, int last) {
                for (int bb = first; bb <= last && freeBank < 0; ++bb) {
                    for (int p = 0; p < kMapPrograms && freeBank < 0; ++p) {
                        if (m_expMap[bb][p].number == 0) {
                            freeBank = bb;
                            freeProgram = p;
                        }
                    }
                }
            };
            // The database's own bank is tried first, then every bank from 0; the second search
            // does nothing once a cell has been found. For example, with bank 1 full, the first
            // free cell of bank 0 is used.
            if (bank >= 0) findFree(bank, bank);
            findFree(0, kMapBanks - 1);
            if (freeBank >= 0) SetExpCell(freeBank, freeProgram, number, true);
        }
    }
    return QPL_DONE;
}

// Clears every occupied cell whose number has no owner, no item folder or no .ved file, after
// repairing the registry so that cells put back are checked too. Empty cells are neither checked
// nor counted. With report set, a map left without any valid cell gives QPL_NO_VALID_CELL.
int CVoiceDBManager::CheckExpMap(bool report)
{
    RepairExpRegistry();
    bool anyValid = false;
    for (int b = 0; b < kMapBanks; ++b) {
        for (int p = 0; p < kMapPrograms; ++p) {
            const int number = m_expMap[b][p].number;
            if (number == 0) continue;
            std::string name;
            const bool valid = FindExpOfVirtualExp(number, name) == 0 && VexpFolderExists(number) == 0 &&
                               VirtualExpFileExists(b, p) == 0;
            if (valid) {
                anyValid = true;
            } else {
                SetExpCell(b, p, 0, true);
            }
        }
    }
    return report && !anyValid ? QPL_NO_VALID_CELL : QPL_DONE;
}
