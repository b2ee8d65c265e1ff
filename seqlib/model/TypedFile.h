// Section text files: named sections of "key = value" entries, kept in the order first added
// and looked up by exact name, read from files or memory and written in two line formats.
// CxEntryMap and CxSectionMap are the ordered maps it is built from. Text is UTF-8; a file that
// is not valid UTF-8 is read as CP932. Saving writes a temporary file and renames it over the
// old one, so a failed save leaves the old file whole. One thread at a time; nothing throws:
// failures are 0 results.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "seqlib/model/TruxApi.h"

class CFile;

// Iteration position over an ordered map: 0 past the end, else 1 + the index.
using SectionPosition = size_t;

class TRUX_API CxEntryMap {
public:
    explicit CxEntryMap(const std::string& sectionName = {}) : m_section(sectionName) {}
    virtual ~CxEntryMap() = default;

    int SetAt(const std::string& key, const std::string& value);
    int Lookup(const std::string& key, std::string& value) const;
    int RemoveEntry(const std::string& key);
    void RemoveAll();
    SectionPosition GetStartPosition() const { return m_order.empty() ? 0 : 1; }
    void GetNextAssoc(SectionPosition& position, std::string& key, std::string& value) const;
    int GetCount() const { return static_cast<int>(m_order.size()); }
    const std::string& GetSectionName() const { return m_section; }

private:
    std::string m_section;
    std::unordered_map<std::string, std::string> m_values;
    std::vector<std::string> m_order;
};

class TRUX_API CxSectionMap {
public:
    CxSectionMap() = default;
    CxSectionMap(CxSectionMap&&) = default;
    CxSectionMap& operator=(CxSectionMap&&) = default;
    virtual ~CxSectionMap() = default;

    // The existing or a new section.
    CxEntryMap* AddNew(const std::string& name);
    int Lookup(const std::string& name, CxEntryMap*& map) const;
    int WriteEntry(const std::string& section, const std::string& key, const std::string& value);
    // 0 when the section is missing; 1 otherwise, the value unchanged for a missing key.
    int ReadEntry(std::string& value, const std::string& section, const std::string& key) const;
    int RemoveSection(const std::string& name);
    int RemoveEntry(const std::string& section, const std::string& key);
    void RemoveAll();
    SectionPosition GetStartPosition() const { return m_order.empty() ? 0 : 1; }
    void GetNextAssoc(SectionPosition& position, std::string& name, CxEntryMap*& map) const;
    int GetCount() const { return static_cast<int>(m_order.size()); }

private:
    std::unordered_map<std::string, std::unique_ptr<CxEntryMap>> m_sections;
    std::vector<std::string> m_order;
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
    void Parse(const std::string& text, unsigned flags);

    std::string m_path;
    CxSectionMap m_sections;
};
