/*
 * Reads and writes section text files held as ordered maps. Load clears the sections, reads the
 * whole file or buffer, converts it from CP932 when it is not valid UTF-8 and hands it to Parse.
 * Parse fills one CxEntryMap per section through CxSectionMap. Each map finds names through a
 * CxNameIndex that must be told of every add and removal. Format1 and Format2 turn the maps back
 * into text, and Save commits Format1 as a replacement file at the path last set by Load, SaveAs
 * or SetPathName.
 */
#include "seqlib/model/TypedFile.h"

#include "platform/FileDescriptorIo.h"
#include "platform/ReplaceFile.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "seqlib/midi/GlobalBuffer.h"
#include "seqlib/model/File.h"
#include "seqlib/model/TextEncoding.h"
#include "seqlib/model/TextField.h"

namespace {

// This is the longest line Parse keeps, in bytes; the rest of a longer line is dropped.
constexpr size_t kMaxLine = 65535;
constexpr const char* kRecentFileList = "Recent File List";

// Control bytes count as space too, so tabs and the CR of CRLF lines are trimmed away.
bool IsSpace(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view TrimLeft(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front())) {
        s.remove_prefix(1);
    }
    return s;
}

std::string_view TrimRight(std::string_view s)
{
    while (!s.empty() && IsSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Non-hex characters are skipped and do not count toward maxDigits, and digits past maxDigits are
// ignored. For example, "0x1F" with 8 gives 0x01F = 31, and "123456789" gives 0x12345678.
uint64_t HexValue(const std::string& text, int maxDigits)
{
    uint64_t v = 0;
    int digits = 0;
    for (char c : text) {
        int d = HexDigit(c);
        if (d < 0) {
            continue;
        }
        v = v << 4 | static_cast<uint64_t>(d);
        if (++digits == maxDigits) {
            break;
        }
    }
    return v;
}

}  // namespace

// ---- CxEntryMap -------------------------------------------------------------------------

int64_t CxEntryMap::Place(std::string_view key) const
{
    // The index holds places in m_entries, so every change to the vector must be followed by
    // Added, Rebuild or Clear.
    return m_index.Find(key, m_entries.size(), [this](size_t i) -> std::string_view { return m_entries[i].first; });
}

int CxEntryMap::SetAt(const std::string& key, const std::string& value)
{
    return SetAt(std::string(key), std::string(value));
}

// A known key keeps its place and takes the new value. A new key is appended and registered at
// place size - 1. Returns 1 either way.
int CxEntryMap::SetAt(std::string&& key, std::string&& value)
{
    const int64_t at = Place(key);
    if (at >= 0) {
        m_entries[static_cast<size_t>(at)].second = std::move(value);
        return 1;
    }
    m_entries.emplace_back(std::move(key), std::move(value));
    m_index.Added(m_entries.size(), [this](size_t i) -> std::string_view { return m_entries[i].first; });
    return 1;
}

// value is left untouched when the key is missing.
int CxEntryMap::Lookup(const std::string& key, std::string& value) const
{
    const std::string* found = Find(key);
    if (!found) {
        return 0;
    }
    value = *found;
    return 1;
}

const std::string* CxEntryMap::Find(std::string_view key) const
{
    const int64_t at = Place(key);
    return at < 0 ? nullptr : &m_entries[static_cast<size_t>(at)].second;
}

// Erasing shifts every later entry down one place, so the whole index is rebuilt.
int CxEntryMap::RemoveEntry(const std::string& key)
{
    const int64_t at = Place(key);
    if (at < 0) {
        return 0;
    }
    m_entries.erase(m_entries.begin() + at);
    m_index.Rebuild(m_entries.size(), [this](size_t i) -> std::string_view { return m_entries[i].first; });
    return 1;
}

void CxEntryMap::Reserve(size_t count)
{
    m_entries.reserve(count);
}

void CxEntryMap::RemoveAll()
{
    m_entries.clear();
    m_index.Clear();
}

// position is 1 + the index to give. With two entries, 1 gives entry 0 and becomes 2; 2 gives
// entry 1 and becomes 0. An out-of-range position becomes 0 and leaves key and value untouched.
void CxEntryMap::GetNextAssoc(SectionPosition& position, std::string& key, std::string& value) const
{
    if (position == 0 || position > m_entries.size()) {
        position = 0;
        return;
    }
    key = m_entries[position - 1].first;
    value = m_entries[position - 1].second;
    position = position < m_entries.size() ? position + 1 : 0;
}

// ---- CxSectionMap -----------------------------------------------------------------------

int64_t CxSectionMap::Place(std::string_view name) const
{
    return m_index.Find(name, m_order.size(),
                        [this](size_t i) -> std::string_view { return m_order[i]->GetSectionName(); });
}

// Maps are held through unique_ptr, so the returned pointer stays valid while the vector grows; it
// dangles once the section is removed.
CxEntryMap* CxSectionMap::AddNew(const std::string& name)
{
    if (CxEntryMap* map = Find(name)) {
        return map;
    }
    m_order.push_back(std::make_unique<CxEntryMap>(name));
    m_index.Added(m_order.size(), [this](size_t i) -> std::string_view { return m_order[i]->GetSectionName(); });
    return m_order.back().get();
}

// The atomic cache is not moved and starts at 0. other is cleared so its index and list agree
// again.
CxSectionMap::CxSectionMap(CxSectionMap&& other) noexcept
    : m_order(std::move(other.m_order)), m_index(std::move(other.m_index))
{
    other.RemoveAll();
}

CxSectionMap& CxSectionMap::operator=(CxSectionMap&& other) noexcept
{
    if (this != &other) {
        m_order = std::move(other.m_order);
        m_index = std::move(other.m_index);
        m_lastFound = 0;
        other.RemoveAll();
    }
    return *this;
}

// The cached place is only a hint. It is range-checked and its name compared before use, so a
// stale value just falls through to the index search. AddNew only appends, so places and the cache
// survive it.
CxEntryMap* CxSectionMap::Find(std::string_view name) const
{
    const size_t last = m_lastFound.load(std::memory_order_relaxed);
    if (last != 0 && last <= m_order.size() && m_order[last - 1]->GetSectionName() == name) {
        return m_order[last - 1].get();
    }
    const int64_t at = Place(name);
    if (at < 0) {
        return nullptr;
    }
    m_lastFound.store(static_cast<size_t>(at) + 1, std::memory_order_relaxed);
    return m_order[static_cast<size_t>(at)].get();
}

int CxSectionMap::Lookup(const std::string& name, CxEntryMap*& map) const
{
    CxEntryMap* found = Find(name);
    if (!found) {
        return 0;
    }
    map = found;
    return 1;
}

int CxSectionMap::WriteEntry(const std::string& section, const std::string& key, const std::string& value)
{
    CxEntryMap* map = AddNew(section);
    return map ? map->SetAt(key, value) : 0;
}

int CxSectionMap::ReadEntry(std::string& value, const std::string& section, const std::string& key) const
{
    CxEntryMap* map = Find(section);
    if (!map) {
        return 0;
    }
    map->Lookup(key, value);
    return 1;
}

// The section's map is destroyed, so pointers to it dangle. Later sections move down a place, so
// the index is rebuilt and the cache reset.
int CxSectionMap::RemoveSection(const std::string& name)
{
    const int64_t at = Place(name);
    if (at < 0) {
        return 0;
    }
    m_order.erase(m_order.begin() + at);
    m_index.Rebuild(m_order.size(), [this](size_t i) -> std::string_view { return m_order[i]->GetSectionName(); });
    m_lastFound = 0;
    return 1;
}

int CxSectionMap::RemoveEntry(const std::string& section, const std::string& key)
{
    CxEntryMap* map = Find(section);
    return map ? map->RemoveEntry(key) : 0;
}

void CxSectionMap::RemoveAll()
{
    m_order.clear();
    m_index.Clear();
    m_lastFound = 0;
}

void CxSectionMap::GetNextAssoc(SectionPosition& position, std::string& name, CxEntryMap*& map) const
{
    if (position == 0 || position > m_order.size()) {
        position = 0;
        return;
    }
    name = m_order[position - 1]->GetSectionName();
    map = m_order[position - 1].get();
    position = position < m_order.size() ? position + 1 : 0;
}

// ---- CxTypedFile ------------------------------------------------------------------------

void CxTypedFile::Parse(std::string_view text, unsigned flags)
{
    // A header is the text between '[' and the first ']'. A repeated header reopens the old
    // section, and a repeated key keeps its place but takes the later value. Lines before any
    // header, without '=' or with an empty key are dropped. In comment mode, "Tempo = 120 ; fast"
    // gives key Tempo and value 120.
    const bool comments = flags & kCommentMode;
    CxEntryMap* section = nullptr;
    // A section's entries are gathered first, so that its map takes them in one block rather
    // than growing entry by entry: a song's text holds tens of thousands of small sections.
    std::vector<std::pair<std::string_view, std::string_view>> pending;
    // pending holds views into text and must be flushed while text lives. The reserve counts every
    // pending entry, even keys the section already has.
    auto flush = [&] {
        if (section && !pending.empty()) {
            section->Reserve(static_cast<size_t>(section->GetCount()) + pending.size());
            for (const auto& [key, value] : pending) {
                section->SetAt(std::string(key), std::string(value));
            }
        }
        pending.clear();
    };
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        while (i < n && IsSpace(text[i])) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        // Without a final newline, the rest is the last line and i steps past n, ending the loop.
        size_t end = text.find('\n', i);
        if (end == std::string::npos) {
            end = n;
        }
        std::string_view line = Utf8Prefix(text.substr(i, end - i), kMaxLine);
        i = end + 1;
        line = TrimRight(TrimLeft(line));
        if (line.empty()) {
            continue;
        }
        if (line.front() == '[') {
            // A '[' line without ']' is skipped and the current section stays open.
            size_t close = line.find(']', 1);
            if (close != std::string_view::npos) {
                // Flushed first, because pending belongs to the section being closed.
                flush();
                section = m_sections.AddNew(std::string(line.substr(1, close - 1)));
            }
            continue;
        }
        if (comments && line.front() == ';') {
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0 || !section) {
            continue;
        }
        std::string_view key = TrimRight(line.substr(0, eq));
        std::string_view value = TrimLeft(line.substr(eq + 1));
        if (comments) {
            // With no ';', substr keeps the whole value. The key is never cut at ';'.
            value = TrimRight(value.substr(0, value.find(';')));
        }
        pending.emplace_back(key, value);
    }
    flush();
}

