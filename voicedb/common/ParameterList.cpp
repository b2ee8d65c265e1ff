#include "voicedb/common/ParameterList.h"

#include "voicedb/common/SpanOfChars.h"

#include <algorithm>

namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A run of k backslashes before the stand-in ";" is k / 2 backslashes, followed by "<" when k is
// odd and by ";" when it is even; the backslash right before a quote is dropped; every other
// backslash stays. So text written before the stand-in existed reads as it always did, unless
// it held a backslash right before a ";".
void UnescapeValue(std::string_view inner, std::string& value)
{
    value.clear();
    value.reserve(inner.size());
    for (size_t i = 0; i < inner.size();) {
        if (inner[i] != '\\') {
            value.push_back(inner[i++]);
            continue;
        }
        size_t end = inner.find_first_not_of('\\', i);
        if (end == std::string_view::npos) end = inner.size();
        const size_t run = end - i;
        if (end < inner.size() && inner[end] == kLessThanStandIn) {
            value.append(run / 2, '\\');
            value.push_back(run % 2 != 0 ? '<' : kLessThanStandIn);
            i = end + 1;
        } else if (end < inner.size() && inner[end] == '"') {
            value.append(run - 1, '\\');
            value.push_back('"');
            i = end + 1;
        } else {
            value.append(run, '\\');
            i = end;
        }
    }
}

// Reads one line "name" <= blanks tabs> "value"; false when the line does not count.
bool ReadLine(std::string_view line, std::string& name, std::string& value)
{
    if (line.empty() || line[0] != '"') return false;
    const size_t nameEnd = line.find('"', 1);
    if (nameEnd == std::string_view::npos) return false;
    name.assign(line.substr(1, nameEnd - 1));

    std::string_view rest = line.substr(nameEnd + 1);
    rest.remove_prefix(static_cast<size_t>(SpanOfChars(rest, "= \t")));
    if (rest.empty()) return false;
    if (rest.front() != '"' && rest.back() != '"') return false;

    // The value text loses its first and its last character, whichever is the
    // quote. A lone quote is no quoted value: the line is dropped.
    const size_t first = static_cast<size_t>(Utf8CharLength(rest));
    const size_t last = static_cast<size_t>(Utf8LastCharLength(rest));
    if (first + last > rest.size()) return false;
    const std::string_view inner = rest.substr(first, rest.size() - first - last);

    UnescapeValue(inner, value);
    return true;
}

} // namespace

void AppendEscapedValue(std::string& out, std::string_view value)
{
    size_t run = 0;  // backslashes written just before
    for (const char c : value) {
        if (c == '<' || c == kLessThanStandIn) {
            // Scrambling cannot carry "<": it goes as an odd run of backslashes before the
            // stand-in, a real stand-in after an even one.
            out.append(run, '\\');
            if (c == '<') out += '\\';
            out += kLessThanStandIn;
            run = 0;
            continue;
        }
        // The reader strips the outer quotes before it unescapes, so a value ending in a
        // backslash reads back whole; a quote gets one backslash before it.
        if (c == '"') out += '\\';
        AppendLineText(out, std::string_view(&c, 1));
        run = c == '\\' ? run + 1 : 0;
    }
}

void AppendLineText(std::string& out, std::string_view text)
{
    for (char c : text) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
}

bool CParameterList::NamesEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

CParameterList::CParameterList(const char* text)
{
    if (text != nullptr) Parse(text);
}

void CParameterList::Parse(const char* text)
{
    Clear();
    if (text != nullptr) Parse(std::string_view(text));
}

void CParameterList::Parse(std::string_view text)
{
    Clear();
    text = text.substr(0, text.find('\0'));
    std::string name, value;
    ForEachTextLine(text, [&](std::string_view line) {
        if (ReadLine(line, name, value)) m_items.push_back(std::make_unique<CParameterItem>(name, value));
    });
}

void CParameterList::Clear() { m_items.clear(); }

const char* CParameterList::ToText()
{
    m_text.clear();
    for (const auto& item : m_items) {
        m_text += '"';
        AppendLineText(m_text, item->name);
        m_text += "\" = \"";
        AppendEscapedValue(m_text, item->value);
        m_text += "\"\r\n";
    }
    return m_text.c_str();
}

CParameterItem* CParameterList::FindItem(std::string_view name) const
{
    for (const auto& item : m_items)
        if (NamesEqual(item->name, name)) return item.get();
    return nullptr;
}

CParameterItem* CParameterList::GetItem(unsigned index) const
{
    return index < m_items.size() ? m_items[index].get() : nullptr;
}

CParameterItem* CParameterList::AddItem(std::string_view name)
{
    m_items.push_back(std::make_unique<CParameterItem>(name, ""));
    return FindItem(name);
}

int CParameterList::SetItemValue(CParameterItem* item, std::string_view value)
{
    if (item != nullptr) item->value.assign(value);
    return 0;
}

int CParameterList::SetValue(std::string_view name, std::string_view value)
{
    CParameterItem* item = FindItem(name);
    if (item == nullptr) item = AddItem(name);
    return SetItemValue(item, value);
}

int CParameterList::SetValueAt(unsigned index, std::string_view name, std::string_view value)
{
    CParameterItem* item = FindItem(name) != nullptr ? MoveItem(index, name) : InsertItem(index, name);
    return SetItemValue(item, value);
}

CParameterItem* CParameterList::MoveItem(unsigned index, std::string_view name)
{
    auto it = std::find_if(m_items.begin(), m_items.end(),
                           [&](const auto& item) { return NamesEqual(item->name, name); });
    if (it == m_items.end()) return nullptr;
    CParameterItem* item = it->get();
    const size_t from = static_cast<size_t>(it - m_items.begin());
    if (index < m_items.size() && index != from) {
        auto moved = std::move(*it);
        m_items.erase(it);
        m_items.insert(m_items.begin() + index, std::move(moved));
    }
    return item;
}

CParameterItem* CParameterList::InsertItem(unsigned index, std::string_view name)
{
    const size_t at = std::min<size_t>(index, m_items.size());
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at), std::make_unique<CParameterItem>(name, ""));
    return m_items[at].get();
}
