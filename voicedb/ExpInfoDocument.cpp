/*
 * Parses expression-information text into sections that hold either key / value items or
 * eight-field records, and writes the sections back as text. During Parse, m_current and m_mode
 * track the section that the last header named. AddSection sets both and returns an existing
 * section when a name repeats. ReadQuoted and AppendQuoted are exact inverses, so any field text
 * survives a round trip. ToText renumbers F0 and puts the base path in front of F3.
 */
#include "voicedb/ExpInfoDocument.h"

#include "voicedb/common/SpanOfChars.h"

#include <string>

namespace {

constexpr size_t kNoField = std::string_view::npos;

// Reads the quoted field whose opening quote is line[open]. A run of k
// backslashes before a quote stands for k / 2 backslashes; when k is odd the
// quote is part of the text, when even it closes the field. Before the stand-in
// ";" the same run stands for k / 2 backslashes and "<" (odd) or ";" (even). Backslashes before
// anything else stay as they are. Returns the index past the closing quote, or
// kNoField when the line ends first (the caller then drops the line).
size_t ReadQuoted(std::string_view line, size_t open, std::string& out)
{
    out.clear();
    size_t i = open + 1;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '"') return i + 1;
        if (c != '\\') {
            out.push_back(c);
            ++i;
            continue;
        }
        // The whole run of backslashes is measured first, because its meaning depends on the
        // character that follows it.
        size_t runEnd = line.find_first_not_of('\\', i);
        if (runEnd == std::string_view::npos) runEnd = line.size();
        const size_t run = runEnd - i;
        if (runEnd < line.size() && line[runEnd] == kLessThanStandIn) {
            out.append(run / 2, '\\');
            out.push_back(run % 2 != 0 ? '<' : kLessThanStandIn);
            i = runEnd + 1;
        } else if (runEnd < line.size() && line[runEnd] == '"') {
            out.append(run / 2, '\\');
            if (run % 2 == 0) return runEnd + 1;
            out.push_back('"');
            i = runEnd + 1;
        } else {
            // A run that stands before any other character, or at the end of the line, is copied
            // as it is, so a path like a\b stays a\b.
            out.append(run, '\\');
            i = runEnd;
        }
    }
    return kNoField;
}

// The writer's side of ReadQuoted.
void AppendQuoted(std::string& out, std::string_view text)
{
    out += '"';
    size_t run = 0;
    for (const char c : text) {
        if (c == '\\') {
            ++run;
            continue;
        }
        if (c == '"') {
            // Doubling the run and then adding the escaped quote always leaves an odd count.
            // ReadQuoted turns that odd count back into the original run plus the quote.
            out.append(2 * run, '\\');
            out += "\\\"";
        } else if (c == '<' || c == kLessThanStandIn) {
            out.append(2 * run, '\\');
            // A real "<" gets one extra backslash, which makes the count odd; a literal
            // kLessThanStandIn keeps an even count.
            if (c == '<') out += '\\';
            out += kLessThanStandIn;
        } else {
            out.append(run, '\\');
            AppendLineText(out, std::string_view(&c, 1));
        }
        run = 0;
    }
    out.append(2 * run, '\\');
    out += '"';
}

// Bare record fields (F0, F1, F7) must not carry the comma that separates fields.
void AppendBare(std::string& out, std::string_view text)
{
    // CR and LF become spaces as well, so a bare field cannot split the record line.
    for (const char c : text) out.push_back(c == ',' || c == '\r' || c == '\n' ? ' ' : c);
}

bool ReadKeyValueLine(std::string_view line, std::string& key, std::string& value)
{
    // The key runs raw from index 1 to the next quote; keys carry no escapes.
    const size_t keyEnd = line.find('"', 1);
    if (keyEnd == std::string_view::npos) return false;
    key.assign(line.substr(1, keyEnd - 1));
    size_t open = keyEnd + 1;
    // Any mix of '=', spaces and tabs may stand between the key and its value.
    open += static_cast<size_t>(SpanOfChars(line.substr(open), "= \t"));
    if (open >= line.size() || line[open] != '"') return false;
    if (ReadQuoted(line, open, value) != kNoField) return true;
    // Older files wrote values without escapes: a value ending in a backslash
    // then runs to the next quote as it stands.
    const size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos) return false;
    value.assign(line.substr(open + 1, close - open - 1));
    return true;
}

