// Voices and virtual voices of the voice database manager.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Registry.h"
#include "platform/ResultCodes.h"
#include "voicedb/FileWorker.h"
#include "voicedb/Registrations.h"
#include "voicedb/VoiceDBManager.h"
#include "voicedb/common/RegistryRoutines.h"

namespace fs = std::filesystem;

namespace {

// The ID and FORMAT values that the write and copy paths put at list positions 0 and 1 of a
// virtual voice.
constexpr const char* kVirtualVoiceId = "CANTORIX VIRTUAL VOICE";
constexpr const char* kVirtualVoiceFormat = "1.0.0.0";
// Prefix of a virtual voice's registry value name and of its .vvd file name in the voice folder.
constexpr const char* kVvoicePrefix = "vvoice";

std::string VoiceKey(const std::string& voiceID)
{
    return vdb::SubKeyPath(kVoiceKey, voiceID);
}

// Subkey that lists a voice's virtual voices, one value per number; FindVoiceOfVirtualVoice
// searches these names.
std::string VvoiceKey(const std::string& voiceID)
{
    return vdb::SubKeyPath(VoiceKey(voiceID), "vvoice");
}

std::string VvoiceValueName(int number)
{
    return kVvoicePrefix + std::to_string(number);
}

// Orders two strings byte by byte with ASCII letters folded to lower case, and a string that is a
// prefix of the other comes first. For example, "Alto" against "alto2" is equal for four bytes,
// and then the shorter one gives -1.
int CompareIgnoringCase(const std::string& a, const std::string& b)
{
    const auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : int(c); };
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int d = lower(static_cast<unsigned char>(a[i])) - lower(static_cast<unsigned char>(b[i]));
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Reads "Installed" of a registration key: -99 unreadable, -3 zero, 0 installed.
int CheckInstalled(const std::string& key)
{
    uint32_t installed = 0;
    if (RegReadValue(key.c_str(), "Installed", &installed, sizeof installed, cx::REG_DWORD) != cx::ERROR_SUCCESS) {
        return QPL_INSTALLED_UNREADABLE;
    }
    return installed == 0 ? QPL_INVALID : QPL_DONE;
}

// Copies path with its terminator into buffer, which needs at least one byte more than the path's
// length; a null buffer counts as too small.
int CopyPathOut(const std::string& path, char* buffer, unsigned size)
{
    if (buffer == nullptr || path.size() >= size) return QPL_BUFFER_TOO_SMALL;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return QPL_DONE;
}

}  // namespace

// A voice's voice number is the bank select of its virtual voices, and a voice's bank select is
// its language. The installer writes the language into the voice's own registry key as the
// REG_DWORD "Language": 0 Japanese, 1 English (any number 0..127 is taken as it stands). A voice
// whose installer wrote no "Language" is a Japanese voice (0). A value that is not a DWORD or
// lies outside 0..127 names no bank: -1, and every operation that needs the bank then finds
// nothing (1).
int CVoiceDBManager::GetVoiceNumber(const std::string& voiceID)
{
    return GetBankOfKey(VoiceKey(voiceID));
}

// Turns the kVoiceLanguageValue DWORD of a key under HKEY_LOCAL_MACHINE into a bank number. A key
// that cannot be opened is treated like a missing value and gives 0. RepairExpRegistry uses this
// for expression keys too.
int CVoiceDBManager::GetBankOfKey(const std::string& keyPath)
{
    cx::RegKey key;
    if (key.Open(cx::HKEY_LOCAL_MACHINE, keyPath, cx::KEY_READ) != cx::ERROR_SUCCESS) return 0;
    cx::RegValue value;
    const int32_t rc = key.QueryValue(kVoiceLanguageValue, value);
    if (rc == cx::ERROR_FILE_NOT_FOUND) return 0;
    if (rc != cx::ERROR_SUCCESS || value.type != cx::REG_DWORD || value.data.size() != 4) return -1;
    // The four data bytes are joined least significant first, the order in which a REG_DWORD
    // stores them: bytes 01 00 00 00 give 1.
    const uint32_t number = uint32_t(value.data[0]) | (uint32_t(value.data[1]) << 8) |
                            (uint32_t(value.data[2]) << 16) | (uint32_t(value.data[3]) << 24);
    // Comparing as unsigned also sends values that would be negative as an int to -1.
    return number < uint32_t(kMapBanks) ? int(number) : -1;
}