// A null or empty buffer leaves no sections. The converted string lives until Parse returns, as
// Parse's views need.
int CxTypedFile::Load(const void* buffer, size_t length, unsigned flags)
{
    m_sections.RemoveAll();
    if (!buffer || length == 0) {
        return 1;
    }
    const std::string_view stored(static_cast<const char*>(buffer), length);
    if (IsValidUtf8(stored)) {
        Parse(stored, flags);
    } else {
        Parse(Cp932ToUtf8(stored), flags);
    }
    return 1;
}

int CxTypedFile::Load(const std::string& path, unsigned flags)
{
    m_sections.RemoveAll();
    // The path is kept even when reading fails, so a later Save writes there.
    m_path = path;
    CxGlobalBuffer whole;
    if (!whole.Create(path, 0)) {
        return whole.GetLastError() == 0 ? 1 : 0;  // an empty file holds no sections
    }
    return Load(whole.GetBuffer(), whole.GetSize(), flags);
}

int CxTypedFile::Load(CFile& file, unsigned flags)
{
    m_sections.RemoveAll();
    m_path = file.GetFilePath();
    CxGlobalBuffer whole;
    if (!whole.Create(file, 0)) {
        return whole.GetLastError() == 0 ? 1 : 0;
    }
    return Load(whole.GetBuffer(), whole.GetSize(), flags);
}

