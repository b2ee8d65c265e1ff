// The exports of the voice database manager library (libQPL.so): the library's one manager, its
// voice and parameter tables and its expression item table, and the 30 QPL_ functions over
// them. Each call holds the manager's call lock for its whole request, so that callers on
// several threads never interleave inside the manager (its maps and the file worker's slot).
#include "voicedb/QPL.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "voicedb/ExpInfoDocument.h"
#include "voicedb/ExpItemTable.h"
#include "voicedb/VoiceDBManager.h"
#include "voicedb/common/ModuleBuildDate.h"
#include "voicedb/gui/VirtualDBDlg.h"

namespace {

// A table of rows handed out to callers: the rows and every text in them are copies that the
// table owns until it is rebuilt (a deque never moves the texts it holds).
template <class Row>
class CRowTable {
public:
    // Keeps one extra value-initialised row after the real ones as the terminator: 3 rows asked
    // for give 4, the last with null texts.
    void Rebuild(size_t rows)
    {
        // Clearing the texts frees every pointer handed out from the previous build, so callers
        // must copy before the next call.
        m_texts.clear();
        m_rows.assign(rows + 1, Row{});
    }
    char* Keep(const std::string& text)
    {
        // push_back on a deque keeps earlier elements in place, so data() pointers from earlier
        // Keep calls stay valid.
        m_texts.push_back(text);
        return m_texts.back().data();
    }
    std::vector<Row>& Rows() { return m_rows; }

private:
    std::vector<Row> m_rows;
    std::deque<std::string> m_texts;
};

struct CLibraryState {
    CVoiceDBManager manager;
    CRowTable<QPLVoiceRow> voiceRows;
    QPLVoiceTable voiceTable{0, nullptr, 0};
    CRowTable<QPLParameterRow> parameterRows;
    QPLParameterTable parameterTable{0, nullptr, 0};
    CExpItemTable expItems;
    std::string versionText;
};

CLibraryState& State()
{
    // A function-local static: built on the first call from any export and shared by all of them
    // for the library's lifetime.
    static CLibraryState state;
    return state;
}

CVoiceDBManager& Manager()
{
    return State().manager;
}

using CallGuard = std::lock_guard<std::recursive_mutex>;

std::string Text(const char* text)
{
    return text != nullptr ? std::string(text) : std::string();
}

// Refills the parameter table from a list; the list must not be empty.
QPLParameterTable* FillParameterTable(CParameterList& list)
{
    CLibraryState& s = State();
    const unsigned count = list.GetCount();
    s.parameterRows.Rebuild(count);
    for (unsigned i = 0; i < count; ++i) {
        const CParameterItem* item = list.GetItem(i);
        // Both texts are copied into the table, so the rows do not depend on the list, which the
        // caller destroys after this returns.
        s.parameterRows.Rows()[i].name = s.parameterRows.Keep(item->name);
        s.parameterRows.Rows()[i].value = s.parameterRows.Keep(item->value);
    }
    s.parameterTable.reserved = 0;
    s.parameterTable.rows = s.parameterRows.Rows().data();
    // The count includes the terminating row: 5 parameters give rowCount 6.
    s.parameterTable.rowCount = static_cast<int32_t>(count + 1);
    return &s.parameterTable;
}

// The shared end of QPL_GetVoiceParameters and QPL_GetVirtualVoiceParameters.
int HandOutParameters(int rc, CParameterList& list, QPLParameterTable** out)
{
    // A manager failure passes through unchanged and *out stays null, as the callers set it.
    if (rc != 0) return rc;
    if (list.GetCount() == 0) {
        *out = &State().parameterTable;  // left as it was; not to be read
        return QPL_EMPTY;
    }
    *out = FillParameterTable(list);
    return QPL_DONE;
}

int StampOnSuccess(int rc)
{
    // Only a successful change writes the update stamp; failed requests leave it as it was.
    if (rc == 0) Manager().StampUpdate();
    return rc;
}

}  // namespace