// The file lies directly in the voice folder, with no separator added, so m_voiceDir is expected
// to end with one.
std::string CVoiceDBManager::VirtualVoicePath(int number) const
{
    return m_voiceDir + VvoiceValueName(number) + ".vvd";
}

// Creates the voice folder if needed and, only when it can be resolved, replaces m_voiceDir with
// its canonical, normalised form. The map path follows the folder either way, and
// m_voiceFolderExists records whether resolving succeeded.
void CVoiceDBManager::EnsureVoiceFolder()
{
    MakeFolderChain(m_voiceDir);
    std::error_code ec;
    const fs::path full = fs::canonical(fs::path(m_voiceDir), ec);
    if (!ec) m_voiceDir = NormaliseFolder(full.string());
    m_voiceMapPath = m_voiceDir + kVoiceMapName;
    m_voiceFolderExists = !ec;
}

// Reads the voice's own parameters from the first .vvd file in its folder. The list is cleared
// first, so after a failure it is empty.
int CVoiceDBManager::ReadVoiceParameters(const std::string& voiceID, CParameterList& list)
{
    list.Clear();
    std::string name;
    const std::string folder = m_voiceDir + voiceID + "/";
    int rc = FindFileByExtension(folder, ".vvd", &name);
    if (rc != 0) return rc;
    std::string text;
    uint32_t time = 0;
    rc = FileWorkerRead(text, kProtectedScrambled, folder + name, &time);
    if (rc != 0) return rc;
    list.Parse(text);
    return QPL_DONE;
}

// Finds the voice whose vvoice subkey lists the number, as FindExpOfVirtualExp does for
// expressions. Number 0 has no owner, and a match whose voice folder is missing gives
// QPL_FOLDER_MISSING.
int CVoiceDBManager::FindVoiceOfVirtualVoice(int number, std::string& voiceID) const
{
    if (number == 0) return QPL_INVALID;
    const std::string wanted = VvoiceValueName(number);
    std::vector<vdb::NamedValue> values;
    for (const std::string& voice : vdb::ListSubKeys(kVoiceKey)) {
        if (!vdb::ListValues(VvoiceKey(voice), values)) continue;
        for (const vdb::NamedValue& value : values) {
            if (!CParameterList::NamesEqual(value.name, wanted)) continue;
            if (VoiceFolderExists(voice) != 0) return QPL_FOLDER_MISSING;
            voiceID = voice;
            return QPL_DONE;
        }
    }
    return QPL_OUT_OF_RANGE;
}

// Follows the cell to its number, the number to the voice that owns it, and then reads that
// voice's own parameter file rather than the virtual voice file.
int CVoiceDBManager::GetVoiceParameters(int bank, int program, CParameterList& list)
{
    list.Clear();
    int number = 0;
    GetVoiceCell(bank, program, &number);
    if (number == 0) return QPL_EMPTY;
    std::string voiceID;
    const int rc = FindVoiceOfVirtualVoice(number, voiceID);
    if (rc != 0) return rc;
    return ReadVoiceParameters(voiceID, list);
}

// Reads the .vvd file of the cell's number, after checking that some voice still owns that number.
// The file time goes into the list for the next write.
int CVoiceDBManager::ReadVirtualVoice(int bank, int program, CParameterList& list)
{
    int number = 0;
    GetVoiceCell(bank, program, &number);
    if (number == 0) return QPL_EMPTY;
    std::string voiceID;
    int rc = FindVoiceOfVirtualVoice(number, voiceID);
    if (rc != 0) return rc;
    std::string text;
    uint32_t time = 0;
    rc = FileWorkerRead(text, kProtectedScrambled, VirtualVoicePath(number), &time);
    if (rc != 0) return rc;
    // The list is cleared only after a successful read.
    list.Clear();
    list.Parse(text);
    list.SetTime(time);
    return QPL_DONE;
}