// The reserve counts 6 bytes per section (brackets, CRLF and the blank line before it) and 5 per
// entry (" = " and CRLF). The first section has no blank line, so the count is 2 over.
std::string CxTypedFile::Format1() const
{
    size_t size = 0;
    for (const auto& map : m_sections.Sections()) {
        size += map->GetSectionName().size() + 6;
        for (const auto& [key, value] : map->Entries()) {
            size += key.size() + value.size() + 5;
        }
    }
    std::string out;
    out.reserve(size);
    bool first = true;
    for (const auto& map : m_sections.Sections()) {
        const std::string& name = map->GetSectionName();
        if (!first) {
            out += "\r\n";
        }
        first = false;
        out.append("[").append(name).append("]\r\n");
        // The recent file list is written without spaces around '=' and with its empty values left
        // out.
        const bool recent = name == kRecentFileList;
        for (const auto& [key, value] : map->Entries()) {
            if (recent) {
                if (!value.empty()) {
                    out.append(key).append("=").append(value).append("\r\n");
                }
            } else {
                out.append(key).append(" = ").append(value).append("\r\n");
            }
        }
    }
    return out;
}

// No blank lines and no spaces are written, and empty values are kept. At 3 bytes per section and
// 2 per entry, the reserve is exact.
std::string CxTypedFile::Format2() const
{
    size_t size = 0;
    for (const auto& map : m_sections.Sections()) {
        size += map->GetSectionName().size() + 3;
        for (const auto& [key, value] : map->Entries()) {
            size += key.size() + value.size() + 2;
        }
    }
    std::string out;
    out.reserve(size);
    for (const auto& map : m_sections.Sections()) {
        out.append("[").append(map->GetSectionName()).append("]\n");
        for (const auto& [key, value] : map->Entries()) {
            out.append(key).append("=").append(value).append("\n");
        }
    }
    return out;
}

