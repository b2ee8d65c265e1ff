/*
 * Reads and writes the user dictionary's text. ReadDictionaryText cuts the text into lines, passes
 * each to SplitDictionaryLine and inserts the accepted pairs with DictInsert. WriteDictionaryText
 * writes the entries back in table order. HasControlBytes is the check that decides whether a
 * split line is dropped.
 */
#include "pronounce/user_dictionary/DictionaryText.h"

#include <algorithm>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

bool HasControlBytes(std::string_view text)
{
    // The cast to unsigned char keeps bytes of 0x80 and above, such as those of UTF-8 text, from
    // counting as control bytes.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool SplitDictionaryLine(std::string_view line, std::string& word, std::string& pronunciation)
{
    word.clear();
    pronunciation.clear();
    size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    size_t wordEnd = i;
    while (wordEnd < line.size() && !IsBlank(line[wordEnd])) ++wordEnd;
    size_t rest = wordEnd;
    while (rest < line.size() && IsBlank(line[rest])) ++rest;
    const std::string_view w = line.substr(i, wordEnd - i);
    // Blanks at the end of the line stay in the pronunciation.
    const std::string_view p = line.substr(rest);
    if (w.empty() || p.empty() || HasControlBytes(w) || HasControlBytes(p)) return false;
    word.assign(w);
    pronunciation.assign(p);
    return true;
}

void ReadDictionaryText(std::string_view text, CWordTable& table)
{
    table.Clear();
    size_t start = 0;
    std::string word;
    std::string pronunciation;
    while (start < text.size()) {
        // A CR LF pair yields an empty piece between CR and LF, and SplitDictionaryLine drops it.
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        if (SplitDictionaryLine(text.substr(start, end - start), word, pronunciation)) {
            table.DictInsert({word, pronunciation});
        }
        start = end + 1;
    }
}

std::string WriteDictionaryText(const CWordTable& table)
{
    std::string text;
    for (const CWordEntry& e : table.Entries()) {
        text += e.word;
        // A TAB separates word and pronunciation, and the reader accepts that as its separator.
        text += '\t';
        text += e.pronunciation;
        text += "\r\n";
    }
    return text;
}