int CVoiceDBManager::ReadVirtualVoiceFile(const std::string& name, CParameterList& list)
{
    std::string text;
    uint32_t time = 0;
    const int rc = FileWorkerRead(text, kProtectedScrambled, m_voiceDir + name + ".vvd", &time);
    if (rc != 0) return rc;
    list.Clear();
    list.Parse(text);
    list.SetTime(time);
    return QPL_DONE;
}

// Writes list to the cell's virtual voice file. A non-empty list gets ID and FORMAT at positions 0
// and 1. An empty list is first filled from the owning voice's own parameters, with only ID set;
// if that fails, nothing is written.
int CVoiceDBManager::WriteVirtualVoice(int bank, int program, CParameterList& list)
{
    const ChangeScope change(*this, kVoiceMap);
    if (change.Result() != 0) return change.Result();
    int number = 0;
    GetVoiceCell(bank, program, &number);
    if (number == 0) return QPL_EMPTY;
    if (list.GetCount() != 0) {
        list.SetValueAt(0, "ID", kVirtualVoiceId);
        list.SetValueAt(1, "FORMAT", kVirtualVoiceFormat);
    } else {
        // An empty list asks for the voice's own parameters. When they cannot be read the file
        // keeps what it holds: a file of only "ID" would lose the virtual voice's every value.
        const int rc = GetVoiceParameters(bank, program, list);
        if (rc != 0) return rc;
        list.SetValueAt(0, "ID", kVirtualVoiceId);
    }
    const std::string text = list.ToText();
    // The time from the last read goes in and the new file time comes back; it is stored in the
    // list only after a successful write.
    uint32_t time = list.GetTime();
    const int rc = FileWorkerWrite(text.data(), static_cast<uint32_t>(text.size()), kProtectedScrambled,
                                   VirtualVoicePath(number), &time);
    if (rc == 0) list.SetTime(time);
    return rc;
}

// The pointer returned points into m_voiceNameText and stays valid only until the next call
// replaces that string.
const char* CVoiceDBManager::GetVirtualVoiceName(int bank, int program)
{
    CParameterList list;
    if (ReadVirtualVoice(bank, program, list) != 0) return nullptr;
    // A virtual voice without a name has none to give (an empty name is a name).
    const CParameterItem* item = list.FindItem("VOICENAME");
    if (item == nullptr) return nullptr;
    m_voiceNameText = item->value;
    return m_voiceNameText.c_str();
}

int CVoiceDBManager::GetVoice(int bank, int program, char* buffer, unsigned size)
{
    if (!m_initialised) return QPL_NOT_INITIALISED;
    int number = 0;
    GetVoiceCell(bank, program, &number);
    if (number == 0) return QPL_EMPTY;
    std::string voiceID;
    if (FindVoiceOfVirtualVoice(number, voiceID) != 0) return QPL_INVALID;
    const int installed = CheckInstalled(VoiceKey(voiceID));
    if (installed != 0) return installed;
    std::string fileName;
    const std::string folder = m_voiceDir + voiceID;
    if (FindFileByExtension(folder, ".ddb", &fileName) != 0) return QPL_INVALID;
    return CopyPathOut(vdb::WithSeparator(folder) + fileName, buffer, size);
}

// Lists every registered voice whose own parameter file reads and has a VOICENAME. The list is
// kept sorted as it is built, by inserting each entry before the first entry that is not smaller.
int CVoiceDBManager::GetAllVoice(std::vector<tagVoiceEntry>& list)
{
    if (!m_initialised) return QPL_NOT_INITIALISED;
    list.clear();
    CParameterList parameters;
    for (const std::string& voiceID : vdb::ListSubKeys(kVoiceKey)) {
        if (ReadVoiceParameters(voiceID, parameters) != 0) continue;
        const CParameterItem* name = parameters.FindItem("VOICENAME");
        if (name == nullptr) continue;
        tagVoiceEntry entry{voiceID, name->value, GetVoiceNumber(voiceID)};
        // By voice number, then by name ignoring case; a new entry goes before an equal name.
        auto at = std::find_if(list.begin(), list.end(), [&](const tagVoiceEntry& e) {
            return e.voiceNumber > entry.voiceNumber ||
                   (e.voiceNumber == entry.voiceNumber && CompareIgnoringCase(e.voiceName, entry.voiceName) >= 0);
        });
        // For example, [(0,"Zed"), (1,"alto"), (1,"Cora")] with new (1,"bass") inserts before
        // "Cora", since "alto" compares lower and "Cora" higher.
        list.insert(at, std::move(entry));
    }
    return list.empty() ? QPL_EMPTY : QPL_DONE;
}

