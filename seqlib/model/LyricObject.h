// The lyric of one note: one CLyricElement per syllable sung on it, each with its text, its
// phonetic symbols (with a consonant advancement per symbol), its share of the note length
// (delta rate) and a mark that the user edited the symbols. Lyric objects are stored in section
// texts as entries "L0", "L1", ... and exchanged with the editor as flat records that own their
// contents by value. The static routines cut a lyric into syllables and give default lyrics.
// Text is UTF-8. A track keeps a lyric object under a handle and deletes it through the
// virtual destructor. One thread at a time; failures are 0 results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "seqlib/model/SeqObject.h"

class CxTypedFile;

struct tagPhonemeChara {
    char symbol[17];  // at most 16 bytes and a terminator
    int8_t advancement;
};

// The editor's flat copies.
struct tagPhonemeCharaEx {
    uint16_t flags = 0;  // the editor's
    char symbol[17] = {};
    int8_t advancement = 0;
};

struct tagLyricSyllable {
    uint16_t flags = 0;  // the editor's
    char text[34] = {};  // at most 32 bytes, terminated
    float deltaRate = 0;
    int32_t phonemeEditMark = 0;
    std::vector<tagPhonemeCharaEx> phonemes;
};

struct tagLyricObject {
    std::vector<tagLyricSyllable> syllables;
};

class TRUX_API CLyricElement : public CObject {
public:
    CLyricElement() = default;
    explicit CLyricElement(const CLyricElement* other);

    int SetLyricString(const std::string& text);
    const std::string& GetLyricString() const { return m_lyric; }
    size_t GetLyricStringLength() const { return m_lyric.size(); }
    std::string GetPhonemeChara(int i) const;
    int GetPhonemeCharaCount() const { return static_cast<int>(m_phonemes.size()); }
    int AddPhonemeChara(const std::string& symbol);
    std::string GetPhonemeString() const;
    int SetPhonemeString(const std::string& text, int language);
    // 0 (unchanged) for a rate above 1.0.
    int SetDeltaRate(float rate);
    // 0 when whole is below part or 0.
    int SetDeltaRate(uint32_t part, uint32_t whole);
    float GetDeltaRate() const { return m_deltaRate; }
    int GetConsonantAdvancement(int i) const;
    void SetConsonantAdvancement(int i, int value);
    int GetDefaultConsonantAdvancement(int i, int language) const;
    int IsConsonant(int i, int language) const;
    int GetPhonemeEditMark() const { return m_editMark; }
    void SetPhonemeEditMark(int mark) { m_editMark = mark; }
    int ConstructParameter(const tagLyricSyllable* syllable);
    int DescribeParameter(tagLyricSyllable* syllable) const;

private:
    friend class CLyricObject;
    void ClearPhonemes() { m_phonemes.clear(); }

    std::string m_lyric;
    float m_deltaRate = 0.0f;
    std::vector<tagPhonemeChara> m_phonemes;
    int m_editMark = 0;
};

class TRUX_API CLyricObject : public CObject {
public:
    CLyricObject() = default;
    explicit CLyricObject(const CLyricObject* other);

    void RemoveAll() { m_elements.clear(); }
    CLyricElement* AddNewElement();
    CLyricElement* AddNewElement(const CLyricElement* copy);
    // Takes the element over; 0 for a null element or an index past the end.
    int InsertElementAt(int i, CLyricElement* element);
    int RemoveElementAt(int i, int share);
    CLyricElement* GetElementAt(int i) const;
    int GetElementCount() const { return static_cast<int>(m_elements.size()); }
    int GetPhonemeEditMark() const;
    void SetPhonemeEditMark(int mark);

    // Entries "L0", "L1", ... of the section, in the file's format version.
    int ConstructParameter(const CxTypedFile& file, const std::string& section);
    int DescribeParameter(CxTypedFile& file, const std::string& section) const;
    int ConstructParameter(const tagLyricObject* lyric);
    int DescribeParameter(tagLyricObject* lyric) const;

    static int IsHiraVowel(char32_t code);
    static int IsKanaVowel(char32_t code);
    // The first character of the text is a kana vowel.
    static int IsVowel(const std::string& text);
    static int LyricToPhoneme(std::string& out, const std::string& lyric, int language);
    // out = the first syllable of text; the result is where the rest starts.
    static size_t SyllabicateLyric(std::string& out, const std::string& text, int language);
    static size_t SyllabicateLyricJpn(std::string& out, const std::string& text);
    static size_t SyllabicateLyricEng(std::string& out, const std::string& text);
    static std::string GetDefaultLyric(int language);
    static std::string GetDefaultPhoneme(int language);

    // One element entry as written into a section text.
    static std::string DescribeElement(const CLyricElement& element);
    // Reads one element entry of the given format version into element.
    static int ConstructElement(CLyricElement& element, const std::string& entry, int version);

private:
    int ShareDeltaRate(float removed);
    void RestoreRateSum();

    std::vector<std::unique_ptr<CLyricElement>> m_elements;
};
