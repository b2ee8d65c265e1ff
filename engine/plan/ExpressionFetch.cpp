/*
 * FetchExpressionLength tries the member's entry for the given phoneme. Only when that yields 0
 * seconds does it retry with the default vowel's index from the database dictionary. Each try
 * looks up the item name, stores it on the member as its style name, finds the database for the
 * member's bank and program, and hands both to the caller's fetch.
 */
#include "engine/plan/ExpressionFetch.h"

#include "engine/db/VoiceDbFile.h"
#include "engine/plan/NoteSyllable.h"
#include "engine/plan/VoiceInfoList.h"
#include "engine/plan/VoiceProgramMap.h"

#include <string>

namespace cx {

namespace {

double FetchOnce(const CNoteSyllable& syllable, CDBEntryRef& member, uint8_t phoneme,
                 const ExpressionLengthFetch& fetch)
{
    std::string name;
    // No matching item gives 0, which lets the caller try the vowel.
    if (ExpressionStyleName(syllable.expressionInfo, member, name) != 0)
        return 0.0;
    // The name is stored with a 32-byte cap, so a longer name is cut to 31 characters before the
    // fetch uses it.
    member.SetStyleName(name.c_str(), kStyleNameBytes);
    CVoiceDbFile* db = syllable.expressionMap != nullptr
                           ? syllable.expressionMap->Find(member.bankSelect, member.programChange)
                           : nullptr;
    if (db == nullptr)
        return -1.0;
    const std::string style = member.StyleName().value_or("");
    return fetch(*db, style.c_str(), phoneme);
}

}  // namespace

int ExpressionStyleName(const CVoiceInfoList* info, const CDBEntryRef& member, std::string& name)
{
    char buffer[CVoiceInfoEntry::kMaxItemName + 1] = {};
    if (info == nullptr || info->GetItemName(buffer, member.bankSelect, member.programChange,
                                             uint32_t(member.typeCode), member.itemNumber) != 0)
        return 1;
    name = buffer;
    return 0;
}

double FetchExpressionLength(const CNoteSyllable* syllable, CDBEntryRef* member, uint8_t phoneme,
                             const ExpressionLengthFetch& fetch)
{
    if (member == nullptr || phoneme == kNoPhonemeIndex || syllable == nullptr)
        return -1.0;
    const double length = FetchOnce(*syllable, *member, phoneme, fetch);
    // A result of -1 is returned as is; only 0 leads to the retry.
    if (length != 0.0)
        return length;
    const CVoiceDbFile* db = syllable->expressionMap != nullptr
                                 ? syllable->expressionMap->Find(member->bankSelect, member->programChange)
                                 : nullptr;
    const char* vowel = member->bankSelect == 1 ? "u:" : "a";
    const int index = db != nullptr && db->Dictionary() != nullptr ? db->Dictionary()->IndexOfName(vowel) : -1;
    // The index must be below 255, the no-phoneme marker. Without a database or the vowel, the
    // result is 0.
    return index >= 0 && index < kNoPhonemeIndex ? FetchOnce(*syllable, *member, uint8_t(index), fetch) : 0.0;
}

}  // namespace cx
