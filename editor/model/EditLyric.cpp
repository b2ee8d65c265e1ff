/*
 * Keeps the per-element records of a note's lyric view in step with its lyric object, and holds
 * the element edits it shares with other lyric copies. Every edit goes to the lyric object first.
 * When the element count can change, RebuildElements resets the records, clearing flags and label
 * sizes, and recomputes offsets. Edits that keep the count touch only what they change. Offsets
 * come from each element's rate times the note length, and SetNoteLength recomputes them when the
 * note is resized. The free functions work on a bare CLyricObject and leave any view records to
 * the caller.
 */
#include "editor/model/EditLyric.h"

#include <cmath>

CEditLyric::CEditLyric(CLyricObject* lyric, uint32_t noteLength) : m_lyric(lyric), m_noteLength(noteLength)
{
    // The records are built at once so that index checks and offsets are valid before the first
    // query. The lyric pointer is dereferenced here, so it must not be null.
    RebuildElements();
}

// Example: a tab, " ka " and a newline become " ka " once the control characters go, then "ka"
// after trimming. A text of only spaces or control characters gives an empty string, which the
// callers here replace with the language's default.
std::string CleanLyricText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 32) {
            out += c;
        }
    }
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    // find_last_not_of cannot miss here, because first already found a non-space; the kept length
    // is last - first + 1.
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

void CEditLyric::RebuildElements()
{
    // Every record is reset to its defaults, so flags and measured sizes are lost on each rebuild;
    // the count comes from the lyric object.
    m_elements.assign(static_cast<size_t>(m_lyric->GetElementCount()), Element{});
    UpdateOffsets();
}

void CEditLyric::UpdateOffsets()
{
    uint32_t offset = 0;
    for (size_t i = 0; i < m_elements.size(); ++i) {
        m_elements[i].offset = offset;
        const CLyricElement* e = m_lyric->GetElementAt(static_cast<int>(i));
        // Each offset is the sum of the earlier elements' shares, each truncated on its own. Note
        // length 480 with rates 0.5, 0.25, 0.25 gives offsets 0, 240, 360. Length 100 with three
        // rates of 1/3 gives 0, 33, 66. A missing element adds nothing.
        const double share = e ? static_cast<double>(e->GetDeltaRate()) * m_noteLength : 0.0;
        offset += static_cast<uint32_t>(std::trunc(share));
    }
}

float CEditLyric::GetDeltaRate(int i) const
{
    const CLyricElement* e = m_lyric->GetElementAt(i);
    return e ? e->GetDeltaRate() : 0.0f;
}

std::string CEditLyric::GetLyricString(int i) const
{
    const CLyricElement* e = m_lyric->GetElementAt(i);
    return e ? e->GetLyricString() : std::string();
}

const std::string& CEditLyric::GetPhonemeString(int i)
{
    const CLyricElement* e = m_lyric->GetElementAt(i);
    // The text is copied into m_scratch so that a reference can be returned; the next call
    // overwrites it.
    m_scratch = e ? e->GetPhonemeString() : std::string();
    return m_scratch;
}

uint32_t CEditLyric::GetElementOffset(int i) const
{
    return InRange(i) ? m_elements[i].offset : 0;
}

uint32_t CEditLyric::GetLyricFlags(int i, uint32_t mask) const
{
    return InRange(i) ? m_elements[i].lyricFlags & mask : 0;
}

uint32_t CEditLyric::GetPhonemeFlags(int i, uint32_t mask) const
{
    return InRange(i) ? m_elements[i].phonemeFlags & mask : 0;
}

template <typename F>
int CEditLyric::ForElements(int i, F&& f)
{
    // An out-of-range index, such as -1, is how callers address every element at once.
    if (InRange(i)) {
        f(m_elements[i]);
    } else {
        for (Element& e : m_elements) {
            f(e);
        }
    }
    return 1;
}

int CEditLyric::ModifyLyricFlags(int i, uint32_t set, uint32_t clear)
{
    // The result is cut to 16 bits, so any bits of set above 0xFFFF are dropped.
    return ForElements(i, [&](Element& e) { e.lyricFlags = static_cast<uint16_t>((e.lyricFlags & ~clear) | set); });
}

int CEditLyric::ModifyPhonemeFlags(int i, uint32_t set, uint32_t clear)
{
    return ForElements(i, [&](Element& e) { e.phonemeFlags = static_cast<uint16_t>((e.phonemeFlags & ~clear) | set); });
}

