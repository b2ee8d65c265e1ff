// Section text files: named sections of "key = value" entries, kept in the order first added
// and looked up by exact name, read from files or memory and written in two line formats.
// CxEntryMap and CxSectionMap are the ordered maps it is built from. Text is UTF-8; a file that
// is not valid UTF-8 is read as CP932. Saving writes a temporary file and renames it over the
// old one, so a failed save leaves the old file whole. One thread at a time; nothing throws:
// failures are 0 results.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "seqlib/model/TruxApi.h"

class CFile;

// Iteration position over an ordered map: 0 past the end, else 1 + the index.
using SectionPosition = size_t;

// Finds names held elsewhere by their place: an open-addressing table of (hash, 1 + place)
// slots, the names compared through the holder. Small holders (a song's note and icon
// sections hold up to a dozen entries) search their names in order and leave the table empty.
class TRUX_API CxNameIndex {
public:
    static constexpr size_t kLinearCount = 16;

    static size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

    // The place of the name, or -1; nameAt(place) gives the holder's name at a place.
    template <class NameAt>
    int64_t Find(std::string_view name, size_t count, NameAt&& nameAt) const
    {
        if (m_slots.empty()) {
            for (size_t i = 0; i < count; ++i) {
                if (nameAt(i) == name) {
                    return static_cast<int64_t>(i);
                }
            }
            return -1;
        }
        const size_t hash = Hash(name);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.place == 0) {
                return -1;
            }
            if (slot.hash == static_cast<uint32_t>(hash) && nameAt(slot.place - 1) == name) {
                return static_cast<int64_t>(slot.place) - 1;
            }
        }
    }
    // After the holder took a new name at place count - 1.
    template <class NameAt>
    void Added(size_t count, NameAt&& nameAt)
    {
        if (count <= kLinearCount) {
            return;
        }
        if (m_slots.empty() || count * 2 > m_slots.size()) {
            Rebuild(count, nameAt);
            return;
        }
        Insert(Hash(nameAt(count - 1)), static_cast<uint32_t>(count));
    }
    // After the holder's names moved (a removal).
    template <class NameAt>
    void Rebuild(size_t count, NameAt&& nameAt)
    {
        m_slots.clear();
        if (count <= kLinearCount) {
            return;
        }
        size_t size = 16;
        while (size < count * 4) {
            size *= 2;
        }
        m_slots.assign(size, Slot{});
        for (size_t i = 0; i < count; ++i) {
            Insert(Hash(nameAt(i)), static_cast<uint32_t>(i + 1));
        }
    }
    void Clear() { m_slots.clear(); }

private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t place = 0;  // 0 empty, else 1 + the place
    };
    void Insert(size_t hash, uint32_t place)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = hash & mask;
        while (m_slots[i].place != 0) {
            i = (i + 1) & mask;
        }
        m_slots[i] = {static_cast<uint32_t>(hash), place};
    }
    std::vector<Slot> m_slots;
};

class TRUX_API CxEntryMap {
public:
    using Entry = std::pair<std::string, std::string>;

    explicit CxEntryMap(const std::string& sectionName = {}) : m_section(sectionName) {}
    virtual ~CxEntryMap() = default;

    int SetAt(const std::string& key, const std::string& value);
    int SetAt(std::string&& key, std::string&& value);
    int Lookup(const std::string& key, std::string& value) const;
    // The value of a key, or null; valid until the map changes.
    const std::string* Find(std::string_view key) const;
    int RemoveEntry(const std::string& key);
    // Room for count entries in all, so that adding up to that many takes no new memory.
    void Reserve(size_t count);
    void RemoveAll();
    SectionPosition GetStartPosition() const { return m_entries.empty() ? 0 : 1; }
    void GetNextAssoc(SectionPosition& position, std::string& key, std::string& value) const;
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const std::string& GetSectionName() const { return m_section; }
    // The entries in the order first added.
    const std::vector<Entry>& Entries() const { return m_entries; }

private:
    int64_t Place(std::string_view key) const;

    std::string m_section;
    std::vector<Entry> m_entries;
    CxNameIndex m_index;
};

