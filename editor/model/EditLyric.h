// The lyric part of a note item: a view on the note's lyric object (the track's lyric map owns
// it) with one record per syllable element: its start offset in the note, the lyric's and the
// phonemes' flag words and the cached label sizes the piano roll measures. The records follow
// the elements: every change of the elements rebuilds them (flags and sizes cleared).
// User-interface thread only; an element index out of range answers 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "seqlib/model/LyricObject.h"

class CEditLyric {
public:
    struct Size {
        int32_t cx = 0;
        int32_t cy = 0;
    };

    CEditLyric(CLyricObject* lyric, uint32_t noteLength);
    virtual ~CEditLyric() = default;
    CEditLyric(const CEditLyric&) = delete;
    CEditLyric& operator=(const CEditLyric&) = delete;

    CLyricObject* GetLyricObject() const { return m_lyric; }
    int GetElementCount() const { return m_lyric->GetElementCount(); }
    float GetDeltaRate(int i) const;
    std::string GetLyricString(int i) const;
    // Held until the next call.
    const std::string& GetPhonemeString(int i);
    uint32_t GetElementOffset(int i) const;
    uint32_t GetNoteLength() const { return m_noteLength; }

    uint32_t GetLyricFlags(int i, uint32_t mask = 0xFFFF) const;
    uint32_t GetPhonemeFlags(int i, uint32_t mask = 0xFFFF) const;
    // On element i, or on every element when i is out of range; 1.
    int ModifyLyricFlags(int i, uint32_t set, uint32_t clear);
    int ModifyPhonemeFlags(int i, uint32_t set, uint32_t clear);

    Size GetLyricLabelSize(int i) const;
    Size GetPhonemeLabelSize(int i) const;
    void SetLyricLabelSize(int i, int32_t cx, int32_t cy);
    void SetPhonemeLabelSize(int i, int32_t cx, int32_t cy);

    void SetNoteLength(uint32_t length);
    // Replaces element i's lyric; without hand-edited phonemes the text is cut into syllables,
    // each an element sharing element i's part of the note.
    int SetElementLyric(int i, const std::string& text, int language);
    int ResetLyric(const std::string& text, int language);
    int SetElementPhoneme(int i, const std::string& text, int language);
    int RemoveElement(int i, int language, int share);
    int CopyElementsFrom(const CLyricObject* source, int language, int apply);
    // A copy of the lyric object; the caller owns it.
    std::unique_ptr<CLyricObject> CloneLyricObject() const;

    int DescribeParameter(tagLyricObject* description) const;
    int ConstructParameter(const tagLyricObject* description);

private:
    struct Element {
        uint32_t offset = 0;
        uint16_t lyricFlags = 0;
        uint16_t phonemeFlags = 0;
        Size lyricSize;
        Size phonemeSize;
    };
    bool InRange(int i) const { return i >= 0 && i < static_cast<int>(m_elements.size()); }
    void RebuildElements();
    void UpdateOffsets();
    template <typename F>
    int ForElements(int i, F&& f);

    CLyricObject* m_lyric;
    std::vector<Element> m_elements;
    uint32_t m_noteLength;
    std::string m_scratch;
};

// Keeps the characters from code 32 upward and trims spaces at both ends.
std::string CleanLyricText(const std::string& text);

// The element edits shared by note lyrics and the lyrics list's copies; 0 for an element out
// of range. Element i's text: with hand-edited phonemes only the text changes, otherwise the text
// is cut into syllables, each an element with its default phonemes and an equal part of i's rate.
int SetLyricElementText(CLyricObject& lyric, int i, const std::string& text, int language);
// Element i's phonemes (empty: the language's default); the lyric becomes hand-edited.
int SetLyricElementPhonemes(CLyricObject& lyric, int i, const std::string& text, int language);
// Removes element i, its rate shared when asked; the only element is reset to the defaults and
// the hand-edited mark cleared instead.
int RemoveLyricElement(CLyricObject& lyric, int i, int language, int share);