// Chooses the cell and the file number for a new virtual voice and stores them in the request's
// destination fields. Without a destination, FindEmptyVoiceCell searches starting from
// request.sourceBank. With one, (-1, -1) asks the user through ChooseCell with the source cell
// passed along; otherwise the given cell is used, unless it holds a virtual voice that still
// reads.
int CVoiceDBManager::AllocateVirtualVoice(tagVoiceRequest& request)
{
    int bank = -1;
    int program = -1;
    if (request.destinationGiven == 0) {
        bank = request.sourceBank;
        if (FindEmptyVoiceCell(&bank, &program) != 0) {
            request.number = -1;
            return QPL_OUT_OF_RANGE;
        }
    } else {
        if (request.destinationBank == -1 && request.destinationProgram == -1) {
            if (!ChooseCell("VirtualDB New", request.sourceBank, request.sourceProgram, &bank, &program)) {
                request.number = -1;
                return QPL_OUT_OF_RANGE;
            }
        } else {
            bank = request.destinationBank;
            program = request.destinationProgram;
        }
        // Because the destination is cleared before the checks, each failure in this branch leaves
        // the destination fields at (-1, -1).
        request.destinationBank = -1;
        request.destinationProgram = -1;
        // A cell outside the map is refused before anything is written: a file registered for
        // it could never be reached or deleted again.
        if (!CellInRange(bank, program)) {
            request.number = -1;
            return QPL_OUT_OF_RANGE;
        }
        CParameterList existing;
        if (ReadVirtualVoice(bank, program, existing) == 0) return QPL_OCCUPIED;
    }
    request.destinationBank = bank;
    request.destinationProgram = program;
    // Unlike the expression numbers, only the .vvd file decides here. The lowest n from 1 without
    // a vvoiceN.vvd is taken: with vvoice1.vvd and vvoice3.vvd present, n is 2.
    for (int n = 1; n > 0; ++n) {
        if (!vdb::FileExists(VirtualVoicePath(n))) {
            request.number = n;
            return QPL_DONE;
        }
    }
    request.number = -1;
    return QPL_OUT_OF_RANGE;
}

// Creates vvoiceN.vvd for request.number and points the destination cell at the number. The text
// is request.parameterText when given; otherwise it is a list of only VOICENAME, taken from
// parameterFileName without its last extension. Either way, m_parameters ends up holding the
// parsed text.
int CVoiceDBManager::WriteNewVirtualVoiceFile(tagVoiceRequest& request)
{
    const std::string path = VirtualVoicePath(request.number);
    if (vdb::FileExists(path)) return QPL_OCCUPIED;
    std::string text;
    if (!request.parameterText.empty()) {
        text = request.parameterText;
        m_parameters.Clear();
        m_parameters.Parse(text);
    } else {
        m_parameters.Clear();
        const std::string& file = request.parameterFileName;
        m_parameters.SetValue("VOICENAME", file.substr(0, file.find_last_of('.')));
        text = m_parameters.ToText();
    }
    uint32_t time = 0;
    const int rc = FileWorkerWrite(text.data(), static_cast<uint32_t>(text.size()), kProtectedScrambled, path, &time);
    if (rc != 0) return rc;
    // A map that could not be saved leaves the new voice unreachable: that is a failure too.
    return SetVoiceCell(request.destinationBank, request.destinationProgram, request.number, true);
}

