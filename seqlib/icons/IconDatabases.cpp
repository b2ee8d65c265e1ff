/*
 * Implements four databases. The dynamics model icons are listed in "AiconDB.def" and read from
 * preset files; the user dynamics icons are kept in "User.def" and written back; note and vibrato
 * icons come from the voice database manager's virtual expression items, with user items
 * registered there; and singers' names and voice parameters are read from the manager. Icons sit
 * in vectors per articulation, where variation v is at index v−1 and user variations are indexed
 * by their low 15 bits. Each icon's button picture is kept by the base class under the icon's id,
 * so adding or dropping an icon also sets or removes its button.
 */
#include "seqlib/icons/IconDatabases.h"

#include <QtGui/QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/UserFolders.h"
#include "seqlib/icons/IconVibrato.h"
#include "seqlib/icons/QplEntries.h"
#include "seqlib/icons/SectionNumbers.h"
#include "seqlib/model/TypedFile.h"

namespace {

// Indexed by articulation − 1.
const char* const kDynamicsSections[] = {"Dynaff", "Crescendo", "Decrescendo"};

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    // Strips blanks at both ends; an all-blank text gives an empty string.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Index of a user variation in its list.
size_t UserPlace(int variation)
{
    // For example, user variation 3 | kUserVariation gives place 2. Low bits of 0 wrap to a huge
    // value, which the callers' bounds checks refuse.
    return static_cast<size_t>((variation & 0x7FFF) - 1);
}

bool IsPlaceTaken(const IconList& list, size_t place)
{
    return place < list.size() && list[place] != nullptr;
}

void PutAt(IconList& list, size_t place, CIconObject* icon)
{
    if (list.size() <= place) {
        // Grows with null places, so a list can have gaps.
        list.resize(place + 1);
    }
    // The list takes ownership and deletes any icon already there, which is why callers check the
    // place first.
    list[place].reset(icon);
}

CIconObject* At(const IconList& list, int variation, bool user)
{
    // Model variations are used as they are, user ones masked to 15 bits; an index below 0 or past
    // the end gives null.
    const int index = (user ? (variation & 0x7FFF) : variation) - 1;
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[index].get() : nullptr;
}

// "User.def" gives back only icons that name the model they were made from.
bool HasModel(const CIconObject& icon)
{
    return icon.GetOriginalVariation() >= 1 && icon.GetOriginalVariation() <= CUserDB::kMaxUserIcons;
}

std::string Text(const char* text)
{
    return text ? text : "";
}

}  // namespace

// ---- CAiconDB -----------------------------------------------------------------------------

int CAiconDB::LoadDatabase(const char* path)
{
    if (!CArdelDBIF::LoadDatabase(path)) {
        return 0;
    }
    CxTypedFile file;
    if (!LoadSectionFile(file, path, "CAiconDB::LoadDatabase")) {
        return 0;
    }
    // Presets are read from <folder>/<stem>/Dynamics; for example /x/AiconDB.def gives
    // /x/AiconDB/Dynamics.
    const std::filesystem::path p(path);
    m_name = p.stem().string();
    CxEntryMap* dynamics = file.GetEntryMap("Dynamics");
    if (!dynamics) {
        ShowMessage(kMsgSectionNotFound, "Dynamics", path);
        return 0;
    }
    const std::string folder = (p.parent_path() / m_name / "Dynamics").string();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        ShowMessage(kMsgFolderNotFound, folder);
        return 0;
    }
    for (int articulation = 1; articulation <= 3; ++articulation) {
        std::string names;
        // Each entry is a comma-separated list of preset names. A missing entry stops the load,
        // leaving the articulations already read in place.
        if (!dynamics->Lookup(kDynamicsSections[articulation - 1], names)) {
            ShowMessage(kMsgEntryNotFound, kDynamicsSections[articulation - 1], "Dynamics", path);
            return 0;
        }
        IconList& list = m_models[articulation - 1];
        size_t from = 0;
        // <= lets the name after the last comma be read. Empty names from doubled or trailing
        // commas are skipped, so "a, b,,c" gives a, b and c.
        while (from <= names.size()) {
            size_t comma = names.find(',', from);
            if (comma == std::string::npos) {
                comma = names.size();
            }
            const std::string name = Trim(names.substr(from, comma - from));
            from = comma + 1;
            if (name.empty()) {
                continue;
            }
            // The variation is the next place, so a failed preset takes no number and places and
            // variations stay in step.
            auto icon = std::make_unique<CIconDynamics>(kIconDynamics, articulation, static_cast<int>(list.size() + 1));
            if (LoadPresetModelIcon(icon.get(), folder, name)) {
                list.push_back(std::move(icon));
            } else {
                // A button the failed load may have stored under this id is removed, as the next
                // name reuses the id.
                RemoveButton(icon->GetIconID());
            }
        }
    }
    return 1;
}

