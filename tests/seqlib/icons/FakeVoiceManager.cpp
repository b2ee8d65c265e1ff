// A stand-in voice database manager library for the class library's database tests: the eight
// entry points the class library calls, answering from a state file under the machine root
// ($CANTORIX_ROOT/fakeqpl/state.txt) that tests write, so that registrations survive the
// library being unloaded and loaded again. Lines, tab-separated:
//   V bank program name [param=value ...]
//   E category bank program number userFlag name file caption singer developer
// QPL_Init answers $FAKEQPL_INIT_RESULT when set.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "voicedb/QplTypes.h"

// C linkage and default visibility let the class library find each entry point by its plain name.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::filesystem::path Folder()
{
    const char* root = std::getenv("CANTORIX_ROOT");
    // Without CANTORIX_ROOT the folder does not exist, so every lookup finds no state.
    return std::filesystem::path(root ? root : "/nonexistent") / "fakeqpl";
}

// Declared ahead because ReadState, defined first, calls it.
std::vector<std::vector<std::string>> ParseState();

// The state, read again only when the file changed (opening asks for every cell).
std::vector<std::vector<std::string>> ReadState()
{
    // Kept for as long as the library stays loaded, and shared by every entry point.
    static std::vector<std::vector<std::string>> cached;
    static std::string stamp = "none";
    std::error_code ec;
    const auto path = Folder() / "state.txt";
    // Errors go to ec, so a missing file still yields a stamp, and parsing it yields no lines.
    const auto time = std::filesystem::last_write_time(path, ec).time_since_epoch().count();
    const std::string now = path.string() + ":" + std::to_string(time) + ":" +
                            std::to_string(std::filesystem::file_size(path, ec));
    if (now != stamp) {
        cached = ParseState();
        stamp = now;
    }
    // Returned by value, so callers may edit their copy and hand it to WriteState.
    return cached;
}

std::vector<std::vector<std::string>> ParseState()
{
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(Folder() / "state.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream s(line);
        std::string field;
        // Consecutive tabs give empty fields. A line with no fields, an empty one, is dropped
        // below, so every kept line has a field 0.
        while (std::getline(s, field, '\t')) {
            fields.push_back(field);
        }
        if (!fields.empty()) {
            lines.push_back(fields);
        }
    }
    return lines;
}

void WriteState(const std::vector<std::vector<std::string>>& lines)
{
    std::filesystem::create_directories(Folder());
    // The whole file is rewritten, which changes its time or size so the next ReadState parses it
    // again.
    std::ofstream out(Folder() / "state.txt", std::ios::trunc);
    for (const auto& fields : lines) {
        for (size_t i = 0; i < fields.size(); ++i) {
            out << (i ? "\t" : "") << fields[i];
        }
        out << "\n";
    }
}

char* Copy(const std::string& text)
{
    // Allocated with malloc so the matching free in QPL_DeleteVirtualExpItems can release it.
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

bool Cell(const std::vector<std::string>& f, size_t at, int bank, int program)
{
    // Needs both fields at and at+1; atoi reads a non-numeric field as 0.
    return f.size() > at + 1 && std::atoi(f[at].c_str()) == bank && std::atoi(f[at + 1].c_str()) == program;
}

// Items of one category of a cell, as line indices.
std::vector<size_t> Items(const std::vector<std::vector<std::string>>& lines, int category, int bank, int program)
{
    std::vector<size_t> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& f = lines[i];
        // Requiring 11 fields keeps the indices 4 to 10 used by callers in range. Indices come in
        // file order, so an item's index is its place among its cell's items in the file.
        if (f[0] == "E" && f.size() >= 11 && std::atoi(f[1].c_str()) == category && Cell(f, 2, bank, program)) {
            out.push_back(i);
        }
    }
    return out;
}

// The table handed out by QPL_GetVirtualVoiceParameters points into these three, so each call
// replaces what the previous call returned.
QPLParameterTable g_parameters{};
std::vector<QPLParameterRow> g_rows;
std::vector<std::string> g_texts;

}  // namespace

FAKE_EXPORT int QPL_Init()
{
    const char* result = std::getenv("FAKEQPL_INIT_RESULT");
    // Unset means 0; tests set the variable to make initialisation return another value.
    return result ? std::atoi(result) : 0;
}

FAKE_EXPORT void QPL_Delete() {}

FAKE_EXPORT int QPL_GetVirtualVoiceName(int bank, int program, char* buffer, unsigned size)
{
    for (const auto& f : ReadState()) {
        if (f[0] == "V" && Cell(f, 1, bank, program) && f.size() > 3) {
            // The name is copied only if it fits with its NUL. For example, "Sakura" needs a size
            // of at least 7; otherwise the result is 1, as when no voice sits at the cell.
            if (f[3].size() + 1 > size) {
                return 1;
            }
            std::memcpy(buffer, f[3].c_str(), f[3].size() + 1);
            return 0;
        }
    }
    return 1;
}

