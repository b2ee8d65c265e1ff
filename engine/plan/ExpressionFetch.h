// The length fetch that the transition and vibrato plans share: the expression item's style
// name from the expression information list, the expression database of its cell, a fetch for
// the note's phoneme and, when that finds nothing, one more for the bank's default vowel ("a"
// for bank 0, "u:" for bank 1). Borrows everything it is given. One thread. A missing item gives
// 0 seconds, a missing database or bad argument -1.
#pragma once

#include "engine/plan/DBEntryRef.h"

#include <cstdint>
#include <functional>
#include <string>

namespace cx {

class CNoteSyllable;
class CVoiceDbFile;

inline constexpr uint8_t kNoPhonemeIndex = 255;
inline constexpr int32_t kStyleNameBytes = 32;  // style names keep at most 31 characters

class CVoiceInfoList;

// The member's item name from the expression information list (by bank, program, type code and
// item number): 0 with the name (empty when the entry has none), 1 when no entry matches.
int ExpressionStyleName(const CVoiceInfoList* info, const CDBEntryRef& member, std::string& name);

// Reads the length of the member's entry for a phoneme from the expression database: seconds,
// 0 when there is none, -1 for a failure.
using ExpressionLengthFetch = std::function<double(CVoiceDbFile& db, const char* style, uint8_t phoneme)>;

double FetchExpressionLength(const CNoteSyllable* syllable, CDBEntryRef* member, uint8_t phoneme,
                             const ExpressionLengthFetch& fetch);

}  // namespace cx