CEditLyric::Size CEditLyric::GetLyricLabelSize(int i) const
{
    return InRange(i) ? m_elements[i].lyricSize : Size{};
}

CEditLyric::Size CEditLyric::GetPhonemeLabelSize(int i) const
{
    return InRange(i) ? m_elements[i].phonemeSize : Size{};
}

void CEditLyric::SetLyricLabelSize(int i, int32_t cx, int32_t cy)
{
    if (InRange(i)) {
        m_elements[i].lyricSize = {cx, cy};
    }
}

void CEditLyric::SetPhonemeLabelSize(int i, int32_t cx, int32_t cy)
{
    if (InRange(i)) {
        m_elements[i].phonemeSize = {cx, cy};
    }
}

void CEditLyric::SetNoteLength(uint32_t length)
{
    m_noteLength = length;
    UpdateOffsets();
}

int SetLyricElementText(CLyricObject& lyric, int i, const std::string& text, int language)
{
    CLyricElement* element = lyric.GetElementAt(i);
    if (!element) {
        return 0;
    }
    std::string clean = CleanLyricText(text);
    if (clean.empty()) {
        clean = CLyricObject::GetDefaultLyric(language);
    }
    // With hand-edited phonemes the text is stored whole, and the element's phonemes stay as they
    // were.
    if (lyric.GetPhonemeEditMark()) {
        element->SetLyricString(clean);
        return 1;
    }
    std::vector<std::string> syllables;
    for (size_t at = 0; at < clean.size();) {
        std::string syllable;
        // Each call cuts one syllable off the remaining text and reports how many characters it
        // used. A syllable that is a single space is dropped; others are cleaned and kept unless
        // they end up empty.
        const size_t next = CLyricObject::SyllabicateLyric(syllable, clean.substr(at), language);
        if (syllable != " ") {
            syllable = CleanLyricText(syllable);
            if (!syllable.empty()) {
                syllables.push_back(syllable);
            }
        }
        if (next == 0) {
            break;  // a cut that makes no progress ends the text
        }
        at += next;
    }
    if (syllables.empty()) {
        syllables.push_back(CLyricObject::GetDefaultLyric(language));
    }
    // Example: element rate 0.6 and three syllables give 0.2 each. Element i takes the first
    // syllable, and new elements go in at i+1 and i+2, so the element's total share of the note is
    // unchanged.
    const float share = element->GetDeltaRate() / static_cast<float>(syllables.size());
    for (size_t k = 0; k < syllables.size(); ++k) {
        CLyricElement* target = element;
        std::unique_ptr<CLyricElement> added;
        if (k > 0) {
            added = std::make_unique<CLyricElement>();
            target = added.get();
        }
        std::string phonemes;
        CLyricObject::LyricToPhoneme(phonemes, syllables[k], language);
        target->SetLyricString(syllables[k]);
        target->SetPhonemeString(phonemes, language);
        target->SetDeltaRate(share);
        // The lyric takes ownership only when the insert succeeds; otherwise the unique_ptr
        // destroys the element at the end of the iteration.
        if (added && lyric.InsertElementAt(i + static_cast<int>(k), added.get())) {
            added.release();
        }
    }
    return 1;
}

int SetLyricElementPhonemes(CLyricObject& lyric, int i, const std::string& text, int language)
{
    CLyricElement* element = lyric.GetElementAt(i);
    if (!element) {
        return 0;
    }
    std::string phonemes = CleanLyricText(text);
    if (phonemes.empty()) {
        phonemes = CLyricObject::GetDefaultPhoneme(language);
    }
    element->SetPhonemeString(phonemes, language);
    // The mark makes later SetLyricElementText calls keep these phonemes instead of cutting the
    // text again.
    lyric.SetPhonemeEditMark(1);
    return 1;
}

int RemoveLyricElement(CLyricObject& lyric, int i, int language, int share)
{
    // The last element is not removed here: it is reset in place, so the lyric keeps one element.
    if (lyric.GetElementCount() == 1) {
        CLyricElement* only = lyric.GetElementAt(0);
        only->SetLyricString(CLyricObject::GetDefaultLyric(language));
        only->SetPhonemeString(CLyricObject::GetDefaultPhoneme(language), language);
        lyric.SetPhonemeEditMark(0);
        return 1;
    }
    return lyric.RemoveElementAt(i, share);
}

