// Small building blocks of the manager's registrations: listing the subkeys and values of a
// registry key (below HKEY_LOCAL_MACHINE), and moving and copying single files between the
// manager's folders. No state; any thread may call. Failures are plain results: an empty list
// for a key that cannot be opened, false (or the result code named) for a file that could not
// be moved or copied.
#pragma once

#include <string>
#include <vector>

namespace vdb {

struct NamedValue {
    std::string name;
    std::string data;  // REG_SZ text up to its terminating zero; other types as raw bytes
};

// key + "\" + name.
std::string SubKeyPath(const std::string& key, const std::string& name);
// A folder text with a separator at its end ("/" or "\" already there counts).
std::string WithSeparator(const std::string& folder);

// The subkeys of key in registry order; empty when the key cannot be opened.
std::vector<std::string> ListSubKeys(const std::string& key);
// The values of key in registry order; false when the key cannot be opened.
bool ListValues(const std::string& key, std::vector<NamedValue>& values);
// The name of the index-th value of key; false when there is none.
bool ValueNameAt(const std::string& key, unsigned index, std::string& name);
bool KeyExists(const std::string& key);

// The registration text of a backup ("regtmp"): one line per voice, the voice ID and then a
// comma, name, comma and data per value, ended by a line feed. Names and data hold neither.
struct RegistrationEntry {
    std::string voiceID;
    std::vector<NamedValue> values;
};
void AppendRegistrationLine(std::string& text, const std::string& voiceID, const std::vector<NamedValue>& values);
// Cuts text at every comma and line feed; text after the last of them is ignored. 0, or -3 when
// a line ends before its first value (nothing is then to be trusted).
int ParseRegistrationText(const std::string& text, std::vector<RegistrationEntry>& entries);

// "vvoice" + 12 -> 12 for prefix "vvoice" (ignoring case); 0 when the name is not one.
int NumberAfterPrefix(const std::string& name, const std::string& prefix);

// Files the platform keeps in a folder for its own bookkeeping (the ".hidden" list, the
// temporary files of a write in progress): never one of the folder's own files.
bool IsBookkeepingFile(const std::string& name);
// The files (not folders) of a folder in listing order, without bookkeeping files; false when
// it cannot be listed.
bool ListFiles(const std::string& folder, std::vector<std::string>& names);
bool IsSameFile(const std::string& a, const std::string& b);
bool FileExists(const std::string& path);
// Moves source to target, replacing it, copying across file systems when a rename cannot.
bool MoveFileReplacing(const std::string& source, const std::string& target);
// Copies source to target, failing when the target exists.
bool CopyFileNoReplace(const std::string& source, const std::string& target);
// Copies source to target, replacing it.
bool CopyFileReplacing(const std::string& source, const std::string& target);

}  // namespace vdb
