/*
 * Parses keyword header text straight from a chunk stream into variables the caller registered.
 * The Add methods write each default at once and record the name, type and address, so a keyword
 * the text never mentions keeps its default. Parse pulls lines through LineReader, splits each
 * into key and value, gathers quoted values across lines, and hands each pair to Assign. Assign
 * converts the text by the registered type. errorFlag is never cleared by Parse, so errors
 * accumulate over calls.
 */
#include "engine/db/KeywordTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cx {

namespace {

// Lines as the C library's line reader gives them (at most kLineChars characters, the line end
// kept), taken from the stream in blocks; the stream is put back after the last line consumed.
class LineReader {
public:
    LineReader(CChunkStream& s, int64_t byteLimit)
        : stream_(s), consumed_(s.Position()), end_(byteLimit > INT64_MAX - consumed_ ? INT64_MAX : consumed_ + byteLimit)
    {
    }
    // Seeking back to consumed_ leaves the stream just after the last character handed out, not
    // after the read-ahead block.
    ~LineReader() { stream_.Seek(consumed_); }

    bool Next(std::string& line)
    {
        line.clear();
        // A line longer than kLineChars is cut, and its remainder comes back as the next line.
        while (line.size() < CKeywordTable::kLineChars) {
            if (at_ == block_.size() && !Fill())
                break;
            const char c = block_[at_++];
            ++consumed_;
            line.push_back(c);
            if (c == '\n')
                break;
        }
        // Returns false only when nothing could be read, so a true result always gives a nonempty
        // line.
        return !line.empty();
    }

private:
    bool Fill()
    {
        if (consumed_ >= end_)
            return false;
        // A block holds at most 4096 bytes and never reaches past end_, so text after the header
        // is never buffered.
        block_.resize(size_t(std::min<int64_t>(4096, end_ - consumed_)));
        // Seeking to consumed_ before each read places the block right after the last byte
        // counted, whatever the stream's position was.
        stream_.Seek(consumed_);
        // A short read shrinks the block, and an empty one ends the text.
        block_.resize(stream_.ReadBytes(block_.data(), block_.size()));
        at_ = 0;
        return !block_.empty();
    }

    CChunkStream& stream_;
    int64_t consumed_;
    int64_t end_;  // the header's bytes end here: nothing after them is taken for text
    std::string block_;
    size_t at_ = 0;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

void CKeywordTable::AddString(const char* name, std::string* variable, const char* defaultValue)
{
    *variable = defaultValue ? defaultValue : "";
    // A name added twice keeps both entries, but Assign only ever reaches the first.
    keywords_.push_back({name, Type::kString, variable});
}

void CKeywordTable::AddFloat(const char* name, float* variable, float defaultValue)
{
    *variable = defaultValue;
    keywords_.push_back({name, Type::kFloat, variable});
}

void CKeywordTable::AddInt(const char* name, int32_t* variable, int32_t defaultValue)
{
    *variable = defaultValue;
    keywords_.push_back({name, Type::kInt, variable});
}

void CKeywordTable::AddBool(const char* name, int32_t* variable, int32_t defaultValue)
{
    *variable = defaultValue;
    keywords_.push_back({name, Type::kBool, variable});
}

int CKeywordTable::Assign(const char* key, const char* text)
{
    // found reflects only the latest call.
    found = 0;
    for (Keyword& k : keywords_) {
        if (k.name != key)
            continue;
        found = 1;
        switch (k.type) {
        case Type::kBool: {
            auto* v = static_cast<int32_t*>(k.variable);
            if (!std::strcmp(text, "0") || !std::strcmp(text, "false"))
                *v = 0;
            else if (!std::strcmp(text, "1") || !std::strcmp(text, "true"))
                *v = 1;
            else
                boolError = 1;
            break;
        }
        case Type::kString:
            *static_cast<std::string*>(k.variable) = text;
            break;
        case Type::kInt:
            *static_cast<int32_t*>(k.variable) = static_cast<int32_t>(std::strtol(text, nullptr, 10));
            break;
        case Type::kFloat:
            *static_cast<float*>(k.variable) = std::strtof(text, nullptr);
            break;
        }
        return 1;
    }
    return 0;
}

int CKeywordTable::Parse(CChunkStream& stream, int64_t byteLimit)
{
    if (!stream.HasFile()) {
        std::fputs("Error opening file\n", stderr);
        errorFlag = 1;
        return 1;
    }
    LineReader reader(stream, byteLimit);
    std::string line;
    int lineNumber = 0;
    int64_t bytes = 0;
    // byteLimit bounds the loop here and also the reader's end, so no line is taken from beyond
    // it.
    while (bytes < byteLimit && reader.Next(line)) {
        ++lineNumber;
        const int keyLine = lineNumber;
        bytes += static_cast<int64_t>(line.size());
        size_t p = 0;
        while (p < line.size() && IsBlank(line[p]))
            ++p;
        // Skips blank lines and lines whose first non-blank character is '#' or '/'.
        if (p == line.size() || line[p] == '#' || line[p] == '/')
            continue;
        const size_t keyStart = p;
        // The key ends at a blank or '='. The '=' is optional, so "key value" is read as well.
        while (p < line.size() && line[p] != ' ' && line[p] != '\t' && line[p] != '=')
            ++p;
        const std::string key = line.substr(keyStart, p - keyStart);
        while (p < line.size() && IsBlank(line[p]))
            ++p;
        if (p < line.size() && line[p] == '=')
            ++p;
        while (p < line.size() && IsBlank(line[p]))
            ++p;

        std::string value;
        bool tooLong = false;
        if (p < line.size() && line[p] == '"') {
            ++p;
            bool closed = false;
            while (!closed) {
                if (p >= line.size()) {
                    // The value goes on on the next line (its line end is already kept).
                    if (!reader.Next(line)) {
                        std::fprintf(stderr, "Unterminated string starting at line %d\n", keyLine);
                        break;
                    }
                    ++lineNumber;
                    bytes += static_cast<int64_t>(line.size());
                    p = 0;
                    continue;
                }
                char c = line[p++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (p >= line.size()) {
                        if (!reader.Next(line))
                            break;
                        ++lineNumber;
                        bytes += static_cast<int64_t>(line.size());
                        p = 0;
                    }
                    // The escaped character is stored as it is, with no translation. After a
                    // continuation, index 0 exists because Next never returns an empty line.
                    c = line[p++];
                }
                // Characters past kQuotedChars are dropped, but the scan goes on to the closing
                // quote, so the rest of the value is not read as keyword lines.
                if (value.size() < kQuotedChars)
                    value.push_back(c);
                else
                    tooLong = true;
            }
        } else {
            // An unquoted value is the rest of the line, including trailing blanks and the line
            // end.
            value = line.substr(p);
        }
        // A line with an empty key, such as one starting with '=', is dropped without a message.
        if (key.empty())
            continue;
        if (tooLong) {
            // A value cut short would be trusted as the whole: the file is refused instead.
            std::fprintf(stderr, "Line %d: error: value of keyword '%s' is too long\n", keyLine, key.c_str());
            errorFlag = 1;
            continue;
        }
        // Messages cite keyLine, the line where the key began, even when a quoted value ran
        // further. An unterminated value is still assigned whatever was gathered.
        if (!Assign(key.c_str(), value.c_str())) {
            std::fprintf(stderr, "Line %d: error: unknown keyword '%s'\n", keyLine, key.c_str());
            errorFlag = 1;
        }
    }
    return errorFlag;
}

}  // namespace cx