// Records ownership of the number as an empty string value named vvoiceN under the voice's vvoice
// key. Only a result of 1 from RegWriteValue counts as success.
int CVoiceDBManager::RegisterVirtualVoice(const std::string& voiceID, int number)
{
    const std::string key = VvoiceKey(voiceID);
    return RegWriteValue(key.c_str(), VvoiceValueName(number).c_str(), "", 1, cx::REG_SZ) == 1 ? QPL_DONE
                                                                                               : QPL_OUT_OF_RANGE;
}

int CVoiceDBManager::UnregisterVirtualVoice(const std::string& voiceID, int number)
{
    const std::string key = VvoiceKey(voiceID);
    return RegDeleteValueName(key.c_str(), VvoiceValueName(number).c_str()) == cx::ERROR_SUCCESS ? QPL_DONE
                                                                                                  : QPL_OUT_OF_RANGE;
}

// Creates a new virtual voice from a cell's virtual voice, or from request.parameterText when it
// is given, and registers it under its owner. The ID and FORMAT header and the optional new name
// are applied before the text goes into the request, so the file written is the final one. The
// owner is request.ownerVoiceID or, when that is empty, the voice that owns the source cell's
// number.
int CVoiceDBManager::CopyVirtualVoice(int sourceBank, int sourceProgram, tagVoiceRequest& request)
{
    if (!m_initialised) return QPL_NOT_INITIALISED;
    const ChangeScope change(*this, kVoiceMap);
    if (change.Result() != 0) return change.Result();
    request.sourceBank = sourceBank;
    request.sourceProgram = sourceProgram;
    CParameterList list;
    if (!request.parameterText.empty()) {
        list.Parse(request.parameterText);
    } else {
        const int rc = ReadVirtualVoice(sourceBank, sourceProgram, list);
        if (rc != 0) return rc;
    }
    list.SetValueAt(0, "ID", kVirtualVoiceId);
    list.SetValueAt(1, "FORMAT", kVirtualVoiceFormat);
    if (!request.newName.empty()) list.SetValue("VOICENAME", request.newName);
    request.parameterText = list.ToText();

    int rc = AllocateVirtualVoice(request);
    if (rc != 0) return rc;
    rc = WriteNewVirtualVoiceFile(request);
    if (rc != 0) return rc;
    std::string owner = request.ownerVoiceID;
    if (owner.empty()) {
        int sourceNumber = 0;
        GetVoiceCell(sourceBank, sourceProgram, &sourceNumber);
        rc = FindVoiceOfVirtualVoice(sourceNumber, owner);
        if (rc != 0) return rc;
    }
    int number = 0;
    // The number is read back from the destination cell, where WriteNewVirtualVoiceFile has just
    // stored request.number.
    GetVoiceCell(request.destinationBank, request.destinationProgram, &number);
    return RegisterVirtualVoice(owner, number);
}

// Makes a virtual voice from a voice's own parameters, only in the bank that equals its voice
// number: a voice whose Language gives 1 can go only into bank 1. The source (-1, -1) is never
// read, because both the parameter text and the owner are supplied.
int CVoiceDBManager::CreateVirtualVoice(const std::string& voiceID, int bank, int program)
{
    if (!m_initialised) return QPL_NOT_INITIALISED;
    const ChangeScope change(*this, kVoiceMap);
    if (change.Result() != 0) return change.Result();
    CParameterList list;
    const int rc = ReadVoiceParameters(voiceID, list);
    if (rc != 0) return rc;
    if (bank != GetVoiceNumber(voiceID)) return QPL_INVALID;
    tagVoiceRequest request;
    request.destinationGiven = 1;
    request.destinationBank = bank;
    request.destinationProgram = program;
    request.ownerVoiceID = voiceID;
    request.parameterText = list.ToText();
    return CopyVirtualVoice(-1, -1, request);
}

// Tells apart a cell that cannot be read (QPL_OUT_OF_RANGE), an empty cell (QPL_EMPTY) and a
// number whose file is missing (QPL_FILE_MISSING).
int CVoiceDBManager::VirtualVoiceFileExists(int bank, int program) const
{
    int number = 0;
    if (GetVoiceCell(bank, program, &number) != 0) return QPL_OUT_OF_RANGE;
    if (number == 0) return QPL_EMPTY;
    return vdb::FileExists(VirtualVoicePath(number)) ? QPL_DONE : QPL_FILE_MISSING;
}