CIconObject* CAiconDB::GetModelIconObject(int status, int articulation, int variation)
{
    // Variations with the user bit belong to the user database.
    if (status != kIconDynamics || articulation < 1 || articulation > 3 || (variation & kUserVariation)) {
        return nullptr;
    }
    return At(m_models[articulation - 1], variation, false);
}

void CAiconDB::RemoveAll()
{
    CArdelDBIF::RemoveAll();
    for (IconList& list : m_models) {
        list.clear();
    }
    m_name.clear();
}

// ---- CUserDB ------------------------------------------------------------------------------

IconList* CUserDB::ListOf(int status, int articulation)
{
    return status == kIconDynamics && articulation >= 1 && articulation <= 3 ? &m_users[articulation - 1] : nullptr;
}

int CUserDB::LoadDatabase(const char* path)
{
    if (!CArdelDBIF::LoadDatabase(path)) {
        return 0;
    }
    std::error_code ec;
    // A missing "User.def" is not an error: the database starts empty and keeps its path for
    // SaveDatabase.
    if (!std::filesystem::exists(path, ec)) {
        return 1;
    }
    return LoadUserDBFile(path);
}

int CUserDB::LoadUserDBFile(const char* path)
{
    CxTypedFile file;
    if (!file.Load(path, 0)) {
        ShowMessage(kMsgFunctionError, "CUserDB::LoadUserDBFile");
        return 0;
    }
    for (int articulation = 1; articulation <= 3; ++articulation) {
        if (!LoadSection(file, articulation)) {
            ShowMessage(kMsgFunctionError, "CUserDB::LoadDatabase");
            return 0;
        }
    }
    return 1;
}

int CUserDB::LoadSection(CxTypedFile& file, int articulation)
{
    const char* section = kDynamicsSections[articulation - 1];
    CxEntryMap* entries = file.GetEntryMap(section);
    if (!entries) {
        // A missing section is not an error.
        return 1;
    }
    IconList& list = m_users[articulation - 1];
    SectionPosition position = entries->GetStartPosition();
    while (position) {
        std::string key, value;
        entries->GetNextAssoc(position, key, value);
        const int n = ParseDecimal(key);
        // Keys are place numbers; a key out of range or for a place already taken is reported and
        // skipped, and the rest of the section is still read.
        if (n < 1 || n > kMaxUserIcons || IsPlaceTaken(list, static_cast<size_t>(n - 1))) {
            ShowMessage(kMsgInvalidSection, section, GetDatabasePath());
            continue;
        }
        auto icon = std::make_unique<CIconDynamics>(kIconDynamics, articulation, n | kUserVariation);
        // The value names the section that holds the icon's parameters.
        if (LoadUserModelIcon(icon.get(), &file, value)) {
            PutAt(list, static_cast<size_t>(n - 1), icon.release());
        }
    }
    return 1;
}

int CUserDB::DrawNames()
{
    return RedrawUserButtons(m_users.data(), m_users.size());
}

int CUserDB::SaveDatabase()
{
    CxTypedFile file;
    for (const char* section : kDynamicsSections) {
        // All three sections are written even when empty.
        file.AddSection(section);
    }
    int counter = 1;
    for (int articulation = 1; articulation <= 3; ++articulation) {
        const IconList& list = m_users[articulation - 1];
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i]) {
                continue;
            }
            char name[16];
            // Icon sections are numbered across all three articulations in saving order, while the
            // keys keep the place numbers so that gaps survive a reload. For example, the second
            // icon saved, at place 4 of Crescendo, gives Crescendo "4" = "#USER0002".
            std::snprintf(name, sizeof name, "#USER%04d", counter++);
            file.WriteAt(kDynamicsSections[articulation - 1], std::to_string(i + 1), name);
            file.WriteAt(name, "IconID", CIconObject::IconIDToText(list[i]->GetIconID()));
            file.WriteAt(name, "IDS", list[i]->GetIDString());
            file.WriteAt(name, "Original", std::to_string(list[i]->GetOriginalVariation()));
            list[i]->DescribeParameter(&file, name);
        }
    }
    if (!file.SaveAs(GetDatabasePath())) {
        return 0;
    }
    // The changed flag is cleared only once the file is written.
    m_changed = 0;
    return 1;
}