int CxTypedFile::Save()
{
    if (m_path.empty()) {
        return 0;
    }
    // Written beside the target and renamed over it: a failed write never leaves a cut file
    // behind, and what a killed writer left goes at the next save. The file keeps its mode.
    const std::string text = Format1();
    cx::ReplacementFile file(m_path, 0666);
    if (!file.IsOpen()) {
        return 0;
    }
    // When the old file exists, its permission bits, including setuid, setgid and sticky, go to
    // the new file. Otherwise stat fails and the mode given to ReplacementFile stands.
    struct stat old {};
    if (::stat(m_path.c_str(), &old) == 0 && ::fchmod(file.Fd(), old.st_mode & 07777) != 0) {
        return 0;
    }
    // A failed write returns before Commit is reached.
    if (cx::WriteFully(file.Fd(), text.data(), text.size()) != 1) {
        return 0;
    }
    return file.Commit() == 0 ? 1 : 0;
}

int CxTypedFile::SaveAs(const std::string& path)
{
    // The path changes even when the save fails.
    m_path = path;
    return Save();
}

int CxTypedFile::Save(CFile& file)
{
    // An empty text skips Write but is still flushed. The result is 1 only when both steps
    // succeed.
    const std::string text = Format1();
    // Flushed: a write that only reached the stream's buffer has not been written yet.
    return (text.empty() || file.Write(text.data(), static_cast<uint32_t>(text.size()))) && file.Flush() ? 1 : 0;
}

int CxTypedFile::Save2(CFile& file)
{
    const std::string text = Format2();
    return (text.empty() || file.Write(text.data(), static_cast<uint32_t>(text.size()))) && file.Flush() ? 1 : 0;
}

void CxTypedFile::RemoveAll()
{
    m_sections.RemoveAll();
    // With the path cleared, Save returns 0 until a path is set again.
    m_path.clear();
}

int CxTypedFile::AddSection(const std::string& name)
{
    return m_sections.AddNew(name) ? 1 : 0;
}

int CxTypedFile::WriteAt(const std::string& section, const std::string& key, const std::string& value)
{
    return m_sections.WriteEntry(section, key, value);
}