bool ReadRecordLine(std::string_view line, ExpInfoRecord& record)
{
    const size_t comma1 = line.find(',');
    if (comma1 == std::string_view::npos) return false;
    const size_t comma2 = line.find(',', comma1 + 1);
    if (comma2 == std::string_view::npos) return false;
    // F0 and F1 are bare: each runs up to its comma, with no unquoting.
    record.fields[0].assign(line.substr(0, comma1));
    record.fields[1].assign(line.substr(comma1 + 1, comma2 - comma1 - 1));

    size_t pos = comma2 + 1;
    for (size_t f = 2; f <= 6; ++f) {
        // Each quoted field must start right after its comma. Anything between a closing quote and
        // the next comma is skipped.
        if (f > 2) {
            const size_t comma = line.find(',', pos);
            if (comma == std::string_view::npos) return false;
            pos = comma + 1;
        }
        if (pos >= line.size() || line[pos] != '"') return false;
        pos = ReadQuoted(line, pos, record.fields[f]);
        if (pos == kNoField) return false;
    }
    const size_t comma = line.find(',', pos);
    if (comma == std::string_view::npos) return false;
    const std::string_view flag = line.substr(comma + 1);
    // F7 keeps only its leading digits, so ",12x" gives "12" and ",x" gives an empty flag.
    record.fields[7].assign(flag.substr(0, static_cast<size_t>(SpanOfChars(flag, "0123456789"))));
    return true;
}

bool IsKeyValueName(std::string_view name) { return name.empty() || CParameterList::NamesEqual(name, "Common"); }

} // namespace

ExpInfoSection::ExpInfoSection(std::string_view sectionName)
    : name(sectionName), kind(IsKeyValueName(sectionName) ? kKeyValue : kRecords)
{
}

CExpInfoDocument::CExpInfoDocument(const char* text)
{
    if (text != nullptr) Parse(text);
}

void CExpInfoDocument::Parse(const char* text)
{
    if (text == nullptr) {
        Clear();
        return;
    }
    Parse(std::string_view(text));
}

void CExpInfoDocument::Parse(std::string_view text)
{
    Clear();
    // Text after the first NUL is ignored.
    text = text.substr(0, text.find('\0'));
    // The unnamed section comes first, so key lines that appear before any header have a section
    // to go to.
    m_current = AddSection("");
    ForEachTextLine(text, [this](std::string_view line) { ParseLine(line); });
    // Cleared so that ParseLine has no current section outside of a Parse.
    m_current = nullptr;
}

// Item lines go to the section that the last header named. (A header repeating
// an earlier section therefore continues that section rather than feeding its
// lines to whichever section happens to be last.)
void CExpInfoDocument::ParseLine(std::string_view line)
{
    // Lines starting with '/' are dropped. A '[' line without ']' is dropped too, and the current
    // section stays as it was.
    switch (line.front()) {
    case '"':
        // Both the parse mode and the section's own kind must be key / value. Otherwise the line
        // is dropped, such as a key line under a record header.
        if (m_mode == ExpInfoSection::kKeyValue && m_current != nullptr && !m_current->IsRecordSection()) {
            std::string key, value;
            if (ReadKeyValueLine(line, key, value))
                m_current->keyItems.push_back(std::make_unique<CParameterItem>(key, value));
        }
        break;
    case '/':
        break;
    case '[': {
        const size_t close = line.find(']');
        // A repeated name reuses its earlier section through AddSection, which also switches
        // m_mode to that section's kind.
        if (close != std::string_view::npos) m_current = AddSection(line.substr(1, close - 1));
        break;
    }
    default:
        if (m_mode == ExpInfoSection::kRecords && m_current != nullptr && m_current->IsRecordSection()) {
            auto record = std::make_unique<ExpInfoRecord>();
            if (ReadRecordLine(line, *record)) m_current->records.push_back(std::move(record));
        }
        break;
    }
}

void CExpInfoDocument::Clear()
{
    m_sections.clear();
    m_basePath.clear();
    m_current = nullptr;
}

const char* CExpInfoDocument::ToText()
{
    m_text.clear();
    for (const auto& section : m_sections) {
        // Only a leading unnamed section goes without a header: a later one
        // would otherwise run on into the section before it.
        if (!section->name.empty() || section != m_sections.front()) {
            m_text += '[';
            AppendLineText(m_text, section->name);
            m_text += "]\r\n";
        }
        for (const auto& item : section->keyItems) {
            m_text += '"';
            AppendLineText(m_text, item->name);
            m_text += "\" = ";
            AppendQuoted(m_text, item->value);
            m_text += "\r\n";
        }
        for (size_t i = 0; i < section->records.size(); ++i) {
            ExpInfoRecord& record = *section->records[i];
            // F0 is rewritten as the 1-based position, so the numbering has no gaps after
            // DeleteRecord. The stored record changes as well as the text.
            record.fields[0] = std::to_string(i + 1);
            AppendBare(m_text, record.fields[0]);
            m_text += ',';
            AppendBare(m_text, record.fields[1]);
            for (size_t f = 2; f <= 6; ++f) {
                m_text += ',';
                // The base path is written in front of F3 only in the text. The field itself stays
                // relative, but parsing that text reads the full path back into F3.
                AppendQuoted(m_text, f == 3 ? m_basePath + record.fields[3] : record.fields[f]);
            }
            m_text += ',';
            AppendBare(m_text, record.fields[7]);
            m_text += "\r\n";
        }
    }
    return m_text.c_str();
}