CIconObject* CUserDB::GetModelIconObject(int status, int articulation, int variation)
{
    IconList* list = ListOf(status, articulation);
    return list ? At(*list, variation, true) : nullptr;
}

int CUserDB::GetNewUserVariation(int status, int articulation)
{
    IconList* list = ListOf(status, articulation);
    // A place the loader would refuse at the next start is no place at all.
    if (!list || list->size() >= static_cast<size_t>(kMaxUserIcons)) {
        return 0;
    }
    // Always one past the current length, even when earlier places are empty; a list of 2 gives 3
    // | kUserVariation.
    return static_cast<int>(list->size() + 1) | kUserVariation;
}

int CUserDB::RegisterIconObject(CIconObject* icon)
{
    IconList* list = icon ? ListOf(icon->GetStatus(), icon->GetArticulation()) : nullptr;
    if (!list || !icon->IsUserIcon()) {
        return 0;
    }
    const size_t place = UserPlace(icon->GetVariation());
    // What "User.def" could not give back at the next start is refused now: a place past its
    // limit, or an icon without the model it was made from.
    if (place >= static_cast<size_t>(kMaxUserIcons) || IsPlaceTaken(*list, place) || !HasModel(*icon)) {
        return 0;
    }
    // The list now owns icon; its button gets the icon's name.
    PutAt(*list, place, icon);
    MakeUserButton(*icon);
    m_changed = 1;
    return 1;
}

CIconObject* CUserDB::ReplaceIconObject(CIconObject* icon)
{
    IconList* list = icon ? ListOf(icon->GetStatus(), icon->GetArticulation()) : nullptr;
    if (!list || !HasModel(*icon)) {
        return nullptr;
    }
    for (size_t i = 0; i < list->size(); ++i) {
        // Matching is by ID string, and the first match is replaced. The old icon goes to the
        // caller; with no match, icon is not taken.
        if ((*list)[i] && (*list)[i]->GetIDString() == icon->GetIDString()) {
            CIconObject* replaced = (*list)[i].release();
            RemoveButton(replaced->GetIconID());
            // The icon takes the place's number, so that its id finds it.
            icon->SetVariation(static_cast<int>(i + 1) | kUserVariation);
            (*list)[i].reset(icon);
            MakeUserButton(*icon);
            m_changed = 1;
            return replaced;
        }
    }
    return nullptr;
}

int CUserDB::RestoreUserIconObject(CIconObject* icon)
{
    IconList* list = icon ? ListOf(icon->GetStatus(), icon->GetArticulation()) : nullptr;
    if (!list || !icon->IsUserIcon() || !HasModel(*icon)) {
        return 0;
    }
    const size_t place = UserPlace(icon->GetVariation());
    // Only a place that exists and is empty, such as one left by UnregisterIconObject, takes the
    // icon, so the list never grows here.
    if (place >= list->size() || (*list)[place]) {
        return 0;
    }
    (*list)[place].reset(icon);
    MakeUserButton(*icon);
    m_changed = 1;
    return 1;
}

CIconObject* CUserDB::UnregisterIconObject(int status, int articulation, int variation)
{
    IconList* list = ListOf(status, articulation);
    const size_t place = UserPlace(variation);
    if (!list || !(variation & kUserVariation) || place >= list->size() || !(*list)[place]) {
        return nullptr;
    }
    // The icon goes to the caller; its place stays null so later variations keep their numbers.
    CIconObject* icon = (*list)[place].release();
    RemoveButton(icon->GetIconID());
    m_changed = 1;
    return icon;
}

void CUserDB::RemoveAll()
{
    CArdelDBIF::RemoveAll();
    for (IconList& list : m_users) {
        list.clear();
    }
    m_changed = 0;
}