// Points the destination cell at the source cell's number, so both cells share one virtual voice
// file; nothing is copied on disk. The destination must not hold an existing file and the source
// must hold one. save is passed on to SetVoiceCell.
int CVoiceDBManager::CopyCell(int sourceBank, int sourceProgram, int destinationBank, int destinationProgram,
                              bool save)
{
    if (!m_initialised) return QPL_NOT_INITIALISED;
    const ChangeScope change(*this, kVoiceMap);
    if (change.Result() != 0) return change.Result();
    if (VirtualVoiceFileExists(destinationBank, destinationProgram) == 0) return QPL_OCCUPIED;
    const int rc = VirtualVoiceFileExists(sourceBank, sourceProgram);
    if (rc != 0) return rc;
    int number = 0;
    GetVoiceCell(sourceBank, sourceProgram, &number);
    return SetVoiceCell(destinationBank, destinationProgram, number, save);
}

// Deletes the cell's virtual voice file unless another cell holds the same number. In that case
// QPL_STILL_USED tells the caller to clear only this cell. A file that is already gone counts as
// deleted.
int CVoiceDBManager::DeleteVirtualVoiceFile(int bank, int program)
{
    int number = 0;
    GetVoiceCell(bank, program, &number);
    if (number == 0) return QPL_EMPTY;
    for (int b = 0; b < kMapBanks; ++b) {
        for (int p = 0; p < kMapPrograms; ++p) {
            if ((b != bank || p != program) && m_voiceMap[b][p].number == number) return QPL_STILL_USED;
        }
    }
    const int rc = FileWorkerDelete(VirtualVoicePath(number));
    return rc == QPL_FILE_MISSING ? QPL_DONE : rc;
}

// Clears a cell and, when no other cell shares its number, also deletes the file and the
// registration. Without compulsion, the last occupied cell of a bank is kept: a bank with one
// filled cell gives QPL_LAST_OF_BANK.
int CVoiceDBManager::DeleteVirtualVoice(int bank, int program, bool compulsion)
{
    if (!m_initialised) return QPL_NOT_INITIALISED;
    const ChangeScope change(*this, kVoiceMap);
    if (change.Result() != 0) return change.Result();
    if (!CellInRange(bank, program)) return QPL_OUT_OF_RANGE;
    int count = 0;
    for (int p = 0; p < kMapPrograms; ++p) count += m_voiceMap[bank][p].number != 0 ? 1 : 0;
    if (!compulsion && count <= 1) return QPL_LAST_OF_BANK;
    const int number = m_voiceMap[bank][program].number;
    int rc = DeleteVirtualVoiceFile(bank, program);
    if (rc == QPL_STILL_USED) return SetVoiceCell(bank, program, 0, true);
    if (rc != 0) return rc;
    std::string voiceID;
    rc = FindVoiceOfVirtualVoice(number, voiceID);
    if (rc != 0) return rc;
    rc = UnregisterVirtualVoice(voiceID, number);
    if (rc != 0) return rc;
    return SetVoiceCell(bank, program, 0, true);
}

// Moves by sharing and then deleting. The destination takes the source's number without saving,
// and the source is then deleted without compulsion. Because the destination now shares the
// number, that deletion only clears the source cell and saves the map.
int CVoiceDBManager::MoveVirtualVoice(int sourceBank, int sourceProgram, int destinationBank, int destinationProgram)
{
    if (!m_initialised) return QPL_NOT_INITIALISED;
    const ChangeScope change(*this, kVoiceMap);
    if (change.Result() != 0) return change.Result();
    int previous = 0;
    GetVoiceCell(destinationBank, destinationProgram, &previous);
    int rc = CopyCell(sourceBank, sourceProgram, destinationBank, destinationProgram, false);
    if (rc != 0) return rc;
    rc = DeleteVirtualVoice(sourceBank, sourceProgram, false);
    // A move that fails changes nothing: the destination gets back what it held, so that no later
    // save writes a half-done move.
    if (rc != 0) SetVoiceCell(destinationBank, destinationProgram, previous, false);
    return rc;
}

