#include "pronounce/letter_to_sound/LetterToSoundContext.h"

#include <algorithm>
#include <cstring>

namespace {

// Tried in this order: the first that begins a symbol makes it a vowel.
constexpr std::string_view kVowels[] = {"@",  "V",  "e",  "I",  "i:", "{",  "O:", "Q",  "U",  "u:", "@r",
                                        "eI", "aI", "OI", "@U", "aU", "I@", "e@", "U@", "O@", "Q@"};

constexpr std::string_view kUnknownVowel = "u:";
constexpr std::string_view kSilence = "Sil";
constexpr int kMaxPhonemes = 16;

bool IsExactly(const std::array<char, 32>& text, std::string_view what)
{
    return std::string_view(text.data()) == what;
}

// The text cut to fit a field of size bytes (with its NUL), at a UTF-8 character boundary.
void CopyField(char* field, size_t size, std::string_view text)
{
    size_t n = std::min(text.size(), size - 1);
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    if (n > 0) std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

std::string_view CutStress(std::string_view symbol)
{
    const size_t mark = symbol.find('_');
    return mark == std::string_view::npos ? symbol : symbol.substr(0, mark);
}

// Appends a phoneme to the record; past 16 the record is full and the phoneme goes.
void AddPhoneme(k4ro_out& record, std::string_view symbol)
{
    if (record.count >= kMaxPhonemes) return;
    CopyField(record.phoneme[record.count], sizeof record.phoneme[0], symbol);
    ++record.count;
}

void SetSingle(k4ro_out& record, std::string_view symbol)
{
    std::memset(&record, 0, sizeof record);
    AddPhoneme(record, symbol);
}

// The next space-separated symbol at or after cursor, or an empty view when none remains.
std::string_view NextSymbol(std::string_view text, size_t& cursor)
{
    const size_t start = text.find_first_not_of(' ', cursor);
    if (start == std::string_view::npos) {
        cursor = text.size();
        return {};
    }
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    cursor = end;
    return text.substr(start, end - start);
}

bool SymbolsRemain(std::string_view text, size_t cursor)
{
    return text.find_first_not_of(' ', cursor) != std::string_view::npos;
}

}  // namespace

CLetterToSoundContext::CLetterToSoundContext(const CPronouncingDictionary& dictionary) : m_dictionary(dictionary)
{
    Reset();
}

bool CLetterToSoundContext::IsVowel(std::string_view symbol)
{
    return std::any_of(std::begin(kVowels), std::end(kVowels),
                       [symbol](std::string_view vowel) { return symbol.starts_with(vowel); });
}

void CLetterToSoundContext::Reset()
{
    SetCurrentVowel(kSilence);
    m_pendingCount = 0;
    m_wordLength = 0;
    m_word[0] = '\0';
    m_inWrite = m_inCount = 0;
    m_outWrite = m_outCount = 0;
    m_endOfInput = false;
}

void CLetterToSoundContext::SetUserDictionary(bool on, UserLookup lookup)
{
    m_useUserDictionary = on;
    m_userLookup = std::move(lookup);
}

void CLetterToSoundContext::SetCurrentVowel(std::string_view symbol)
{
    CopyField(m_currentVowel.data(), m_currentVowel.size(), symbol);
}

int32_t CLetterToSoundContext::Put(const k4ro_in* record)
{
    if (record == nullptr) {
        m_endOfInput = true;
        return K4RO_OK;
    }
    // A full queue refuses the record rather than overwrite one that waits.
    if (m_inCount >= kRingSize) return K4RO_NO_INSTANCE;
    k4ro_in& slot = m_in[m_inWrite];
    slot.position = record->position;
    slot.length = record->length;
    const size_t length = strnlen(record->text, sizeof record->text - 1);
    std::memcpy(slot.text, record->text, length);
    std::memset(slot.text + length, 0, sizeof slot.text - length);
    m_inWrite = (m_inWrite + 1) % kRingSize;
    ++m_inCount;
    return K4RO_OK;
}

int32_t CLetterToSoundContext::Get(k4ro_out* out)
{
    const auto takeOldest = [this, out] {
        const int oldest = (m_outWrite - m_outCount + kRingSize) % kRingSize;
        *out = m_out[oldest];
        --m_outCount;
    };
    if (m_outCount > 0) {
        takeOldest();
        return K4RO_OK;
    }
    // Each syllable may close a word of 65 syllables: convert only while that many records fit.
    while (m_inCount > 0 && OutputRoom() > kMaxPendingSyllables) {
        const int oldest = (m_inWrite - m_inCount + kRingSize) % kRingSize;
        SyllableText text;
        std::memcpy(text.data(), m_in[oldest].text, text.size());
        --m_inCount;
        Assemble(text);
    }
    // At the end of the input a word left open comes out, also when its syllables were queued
    // together with the end. The end stays marked until the next reset: syllables put after it
    // are flushed at each fetch as they come.
    if (m_inCount == 0 && m_endOfInput && OutputRoom() >= m_pendingCount) Flush();
    if (m_outCount > 0) {
        takeOldest();
        return K4RO_OK;
    }
    return K4RO_NOTHING_READY;
}

k4ro_out& CLetterToSoundContext::NextOutput()
{
    k4ro_out& record = m_out[m_outWrite];
    m_outWrite = (m_outWrite + 1) % kRingSize;
    ++m_outCount;
    return record;
}

void CLetterToSoundContext::Assemble(const SyllableText& text)
{
    // A word never holds more than 64 syllables: the 65th closes the open one as the end of the
    // input would, so that every syllable still gets its own record, in order.
    if (m_pendingCount == kMaxPendingSyllables) Flush();
    const std::string_view t(text.data());
    if (t.empty()) return;
    if (t == "-" || t.back() == '-') {
        m_pending[m_pendingCount++] = text;
        if (t != "-") {
            const size_t letters = std::min<size_t>(t.size() - 1, kMaxWordLength - m_wordLength);
            std::memcpy(m_word.data() + m_wordLength, t.data(), letters);
            m_wordLength += static_cast<int>(letters);
            m_word[m_wordLength] = '\0';
        }
        return;
    }
    EndWord(text);
}

void CLetterToSoundContext::Flush()
{
    for (int i = 0; i < m_pendingCount; ++i) {
        k4ro_out& record = NextOutput();
        SetSingle(record, CurrentVowel());
        CopyField(record.syllable[0], sizeof record.syllable[0], m_pending[i].data());
    }
    m_pendingCount = 0;
    m_wordLength = 0;
    m_word[0] = '\0';
}

bool CLetterToSoundContext::LookUp(std::string_view word, std::string_view& pronunciation)
{
    if (m_useUserDictionary && m_userLookup) {
        m_userBuffer.fill('\0');
        const int32_t length = m_userLookup(m_word.data(), m_userBuffer.data(), kUserBufferSize);
        // A pronunciation too long for the buffer comes back as a length with an empty text:
        // that is no pronunciation, so the built-in dictionary answers instead.
        if (length > 0 && length < kUserBufferSize && m_userBuffer[0] != '\0') {
            pronunciation = std::string_view(m_userBuffer.data(), strnlen(m_userBuffer.data(), kUserBufferSize - 1));
            return true;
        }
    }
    const auto found = m_dictionary.Find(word);
    if (!found) return false;
    pronunciation = *found;
    return true;
}

void CLetterToSoundContext::EndWord(const SyllableText& last)
{
    const int n = m_pendingCount + 1;
    std::copy_n(m_pending.begin(), m_pendingCount, m_wordTexts.begin());
    m_wordTexts[m_pendingCount] = last;
    const std::string_view lastText(last.data());
    if (lastText != "/") {
        const size_t letters = std::min<size_t>(lastText.size(), kMaxWordLength - m_wordLength);
        std::memcpy(m_word.data() + m_wordLength, lastText.data(), letters);
        m_wordLength += static_cast<int>(letters);
        m_word[m_wordLength] = '\0';
    }
    for (int i = 0; i < m_wordLength; ++i) {
        if (m_word[i] >= 'a' && m_word[i] <= 'z') m_word[i] = static_cast<char>(m_word[i] - 'a' + 'A');
    }

    std::string_view pronunciation;
    if (!LookUp(std::string_view(m_word.data(), m_wordLength), pronunciation)) {
        for (int i = 0; i < n; ++i) SetSingle(m_wordRecords[i], kUnknownVowel);
    } else {
        const int vowels = Distribute(pronunciation, n);
        if (m_useUserDictionary && vowels != n) {
            for (int i = 0; i < n; ++i) SetSingle(m_wordRecords[i], kUnknownVowel);
        }
    }
    for (int i = 0; i < n; ++i) {
        k4ro_out& record = NextOutput();
        record = m_wordRecords[i];
        std::memset(record.syllable, 0, sizeof record.syllable);
        CopyField(record.syllable[0], sizeof record.syllable[0], m_wordTexts[i].data());
    }
    m_pendingCount = 0;
    m_wordLength = 0;
    m_word[0] = '\0';
}

int CLetterToSoundContext::Distribute(std::string_view pronunciation, int n)
{
    for (int i = 0; i < n; ++i) std::memset(&m_wordRecords[i], 0, sizeof m_wordRecords[i]);
    int vowels = 0;
    size_t cursor = 0;
    for (int i = 0; i < n; ++i) {
        k4ro_out& record = m_wordRecords[i];
        if (IsExactly(m_wordTexts[i], "-")) {
            AddPhoneme(record, CurrentVowel());
            ++vowels;
            continue;
        }
        if (IsExactly(m_wordTexts[i], "/")) {
            AddPhoneme(record, CurrentVowel());
            ++vowels;
            for (std::string_view symbol = NextSymbol(pronunciation, cursor); !symbol.empty();
                 symbol = NextSymbol(pronunciation, cursor)) {
                AddPhoneme(record, symbol);
                if (IsVowel(symbol)) {
                    SetCurrentVowel(CutStress(symbol));
                    ++vowels;
                }
            }
            return vowels;
        }
        const bool lastSyllable = i == n - 1;
        for (;;) {
            const std::string_view symbol = NextSymbol(pronunciation, cursor);
            AddPhoneme(record, CutStress(symbol));
            if (symbol.empty()) return vowels;  // ran out after the previous syllable's vowel
            if (IsVowel(symbol)) {
                SetCurrentVowel(CutStress(symbol));
                ++vowels;
                if (!lastSyllable) break;
            }
            if (!SymbolsRemain(pronunciation, cursor)) return vowels;
        }
    }
    return vowels;
}