// The first row pairs VOICENAME with the voice name. Each further field is split at its first '=',
// and a field without one gets an empty value. For Sakura that gives rows VOICENAME/Sakura,
// Harmonics/70 and Gender Factor/300, then a null row, for a count of 4.
FAKE_EXPORT int QPL_GetVirtualVoiceParameters(int bank, int program, QPLParameterTable** out)
{
    for (const auto& f : ReadState()) {
        if (f[0] != "V" || !Cell(f, 1, bank, program) || f.size() < 4) {
            continue;
        }
        g_texts.clear();
        g_texts.push_back("VOICENAME");
        g_texts.push_back(f[3]);
        for (size_t i = 4; i < f.size(); ++i) {
            const size_t eq = f[i].find('=');
            g_texts.push_back(f[i].substr(0, eq));
            g_texts.push_back(eq == std::string::npos ? "" : f[i].substr(eq + 1));
        }
        g_rows.clear();
        // Rows are taken only after g_texts is complete, so no later push_back moves the strings
        // their pointers refer to.
        for (size_t i = 0; i < g_texts.size(); i += 2) {
            g_rows.push_back({g_texts[i].data(), g_texts[i + 1].data()});
        }
        g_rows.push_back({nullptr, nullptr});
        g_parameters = {0, g_rows.data(), static_cast<int32_t>(g_rows.size())};
        *out = &g_parameters;
        return 0;
    }
    // 7 when no voice sits at the cell, the same code as for a cell without items.
    return 7;
}

FAKE_EXPORT int QPL_GetVirtualExpItems(int category, int bank, int program, QPLExpItems* out)
{
    const auto lines = ReadState();
    const std::vector<size_t> items = Items(lines, category, bank, program);
    if (items.empty()) {
        return 7;
    }
    // One zeroed item holds a record per matching E line. Each record takes number (field 4),
    // name, file, caption, singer, developer and user flag (field 5). The caller releases it with
    // QPL_DeleteVirtualExpItems.
    auto* item = static_cast<QPLExpItem*>(std::calloc(1, sizeof(QPLExpItem)));
    item->category = category;
    item->recordCount = static_cast<int32_t>(items.size());
    item->name = Copy("items");
    item->records = static_cast<QPLExpRecord*>(std::calloc(items.size(), sizeof(QPLExpRecord)));
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& f = lines[items[i]];
        item->records[i] = {std::atoi(f[4].c_str()), Copy(f[6]), Copy(f[7]), Copy(f[8]), Copy(f[9]), Copy(f[10]),
                            std::atoi(f[5].c_str())};
    }
    *out = item;
    return 0;
}

FAKE_EXPORT int QPL_DeleteVirtualExpItems(QPLExpItems item)
{
    if (!item) {
        return 1;
    }
    for (int i = 0; i < item->recordCount; ++i) {
        QPLExpRecord& r = item->records[i];
        // Frees the five strings Copy made for each of recordCount records.
        for (char* text : {r.text1, r.file, r.caption, r.text4, r.text5}) {
            std::free(text);
        }
    }
    std::free(item->records);
    std::free(item->name);
    std::free(item);
    return 0;
}

FAKE_EXPORT int QPL_CreateVirtualExpItem(int category, int bank, int program, int number, const char* name,
                                         const char* file, const char* caption, const char* singer,
                                         const char* developer)
{
    auto lines = ReadState();
    for (size_t i : Items(lines, category, bank, program)) {
        // A name already used in this category and cell is refused with 11.
        if (lines[i][6] == name) {
            return 11;
        }
    }
    // The source file is copied to items/<name>.aic, overwriting any earlier copy, and the state
    // records the copy's path rather than the source's.
    const std::filesystem::path copy = Folder() / "items" / (std::string(name) + ".aic");
    std::error_code ec;
    std::filesystem::create_directories(copy.parent_path(), ec);
    if (!std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, ec)) {
        return 11;
    }
    lines.push_back({"E", std::to_string(category), std::to_string(bank), std::to_string(program),
                     std::to_string(number), "1", name, copy.string(), caption, singer, developer});
    WriteState(lines);
    return 0;
}

FAKE_EXPORT int QPL_DeleteVirtualExpItem(int category, int bank, int program, int index)
{
    auto lines = ReadState();
    const std::vector<size_t> items = Items(lines, category, bank, program);
    // The index counts among this category's items at the cell, in file order, so deleting one
    // shifts the index of each later item down by one.
    if (index < 0 || static_cast<size_t>(index) >= items.size()) {
        return 7;
    }
    const size_t line = items[static_cast<size_t>(index)];
    // Items with user flag "0" are refused with -3; with the fixture state, category 2 at 0/0,
    // index 0 gives -3.
    if (lines[line][5] == "0") {
        return -3;
    }
    std::error_code ec;
    // A copy that is already gone is ignored through ec.
    std::filesystem::remove(lines[line][7], ec);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line));
    WriteState(lines);
    return 0;
}