// Gives QPL_OCCUPIED when a cell of the bank already holds a virtual voice of this voice and the
// voice's parameters still read. Only the first such cell is checked, and cells whose owner cannot
// be found are passed over.
int CVoiceDBManager::FindVoiceInBank(int bank, const std::string& voiceID)
{
    if (bank < 0 || bank >= kMapBanks) return QPL_OUT_OF_RANGE;
    for (int p = 0; p < kMapPrograms; ++p) {
        const int number = m_voiceMap[bank][p].number;
        std::string owner;
        if (number == 0 || FindVoiceOfVirtualVoice(number, owner) != 0) continue;
        if (!CParameterList::NamesEqual(owner, voiceID)) continue;
        CParameterList list;
        return ReadVoiceParameters(owner, list) == 0 ? QPL_OCCUPIED : QPL_DONE;
    }
    return QPL_DONE;
}

// Moves the voice's database file and then its parameter file from request.sourceFolder into the
// voice's folder under m_voiceDir. On success, request.sourceFolder is pointed at that folder. If
// the second move fails, the first is undone and a voice folder left empty is removed.
int CVoiceDBManager::MoveVoiceFiles(tagVoiceRequest& request)
{
    const std::string folder = m_voiceDir + request.voiceID + "/";
    const int made = MakeFolderChain(folder);
    if (made != 0 && made != 13) return made;
    const std::string source = vdb::WithSeparator(request.sourceFolder);
    const std::string names[2] = {request.databaseFileName, request.parameterFileName};
    for (int i = 0; i < 2; ++i) {
        const std::string from = source + names[i];
        const std::string to = folder + names[i];
        // Files the installer left in the voice folder itself are already in place: deleting the
        // "existing" file first would delete the only copy.
        if (vdb::IsSameFile(from, to)) continue;
        if (vdb::FileExists(to)) FileWorkerDelete(to);
        if (!vdb::MoveFileReplacing(from, to)) {
            // The database moved before goes back where the installer left it.
            if (i == 1 && !vdb::IsSameFile(source + names[0], folder + names[0])) {
                vdb::MoveFileReplacing(folder + names[0], source + names[0]);
            }
            std::vector<std::string> left;
            if (vdb::ListFiles(folder, left) && left.empty()) RemoveFolder(folder, false);
            return QPL_COPY_FAILED;
        }
    }
    request.sourceFolder = folder;
    return QPL_DONE;
}