std::string CxTypedFile::ReadAt(const std::string& section, const std::string& key, const char* defaultText) const
{
    const CxEntryMap* map = m_sections.Find(section);
    if (!map) {
        return defaultText ? defaultText : "";
    }
    const std::string* value = map->Find(key);
    return value ? *value : std::string();
}

int CxTypedFile::RemoveSection(const std::string& name)
{
    return m_sections.RemoveSection(name);
}

int CxTypedFile::RemoveEntry(const std::string& section, const std::string& key)
{
    return m_sections.RemoveEntry(section, key);
}

CxEntryMap* CxTypedFile::GetEntryMap(const std::string& section) const
{
    return m_sections.Find(section);
}

// integer keeps the low 32 bits of the truncated value. fraction is the rest times 2^32, with
// negative rests in two's complement. For example, 1.25 gives 1 and 0x40000000; -1.25 gives -1 and
// 0xC0000000.
void CxTypedFile::ftofix(int32_t& integer, uint32_t& fraction, double value)
{
    // Out-of-range doubles saturate instead of being undefined.
    const double whole = std::trunc(value);
    const double clamped = std::clamp(whole, -9.2e18, 9.2e18);
    integer = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(clamped)));
    const double rest = (value - whole) * 4294967296.0;
    fraction = static_cast<uint32_t>(static_cast<int64_t>(std::clamp(rest, -4294967295.0, 4294967295.0)));
}

int32_t CxTypedFile::ahextol(const std::string& text)
{
    // For example, "FFFFFFFF" gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(HexValue(text, 8)));
}

double CxTypedFile::ahextodouble(const std::string& text)
{
    // Fewer than 16 digits fill the low bits. Under IEEE 754, "3FF0000000000000" gives 1.0.
    const uint64_t bits = HexValue(text, 16);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// For example, source "  ab , cd" with ',' writes "ab" and returns 6. From 6 it writes "cd" and
// returns 9, the size, which marks the end. A null destination only finds the next offset.
size_t CxTypedFile::ExtractString(char* destination, size_t size, const std::string& source, char delimiter,
                                  size_t from)
{
    size_t i = std::min(from, source.size());
    while (i < source.size() && IsSpace(source[i])) {
        ++i;
    }
    size_t end = source.find(delimiter, i);
    size_t next = end == std::string::npos ? source.size() : end + 1;
    if (end == std::string::npos) {
        end = source.size();
    }
    std::string_view text = TrimRight(std::string_view(source).substr(i, end - i));
    if (destination && size > 0) {
        text = Utf8Prefix(text, size - 1);
        std::memcpy(destination, text.data(), text.size());
        destination[text.size()] = '\0';
    }
    return next;
}

// A zero count never reaches memmove, so null pointers are allowed then. memmove lets the ranges
// overlap.
void CxTypedFile::BuffCopy(void* destination, const void* source, size_t count)
{
    if (count) {
        std::memmove(destination, source, count);
    }
}

// The pattern's last part is a mask matched by fnmatch in the folder before it, or in the current
// folder. With no flags, '*' also matches names starting with a dot. An unreadable folder yields
// 0. The first match in the iterator's unspecified order wins. Read-only means this process lacks
// write access, and archive means not a directory.
int CxTypedFile::Dir(const std::string& pattern, std::string* found, int archive, int directory, int hidden,
                     int readOnly, int system, int temporary)
{
    namespace fs = std::filesystem;
    const fs::path p(pattern);
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    const std::string mask = p.filename().string();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name == "." || name == ".." || ::fnmatch(mask.c_str(), name.c_str(), 0) != 0) {
            continue;
        }
        const bool isDir = entry.is_directory(ec);
        const bool isHidden = !name.empty() && name.front() == '.';
        const bool isReadOnly = ::access(entry.path().c_str(), W_OK) != 0;
        // Regular files count as archive; there are no system or temporary attributes here.
        const bool match = (archive && !isDir) || (directory && isDir) || (hidden && isHidden) ||
                           (readOnly && isReadOnly) || (system && false) || (temporary && false);
        if (match) {
            if (found) {
                *found = name;
            }
            return 1;
        }
    }
    return 0;
}
