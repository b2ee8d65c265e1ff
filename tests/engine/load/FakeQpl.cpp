// A stand-in voice database manager library for the engine's loading tests: the manager's C
// entry points answering from tables that the test fills through the FakeQpl_ controls. Builds of
// it that lack one entry point come from a linker version script. Tables handed out are counted so
// that a test sees each handed back exactly once.
#include "voicedb/QplTypes.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// text4 empty means none; FillItem hands it out as null.
struct Record {
    std::string text1;
    std::string text4;
};

// QPL_GetVirtualExpItems returns the first section whose category matches.
struct Section {
    int category = 0;
    std::string name;
    std::vector<Record> records;
};

using Cell = std::pair<int, int>;

// Tables are keyed by (bank, program).
struct State {
    std::mutex lock;
    std::map<Cell, std::string> voices, expressions, names;
    std::map<Cell, std::vector<Section>> sections;
    int initCalls = 0;
    int pathCalls = 0;
    std::set<void*> handedOut;  // info cells and items not yet handed back
    // Marks which handed-out pointers are info cells (a pointer to an item array) rather than
    // single items, so FakeQpl_FreeAll frees each the right way.
    std::set<void*> infoCells;
};

State& S()
{
    // A function-local static, built on first use, so any entry point called first finds the state
    // ready.
    static State state;
    return state;
}

char* Copy(const std::string& text)
{
    // Copies the terminating NUL too, hence size + 1.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void FillItem(QPLExpItem& item, const Section& section)
{
    item.category = section.category;
    item.recordCount = static_cast<int32_t>(section.records.size());
    item.name = Copy(section.name);
    // Allocates one zeroed record more than needed; FreeItem still walks only recordCount records.
    item.records = static_cast<QPLExpRecord*>(std::calloc(section.records.size() + 1, sizeof(QPLExpRecord)));
    for (size_t k = 0; k < section.records.size(); ++k) {
        QPLExpRecord& record = item.records[k];
        // Record numbers start at 1 and follow the section's record order.
        record.number = static_cast<int32_t>(k + 1);
        record.text1 = Copy(section.records[k].text1);
        record.text4 = section.records[k].text4.empty() ? nullptr : Copy(section.records[k].text4);
        record.flag = 1;
    }
}

void FreeItem(QPLExpItem& item)
{
    for (int32_t k = 0; k < item.recordCount; ++k) {
        std::free(item.records[k].text1);
        std::free(item.records[k].text4);
    }
    std::free(item.records);
    std::free(item.name);
}

// Returns 1 for a bank or program outside 0–127 and 7 for an unregistered cell. Returns 8 for a
// null buffer or one too small: a 10-character path needs a size of at least 11. Returns 0 once
// the path and its NUL are copied.
int CopyPath(const std::map<Cell, std::string>& table, int bank, int program, char* buffer, unsigned size)
{
    if (bank < 0 || bank > 127 || program < 0 || program > 127) {
        return 1;
    }
    auto it = table.find({bank, program});
    if (it == table.end()) {
        return 7;
    }
    if (buffer == nullptr || it->second.size() >= size) {
        return 8;
    }
    std::memcpy(buffer, it->second.c_str(), it->second.size() + 1);
    return 0;
}

}  // namespace

// ---- controls for the tests ----

FAKE_EXPORT void FakeQpl_Reset()
{
    // handedOut and infoCells are left as they are, so tables still out before a reset keep
    // counting in FakeQpl_TablesOut.
    std::lock_guard<std::mutex> guard(S().lock);
    S().voices.clear();
    S().expressions.clear();
    S().names.clear();
    S().sections.clear();
    S().initCalls = 0;
    S().pathCalls = 0;
}

FAKE_EXPORT void FakeQpl_SetVoice(int bank, int program, const char* path)
{
    std::lock_guard<std::mutex> guard(S().lock);
    // A null path unregisters the cell.
    if (path == nullptr) {
        S().voices.erase({bank, program});
    } else {
        S().voices[{bank, program}] = path;
    }
}

FAKE_EXPORT void FakeQpl_SetExpDB(int bank, int program, const char* path)
{
    std::lock_guard<std::mutex> guard(S().lock);
    if (path == nullptr) {
        S().expressions.erase({bank, program});
    } else {
        S().expressions[{bank, program}] = path;
    }
}

FAKE_EXPORT void FakeQpl_SetVirtualVoiceName(int bank, int program, const char* name)
{
    std::lock_guard<std::mutex> guard(S().lock);
    S().names[{bank, program}] = name;
}

