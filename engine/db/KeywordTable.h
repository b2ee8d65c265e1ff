// CKeywordTable: the parser of a voice database's keyword header: "key = value" text lines,
// comments starting with "#" or "/", quoted values with backslash escapes that may run over
// several lines. Each keyword writes into a variable the caller owns and registers (the table
// only points at it). One thread. Failures: a missing file, an unknown keyword or a quoted value
// longer than the table holds set the error flag, with a message on the standard error stream.
#pragma once

#include "engine/db/ChunkStream.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cx {

class CKeywordTable {
public:
    static constexpr size_t kLineChars = 255;    // a line read holds at most this many characters
    static constexpr size_t kQuotedChars = 1023;  // a quoted value holds at most this many

    void AddString(const char* name, std::string* variable, const char* defaultValue);
    void AddFloat(const char* name, float* variable, float defaultValue);
    void AddInt(const char* name, int32_t* variable, int32_t defaultValue);
    void AddBool(const char* name, int32_t* variable, int32_t defaultValue);

    // Sets the first keyword named key (byte for byte) from text; 1 when one was found.
    int Assign(const char* key, const char* text);
    // Reads keyword lines from the stream's position until byteLimit bytes were read or the file
    // ends; every line counts, continuation lines of a quoted value too, and no line reaches past
    // the limit (a quoted value still open there is unterminated). The stream is left after the
    // last line read.
    int Parse(CChunkStream& stream, int64_t byteLimit);

    int errorFlag = 0;
    int boolError = 0;
    int found = 0;

private:
    enum class Type { kBool, kString, kInt, kFloat };
    struct Keyword {
        std::string name;
        Type type;
        void* variable;
    };
    std::vector<Keyword> keywords_;
};

}  // namespace cx
