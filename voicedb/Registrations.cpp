/*
 * Reads registry keys below HKEY_LOCAL_MACHINE into name lists and name/data pairs, turns those
 * pairs into and back out of a comma-separated registration text, and lists, moves and copies
 * single files. The functions share no state. Each registry helper opens its own key for reading,
 * and the listing helpers enumerate by index until enumeration stops succeeding. Moves and copies
 * first strip read-only and hidden attributes from the files they touch. A replaced target is
 * taken over by a rename or by a finished copy, never rewritten in place.
 */
#include "voicedb/Registrations.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/FileAttributes.h"
#include "platform/Registry.h"
#include "platform/ReplaceFile.h"
#include "platform/ResultCodes.h"
#include "voicedb/common/ParameterList.h"

namespace fs = std::filesystem;

namespace vdb {

std::string SubKeyPath(const std::string& key, const std::string& name)
{
    return key + "\\" + name;
}

std::string WithSeparator(const std::string& folder)
{
    // Example: "voices\" and "voices/" stay as they are, "voices" becomes "voices/", and an empty
    // text becomes "/".
    if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder;
    return folder + "/";
}

std::vector<std::string> ListSubKeys(const std::string& key)
{
    std::vector<std::string> names;
    cx::RegKey k;
    if (k.Open(cx::HKEY_LOCAL_MACHINE, key, cx::KEY_READ) != cx::ERROR_SUCCESS) return names;
    std::string name;
    // Enumeration stops at the first index that does not succeed, whether that is the end or an
    // error; names gathered up to then are returned.
    for (uint32_t i = 0; k.EnumKey(i, name) == cx::ERROR_SUCCESS; ++i) names.push_back(name);
    return names;
}

bool ListValues(const std::string& key, std::vector<NamedValue>& values)
{
    values.clear();
    cx::RegKey k;
    if (k.Open(cx::HKEY_LOCAL_MACHINE, key, cx::KEY_READ) != cx::ERROR_SUCCESS) return false;
    std::string name;
    cx::RegValue value;
    for (uint32_t i = 0; k.EnumValue(i, name, value) == cx::ERROR_SUCCESS; ++i) {
        NamedValue v;
        v.name = name;
        v.data.assign(value.data.begin(), value.data.end());
        // String data may carry its terminating zero among the raw bytes; strnlen cuts at the
        // first zero, so "abc\0" becomes "abc". Other types keep every byte, zeros included.
        if (value.type == cx::REG_SZ || value.type == cx::REG_EXPAND_SZ) v.data.resize(strnlen(v.data.c_str(), v.data.size()));
        values.push_back(std::move(v));
    }
    return true;
}

bool ValueNameAt(const std::string& key, unsigned index, std::string& name)
{
    cx::RegKey k;
    if (k.Open(cx::HKEY_LOCAL_MACHINE, key, cx::KEY_READ) != cx::ERROR_SUCCESS) return false;
    cx::RegValue value;
    // The value's data is fetched only because EnumValue returns it; the caller gets the name
    // alone.
    return k.EnumValue(index, name, value) == cx::ERROR_SUCCESS;
}

bool KeyExists(const std::string& key)
{
    cx::RegKey k;
    return k.Open(cx::HKEY_LOCAL_MACHINE, key, cx::KEY_READ) == cx::ERROR_SUCCESS;
}

int NumberAfterPrefix(const std::string& name, const std::string& prefix)
{
    // A name no longer than the prefix has no digits to read, so "vvoice" alone gives 0.
    if (name.size() <= prefix.size()) return 0;
    if (!CParameterList::NamesEqual(std::string_view(name).substr(0, prefix.size()), prefix)) return 0;
    long long n = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        // Example: "vvoice12a" gives 12; "vvoicex" gives 0 because no digit is read.
        if (c < '0' || c > '9') break;  // read as decimal, as far as it goes
        n = n * 10 + (c - '0');
        // Checked after each digit, so n never passes the largest int32 by more than one digit's
        // worth; "vvoice99999999999" gives 0 rather than a wrapped value.
        if (n > 0x7FFFFFFF) return 0;
    }
    return static_cast<int>(n);
}

void AppendRegistrationLine(std::string& text, const std::string& voiceID, const std::vector<NamedValue>& values)
{
    // The parser cuts at every comma and line feed, so this line is only read back intact when no
    // ID, name or data holds either.
    text += voiceID;
    for (const NamedValue& value : values) {
        text += ',';
        text += value.name;
        text += ',';
        text += value.data;
    }
    text += '\n';
}

