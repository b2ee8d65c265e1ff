/*
 * A conversion runs in two passes over the track's notes. The first sends each syllable, with its
 * position and length in clock ticks, to the Japanese or English instance chosen by the singer
 * language at its clock, and queues the symbols that come back in m_strings for that language. The
 * second walks the notes again in the same order and gives each syllable the next queued string of
 * its language. Both passes must visit the same notes and elements in the same order, or symbols
 * land on the wrong syllables. CxSyllableDivider keeps one English instance for its whole life.
 */
#include "seqlib/model/SampaTransformer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/BindEntry.h"
#include "platform/MessageBox.h"
#include "seqlib/icons/IconSinger.h"
#include "seqlib/icons/TruxApp.h"
#include "seqlib/model/CsqEvent.h"
#include "seqlib/model/LyricObject.h"
#include "seqlib/model/SequenceObject.h"
#include "seqlib/model/TextField.h"

namespace {

constexpr size_t kSymbolsMax = 256;

bool HasLatinLetter(const std::string& text)
{
    // Only ASCII letters count; bytes of other scripts or accented letters fall outside both
    // ranges.
    return std::any_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

const char* DefaultPhoneme(int language)
{
    // Any language other than 1 gets "a", including an unknown one.
    return language == 1 ? "u:" : "a";
}

bool BindAll(cx::DynamicLibrary* library, k4roCreateFunc& create, k4roDeleteFunc& remove, k4roPutFunc& put,
             k4roGetFunc& get)
{
    if (!library) {
        return false;
    }
    // All four entries must bind; the && chain stops at the first that fails, leaving the later
    // pointers null.
    return cx::BindEntry(*library, create, "k4roCreate") && cx::BindEntry(*library, remove, "k4roDelete") &&
           cx::BindEntry(*library, put, "k4roPut") && cx::BindEntry(*library, get, "k4roGet");
}

}  // namespace

// ---- binding and instances ----------------------------------------------------------------

int CxSampaTransformer::LoadFunction(int language)
{
    m_single = {};
    if (language != 0 && language != 1) {
        return 0;
    }
    Entries e;
    if (!BindAll(TruxApp().GetK4ROLibrary(language), e.create, e.remove, e.put, e.get)) {
        return 0;
    }
    m_single = e;
    return 1;
}

int CxSampaTransformer::LoadFunction()
{
    // Both languages must bind; if either fails both slots are cleared, so a conversion never runs
    // with only one library.
    for (int language = 0; language < 2; ++language) {
        Entries e;
        if (!BindAll(TruxApp().GetK4ROLibrary(language), e.create, e.remove, e.put, e.get)) {
            m_entries[0] = m_entries[1] = {};
            return 0;
        }
        m_entries[language] = e;
    }
    return 1;
}

std::string CxSampaTransformer::GetK4ROVersionString(int language)
{
    cx::DynamicLibrary* library = TruxApp().GetK4ROLibrary(language);
    k4roGetVersionStringFunc version = nullptr;
    // Bound on every call rather than kept; a missing library or entry gives an empty string.
    if (!library || !cx::BindEntry(*library, version, "k4roGetVersionString")) {
        return {};
    }
    const char* text = version();
    return text ? text : "";
}

int CxSampaTransformer::BeginTransform(uint32_t clock, int language)
{
    // Precondition: LoadFunction has bound this language. A negative handle is the library's error
    // code and is kept in m_lastError; success resets it to 0.
    const int handle = m_entries[language].create(static_cast<int32_t>(clock / 480));
    if (handle < 0) {
        m_lastError = handle;
        return handle;
    }
    m_lastError = 0;
    return handle;
}

int CxSampaTransformer::EndTransform(int handle, int language)
{
    // Any nonzero code from delete is a failure: it is kept and 0 returned.
    const int result = m_entries[language].remove(handle);
    if (result != 0) {
        m_lastError = result;
        return 0;
    }
    return 1;
}

int CxSampaTransformer::GetJPhoneme(const k4ro_out* out, char* buffer, size_t size)
{
    std::string text;
    // At most 16 phonemes are read whatever count says, each up to its field size so an
    // unterminated field still ends; Japanese phonemes are joined with no separator.
    for (int i = 0; i < std::min(out->count, 16); ++i) {
        text.append(out->phoneme[i], strnlen(out->phoneme[i], sizeof out->phoneme[i]));
    }
    CopyTextField(buffer, size, text);
    return static_cast<int>(std::strlen(buffer));
}

int CxSampaTransformer::GetEPhoneme(const k4ro_out* out, char* buffer, size_t size)
{
    std::string text;
    for (int i = 0; i < std::min(out->count, 16); ++i) {
        // A space goes only between phonemes, so n phonemes give n-1 spaces and none at either
        // end.
        if (!text.empty()) {
            text += ' ';
        }
        text.append(out->phoneme[i], strnlen(out->phoneme[i], sizeof out->phoneme[i]));
    }
    CopyTextField(buffer, size, text);
    return static_cast<int>(std::strlen(buffer));
}

// ---- singers ------------------------------------------------------------------------------

int CxSampaTransformer::GetSingerCount(CSequenceObject* track) const
{
    CCsqEventSinger view;
    view.Attach(track);
    int count = 0;
    // Counted only so CreateSingerInfo can reserve m_singers.
    while (view.GetNext() == kEventSinger) {
        ++count;
    }
    return count;
}

int CxSampaTransformer::CreateSingerInfo(CSequenceObject* track)
{
    m_singers.clear();
    m_singers.reserve(static_cast<size_t>(GetSingerCount(track)));
    CCsqEventSinger view;
    if (!view.Attach(track)) {
        return 0;
    }
    while (view.GetNext() == kEventSinger) {
        // A missing icon, or one that is not a CIconSinger, gets language 0xFFFFFFFF, which
        // GetLanguage returns as neither 0 nor 1, so TransformLyricObject then fails with
        // kK4roNoLanguage.
        const auto* singer = dynamic_cast<const CIconSinger*>(track->LookupIconObject(view.GetIconHandle()));
        const uint32_t language = singer ? static_cast<uint32_t>(singer->GetLanguageCode()) : 0xFFFFFFFF;
        m_singers.push_back({view.GetPosition(), language});
    }
    return 1;
}

int CxSampaTransformer::GetLanguage(uint32_t clock) const
{
    const TSingerInfo* found = nullptr;
    for (const TSingerInfo& s : m_singers) {
        // Relies on m_singers rising by clock: the last change at or before clock wins, and of
        // several at one clock the first listed is kept. With changes at 0 (Japanese) and 1920
        // (English), clock 1919 is Japanese and 1920 English.
        if (s.clock > clock) {
            break;
        }
        if (!found || s.clock != found->clock) {
            found = &s;
        }
    }
    // Before the first singer change the track's own language holds, so that a track that
    // starts without one still converts.
    return found ? static_cast<int>(found->languageCode) : m_fallbackLanguage;
}

// ---- conversion ---------------------------------------------------------------------------

void CxSampaTransformer::Collect(int handle, int language, int& last)
{
    k4ro_out out{};
    // Each get returning 0 yields one output string; the first nonzero code ends the loop and is
    // left in last. Strings are matched to syllables only by their order, in UpdateLyricObject.
    while ((last = m_entries[language].get(handle, &out)) == 0) {
        char buffer[kSymbolsMax];
        const int length = language == 0 ? GetJPhoneme(&out, buffer, sizeof buffer)
                                         : GetEPhoneme(&out, buffer, sizeof buffer);
        // An empty result sings the default phoneme; UpdateLyricObject puts it in.
        m_strings[language].push_back(length > 0 ? buffer : "");
        // Cleared so fields of a longer earlier result do not carry into the next one.
        out = {};
    }
}

int CxSampaTransformer::TransformLyricObject(const int handles[2], const CLyricObject* lyric, uint32_t noteClock,
                                             uint32_t sincePrevious, uint32_t noteLength)
{
    // offset sums the lengths of the earlier elements. A 480-tick note with delta rates 0.5 and
    // 0.5 gives lengths 240 and 240, positions sincePrevious and sincePrevious+240, and languages
    // looked up at noteClock and noteClock+240.
    uint32_t offset = 0;
    for (int i = 0; i < lyric->GetElementCount(); ++i) {
        const CLyricElement* element = lyric->GetElementAt(i);
        k4ro_in in{};
        in.position = static_cast<int32_t>(sincePrevious + offset);
        in.length = static_cast<int32_t>(element->GetDeltaRate() * static_cast<float>(noteLength));
        CopyTextField(in.text, sizeof in.text, element->GetLyricString());
        const int language = GetLanguage(noteClock + offset);
        // A negative length adds nothing to the offset.
        offset += static_cast<uint32_t>(std::max(in.length, 0));
        // A syllable with no Japanese or English singer has no instance to go to, so the whole
        // conversion fails.
        if (language != 0 && language != 1) {
            m_lastError = kK4roNoLanguage;
            return 0;
        }
        const int put = m_entries[language].put(handles[language], &in);
        if (put != 0) {
            m_lastError = put;
            return 0;
        }
        int last = 0;
        Collect(handles[language], language, last);
        // The syllable counts as done only if the collect loop ended with K4RO_NOTHING_READY; any
        // other code aborts the conversion.
        if (last != K4RO_NOTHING_READY) {
            m_lastError = last;
            return 0;
        }
    }
    return 1;
}

void CxSampaTransformer::SweepOut(int handle, int language)
{
    // A null input, then Collect, so symbols the instance still holds join m_strings before it is
    // deleted; the ending code is not checked here.
    m_entries[language].put(handle, nullptr);
    int last = 0;
    Collect(handle, language, last);
}

int CxSampaTransformer::UpdateLyricObject(CLyricObject* lyric, size_t& japanese, size_t& english,
                                          uint32_t noteClock, uint32_t noteLength)
{
    // A note with no syllables consumes no queued strings.
    if (lyric->GetElementCount() == 0) {
        return 0;
    }
    uint32_t offset = 0;
    for (int i = 0; i < lyric->GetElementCount(); ++i) {
        CLyricElement* element = lyric->GetElementAt(i);
        const int language = GetLanguage(noteClock + offset);
        offset += static_cast<uint32_t>(std::max(0.0f, element->GetDeltaRate() * static_cast<float>(noteLength)));
        std::string symbols;
        bool unconverted = false;
        if (language == 0 || language == 1) {
            size_t& next = language == 0 ? japanese : english;
            // next counts the strings of that language used so far across the whole track; if the
            // first pass queued too few, an error box is shown and the syllable gets the default
            // phoneme.
            if (next < m_strings[language].size()) {
                symbols = m_strings[language][next++];
                unconverted = symbols.empty();
            } else {
                cx::MessageBox("Internal Error", "CANTORIX", cx::MB_OK | cx::MB_ICONEXCLAMATION);
            }
        }
        // Covers no string, an empty queued string, and a language other than 0 or 1.
        if (symbols.empty()) {
            symbols = DefaultPhoneme(language);
        }
        // The English library sings a word it does not know as its default vowel: a syllable
        // without a Latin letter that comes back so is not English at all.
        if (language == 1 && symbols == DefaultPhoneme(1) && !HasLatinLetter(element->GetLyricString())) {
            unconverted = true;
        }
        // Hand-edited syllables keep their symbols and are not listed; empty lyrics are not listed
        // either.
        if (unconverted && element->GetPhonemeEditMark() == 0 && !element->GetLyricString().empty()) {
            m_unconverted.push_back({noteClock, language, element->GetLyricString()});
        }
        if (element->GetPhonemeEditMark() == 0) {
            element->SetPhonemeString(symbols, language);
        }
    }
    return lyric->GetElementCount();
}

int CxSampaTransformer::TranErrorProcess()
{
    char text[128];
    // snprintf cuts the text to the 128-byte buffer; the method returns 0 in every case.
    std::snprintf(text, sizeof text, "Sampa Transformation Error !\nK4RO.dll return code : %d", m_lastError);
    cx::MessageBeep(cx::MB_ICONEXCLAMATION);
    cx::MessageBox(text, "CANTORIX", cx::MB_OK | cx::MB_ICONEXCLAMATION);
    return 0;
}

int CxSampaTransformer::DoTransform(CSequenceObject* track, uint32_t clock)
{
    // Both libraries are bound again on every conversion.
    if (!track || !LoadFunction()) {
        return 0;
    }
    m_strings[0].clear();
    m_strings[1].clear();
    m_unconverted.clear();
    m_fallbackLanguage = track->GetInitialLanguage();
    // The English instance is made only once the Japanese one exists, so a failure here needs no
    // cleanup.
    int handles[2] = {BeginTransform(clock, 0), -1};
    if (handles[0] < 0) {
        return 0;
    }
    handles[1] = BeginTransform(clock, 1);
    if (handles[1] < 0) {
        // EndTransform may overwrite m_lastError, so the creation error is saved and put back.
        const int error = m_lastError;
        EndTransform(handles[0], 0);
        m_lastError = error;
        return 0;
    }
    // Both instances are deleted when the singer list cannot be built.
    if (!CreateSingerInfo(track)) {
        EndTransform(handles[0], 0);
        EndTransform(handles[1], 1);
        return 0;
    }
    bool ok = true;
    CCsqEventAnote notes;
    notes.Attach(track);
    uint32_t previous = 0;
    bool first = true;
    while (ok && notes.GetNext() == kEventNote) {
        // Notes without a lyric are skipped here and in the second pass alike, which keeps the
        // passes aligned.
        if (!notes.GetLyricHandle()) {
            continue;
        }
        const CLyricObject* lyric = track->LookupLyricObject(notes.GetLyricHandle());
        // A lyric handle that finds no object stops the conversion without a message box.
        if (!lyric) {
            ok = false;
            break;
        }
        const uint32_t noteClock = notes.GetPosition();
        // Notes at 0, 480 and 1200 give since 0, 480 and 720.
        const uint32_t since = first ? 0 : noteClock - previous;
        if (!TransformLyricObject(handles, lyric, noteClock, since, notes.GetNoteLength())) {
            TranErrorProcess();
            ok = false;
            break;
        }
        previous = noteClock;
        first = false;
    }
    // Instances are swept and deleted whether or not the first pass succeeded.
    SweepOut(handles[0], 0);
    SweepOut(handles[1], 1);
    EndTransform(handles[0], 0);
    EndTransform(handles[1], 1);
    // Lyrics change only after a fully successful first pass; on failure every lyric stays as it
    // was.
    if (ok) {
        size_t japanese = 0;
        size_t english = 0;
        CCsqEventAnote again;
        again.Attach(track);
        while (again.GetNext() == kEventNote) {
            if (CLyricObject* lyric = again.GetLyricHandle() ? track->LookupLyricObject(again.GetLyricHandle())
                                                             : nullptr) {
                UpdateLyricObject(lyric, japanese, english, again.GetPosition(), again.GetNoteLength());
            }
        }
        // Marks the track modified even if no syllable's symbols changed.
        track->SetModify(1);
    }
    // The singer list lives for one conversion only.
    m_singers.clear();
    return ok ? 1 : 0;
}

// ---- CxSyllableDivider --------------------------------------------------------------------

CxSyllableDivider::~CxSyllableDivider()
{
    // Only an instance that Create made is deleted.
    if (m_handle >= 0 && m_delete) {
        m_delete(m_handle);
    }
}

int CxSyllableDivider::Create()
{
    cx::DynamicLibrary* english = TruxApp().GetK4ROLibrary(1);
    if (!english || !(cx::BindEntry(*english, m_create, "k4roCreate") && cx::BindEntry(*english, m_delete, "k4roDelete") &&
                      cx::BindEntry(*english, m_getSyllable, "k4roGetSyllable"))) {
        return 0;
    }
    // A negative result is the library's error code.
    const int handle = m_create(1024);
    if (handle < 0) {
        m_lastError = handle;
        return 0;
    }
    m_handle = handle;
    return 1;
}

int CxSyllableDivider::DoDivide(std::vector<std::string>& out, const std::string& word)
{
    out.clear();
    if (!m_getSyllable || m_handle < 0) {
        return 0;
    }
    k4ro_in in{};
    CopyTextField(in.text, sizeof in.text, word);
    k4ro_out result{};
    const int code = m_getSyllable(m_handle, &in, &result);
    if (code != 0) {
        m_lastError = code;
        return 0;
    }
    std::vector<std::string> syllables;
    // All 16 fields are scanned; an empty one is skipped rather than ending the list.
    for (int i = 0; i < 16; ++i) {
        const size_t n = strnlen(result.syllable[i], sizeof result.syllable[i]);
        if (n) {
            syllables.emplace_back(result.syllable[i], n);
        }
    }
    if (syllables.empty()) {
        out.push_back(word);
        return 1;
    }
    for (size_t i = 0; i < syllables.size(); ++i) {
        // Three syllables a, b, c give "a-", "b-" and "c".
        out.push_back(i + 1 < syllables.size() ? syllables[i] + "-" : syllables[i]);
    }
    return 1;
}