class TRUX_API CxSectionMap {
public:
    CxSectionMap() = default;
    CxSectionMap(CxSectionMap&& other) noexcept;
    CxSectionMap& operator=(CxSectionMap&& other) noexcept;
    virtual ~CxSectionMap() = default;

    // The existing or a new section.
    CxEntryMap* AddNew(const std::string& name);
    int Lookup(const std::string& name, CxEntryMap*& map) const;
    CxEntryMap* Find(std::string_view name) const;
    int WriteEntry(const std::string& section, const std::string& key, const std::string& value);
    // 0 when the section is missing; 1 otherwise, the value unchanged for a missing key.
    int ReadEntry(std::string& value, const std::string& section, const std::string& key) const;
    int RemoveSection(const std::string& name);
    int RemoveEntry(const std::string& section, const std::string& key);
    void RemoveAll();
    SectionPosition GetStartPosition() const { return m_order.empty() ? 0 : 1; }
    void GetNextAssoc(SectionPosition& position, std::string& name, CxEntryMap*& map) const;
    int GetCount() const { return static_cast<int>(m_order.size()); }
    // The sections in the order first added.
    const std::vector<std::unique_ptr<CxEntryMap>>& Sections() const { return m_order; }

private:
    int64_t Place(std::string_view name) const;

    std::vector<std::unique_ptr<CxEntryMap>> m_order;
    CxNameIndex m_index;
    // 1 + the place of the section found last, 0 for none: readers ask for the keys of one
    // section after another.
    mutable std::atomic<size_t> m_lastFound{0};
};

class TRUX_API CxTypedFile {
public:
    static constexpr unsigned kCommentMode = 1;  // ";" starts a comment

    CxTypedFile() = default;
    CxTypedFile(CxTypedFile&&) = default;
    CxTypedFile& operator=(CxTypedFile&&) = default;
    virtual ~CxTypedFile() = default;

    // The format version a reader found (the sequence text's [Common] Version); the file's
    // own loads leave it alone.
    int m_version = 0;

    int Load(const std::string& path, unsigned flags);
    int Load(CFile& file, unsigned flags);
    int Load(const void* buffer, size_t length, unsigned flags);
    int Save();
    int SaveAs(const std::string& path);
    int Save(CFile& file);
    int Save2(CFile& file);
    // The two written forms as text.
    std::string Format1() const;
    std::string Format2() const;
    void RemoveAll();

    int AddSection(const std::string& name);
    int WriteAt(const std::string& section, const std::string& key, const std::string& value);
    // The value; the default (empty for null) when the section is missing; empty when only
    // the key is.
    std::string ReadAt(const std::string& section, const std::string& key, const char* defaultText) const;
    int RemoveSection(const std::string& name);
    int RemoveEntry(const std::string& section, const std::string& key);
    CxEntryMap* GetEntryMap(const std::string& section) const;
    const std::string& GetPathName() const { return m_path; }
    void SetPathName(const std::string& path) { m_path = path; }
    CxSectionMap& GetSectionMap() { return m_sections; }
    int GetSectionCount() const { return m_sections.GetCount(); }

    // A double split into a 32.32 fixed-point integer and fraction.
    static void ftofix(int32_t& integer, uint32_t& fraction, double value);
    // Up to 8 hexadecimal digits, other characters skipped.
    static int32_t ahextol(const std::string& text);
    // Up to 16 hexadecimal digits taken as the bits of a double.
    static double ahextodouble(const std::string& text);
    // Text up to the delimiter, leading and trailing characters up to 0x20 dropped, cut to
    // fit size bytes with its terminator; returns the offset in source after the delimiter
    // (or the end).
    static size_t ExtractString(char* destination, size_t size, const std::string& source, char delimiter,
                                size_t from = 0);
    static void BuffCopy(void* destination, const void* source, size_t count);
    // Whether a file matching the pattern has one of the chosen attributes (archive,
    // directory, hidden, read-only, system, temporary); "." and ".." never match. The name of
    // the first match goes to found.
    static int Dir(const std::string& pattern, std::string* found, int archive, int directory, int hidden,
                   int readOnly, int system, int temporary);

private:
    void Parse(std::string_view text, unsigned flags);

    std::string m_path;
    CxSectionMap m_sections;
};