// ---- CExpressionDB ------------------------------------------------------------------------

namespace {

std::unique_ptr<CIconExpression> MakeExpressionIcon(int category)
{
    switch (category) {
    // The category is the articulation plus 1; the variation is set later by LoadKind.
    case 2: return std::make_unique<CIconNoteAttack>(1, 1, 0);
    case 3: return std::make_unique<CIconNoteTransit>(2, 2, 0);
    case 4: return std::make_unique<CIconNoteRelease>(3, 3, 0);
    case 5: return std::make_unique<CIconVibrato>(4, 4, 0);
    default: return nullptr;
    }
}

}  // namespace

std::string CExpressionDB::UserPresetFileName(const std::string& folder, int category, const std::string& name)
{
    char head[16];
    // The name is "ua", the category as two hex digits, "_", then each name byte as 255 minus its
    // value in hex. Category 2 with name "A" (65) gives "ua02_be.aic".
    std::snprintf(head, sizeof head, "ua%02x_", category & 0xFF);
    std::string file = head;
    for (unsigned char c : name) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x", 255 - c);
        file += hex;
    }
    return (std::filesystem::path(folder) / (file + ".aic")).string();
}

int CExpressionDB::OpenDatabase()
{
    // Opening starts from empty. Only articulations 1 (note attack) and 4 (vibrato) are read, so
    // lists 2 and 3 stay empty.
    RemoveAll();
    if (!LoadKind(1) || !LoadKind(4)) {
        return 0;
    }
    DrawNames();
    return 1;
}

int CExpressionDB::DrawNames()
{
    return RedrawUserButtons(m_users.data(), m_users.size());
}

int CExpressionDB::LoadKind(int articulation)
{
    const int category = articulation + 1;
    IconList& models = m_models[articulation - 1];
    IconList& users = m_users[articulation - 1];
    // All 128 × 128 bank and program pairs are tried, and pairs where the call fails are skipped;
    // LastResult receives the manager's code.
    for (int bank = 0; bank < 128; ++bank) {
        for (int program = 0; program < 128; ++program) {
            if (!CallGetVirtualExpItems(LastResult(), category, bank, program)) {
                continue;
            }
            const QPLExpItem* table = QplItemTable();
            // Copied first: loading an item may not reach the manager, but the table is its.
            const std::vector<QPLExpRecord> records(table->records,
                                                    table->records + std::max(0, table->recordCount));
            for (const QPLExpRecord& record : records) {
                std::unique_ptr<CIconExpression> icon = MakeExpressionIcon(category);
                if (!icon) {
                    return 0;
                }
                icon->SetExpressionEntry({category, bank, program, record.number});
                // A nonzero flag marks a user item. Its variation is the next place of the list it
                // will join, so a failed item takes no number.
                const bool user = record.flag != 0;
                icon->SetVariation(user ? static_cast<int>(users.size() + 1) | kUserVariation
                                        : static_cast<int>(models.size() + 1));
                if (LoadItem(icon.get(), record)) {
                    (user ? users : models).push_back(std::move(icon));
                } else {
                    RemoveButton(icon->GetIconID());
                }
            }
        }
    }
    // Once all items are loaded, each user icon is linked to the model with the same bank, program
    // and item number; user icons without a match keep their original variation.
    for (auto& user : users) {
        const tagExpressionEntry* e = static_cast<CIconExpression*>(user.get())->GetExpressionEntry();
        for (auto& model : models) {
            const tagExpressionEntry* m = static_cast<CIconExpression*>(model.get())->GetExpressionEntry();
            if (m->bank == e->bank && m->program == e->program && m->itemNumber == e->itemNumber) {
                user->SetOriginalVariation(model->GetVariation());
                break;
            }
        }
    }
    return 1;
}