extern "C" {

QPL_API int QPL_Init(void)
{
    CallGuard guard(Manager().CallLock());
    return Manager().Init();
}

QPL_API void QPL_Delete(void) {}

QPL_API const char* QPL_GetVersionString(void)
{
    CallGuard guard(Manager().CallLock());
    // Answers null before Init; otherwise the text is stored in the library state and stays valid
    // until the next call.
    if (!Manager().IsInitialised()) return nullptr;
    char text[96];
    std::snprintf(text, sizeof text, "Version 0.0.2.0 Bult %s", GetModuleBuildDate());
    State().versionText = text;
    return State().versionText.c_str();
}

QPL_API unsigned char QPL_ActivateDialog(QPLWindow parent, int* x, int* y)
{
    // The call lock is not held here: the dialog takes it for each of its own requests, and
    // other threads go on calling the library while the dialog is open.
    if (!Manager().IsInitialised() || parent == nullptr) return 0;
    return ActivateVirtualDBDialog(Manager(), parent, x, y) ? 1 : 0;
}

QPL_API int QPL_AddVoice(const char* sourceFolder, const char* baseName, const char* voiceID)
{
    CallGuard guard(Manager().CallLock());
    const std::string source = Text(sourceFolder), base = Text(baseName), id = Text(voiceID);
    // The voice is added while holding the manager's edit lock, inside the call lock.
    return Manager().RunEditLocked([&] { return Manager().AddVoice(source, base, id); });
}

QPL_API int QPL_DeleteVoice(const char* voiceID)
{
    CallGuard guard(Manager().CallLock());
    const std::string id = Text(voiceID);
    return Manager().RunEditLocked([&] { return Manager().DeleteVoice(id); });
}

QPL_API int QPL_GetVoice(int bank, int program, char* buffer, unsigned size)
{
    CallGuard guard(Manager().CallLock());
    Manager().RefreshVoiceMap();
    return Manager().GetVoice(bank, program, buffer, size);
}

QPL_API int QPL_GetAllVoice(QPLVoiceTable** out)
{
    // A null out is rejected before the call lock is taken; otherwise *out is null until the table
    // is filled.
    if (out == nullptr) return QPL_INVALID;
    *out = nullptr;
    CallGuard guard(Manager().CallLock());
    Manager().RefreshVoiceMap();
    std::vector<tagVoiceEntry> list;
    // A manager failure is treated as an empty voice list, so it ends as QPL_EMPTY rather than
    // with the manager's code.
    if (Manager().GetAllVoice(list) != 0) list.clear();
    CLibraryState& s = State();
    // The table is rebuilt even when empty: it then holds only the terminating row and rowCount is
    // 1, while *out stays null.
    s.voiceRows.Rebuild(list.size());
    s.voiceTable.reserved = 0;
    s.voiceTable.rows = s.voiceRows.Rows().data();
    s.voiceTable.rowCount = static_cast<int32_t>(list.size() + 1);
    if (list.empty()) return QPL_EMPTY;
    for (size_t i = 0; i < list.size(); ++i) {
        QPLVoiceRow& row = s.voiceRows.Rows()[i];
        row.voiceID = s.voiceRows.Keep(list[i].voiceID);
        row.voiceName = s.voiceRows.Keep(list[i].voiceName);
        row.voiceNumber = list[i].voiceNumber;
    }
    *out = &s.voiceTable;
    return QPL_DONE;
}

QPL_API int QPL_GetVoiceParameters(int bank, int program, QPLParameterTable** out)
{
    if (out == nullptr) return QPL_INVALID;
    *out = nullptr;
    CallGuard guard(Manager().CallLock());
    // Unlike the virtual voice reads, this one answers QPL_NOT_INITIALISED before touching the
    // voice map.
    if (!Manager().IsInitialised()) return QPL_NOT_INITIALISED;
    Manager().RefreshVoiceMap();
    CParameterList list;
    const int rc = Manager().GetVoiceParameters(bank, program, list);
    return HandOutParameters(rc, list, out);
}

QPL_API int QPL_CreateVirtualVoice(const char* voiceID, int bank, int program)
{
    CallGuard guard(Manager().CallLock());
    Manager().RefreshVoiceMap();
    return StampOnSuccess(Manager().CreateVirtualVoice(Text(voiceID), bank, program));
}

QPL_API int QPL_CopyVirtualVoice(int sourceBank, int sourceProgram, int destinationBank, int destinationProgram,
                                 const char* name)
{
    CallGuard guard(Manager().CallLock());
    Manager().RefreshVoiceMap();
    tagVoiceRequest request;
    // A destination counts only when both bank and program are not -1: (-1, 5) or (3, -1) leave
    // the request without one.
    request.destinationGiven = destinationBank != -1 && destinationProgram != -1 ? 1 : 0;
    if (request.destinationGiven != 0) {
        request.destinationBank = destinationBank;
        request.destinationProgram = destinationProgram;
    }
    // A null name leaves the request's name as it was constructed.
    if (name != nullptr) request.newName = name;
    return StampOnSuccess(Manager().CopyVirtualVoice(sourceBank, sourceProgram, request));
}

QPL_API int QPL_GetVirtualVoiceParameters(int bank, int program, QPLParameterTable** out)
{
    if (out == nullptr) return QPL_INVALID;
    *out = nullptr;
    CallGuard guard(Manager().CallLock());
    Manager().RefreshVoiceMap();
    CParameterList list;
    const int rc = Manager().ReadVirtualVoice(bank, program, list);
    return HandOutParameters(rc, list, out);
}

QPL_API int QPL_SetVirtualVoiceParameters(int bank, int program, const QPLParameterTable* table)
{
    CallGuard guard(Manager().CallLock());
    Manager().RefreshVoiceMap();
    CParameterList list;
    if (table != nullptr && table->rows != nullptr) {
        // Rows are read up to the first one with a null name, which is the terminator
        // FillParameterTable builds. A null table or null rows write an empty list.
        for (const QPLParameterRow* row = table->rows; row->name != nullptr; ++row) {
            // A null value is written as the empty string.
            list.SetValue(row->name, row->value != nullptr ? row->value : "");
        }
    }
    return StampOnSuccess(Manager().WriteVirtualVoice(bank, program, list));
}

QPL_API int QPL_MoveVirtualVoice(int sourceBank, int sourceProgram, int destinationBank, int destinationProgram)
{
    CallGuard guard(Manager().CallLock());
    Manager().RefreshVoiceMap();
    return StampOnSuccess(Manager().MoveVirtualVoice(sourceBank, sourceProgram, destinationBank, destinationProgram));
}

QPL_API int QPL_GetVirtualVoiceName(int bank, int program, char* buffer, unsigned size)
{
    CallGuard guard(Manager().CallLock());
    Manager().RefreshVoiceMap();
    const char* name = Manager().GetVirtualVoiceName(bank, program);
    // A null buffer and a cell without a name both answer QPL_OUT_OF_RANGE.
    if (name == nullptr || buffer == nullptr) return QPL_OUT_OF_RANGE;
    const size_t length = std::strlen(name);
    // The name and its terminating zero must fit: "Alto" needs a size of at least 5, and size 4
    // answers QPL_OUT_OF_RANGE without writing.
    if (length >= size) return QPL_OUT_OF_RANGE;
    std::memcpy(buffer, name, length + 1);
    return QPL_DONE;
}

QPL_API int QPL_SetVirtualVoiceName(int bank, int program, const char* name)
{
    CallGuard guard(Manager().CallLock());
    Manager().RefreshVoiceMap();
    CParameterList list;
    const int rc = Manager().ReadVirtualVoice(bank, program, list);
    // A missing voice file is accepted, so the name is written from whatever list the read left;
    // any other read error is returned unchanged.
    if (rc != 0 && rc != QPL_FILE_MISSING) return rc;
    // The whole list read above is written back with only VOICENAME replaced, so the cell's other
    // parameters are kept.
    list.SetValue("VOICENAME", Text(name));  // a null name is an empty one, as everywhere
    return StampOnSuccess(Manager().WriteVirtualVoice(bank, program, list));
}

QPL_API int QPL_DeleteVirtualVoice(int bank, int program)
{
    CallGuard guard(Manager().CallLock());
    Manager().RefreshVoiceMap();
    // The false and true arguments are all that tell this export from
    // QPL_DeleteVirtualVoiceCompulsion.
    return StampOnSuccess(Manager().DeleteVirtualVoice(bank, program, false));
}

QPL_API int QPL_DeleteVirtualVoiceCompulsion(int bank, int program)
{
    CallGuard guard(Manager().CallLock());
    Manager().RefreshVoiceMap();
    return StampOnSuccess(Manager().DeleteVirtualVoice(bank, program, true));
}

QPL_API int QPL_BackupAllVoice(void)
{
    CallGuard guard(Manager().CallLock());
    return Manager().BackupAllVoice();
}

QPL_API int QPL_UndoAllVoice(int restore)
{
    int rc = 0;
    {
        CallGuard guard(Manager().CallLock());
        rc = Manager().UndoAllVoice(restore);
        // Only the low byte of restore is tested: 1 and 0x101 stamp the update, while 0 or 2
        // return at once without stamping.
        if (rc != 0 || (restore & 0xFF) != 1) return rc;
        // The call lock is released at the end of this block, so other threads can call in during
        // the wait below.
        Manager().StampUpdate();
    }
    // Other processes' change watches see the stamp before the caller goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return rc;
}

QPL_API int QPL_AddExp(int bank, int program, const char* sourceFolder, const char* name)
{
    CallGuard guard(Manager().CallLock());
    return Manager().AddExp(bank, program, Text(sourceFolder), Text(name));
}

QPL_API int QPL_DeleteExp(const char* name)
{
    CallGuard guard(Manager().CallLock());
    return Manager().DeleteExp(Text(name));
}

QPL_API int QPL_GetExpDB(int bank, int program, char* buffer, unsigned size)
{
    CallGuard guard(Manager().CallLock());
    return Manager().GetExpDB(bank, program, buffer, size);
}

QPL_API int QPL_GetVirtualExpInfo(int bank, int program, QPLExpInfo* out)
{
    if (out == nullptr) return QPL_INVALID;
    CallGuard guard(Manager().CallLock());
    CExpInfoDocument document;
    int rc = Manager().GetVirtualExpInfo(bank, program, document);
    if (rc != 0) return rc;
    // The document's items are loaded into the library's item table, and the info handed out is
    // taken from that table.
    rc = State().expItems.Fill(document);
    if (rc != 0) return rc;
    *out = State().expItems.TakeInfo();
    return QPL_DONE;
}

QPL_API int QPL_GetVirtualExpItems(int category, int bank, int program, QPLExpItems* out)
{
    if (out == nullptr) return QPL_INVALID;
    CallGuard guard(Manager().CallLock());
    QPLExpInfo info = nullptr;
    // This call takes the call lock a second time on the same thread, which the recursive mutex
    // allows.
    const int rc = QPL_GetVirtualExpInfo(bank, program, &info);
    if (rc != 0) return rc;
    // The item is allocated with std::malloc, handed to the caller, and later given back through
    // QPL_DeleteVirtualExpItems.
    return CExpItemTable::TakeItem(info, category, out, std::malloc);
}

QPL_API int QPL_SetVirtualExpItemCaption(int category, int bank, int program, int index, const char* caption)
{
    CallGuard guard(Manager().CallLock());
    return Manager().SetVirtualExpItemCaption(category, bank, program, index, Text(caption));
}

QPL_API int QPL_CreateVirtualExpItem(int category, int bank, int program, int itemNumber, const char* text1,
                                     const char* file, const char* caption, const char* text4, const char* text5)
{
    CallGuard guard(Manager().CallLock());
    return Manager().CreateVirtualExpItem(category, bank, program, itemNumber, Text(text1), Text(file), Text(caption),
                                          Text(text4), Text(text5));
}

QPL_API int QPL_DeleteVirtualExpItem(int category, int bank, int program, int index)
{
    CallGuard guard(Manager().CallLock());
    return Manager().DeleteVirtualExpItem(category, bank, program, index);
}

QPL_API int QPL_DeleteVirtualExpItems(QPLExpItems items)
{
    // No call lock is taken here: freeing works only on the handle given and does not touch the
    // manager.
    CExpItemTable::FreeItem(items);
    return QPL_DONE;
}

QPL_API int QPL_DeleteVirtualExpInfo(QPLExpInfo info)
{
    CExpItemTable::FreeInfo(info);
    return QPL_DONE;
}

}  // extern "C"
