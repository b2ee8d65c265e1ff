// The two phonetic symbol sets of the singers (Japanese, 41 symbols; English, 53) and the
// classification of symbols as vowels, syllabic nasals and consonants. No state, any thread;
// symbols compare exactly (case-sensitive).
#pragma once

#include <string>
#include <string_view>

#include "seqlib/model/TruxApi.h"

class TRUX_API CxPhoneticDic {
public:
    virtual ~CxPhoneticDic() = default;

    // 53 for a nonzero language, 41 for Japanese (0).
    static int GetDicSize(int language);
    // The symbol at index, or null past the table or for another language than 0 and 1.
    static const char* GetSAMPAString(int index, int language);
    static int Verify(const char*, int) { return 1; }

    // language 0: a Japanese consonant. language 1: not an English vowel, and for m, n, N, l0
    // (which can stand without a vowel) only when other is given and is an English vowel.
    // Other languages: never.
    static int IsConsonant(std::string_view symbol, const char* other, int language);
    static int IsVowel(std::string_view symbol, int language);

protected:
    static int IsVowelJpn(std::string_view symbol);
    static int IsSyllabicNasalJpn(std::string_view symbol);
    static int IsConsonantJpn(std::string_view symbol);
    static int IsConsonantEng(std::string_view symbol, const char* other);
    static int IsNoEditCACharaEng(std::string_view symbol);
    static int IsNoEditCACharaWoVowelEng(std::string_view symbol);
    // One of the first five English symbols.
    static int IsSymbolJpn(std::string_view symbol);
    // When text is a Japanese consonant followed by a Japanese vowel: out = the consonant and
    // the result points at the vowel; otherwise out is empty and the result null.
    static const char* ExtractConsonantJpn(std::string& out, const char* text);
};
