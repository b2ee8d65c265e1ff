// Lyric-to-phoneme conversion of a whole track: every syllable of every note, in time order,
// goes to the letter-to-sound library of the language of the singer in force at its clock
// (Japanese or English), and the symbols that come back replace the syllables' symbols, except
// where the user edited them by hand. The libraries are the ones the application object
// loaded (TruxApp()); their instances are made and deleted by every conversion. Also the
// English word division, which this system's English library does not offer. User-interface
// thread only; a library failing during a conversion is reported in a message box and leaves
// every lyric as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pronounce/letter_to_sound/K4ro.h"
#include "seqlib/model/TruxApi.h"

class CSequenceObject;
class CLyricObject;

// The code a conversion fails with when a syllable has no singer language.
inline constexpr int kK4roNoLanguage = -100;

class TRUX_API CxSampaTransformer {
public:
    struct TSingerInfo {
        uint32_t clock;
        uint32_t languageCode;
    };

    CxSampaTransformer() = default;
    virtual ~CxSampaTransformer() = default;

    // A syllable not in the language of the singer at its clock: the library gave no symbols
    // for it (English on a Japanese singer), or the English library sang it as an unknown word
    // although it holds no Latin letter (kana on an English singer). It sings the language's
    // default phoneme.
    struct TUnconverted {
        uint32_t clock;  // the note's clock
        int language;
        std::string lyric;
    };

    // 1 on success, 0 on failure (libraries missing, a library error, an unknown lyric).
    int DoTransform(CSequenceObject* track, uint32_t clock);
    // The syllables of the last successful conversion that got no symbols, in time order
    // (hand-edited ones are not listed).
    const std::vector<TUnconverted>& GetUnconverted() const { return m_unconverted; }
    static std::string GetK4ROVersionString(int language);
    int GetLastError() const { return m_lastError; }

protected:
    struct Entries {
        k4roCreateFunc create = nullptr;
        k4roDeleteFunc remove = nullptr;
        k4roPutFunc put = nullptr;
        k4roGetFunc get = nullptr;
    };

    int LoadFunction(int language);
    int LoadFunction();
    int BeginTransform(uint32_t clock, int language);
    int EndTransform(int handle, int language);
    static int GetJPhoneme(const k4ro_out* out, char* buffer, size_t size);
    static int GetEPhoneme(const k4ro_out* out, char* buffer, size_t size);
    int GetSingerCount(CSequenceObject* track) const;
    int CreateSingerInfo(CSequenceObject* track);
    int GetLanguage(uint32_t clock) const;
    int TransformLyricObject(const int handles[2], const CLyricObject* lyric, uint32_t noteClock,
                             uint32_t sincePrevious, uint32_t noteLength);
    void SweepOut(int handle, int language);
    int UpdateLyricObject(CLyricObject* lyric, size_t& japanese, size_t& english, uint32_t noteClock,
                          uint32_t noteLength);
    int TranErrorProcess();

private:
    void Collect(int handle, int language, int& last);

    int m_lastError = 0;
    std::vector<std::string> m_strings[2];  // Japanese, English; empty where none came back
    std::vector<TUnconverted> m_unconverted;
    std::vector<TSingerInfo> m_singers;
    int m_fallbackLanguage = 0;
    Entries m_single;
    Entries m_entries[2];
};

class TRUX_API CxSyllableDivider {
public:
    CxSyllableDivider() = default;
    virtual ~CxSyllableDivider();
    CxSyllableDivider(const CxSyllableDivider&) = default;
    CxSyllableDivider& operator=(const CxSyllableDivider&) = default;

    // Binds k4roGetSyllable of the English library and makes an instance. This system's
    // English library has no such entry, so this gives 0 and the editor keeps words whole.
    int Create();
    // out = the word's syllables, each but the last followed by "-"; the word itself when the
    // library finds no division.
    int DoDivide(std::vector<std::string>& out, const std::string& word);
    int GetLastError() const { return m_lastError; }

private:
    using GetSyllableFunc = int32_t (*)(int32_t, const k4ro_in*, k4ro_out*);

    int m_handle = -1;
    int m_lastError = 0;
    k4roCreateFunc m_create = nullptr;
    k4roDeleteFunc m_delete = nullptr;
    GetSyllableFunc m_getSyllable = nullptr;
};
