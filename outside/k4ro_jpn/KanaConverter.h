// Turns a stream of kana syllables (hiragana or katakana, UTF-8 or Shift_JIS) into the
// Japanese voices' phonetic symbols, one result per syllable in input order. Small kana join
// the syllable before them (きゃ, ふぁ, てぃ), "ー" and "-" sing the previous vowel again, and
// the moraic nasal "ん" and the geminate mark "っ" take their sound from the syllable after
// them, so their result waits until that syllable (or the end of input) arrives. Text that
// holds no kana gives a result without symbols. One thread per converter; nothing fails.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

class CKanaConverter {
public:
    struct Result {
        std::string text;                  // the syllable as it came, in UTF-8
        std::vector<std::string> symbols;  // empty for text without kana
    };

    // Queues one syllable.
    void Put(std::string_view text);
    // No more input: whatever waits is resolved.
    void Finish();
    // The oldest resolved result; false when none is ready.
    bool Get(Result& out);
    size_t Waiting() const { return m_pending.size() + m_ready.size(); }
    void Reset();

    // The symbols of one kana text read on its own (tests and the lookahead use it).
    static std::vector<std::string> Symbols(std::string_view utf8, const std::string& previousVowel,
                                            const std::string& nextConsonant);

private:
    struct Pending {
        std::string text;  // UTF-8
    };
    void Resolve(bool final);

    std::deque<Pending> m_pending;
    std::deque<Result> m_ready;
    std::string m_lastVowel = "a";
};