// Appends a section of a virtual expression: names[0..count) become the records' text1, text4
// (may be null) every record's text4.
FAKE_EXPORT void FakeQpl_AddSection(int bank, int program, int category, const char* sectionName, int count,
                                    const char* const* names, const char* text4)
{
    std::lock_guard<std::mutex> guard(S().lock);
    Section section;
    section.category = category;
    section.name = sectionName;
    for (int k = 0; k < count; ++k) {
        // A null text4 is stored as empty, which FillItem hands out as null.
        section.records.push_back({names[k], text4 != nullptr ? text4 : ""});
    }
    // Sections keep the order they were added in, which becomes the item order in the info table.
    S().sections[{bank, program}].push_back(std::move(section));
}

FAKE_EXPORT int FakeQpl_InitCalls()
{
    return S().initCalls;
}

FAKE_EXPORT int FakeQpl_PathCalls()
{
    return S().pathCalls;
}

FAKE_EXPORT int FakeQpl_TablesOut()
{
    std::lock_guard<std::mutex> guard(S().lock);
    return static_cast<int>(S().handedOut.size());
}

// Frees every table not handed back (for builds that cannot take them back).
FAKE_EXPORT void FakeQpl_FreeAll()
{
    std::lock_guard<std::mutex> guard(S().lock);
    // For an info cell, every item up to the zeroed one (null name) is freed, then the array, then
    // the cell. A single item has its contents freed and then itself.
    for (void* table : S().handedOut) {
        if (S().infoCells.count(table) != 0) {
            auto info = static_cast<QPLExpInfo>(table);
            for (QPLExpItem* item = *info; item->name != nullptr; ++item) {
                FreeItem(*item);
            }
            std::free(*info);
        } else {
            FreeItem(*static_cast<QPLExpItem*>(table));
        }
        std::free(table);
    }
    S().handedOut.clear();
    S().infoCells.clear();
}

// ---- the manager's entry points ----

FAKE_EXPORT int QPL_Init()
{
    ++S().initCalls;
    return 0;
}

FAKE_EXPORT void QPL_Delete() {}

FAKE_EXPORT const char* QPL_GetVersionString()
{
    return "Version 0.0.2.0 Bult fake";
}

FAKE_EXPORT unsigned char QPL_ActivateDialog(void* parent, int*, int*)
{
    // Succeeds only when given a parent.
    return parent != nullptr ? 1 : 0;
}

FAKE_EXPORT int QPL_AddVoice(const char*, const char*, const char*)
{
    return -3;
}

FAKE_EXPORT int QPL_DeleteVoice(const char*)
{
    return -3;
}

FAKE_EXPORT int QPL_GetVoice(int bank, int program, char* buffer, unsigned size)
{
    std::lock_guard<std::mutex> guard(S().lock);
    // Counts every query, found or not, so a full pass over 128 × 128 cells adds 16384.
    ++S().pathCalls;
    return CopyPath(S().voices, bank, program, buffer, size);
}

FAKE_EXPORT int QPL_GetExpDB(int bank, int program, char* buffer, unsigned size)
{
    std::lock_guard<std::mutex> guard(S().lock);
    ++S().pathCalls;
    return CopyPath(S().expressions, bank, program, buffer, size);
}

FAKE_EXPORT int QPL_GetAllVoice(QPLVoiceTable** out)
{
    *out = nullptr;
    return 7;
}

FAKE_EXPORT int QPL_GetVoiceParameters(int, int, QPLParameterTable** out)
{
    *out = nullptr;
    return 7;
}

FAKE_EXPORT int QPL_CreateVirtualVoice(const char*, int, int)
{
    return -3;
}

FAKE_EXPORT int QPL_CopyVirtualVoice(int, int, int, int, const char*)
{
    return 1;
}

FAKE_EXPORT int QPL_GetVirtualVoiceParameters(int bank, int program, QPLParameterTable** out)
{
    // One static table is shared by all callers. Row 0's value points into the stored name, so it
    // stays valid only until that name is replaced or reset. Row 1 is all nulls.
    static QPLParameterRow rows[2] = {{const_cast<char*>("VOICENAME"), nullptr}, {nullptr, nullptr}};
    static QPLParameterTable table = {0, rows, 2};
    std::lock_guard<std::mutex> guard(S().lock);
    auto it = S().names.find({bank, program});
    if (it == S().names.end()) {
        *out = nullptr;
        return 7;
    }
    rows[0].value = const_cast<char*>(it->second.c_str());
    *out = &table;
    return 0;
}

