// Ordered name / value pairs of text and their line form, one pair a line:
//   "name" = "value"<CR><LF>
// A quote in a value is written with a backslash before it, and "<" (which the files'
// scrambling cannot keep) as a backslash and ";", so every value reads back as it was.
// used for virtual voice files, the parameter tables of the manager's interface
// and the parameter pages of the dialogs. The list owns its items (their
// addresses stay put while the list changes around them, until they are
// removed) and the text that ToText last built. Not thread-safe: one thread at a
// time, the owner locks. Reading never fails: malformed lines are skipped.
// Names compare ignoring ASCII case; UTF-8 sequences compare as units.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CParameterItem {
public:
    CParameterItem() = default;
    CParameterItem(std::string_view itemName, std::string_view itemValue) : name(itemName), value(itemValue) {}

    std::string name;
    std::string value;
};

class CParameterList {
public:
    explicit CParameterList(const char* text = nullptr);
    CParameterList(const CParameterList&) = delete;
    CParameterList& operator=(const CParameterList&) = delete;

    void Parse(const char* text);
    void Parse(std::string_view text);
    void Clear();

    // The list in text form ("" when empty). The pointer stays valid until the
    // next ToText or the list's end.
    const char* ToText();

    CParameterItem* FindItem(std::string_view name) const;
    CParameterItem* GetItem(unsigned index) const;
    unsigned GetCount() const { return static_cast<unsigned>(m_items.size()); }

    CParameterItem* AddItem(std::string_view name);
    int SetItemValue(CParameterItem* item, std::string_view value);
    int SetValue(std::string_view name, std::string_view value);
    int SetValueAt(unsigned index, std::string_view name, std::string_view value);
    CParameterItem* MoveItem(unsigned index, std::string_view name);
    CParameterItem* InsertItem(unsigned index, std::string_view name);

    // Last-write time of the file the list came from; the owner keeps it here.
    uint32_t GetTime() const { return m_time; }
    void SetTime(uint32_t time) { m_time = time; }

    // Name equality of the voice database texts: ASCII letters fold, every
    // other byte (so every UTF-8 multibyte sequence) must match exactly.
    static bool NamesEqual(std::string_view a, std::string_view b);

private:
    std::vector<std::unique_ptr<CParameterItem>> m_items;
    std::string m_text;
    uint32_t m_time = 0;
};

// Calls fn(line) for every non-empty line of text; lines end at every CR and LF.
template <typename Fn>
void ForEachTextLine(std::string_view text, Fn&& fn)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) fn(text.substr(start, end - start));
        start = end + 1;
    }
}

// The one byte of text that scrambling cannot carry ("<" scrambles to a blank) is written as a
// backslash before this stand-in, in every quoted value of the voice database texts.
inline constexpr char kLessThanStandIn = ';';

// Appends a parameter value as it stands between the quotes of its line: quotes and "<" escaped.
void AppendEscapedValue(std::string& out, std::string_view value);

// Appends text for one line of a written file: CR and LF become blanks, since a
// line break inside a name or value would cut the line and lose the item.
void AppendLineText(std::string& out, std::string_view text);