int CExpressionDB::LoadItem(CIconExpression* icon, const QPLExpRecord& item)
{
    const std::filesystem::path file = Text(item.file);
    const std::string folder = file.parent_path().string();
    const std::string name = file.stem().string();
    int loaded = 0;
    // A user item's preset is read directly. Its button is the base picture, named later by
    // DrawNames, and the file stem serves as the ID string until the manager's texts below.
    if (item.flag != 0) {
        const std::string path = folder + "/" + name + ".aic";
        CxTypedFile preset;
        if (LoadSectionFile(preset, path, "CExpressionDB::LoadPresetModelIcon")) {
            SetButton(icon->GetIconID(), LoadBuiltInBitmap(1044));
            icon->SetIDString(name);
            loaded = icon->LoadPreset(path.c_str());
        }
    } else {
        // Model items go through the shared preset loader.
        loaded = LoadPresetModelIcon(icon, folder, name);
    }
    if (!loaded) {
        return 0;
    }
    // After a successful load, the manager's item number and texts override what the preset set.
    icon->GetExpressionEntry()->itemNumber = item.number;
    icon->SetIDString(Text(item.text1));
    icon->SetCaption(Text(item.caption));
    icon->SetOriginalSingerName(Text(item.text4));
    icon->SetDevelopperName(Text(item.text5));
    return 1;
}

CIconObject* CExpressionDB::GetModelIconObject(int, int articulation, int variation)
{
    if (articulation < 1 || articulation > 4) {
        return nullptr;
    }
    const bool user = variation & kUserVariation;
    return At(user ? m_users[articulation - 1] : m_models[articulation - 1], variation, user);
}

int CExpressionDB::GetNewUserVariation(int, int articulation)
{
    // Up to 0x7FFF user places, the width of the variation mask.
    if (articulation < 1 || articulation > 4 || m_users[articulation - 1].size() >= 0x7FFF) {
        return 0;
    }
    return static_cast<int>(m_users[articulation - 1].size() + 1) | kUserVariation;
}

int CExpressionDB::RegisterIconObject(CIconObject* icon)
{
    return RegisterUserExpression(icon);
}

int CExpressionDB::RegisterUserExpression(CIconObject* icon)
{
    auto* expression = dynamic_cast<CIconExpression*>(icon);
    const int articulation = icon ? icon->GetArticulation() : 0;
    if (!expression || articulation < 1 || articulation > 4 || !icon->IsUserIcon()) {
        return 0;
    }
    IconList& list = m_users[articulation - 1];
    const size_t place = UserPlace(icon->GetVariation());
    // A taken place is refused; a place past the end is accepted, and PutAt grows the list.
    if (IsPlaceTaken(list, place)) {
        return 0;
    }
    CxTypedFile preset;
    // The icon's parameters go to a preset file under the user runtime folder. The manager gets
    // its path, and the file is deleted after the call whether the call succeeds or not.
    if (!expression->DescribeUserExpression(&preset)) {
        return 0;
    }
    const tagExpressionEntry& e = *expression->GetExpressionEntry();
    std::error_code ec;
    const std::filesystem::path folder = cx::UserRuntimeFolder();
    std::filesystem::create_directories(folder, ec);
    const std::string path = UserPresetFileName(folder.string(), e.category, icon->GetIDString());
    if (!preset.SaveAs(path)) {
        return 0;
    }
    if (!CallCreateVirtualExpItem(LastResult(), e.category, e.bank, e.program, e.itemNumber,
                                  icon->GetIDString().c_str(), path.c_str(), icon->GetCaption().c_str(),
                                  expression->GetOriginalSingerName().c_str(),
                                  expression->GetDevelopperName().c_str())) {
        ShowMessage(kMsgFunctionError, "QPL_CreateVirtualExpItem returned " + std::to_string(GetLastResult()));
        std::filesystem::remove(path, ec);
        return 0;
    }
    // The icon is stored only once the manager has accepted the item.
    PutAt(list, place, icon);
    MakeUserButton(*icon);
    std::filesystem::remove(path, ec);
    return 1;
}

CIconObject* CExpressionDB::UnregisterUserExpression(int, int articulation, int variation)
{
    if (articulation < 1 || articulation > 4 || !(variation & kUserVariation)) {
        return nullptr;
    }
    IconList& list = m_users[articulation - 1];
    const size_t place = UserPlace(variation);
    if (!IsPlaceTaken(list, place)) {
        return nullptr;
    }
    auto* icon = static_cast<CIconExpression*>(list[place].get());
    const tagExpressionEntry e = *icon->GetExpressionEntry();
    // The manager's delete takes the item's index in the current table, found by item number and
    // ID string.
    const int index = FindVirtualExpItemIndex(e, icon->GetIDString().c_str());
    if (index < 0) {
        ShowMessage(kMsgFunctionError, "UnregisterExpressionIcon");
        return nullptr;
    }
    if (!CallDeleteVirtualExpItem(LastResult(), e.category, e.bank, e.program, index)) {
        ShowMessage(kMsgFunctionError, "QPL_DeleteVirtualExpItem returned " + std::to_string(GetLastResult()));
        return nullptr;
    }
    RemoveButton(icon->GetIconID());
    // The icon goes to the caller and its place stays null.
    return list[place].release();
}