FAKE_EXPORT int QPL_SetVirtualVoiceParameters(int, int, const QPLParameterTable*)
{
    return 1;
}

FAKE_EXPORT int QPL_MoveVirtualVoice(int, int, int, int)
{
    return 1;
}

FAKE_EXPORT int QPL_GetVirtualVoiceName(int bank, int program, char* buffer, unsigned size)
{
    std::lock_guard<std::mutex> guard(S().lock);
    auto it = S().names.find({bank, program});
    // The name must fit together with its NUL; otherwise 1 is returned and the buffer is left
    // untouched.
    if (it == S().names.end() || it->second.size() >= size) {
        return 1;
    }
    std::memcpy(buffer, it->second.c_str(), it->second.size() + 1);
    return 0;
}

FAKE_EXPORT int QPL_SetVirtualVoiceName(int, int, const char*)
{
    return 1;
}

FAKE_EXPORT int QPL_DeleteVirtualVoice(int, int)
{
    return 1;
}

FAKE_EXPORT int QPL_DeleteVirtualVoiceCompulsion(int, int)
{
    return 1;
}

FAKE_EXPORT int QPL_BackupAllVoice()
{
    return 0;
}

FAKE_EXPORT int QPL_UndoAllVoice(int)
{
    return 7;
}

FAKE_EXPORT int QPL_AddExp(int, int, const char*, const char*)
{
    return -3;
}

FAKE_EXPORT int QPL_DeleteExp(const char*)
{
    return -3;
}

FAKE_EXPORT int QPL_GetVirtualExpInfo(int bank, int program, QPLExpInfo* out)
{
    std::lock_guard<std::mutex> guard(S().lock);
    auto it = S().sections.find({bank, program});
    if (it == S().sections.end()) {
        return 7;
    }
    const std::vector<Section>& sections = it->second;
    // One extra zeroed item, whose name is null, ends the array for the loops that free it.
    auto* items = static_cast<QPLExpItem*>(std::calloc(sections.size() + 1, sizeof(QPLExpItem)));
    for (size_t i = 0; i < sections.size(); ++i) {
        FillItem(items[i], sections[i]);
    }
    // The caller receives a malloc'd cell holding the array pointer. That cell is what is tracked,
    // and it must come back through QPL_DeleteVirtualExpInfo.
    auto cell = static_cast<QPLExpInfo>(std::malloc(sizeof(QPLExpItem*)));
    *cell = items;
    S().handedOut.insert(cell);
    S().infoCells.insert(cell);
    *out = cell;
    return 0;
}

FAKE_EXPORT int QPL_GetVirtualExpItems(int category, int bank, int program, QPLExpItems* out)
{
    std::lock_guard<std::mutex> guard(S().lock);
    auto it = S().sections.find({bank, program});
    if (it == S().sections.end()) {
        return 7;
    }
    // Later sections with the same category are never returned.
    for (const Section& section : it->second) {
        if (section.category == category) {
            auto* item = static_cast<QPLExpItem*>(std::calloc(1, sizeof(QPLExpItem)));
            FillItem(*item, section);
            S().handedOut.insert(item);
            *out = item;
            return 0;
        }
    }
    return 7;
}

FAKE_EXPORT int QPL_SetVirtualExpItemCaption(int, int, int, int, const char*)
{
    return 7;
}

FAKE_EXPORT int QPL_CreateVirtualExpItem(int, int, int, int, const char*, const char*, const char*, const char*,
                                         const char*)
{
    return 7;
}

FAKE_EXPORT int QPL_DeleteVirtualExpItem(int, int, int, int)
{
    return 7;
}

FAKE_EXPORT int QPL_DeleteVirtualExpItems(QPLExpItems items)
{
    std::lock_guard<std::mutex> guard(S().lock);
    // erase returns 0 for a pointer never handed out or already handed back, so such a pointer
    // gets -3 and nothing is freed.
    if (S().handedOut.erase(items) == 0) {
        return -3;  // not handed out, or handed back already
    }
    FreeItem(*items);
    std::free(items);
    return 0;
}

FAKE_EXPORT int QPL_DeleteVirtualExpInfo(QPLExpInfo info)
{
    std::lock_guard<std::mutex> guard(S().lock);
    if (S().handedOut.erase(info) == 0) {
        return -3;
    }
    // Dropped from infoCells as well, so the two sets stay in step.
    S().infoCells.erase(info);
    for (QPLExpItem* item = *info; item->name != nullptr; ++item) {
        FreeItem(*item);
    }
    std::free(*info);
    std::free(info);
    return 0;
}