// Installs a voice from the installer's folder. It checks the arguments and the registration key,
// finds baseName.ddb and baseName.vvd, and requires an ID in the parameter file, all before
// anything on disk changes. It then moves the files, takes a cell starting from the voice's bank,
// and writes and registers the virtual voice. A failed allocation undoes the move.
int CVoiceDBManager::AddVoice(const std::string& sourceFolder, const std::string& baseName, const std::string& voiceID)
{
    if (!m_initialised) return QPL_NOT_INITIALISED;
    const ChangeScope change(*this, kVoiceMap);
    if (change.Result() != 0) return change.Result();
    if (sourceFolder.empty() || baseName.empty() || voiceID.empty()) return QPL_INVALID;
    if (!vdb::KeyExists(VoiceKey(voiceID))) return QPL_EMPTY;

    tagVoiceRequest request;
    request.sourceFolder = sourceFolder;
    request.voiceID = voiceID;
    int rc = LookUpFile(sourceFolder, (baseName + ".ddb").c_str(), &request.databaseFileName, nullptr);
    if (rc != 0) return rc;
    rc = LookUpFile(sourceFolder, (baseName + ".vvd").c_str(), &request.parameterFileName, nullptr);
    if (rc != 0) return rc;
    std::string text;
    uint32_t time = 0;
    rc = FileWorkerRead(text, kSourceScrambled, vdb::WithSeparator(sourceFolder) + request.parameterFileName, &time);
    if (rc != 0) return rc;
    CParameterList list(text.c_str());
    if (list.FindItem("ID") == nullptr) return QPL_INVALID;

    EnsureVoiceFolder();
    const int voiceNumber = GetVoiceNumber(voiceID);
    rc = FindVoiceInBank(voiceNumber, voiceID);
    if (rc != 0) return rc;
    // Earlier registrations of the voice are dropped, so it ends up registered only for the
    // virtual voice made below.
    RegDeleteKeyPath(VvoiceKey(voiceID).c_str());

    const std::string originalFolder = vdb::WithSeparator(sourceFolder);
    rc = MoveVoiceFiles(request);
    if (rc != 0) return rc;
    // MoveVoiceFiles has replaced request.sourceFolder with the voice folder, which is why the
    // original folder was kept above for undoing.
    const std::string voiceFolder = request.sourceFolder;

    // Without a destination, FindEmptyVoiceCell searches starting from the voice's own bank.
    request.destinationGiven = 0;
    request.sourceBank = voiceNumber;
    rc = AllocateVirtualVoice(request);
    if (rc != 0) {
        // The voice's files go back to the installer's folder before the voice folder goes.
        for (const std::string& name : {request.databaseFileName, request.parameterFileName}) {
            if (!vdb::IsSameFile(originalFolder + name, voiceFolder + name)) {
                vdb::MoveFileReplacing(voiceFolder + name, originalFolder + name);
            }
        }
        if (!vdb::IsSameFile(originalFolder, voiceFolder)) RemoveFolder(voiceFolder, false);
        return rc;
    }

    // VOICEIDSTR is the last component of the voice folder. The trailing separator is cut first
    // because filename() of a path ending in one is empty: ".../voices/tenor/" gives "tenor".
    list.SetValue("VOICEIDSTR", fs::path(voiceFolder.substr(0, voiceFolder.size() - 1)).filename().string());
    request.parameterText = list.ToText();
    rc = WriteNewVirtualVoiceFile(request);
    if (rc != 0) return rc;
    return RegisterVirtualVoice(voiceID, request.number);
}

// Removes a voice. Each virtual voice registered under it is deleted from every cell holding its
// number, or only unregistered when no cell holds it. The map is then checked, and the voice's
// vvoice key and folder are removed.
int CVoiceDBManager::DeleteVoice(const std::string& voiceID)
{
    if (!m_initialised) return QPL_NOT_INITIALISED;
    const ChangeScope change(*this, kVoiceMap);
    if (change.Result() != 0) return change.Result();
    if (voiceID.empty()) return QPL_INVALID;
    if (!vdb::KeyExists(VoiceKey(voiceID))) return QPL_EMPTY;

    const std::string key = VvoiceKey(voiceID);
    std::string name;
    // Value names are read by index on each pass, because removing values during the walk changes
    // what each index names.
    for (unsigned index = 0; vdb::ValueNameAt(key, index, name);) {
        const int number = vdb::NumberAfterPrefix(name, kVvoicePrefix);
        if (name.size() <= std::strlen(kVvoicePrefix) ||
            !CParameterList::NamesEqual(std::string_view(name).substr(0, 6), kVvoicePrefix)) {
            ++index;
            continue;
        }
        bool held = false;
        for (int b = 0; b < kMapBanks; ++b) {
            for (int p = 0; p < kMapPrograms; ++p) {
                // Cells are deleted with compulsion, so a bank's last cell goes too. When several
                // cells share the number, the earlier ones are only cleared, and the last one
                // deletes the file and the registration.
                if (number == 0 || m_voiceMap[b][p].number != number) continue;
                held = true;
                const int rc = DeleteVirtualVoice(b, p, true);
                if (rc != 0) return rc;
            }
        }
        if (!held) UnregisterVirtualVoice(voiceID, number);
        // Removing the registration moves the enumeration on; a value that stays (it could not
        // be removed, or it names no number) is passed over so the loop always ends.
        std::string now;
        if (vdb::ValueNameAt(key, index, now) && now == name) ++index;
    }
    CheckVoiceMap(true);
    RegDeleteKeyPath(key.c_str());
    RemoveFolder(m_voiceDir + voiceID, false);
    return QPL_DONE;
}