CIconObject* CExpressionDB::UnregisterIconObject(int status, int articulation, int variation)
{
    return UnregisterUserExpression(status, articulation, variation);
}

CIconObject* CExpressionDB::ReplaceIconObject(CIconObject* icon)
{
    if (!icon) {
        return nullptr;
    }
    // The old icon is unregistered at the place the new icon names, and the new icon is registered
    // there; each step also changes the manager's items.
    CIconObject* removed = UnregisterUserExpression(icon->GetStatus(), icon->GetArticulation(), icon->GetVariation());
    if (!removed) {
        return nullptr;
    }
    if (RegisterUserExpression(icon)) {
        return removed;
    }
    // The user's icon must not be lost because its replacement failed: it goes back.
    if (!RegisterUserExpression(removed)) {
        delete removed;
    }
    return nullptr;
}

int CExpressionDB::Find(const tagExpressionEntry& entry, const char* name, bool wantIndex)
{
    // Refreshes the manager's table for the entry's bank and program, then matches the item number
    // and ID string. The result is -1 when name is null, the call fails or nothing matches.
    if (!name || !CallGetVirtualExpItems(LastResult(), entry.category, entry.bank, entry.program)) {
        return -1;
    }
    const QPLExpItem* table = QplItemTable();
    for (int i = 0; i < table->recordCount; ++i) {
        const QPLExpRecord& r = table->records[i];
        if (r.number == entry.itemNumber && r.text1 && std::strcmp(r.text1, name) == 0) {
            return wantIndex ? i : r.number;
        }
    }
    return -1;
}

int CExpressionDB::FindVirtualExpItemIndex(const tagExpressionEntry& entry, const char* name)
{
    return Find(entry, name, true);
}

int CExpressionDB::FindVirtualExpItemID(const tagExpressionEntry& entry, const char* name)
{
    return Find(entry, name, false);
}

void CExpressionDB::RemoveAll()
{
    CArdelDBIF::RemoveAll();
    for (IconList& list : m_models) {
        list.clear();
    }
    for (IconList& list : m_users) {
        list.clear();
    }
}

// ---- CVoiceDB -----------------------------------------------------------------------------

namespace {

// Parameter names in the order of tagVoiceChangeParam.
const char* const kVoiceParameters[18] = {
    "Resonance1 Frequency", "Resonance1 Band Width", "Resonance1 Amplitude", "Resonance2 Frequency",
    "Resonance2 Band Width", "Resonance2 Amplitude", "Resonance3 Frequency", "Resonance3 Band Width",
    "Resonance3 Amplitude", "Resonance4 Frequency", "Resonance4 Band Width", "Resonance4 Amplitude",
    "Harmonics",            "Noise",                "Brightness",           "Clearness",
    "Gender Factor",        "Singing Method"};

}  // namespace

// One singer icon is reused by every GetModelIconObject call.
CVoiceDB::CVoiceDB() : m_model(kIconSinger, 1, 0) {}

