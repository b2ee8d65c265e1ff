// The two phonetic symbol sets of the singers (Japanese, 41 symbols; English, 53) and the
// classification of symbols as vowels, syllabic nasals and consonants. No state, any thread;
// symbols compare exactly (case-sensitive).
#pragma once

#include <string_view>

#include "seqlib/model/TruxApi.h"

class TRUX_API CxPhoneticDic {
public:
    virtual ~CxPhoneticDic() = default;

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
};