void CExpInfoDocument::SetBasePath(const char* path)
{
    if (path == nullptr) return;
    m_basePath = path;
    // A separator is added when missing: "voice" becomes "voice/", "voice\" is kept, and ""
    // becomes "/". A null path leaves the base path unchanged.
    if (m_basePath.empty() || (m_basePath.back() != '/' && m_basePath.back() != '\\')) m_basePath += '/';
}

int CExpInfoDocument::CountSections(int32_t kind) const
{
    int count = 0;
    // kAllSections counts every section; any other value counts only sections of that kind.
    for (const auto& section : m_sections)
        if (kind == kAllSections || section->kind == kind) ++count;
    return count;
}

ExpInfoSection* CExpInfoDocument::FindSection(std::string_view name) const
{
    for (const auto& section : m_sections)
        if (CParameterList::NamesEqual(section->name, name)) return section.get();
    return nullptr;
}

ExpInfoSection* CExpInfoDocument::GetSection(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_sections.size()) return nullptr;
    return m_sections[static_cast<size_t>(index)].get();
}

ExpInfoSection* CExpInfoDocument::AddSection(std::string_view name)
{
    ExpInfoSection* section = FindSection(name);
    if (section == nullptr) {
        m_sections.push_back(std::make_unique<ExpInfoSection>(name));
        section = m_sections.back().get();
    }
    // m_mode is set even for an existing section. Parse depends on this when a header repeats a
    // section name.
    m_mode = section->kind;
    return section;
}

CParameterItem* CExpInfoDocument::FindKeyItem(std::string_view sectionName, std::string_view key) const
{
    const ExpInfoSection* section = FindSection(sectionName);
    if (section == nullptr) return nullptr;
    for (const auto& item : section->keyItems)
        if (CParameterList::NamesEqual(item->name, key)) return item.get();
    return nullptr;
}

CParameterItem* CExpInfoDocument::GetKeyItem(const ExpInfoSection* section, int index) const
{
    if (section == nullptr || section->IsRecordSection()) return nullptr;
    if (index < 0 || static_cast<size_t>(index) >= section->keyItems.size()) return nullptr;
    return section->keyItems[static_cast<size_t>(index)].get();
}

CParameterItem* CExpInfoDocument::AddKeyItem(std::string_view sectionName, std::string_view key)
{
    ExpInfoSection* section = AddSection(sectionName);
    if (section->IsRecordSection()) return nullptr; // a record section holds no keys
    // An existing key is returned as it is, so its value is kept.
    if (CParameterItem* item = FindKeyItem(sectionName, key)) return item;
    section->keyItems.push_back(std::make_unique<CParameterItem>(key, ""));
    return section->keyItems.back().get();
}

int CExpInfoDocument::SetKeyValue(std::string_view sectionName, std::string_view key, std::string_view value)
{
    CParameterItem* item = FindKeyItem(sectionName, key);
    if (item == nullptr) item = AddKeyItem(sectionName, key);
    // The result is 0 even when nothing was set, for example when the section holds records.
    if (item != nullptr) item->value.assign(value);
    return 0;
}

ExpInfoRecord* CExpInfoDocument::GetRecord(std::string_view sectionName, int index) const
{
    const ExpInfoSection* section = FindSection(sectionName);
    if (section == nullptr || !section->IsRecordSection()) return nullptr;
    if (index < 0 || static_cast<size_t>(index) >= section->records.size()) return nullptr;
    return section->records[static_cast<size_t>(index)].get();
}

ExpInfoRecord* CExpInfoDocument::NewRecord(ExpInfoSection* section)
{
    if (section == nullptr || !section->IsRecordSection()) return nullptr;
    section->records.push_back(std::make_unique<ExpInfoRecord>());
    return section->records.back().get();
}

ExpInfoRecord* CExpInfoDocument::SetRecord(std::string_view sectionName, int index, const ExpInfoRecord& record)
{
    ExpInfoSection* section = FindSection(sectionName);
    if (section == nullptr || !section->IsRecordSection()) return nullptr;
    ExpInfoRecord* target = GetRecord(sectionName, index);
    // An index out of range appends a record at the end. Its F0 becomes the new 1-based count, and
    // the index is not used.
    if (target == nullptr) {
        target = NewRecord(section);
        target->fields[0] = std::to_string(section->records.size());
    }
    // F0 is not copied, so an existing record keeps its position number.
    for (size_t f = 1; f < 8; ++f) target->fields[f] = record.fields[f];
    return target;
}

bool CExpInfoDocument::DeleteRecord(std::string_view sectionName, int index)
{
    ExpInfoSection* section = FindSection(sectionName);
    // GetRecord has already checked both the section and the index, so section is non-null at the
    // erase.
    if (GetRecord(sectionName, index) == nullptr) return false;
    section->records.erase(section->records.begin() + index);
    return true;
}