int CVoiceDB::OpenDatabase()
{
    m_singers.clear();
    for (int bank = 0; bank < 128; ++bank) {
        for (int program = 0; program < 128; ++program) {
            QPLParameterTable* table = nullptr;
            if (!CallGetVirtualVoiceParameters(LastResult(), bank, program, &table) || !table->rows) {
                continue;
            }
            Singer singer;
            auto* bytes = reinterpret_cast<uint8_t*>(&singer.parameters);
            // Every parameter byte starts at 64, so parameters the manager does not list keep 64.
            std::memset(bytes, 64, sizeof singer.parameters);
            // The count bounds the rows as much as the ending row does.
            for (int i = 0; i < table->rowCount && table->rows[i].name; ++i) {
                const QPLParameterRow& row = table->rows[i];
                const std::string value = Text(row.value);
                // hasName records whether the manager gave a value at all, as an absent value also
                // gives an empty name.
                if (std::strcmp(row.name, "VOICENAME") == 0) {
                    singer.name = value;
                    singer.hasName = row.value != nullptr;
                    continue;
                }
                for (int k = 0; k < 18; ++k) {
                    if (std::strcmp(row.name, kVoiceParameters[k]) == 0) {
                        // The value is parsed and truncated to a byte, so 300 gives 44.
                        bytes[k] = static_cast<uint8_t>(ParseDecimal(value));
                    }
                }
            }
            // The bank serves as the language code; bank 1, program 3 gives key 0x0103.
            m_singers[static_cast<uint16_t>(bank << 8 | program)] = singer;
        }
    }
    // With no singer at all the opening fails, and so does the manager's.
    return m_singers.empty() ? 0 : 1;
}

CIconObject* CVoiceDB::GetModelIconObject(int, int, int variation)
{
    // The shared icon is filled before the lookup, so even an unknown variation changes it, and
    // each call overwrites what earlier callers were given.
    m_model.SetLanguageCode(variation >> 8);
    m_model.SetProgramCode(variation & 0xFF);
    m_model.SetVariation(variation);
    m_model.SetOriginalVariation(variation);
    const auto it = m_singers.find(static_cast<uint16_t>(variation & 0xFFFF));
    if (it == m_singers.end()) {
        return nullptr;
    }
    m_model.SetIDString(it->second.name);
    return &m_model;
}

int CVoiceDB::GetSingerName(std::string& name, int languageCode, int programCode) const
{
    const auto it = m_singers.find(static_cast<uint16_t>((languageCode & 0xFF) << 8 | (programCode & 0xFF)));
    if (it == m_singers.end()) {
        return 0;
    }
    name = it->second.name;
    return 1;
}

int CVoiceDB::GetVoiceChangeParam(tagVoiceChangeParam* param, int languageCode, int programCode) const
{
    const auto it = m_singers.find(static_cast<uint16_t>((languageCode & 0xFF) << 8 | (programCode & 0xFF)));
    if (it == m_singers.end() || !param) {
        return 0;
    }
    *param = it->second.parameters;
    return 1;
}

int CVoiceDB::ReloadSingerIcon(CIconSinger* icon, int languageCode, int programCode) const
{
    if (!icon) {
        return 0;
    }
    icon->SetLanguageCode(languageCode);
    icon->SetProgramCode(programCode);
    const int variation = (languageCode & 0xFF) << 8 | (programCode & 0xFF);
    icon->SetVariation(variation);
    icon->SetOriginalVariation(variation);
    std::string name;
    if (!GetSingerName(name, languageCode, programCode)) {
        return 0;
    }
    icon->SetIDString(name);
    return 1;
}

int CVoiceDB::LocaleLanguage()
{
    const char* all = std::getenv("LC_ALL");
    const char* locale = all && *all ? all : std::getenv("LANG");
    // LANG is read only when LC_ALL is unset or empty; a "ja" prefix gives 0, anything else 1.
    return locale && std::strncmp(locale, "ja", 2) == 0 ? 0 : 1;
}

uint32_t CVoiceDB::GetDefaultSingerVariation() const
{
    if (m_singers.empty()) {
        return 0xFFFFFFFF;
    }
    // Takes the first singer keyed at or above the language's first key, or the first singer
    // overall. With language 1, singers 0x0005 and 0x0102 give 0x0102; with only 0x0005, it gives
    // 0x0005.
    const auto it = m_singers.lower_bound(static_cast<uint16_t>(LocaleLanguage() << 8));
    return it != m_singers.end() ? it->first : m_singers.begin()->first;
}

uint32_t CVoiceDB::GetDefaultSingerVariation(int languageCode) const
{
    // The first singer in key order whose high byte equals languageCode.
    for (const auto& [variation, singer] : m_singers) {
        if ((variation >> 8) == languageCode) {
            return variation;
        }
    }
    return 0xFFFFFFFF;
}

void CVoiceDB::RemoveAll()
{
    CArdelDBIF::RemoveAll();
    m_singers.clear();
}