int CEditLyric::SetElementLyric(int i, const std::string& text, int language)
{
    if (!SetLyricElementText(*m_lyric, i, text, language)) {
        return 0;
    }
    // Syllabication may insert elements, so the records are rebuilt rather than patched.
    RebuildElements();
    return 1;
}

int CEditLyric::ResetLyric(const std::string& text, int language)
{
    // Removes from the end down to index 1, each with share 0, so that element 0 remains.
    for (int i = m_lyric->GetElementCount() - 1; i >= 1; --i) {
        m_lyric->RemoveElementAt(i, 0);
    }
    CLyricElement* first = m_lyric->GetElementAt(0);
    if (!first) {
        first = m_lyric->AddNewElement();
    }
    std::string lyric = CleanLyricText(text);
    first->SetLyricString(lyric.empty() ? CLyricObject::GetDefaultLyric(language) : lyric);
    // With one element left, rate 1 gives it the whole note length as its share.
    first->SetDeltaRate(1.0f);
    RebuildElements();
    return 1;
}

int CEditLyric::SetElementPhoneme(int i, const std::string& text, int language)
{
    if (!SetLyricElementPhonemes(*m_lyric, i, text, language)) {
        return 0;
    }
    // The element count is unchanged, so only this element's phoneme label size is cleared for
    // remeasuring; its flags stay.
    if (InRange(i)) {
        m_elements[i].phonemeSize = {};
    }
    return 1;
}

int CEditLyric::RemoveElement(int i, int language, int share)
{
    // Read before the removal, because afterwards the count no longer tells whether the only
    // element was reset rather than removed.
    const bool only = m_lyric->GetElementCount() == 1;
    if (!RemoveLyricElement(*m_lyric, i, language, share)) {
        return 0;
    }
    // A reset element keeps its record. A removed one loses its record, so record indices keep
    // matching the lyric's elements and the later offsets shift.
    if (!only) {
        m_elements.erase(m_elements.begin() + i);
        UpdateOffsets();
    }
    return 1;
}

int CEditLyric::CopyElementsFrom(const CLyricObject* source, int language, int apply)
{
    // Nothing changes unless apply is nonzero and source exists.
    if (!apply || !source) {
        return 0;
    }
    m_lyric->RemoveAll();
    for (int i = 0; i < source->GetElementCount(); ++i) {
        // The caller's object stays as it is; only the copy gets the default phoneme.
        CLyricElement* copy = m_lyric->AddNewElement(source->GetElementAt(i));
        if (CleanLyricText(copy->GetPhonemeString()).empty()) {
            copy->SetPhonemeString(CLyricObject::GetDefaultPhoneme(language), language);
        }
    }
    RebuildElements();
    return 1;
}

std::unique_ptr<CLyricObject> CEditLyric::CloneLyricObject() const
{
    return std::make_unique<CLyricObject>(m_lyric);
}

int CEditLyric::DescribeParameter(tagLyricObject* description) const
{
    if (!m_lyric->DescribeParameter(description)) {
        return 0;
    }
    for (size_t i = 0; i < description->syllables.size() && i < m_elements.size(); ++i) {
        tagLyricSyllable& s = description->syllables[i];
        s.flags = m_elements[i].lyricFlags;
        for (tagPhonemeCharaEx& p : s.phonemes) {
            // Each phoneme gets the low byte of the element's phoneme flag word.
            // ConstructParameter reads back only the first phoneme's flags, so the high byte does
            // not survive a round trip.
            p.flags = m_elements[i].phonemeFlags & 0xFF;
        }
    }
    return 1;
}

int CEditLyric::ConstructParameter(const tagLyricObject* description)
{
    if (!m_lyric->ConstructParameter(description)) {
        return 0;
    }
    // Rebuilt first, since the description may change the element count; the loop then stops at
    // whichever is shorter, the syllables or the records.
    RebuildElements();
    for (size_t i = 0; i < description->syllables.size() && i < m_elements.size(); ++i) {
        const tagLyricSyllable& s = description->syllables[i];
        m_elements[i].lyricFlags = s.flags;
        m_elements[i].phonemeFlags = s.phonemes.empty() ? 0 : s.phonemes.front().flags;
    }
    return 1;
}