int ParseRegistrationText(const std::string& text, std::vector<RegistrationEntry>& entries)
{
    entries.clear();
    // Voice expects a voice ID, Name a value name, Data that value's data.
    enum class State { Voice, Name, Data } state = State::Voice;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != ',' && c != '\n') continue;
        // Example: "v1,a,1,b,2\n" gives v1 (Voice to Name), a (Name to Data), 1 (Data to Name), b
        // (Name to Data), then the line feed puts "2" into b's data: one entry v1 with a=1 and
        // b=2.
        std::string token = text.substr(start, i - start);
        start = i + 1;
        if (c == '\n') {
            // The line's last token is the data of its last value; a line without one is broken.
            if (state == State::Voice || entries.back().values.empty()) return -3;
            entries.back().values.back().data = std::move(token);
            state = State::Voice;
            continue;
        }
        switch (state) {
        case State::Voice:
            entries.push_back(RegistrationEntry{std::move(token), {}});
            state = State::Name;
            break;
        case State::Name:
            entries.back().values.push_back(NamedValue{std::move(token), {}});
            state = State::Data;
            break;
        case State::Data:
            entries.back().values.back().data = std::move(token);
            state = State::Name;
            break;
        }
    }
    return 0;
}

bool IsBookkeepingFile(const std::string& name)
{
    return name == ".hidden" || cx::IsReplaceTemp(name);
}

bool ListFiles(const std::string& folder, std::vector<std::string>& names)
{
    names.clear();
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec) return false;
    for (const fs::directory_entry& entry : it) {
        std::error_code typeError;
        // An entry whose type cannot be read counts as a file, since is_directory with an error
        // code returns false then.
        if (entry.is_directory(typeError)) continue;
        const std::string name = entry.path().filename().string();
        if (IsBookkeepingFile(name)) continue;
        names.push_back(name);
    }
    // Byte-wise order, independent of the directory's own order; "B" sorts before "a".
    std::sort(names.begin(), names.end());
    return true;
}

bool IsSameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // equivalent fails when either path does not exist, so a missing target never counts as the
    // same file.
    return fs::equivalent(fs::path(a), fs::path(b), ec) && !ec;
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(fs::path(path), ec) && !ec;
}

namespace {

// The file as other programs see it: writable and not hidden, so a copy or move does not carry
// the worker's protection to a place where nobody tracks it.
void Unprotect(const std::string& path)
{
    uint32_t attributes = 0;
    if (cx::GetFileAttributes(path, attributes) == cx::ERROR_SUCCESS &&
        (attributes & (cx::FILE_ATTRIBUTE_READONLY | cx::FILE_ATTRIBUTE_HIDDEN)) != 0) {
        // Setting zero drops read-only and hidden together with any other attribute bit the file
        // had.
        cx::SetFileAttributes(path, 0);
    }
}

}  // namespace

bool MoveFileReplacing(const std::string& source, const std::string& target)
{
    // A move onto the same file succeeds without touching it.
    if (IsSameFile(source, target)) return true;
    Unprotect(source);
    if (FileExists(target)) Unprotect(target);
    // The old target goes only when the new one is complete: by the rename itself, or, across
    // file systems, by renaming a finished copy over it. It is never truncated in place, so an
    // engine that has it mapped keeps reading the old database until it reopens.
    std::error_code ec;
    fs::rename(fs::path(source), fs::path(target), ec);
    if (!ec) return true;
    // Any failure other than a cross-device rename returns false with source and target left in
    // place.
    if (ec != std::errc::cross_device_link) return false;
    if (cx::ReplaceFileWithCopy(fs::path(target), fs::path(source)) != cx::ERROR_SUCCESS) return false;
    // A source that cannot be removed is left behind; the target already holds the new content, so
    // the move still counts as done.
    fs::remove(fs::path(source), ec);
    return true;
}

bool CopyFileNoReplace(const std::string& source, const std::string& target)
{
    std::error_code ec;
    // Checked first; copy_options::none would also refuse an existing target, with an error.
    if (FileExists(target)) return false;
    const bool copied = fs::copy_file(fs::path(source), fs::path(target), fs::copy_options::none, ec);
    if (!copied || ec) return false;
    // The new copy is made writable and visible like a moved file.
    Unprotect(target);
    return true;
}

bool CopyFileReplacing(const std::string& source, const std::string& target)
{
    if (IsSameFile(source, target)) return true;
    if (FileExists(target)) Unprotect(target);
    // Through a finished copy renamed over the target, as a move across file systems.
    if (cx::ReplaceFileWithCopy(fs::path(target), fs::path(source)) != cx::ERROR_SUCCESS) return false;
    // Again after the replace, because the finished copy has taken the place of the target that
    // was unprotected above.
    Unprotect(target);
    return true;
}

}  // namespace vdb
