// CLetterToSoundContext: one instance of the English letter-to-sound conversion. Syllables are
// queued (Put) and converted when records are fetched (Get): the word assembler holds the
// syllables of a word until the syllable that ends it, looks the word up (the user dictionary
// first when asked, then the pronouncing dictionary), distributes the pronunciation over the
// syllables and hands out exactly one record per syllable, in input order.
//
// The context owns its queues (fixed rings, nothing is allocated while converting) and reads a
// dictionary that the caller keeps alive. One thread drives a context at a time. Nothing fails
// but a full input queue (Put answers -1 and queues nothing).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "pronounce/letter_to_sound/K4ro.h"
#include "pronounce/letter_to_sound/PronouncingDictionary.h"

class CLetterToSoundContext {
public:
    // The user dictionary's lookup: the pronunciation's length (0 not found, below 0 not ready);
    // out (outLen bytes) holds it only when it fits.
    using UserLookup = std::function<int32_t(const char* word, char* out, int32_t outLen)>;

    static constexpr int kRingSize = 1024;
    static constexpr int kMaxPendingSyllables = 64;
    static constexpr int kMaxWordLength = 127;
    static constexpr int kUserBufferSize = 256;

    explicit CLetterToSoundContext(const CPronouncingDictionary& dictionary);
    CLetterToSoundContext(const CLetterToSoundContext&) = delete;
    CLetterToSoundContext& operator=(const CLetterToSoundContext&) = delete;

    // Empties the queues and the word; the current vowel becomes "Sil".
    void Reset();
    // With on, words are asked of lookup first (an empty lookup asks nothing); the vowel count
    // of a found pronunciation must then match the syllables.
    void SetUserDictionary(bool on, UserLookup lookup);

    // Queues a syllable; null marks the end of the input, after which the next fetch hands out
    // the syllables of a word left open.
    int32_t Put(const k4ro_in* record);
    int32_t Get(k4ro_out* out);

    std::string_view CurrentVowel() const { return m_currentVowel.data(); }

    // True when symbol begins with one of the 21 vowel symbols.
    static bool IsVowel(std::string_view symbol);

private:
    using SyllableText = std::array<char, 32>;

    void Assemble(const SyllableText& text);
    void EndWord(const SyllableText& last);
    void Flush();
    bool LookUp(std::string_view word, std::string_view& pronunciation);
    // Distributes the pronunciation over the word's n syllables (m_word*); the vowels placed.
    int Distribute(std::string_view pronunciation, int n);
    void SetCurrentVowel(std::string_view symbol);
    k4ro_out& NextOutput();
    int OutputRoom() const { return kRingSize - m_outCount; }

    const CPronouncingDictionary& m_dictionary;
    UserLookup m_userLookup;
    bool m_useUserDictionary = false;

    std::array<k4ro_in, kRingSize> m_in{};
    int m_inWrite = 0;
    int m_inCount = 0;
    bool m_endOfInput = false;

    std::array<k4ro_out, kRingSize> m_out{};
    int m_outWrite = 0;
    int m_outCount = 0;

    std::array<SyllableText, kMaxPendingSyllables> m_pending{};
    int m_pendingCount = 0;
    std::array<char, 8> m_currentVowel{};
    std::array<char, kMaxWordLength + 1> m_word{};
    int m_wordLength = 0;
    std::array<char, kUserBufferSize> m_userBuffer{};
    // The word being closed: its syllables and their records.
    std::array<SyllableText, kMaxPendingSyllables + 1> m_wordTexts{};
    std::array<k4ro_out, kMaxPendingSyllables + 1> m_wordRecords{};
};
