// The expression information of one expression database as a text document:
// sections in text order, each holding either key / value items ("Common" and
// the unnamed first section) or records of eight text fields. The document owns
// its sections, their items and the text that ToText last built. Not
// thread-safe: one thread at a time, the owner locks. Parsing never fails:
// lines that do not fit are dropped; look-ups answer nullptr.
//
// Text form (CR LF line ends):
//   "key" = "value"                              key / value line
//   [NAME]                                       section header
//   1,7,"t1","file.wav","caption","t4","t5",1    record line
// Quoted fields put a backslash before a quote inside, write "<" (which the
// files' scrambling cannot keep) as a backslash and ";", and double a run of
// backslashes that stands before a quote or ";", so that every text reads back
// as it was written (a field ending in a backslash included).
#pragma once

#include "voicedb/common/ParameterList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ExpInfoRecord {
public:
    // F0 position (rewritten by ToText), F1 number, F2..F6 quoted texts (F3 the
    // data file relative to the item folder, F4 the caption), F7 flag digits.
    std::array<std::string, 8> fields;
};

class ExpInfoSection {
public:
    enum : int32_t { kKeyValue = 0, kRecords = 1 };

    explicit ExpInfoSection(std::string_view sectionName);

    bool IsRecordSection() const { return kind == kRecords; }

    std::string name;
    int32_t kind;
    std::vector<std::unique_ptr<CParameterItem>> keyItems; // key / value section
    std::vector<std::unique_ptr<ExpInfoRecord>> records;   // record section
};

class CExpInfoDocument {
public:
    enum : int32_t { kAllSections = 2 };

    explicit CExpInfoDocument(const char* text = nullptr);
    CExpInfoDocument(const CExpInfoDocument&) = delete;
    CExpInfoDocument& operator=(const CExpInfoDocument&) = delete;

    void Parse(const char* text);
    void Parse(std::string_view text);
    void Clear();

    // The document in text form; rewrites every record's F0. The pointer stays
    // valid until the next ToText or the document's end.
    const char* ToText();

    void SetBasePath(const char* path);
    const std::string& GetBasePath() const { return m_basePath; }

    // Last-write time of the file the document came from; the owner keeps it here.
    uint32_t GetTime() const { return m_time; }
    void SetTime(uint32_t time) { m_time = time; }

    int HasHeaderSections() const { return m_sections.size() > 1 ? 1 : 0; }
    int CountSections(int32_t kind) const;
    ExpInfoSection* FindSection(std::string_view name) const;
    ExpInfoSection* GetSection(int index) const;
    ExpInfoSection* AddSection(std::string_view name);

    CParameterItem* FindKeyItem(std::string_view sectionName, std::string_view key) const;
    CParameterItem* GetKeyItem(const ExpInfoSection* section, int index) const;
    CParameterItem* AddKeyItem(std::string_view sectionName, std::string_view key);
    int SetKeyValue(std::string_view sectionName, std::string_view key, std::string_view value);

    ExpInfoRecord* GetRecord(std::string_view sectionName, int index) const;
    ExpInfoRecord* NewRecord(ExpInfoSection* section);
    ExpInfoRecord* SetRecord(std::string_view sectionName, int index, const ExpInfoRecord& record);
    bool DeleteRecord(std::string_view sectionName, int index);

private:
    void ParseLine(std::string_view line);

    std::vector<std::unique_ptr<ExpInfoSection>> m_sections;
    std::string m_text;
    std::string m_basePath;
    uint32_t m_time = 0;
    int32_t m_mode = ExpInfoSection::kKeyValue; // kind of the section being parsed
    ExpInfoSection* m_current = nullptr;        // section that parsed lines go to
};
