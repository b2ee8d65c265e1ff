/*
 * Stores a lyric as an ordered list of owned elements, one per syllable, each holding its text,
 * phoneme symbols with a consonant advancement, a delta rate and an edit mark. Elements are read
 * from and written to typed-file text entries named L0, L1, ... (through FieldReader and
 * DescribeElement) and to binary tagLyricObject structures. ShareDeltaRate and RestoreRateSum keep
 * the rates of all elements summing to 1 after a removal or a load. The syllabication helpers cut
 * the next syllable off a text for language 0 or 1 and return the bytes they consumed.
 */
#include "seqlib/model/LyricObject.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

#include "seqlib/model/PhoneticDic.h"
#include "seqlib/model/TextField.h"
#include "seqlib/model/TypedFile.h"

namespace {

// Advancement given to phonemes judged consonants; the others get 0.
constexpr int8_t kConsonantAdvancement = 64;
// Every field read from an entry is cut to this many bytes.
constexpr size_t kMaxField = 255;
constexpr size_t kMaxSyllable = 32;

// The first UTF-8 character of s from i: its code point and byte length (a stray byte counts
// as one character of its own value).
std::pair<char32_t, size_t> DecodeAt(const std::string& s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte sets the length, e.g. 0xC3 gives 2. A sequence that runs past the end, or one
    // with a bad continuation byte (0xC3 followed by 'A'), yields the lead byte alone with length
    // 1.
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    if (i + n > s.size()) {
        return {c, 1};
    }
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) {
            return {c, 1};
        }
        cp = cp << 6 | (d & 0x3F);
    }
    return {cp, n};
}

// Picks 1 to 4 bytes by range, e.g. 0xE9 (below 0x800) becomes the two bytes C3 A9.
std::string Encode(char32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Small kana and their full-size forms (always the next code).
bool IsSmallKana(char32_t cp)
{
    static constexpr char32_t kSmall[] = {0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3083, 0x3085, 0x3087,
                                          0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7};
    return std::find(std::begin(kSmall), std::end(kSmall), cp) != std::end(kSmall);
}

// The symbol text goes into the element's fixed-size field through CopyTextField.
tagPhonemeChara MakeSymbol(std::string_view text, int8_t advancement)
{
    tagPhonemeChara p{};
    CopyTextField(p.symbol, sizeof p.symbol, text);
    p.advancement = advancement;
    return p;
}

// The words of the text, as views into it.
std::vector<std::string_view> SplitBlanks(std::string_view text)
{
    // Any byte at or below 0x20 separates words, and runs of blanks yield no empty words. The
    // views point into text, so text must outlive them.
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && static_cast<unsigned char>(text[i]) <= 0x20) {
            ++i;
        }
        size_t start = i;
        while (i < text.size() && static_cast<unsigned char>(text[i]) > 0x20) {
            ++i;
        }
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

std::string Quote(const std::string& text)
{
    // Doubles each embedded quote, so a"b becomes "a""b", which FieldReader::Field turns back into
    // a"b.
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

// Reads the comma-separated fields of an element entry.
class FieldReader {
public:
    // Holds a reference, so the entry string must outlive the reader.
    explicit FieldReader(const std::string& s) : m_s(s) {}
    bool AtEnd() const { return m_i >= m_s.size(); }
    bool RestStartsWithQuote()
    {
        SkipBlanks();
        return !AtEnd() && m_s[m_i] == '"';
    }
    std::string Field()
    {
        SkipBlanks();
        std::string out;
        // Quoted field: a doubled quote stands for one quote. After the closing quote, anything up
        // to and past the next comma is skipped.
        if (!AtEnd() && m_s[m_i] == '"') {
            ++m_i;
            while (!AtEnd()) {
                if (m_s[m_i] == '"') {
                    if (m_i + 1 < m_s.size() && m_s[m_i + 1] == '"') {
                        out += '"';
                        m_i += 2;
                        continue;
                    }
                    ++m_i;
                    break;
                }
                out += m_s[m_i++];
            }
            SkipPastComma();
        } else {
            // Unquoted field: runs to the next comma or the end, with trailing blanks trimmed.
            const size_t comma = m_s.find(',', m_i);
            const size_t end = comma == std::string::npos ? m_s.size() : comma;
            out = m_s.substr(m_i, end - m_i);
            while (!out.empty() && static_cast<unsigned char>(out.back()) <= 0x20) {
                out.pop_back();
            }
            m_i = comma == std::string::npos ? m_s.size() : comma + 1;
        }
        if (out.size() > kMaxField) {
            out.resize(kMaxField);
        }
        return out;
    }
    // Old files: a run of decimal digits (no sign), then one comma.
    int Digits()
    {
        SkipBlanks();
        int value = 0;
        while (!AtEnd() && m_s[m_i] >= '0' && m_s[m_i] <= '9') {
            // Capped at 1 << 20, so a long digit run cannot overflow.
            value = std::min(value * 10 + (m_s[m_i] - '0'), 1 << 20);
            ++m_i;
        }
        if (!AtEnd() && m_s[m_i] == ',') {
            ++m_i;
        }
        return value;
    }

private:
    void SkipBlanks()
    {
        while (!AtEnd() && static_cast<unsigned char>(m_s[m_i]) <= 0x20) {
            ++m_i;
        }
    }
    void SkipPastComma()
    {
        const size_t comma = m_s.find(',', m_i);
        m_i = comma == std::string::npos ? m_s.size() : comma + 1;
    }
    const std::string& m_s;
    size_t m_i = 0;
};

int ToInt(const std::string& text)
{
    long v = 0;
    const char* first = text.data();
    // Leading plus signs are skipped because from_chars does not accept them, so "+12" reads as
    // 12. Text that does not parse leaves 0, and the result is clamped to ±1000000.
    while (first < text.data() + text.size() && *first == '+') {
        ++first;
    }
    std::from_chars(first, text.data() + text.size(), v);
    return static_cast<int>(std::clamp<long>(v, -1000000, 1000000));
}

float ToFloat(const std::string& text)
{
    double v = 0;
    // Text that does not parse leaves 0.
    std::from_chars(text.data(), text.data() + text.size(), v);
    return static_cast<float>(v);
}

}  // namespace

// ---- CLyricElement ----------------------------------------------------------------------

CLyricElement::CLyricElement(const CLyricElement* other)
{
    // A null source leaves a default-constructed element.
    if (other) {
        *this = *other;
    }
}

int CLyricElement::SetLyricString(const std::string& text)
{
    if (!m_phonemes.empty()) {
        // Only the first phoneme is adjusted: 0 when the lyric starts with a listed vowel, 64
        // otherwise.
        m_phonemes[0].advancement = CLyricObject::IsVowel(text) ? 0 : kConsonantAdvancement;
    }
    m_lyric = text;
    return 1;
}

std::string CLyricElement::GetPhonemeChara(int i) const
{
    return i >= 0 && i < GetPhonemeCharaCount() ? std::string(m_phonemes[i].symbol) : std::string();
}

int CLyricElement::AddPhonemeChara(const std::string& symbol)
{
    m_phonemes.push_back(MakeSymbol(symbol, 0));
    return 1;
}

// Joins the symbols with single spaces, the form SetPhonemeString splits again.
std::string CLyricElement::GetPhonemeString() const
{
    std::string out;
    for (const auto& p : m_phonemes) {
        if (!out.empty()) {
            out += ' ';
        }
        out += p.symbol;
    }
    return out;
}

int CLyricElement::SetPhonemeString(const std::string& text, int language)
{
    m_phonemes.clear();
    const std::vector<std::string_view> words = SplitBlanks(text);
    m_phonemes.reserve(words.size());
    // The symbols are all stored before any advancement is set, because IsConsonant pairs each
    // symbol with the others.
    for (std::string_view word : words) {
        m_phonemes.push_back(MakeSymbol(word, 0));
    }
    for (int i = 0; i < GetPhonemeCharaCount(); ++i) {
        m_phonemes[i].advancement = static_cast<int8_t>(GetDefaultConsonantAdvancement(i, language));
    }
    return 1;
}

int CLyricElement::SetDeltaRate(float rate)
{
    // Only rates above 1 are refused.
    if (rate > 1.0f) {
        return 0;
    }
    m_deltaRate = rate;
    return 1;
}

int CLyricElement::SetDeltaRate(uint32_t part, uint32_t whole)
{
    // Needs part ≤ whole and whole > 0, e.g. (1, 4) stores 0.25 and (5, 4) is refused.
    if (whole < part || whole == 0) {
        return 0;
    }
    m_deltaRate = static_cast<float>(part) / static_cast<float>(whole);
    return 1;
}

int CLyricElement::GetConsonantAdvancement(int i) const
{
    return i >= 0 && i < GetPhonemeCharaCount() ? m_phonemes[i].advancement : 0;
}

void CLyricElement::SetConsonantAdvancement(int i, int value)
{
    if (i >= 0 && i < GetPhonemeCharaCount()) {
        // Keeps only the low 8 bits, so 256 is stored as 0.
        m_phonemes[i].advancement = static_cast<int8_t>(static_cast<uint8_t>(value));
    }
}

int CLyricElement::IsConsonant(int i, int language) const
{
    if (i < 0 || i >= GetPhonemeCharaCount()) {
        return 0;
    }
    const char* symbol = m_phonemes[i].symbol;
    // The dictionary is asked about the symbol alone, then about the symbol paired with each other
    // phoneme of the element; any yes makes it a consonant.
    if (CxPhoneticDic::IsConsonant(symbol, nullptr, language)) {
        return 1;
    }
    for (int k = 0; k < GetPhonemeCharaCount(); ++k) {
        if (k != i && CxPhoneticDic::IsConsonant(symbol, m_phonemes[k].symbol, language)) {
            return 1;
        }
    }
    return 0;
}

int CLyricElement::GetDefaultConsonantAdvancement(int i, int language) const
{
    return IsConsonant(i, language) ? kConsonantAdvancement : 0;
}

int CLyricElement::ConstructParameter(const tagLyricSyllable* syllable)
{
    if (!syllable) {
        return 0;
    }
    m_lyric = ReadTextField(syllable->text, sizeof syllable->text);
    m_deltaRate = syllable->deltaRate;
    m_editMark = syllable->phonemeEditMark;
    // Appends to any phonemes already present; CLyricObject calls it on a freshly added element.
    for (const tagPhonemeCharaEx& p : syllable->phonemes) {
        m_phonemes.push_back(MakeSymbol(ReadTextField(p.symbol, sizeof p.symbol), p.advancement));
    }
    return 1;
}

int CLyricElement::DescribeParameter(tagLyricSyllable* syllable) const
{
    if (!syllable) {
        return 0;
    }
    CopyTextField(syllable->text, kMaxSyllable + 1, m_lyric);
    syllable->deltaRate = m_deltaRate;
    syllable->phonemeEditMark = m_editMark;
    // Resized to the phoneme count but never below one entry.
    syllable->phonemes.resize(std::max<size_t>(m_phonemes.size(), 1));
    for (size_t i = 0; i < m_phonemes.size(); ++i) {
        std::memcpy(syllable->phonemes[i].symbol, m_phonemes[i].symbol, sizeof m_phonemes[i].symbol);
        syllable->phonemes[i].advancement = m_phonemes[i].advancement;
    }
    return 1;
}

// ---- CLyricObject -----------------------------------------------------------------------

CLyricObject::CLyricObject(const CLyricObject* other)
{
    if (other) {
        // Deep copy: each element is cloned, so the two objects share nothing.
        for (const auto& e : other->m_elements) {
            m_elements.push_back(std::make_unique<CLyricElement>(e.get()));
        }
    }
}

CLyricElement* CLyricObject::AddNewElement()
{
    m_elements.push_back(std::make_unique<CLyricElement>());
    return m_elements.back().get();
}

CLyricElement* CLyricObject::AddNewElement(const CLyricElement* copy)
{
    m_elements.push_back(std::make_unique<CLyricElement>(copy));
    return m_elements.back().get();
}

int CLyricObject::InsertElementAt(int i, CLyricElement* element)
{
    // An index equal to the count appends. On success the object takes ownership of element; on
    // failure the caller keeps it.
    if (!element || i < 0 || i > GetElementCount()) {
        return 0;
    }
    m_elements.insert(m_elements.begin() + i, std::unique_ptr<CLyricElement>(element));
    return 1;
}

int CLyricObject::RemoveElementAt(int i, int share)
{
    if (i < 0 || i >= GetElementCount() || !m_elements[i]) {
        return 0;
    }
    const float rate = m_elements[i]->GetDeltaRate();
    m_elements.erase(m_elements.begin() + i);
    // With no element left there is nothing to share the rate over.
    if (share && !m_elements.empty()) {
        return ShareDeltaRate(rate);
    }
    return 1;
}

CLyricElement* CLyricObject::GetElementAt(int i) const
{
    return i >= 0 && i < GetElementCount() ? m_elements[i].get() : nullptr;
}

int CLyricObject::GetPhonemeEditMark() const
{
    return m_elements.empty() ? 0 : m_elements[0]->GetPhonemeEditMark();
}

void CLyricObject::SetPhonemeEditMark(int mark)
{
    for (auto& e : m_elements) {
        e->SetPhonemeEditMark(mark);
    }
}

// Divides each rate except the last by (1 − removed), then sets the last to 1 minus their sum so
// the total is exactly 1. With rates 0.5, 0.25, 0.25 and the middle one removed, s = 0.75, the
// first becomes 0.6667 and the last 0.3333. A removed rate of 1 leaves every rate untouched and
// returns 0.
int CLyricObject::ShareDeltaRate(float removed)
{
    const float s = 1.0f - removed;
    if (s == 0.0f || m_elements.empty()) {
        return 0;
    }
    float sum = 0.0f;
    for (size_t i = 0; i + 1 < m_elements.size(); ++i) {
        m_elements[i]->m_deltaRate /= s;
        sum += m_elements[i]->m_deltaRate;
    }
    m_elements.back()->m_deltaRate = 1.0f - sum;
    return 1;
}

// A sum above 1 is scaled down, e.g. 0.8, 0.4 becomes 0.6667, 0.3333. Any shortfall that remains,
// from float rounding or from a sum that was low to begin with (0.3, 0.3), is added to the last
// element (0.3, 0.7).
void CLyricObject::RestoreRateSum()
{
    if (m_elements.empty()) {
        return;
    }
    auto total = [&] {
        float sum = 0.0f;
        for (const auto& e : m_elements) {
            sum += e->m_deltaRate;
        }
        return sum;
    };
    float sum = total();
    if (sum == 1.0f) {
        return;
    }
    if (sum > 1.0f) {
        for (auto& e : m_elements) {
            e->m_deltaRate /= sum;
        }
        sum = total();
    }
    if (sum < 1.0f) {
        m_elements.back()->m_deltaRate += 1.0f - sum;
    }
}

// Writes the quoted lyric, the quoted phoneme string, the rate with six decimals, one advancement
// per phoneme and the edit mark, e.g. "a","a",1.000000,0,0. If to_chars fails, the rate field is
// left empty.
std::string CLyricObject::DescribeElement(const CLyricElement& element)
{
    char rate[64];
    auto [end, ec] = std::to_chars(rate, rate + sizeof rate, static_cast<double>(element.GetDeltaRate()),
                                   std::chars_format::fixed, 6);
    std::string out = Quote(element.GetLyricString()) + "," + Quote(element.GetPhonemeString()) + "," +
                      std::string(rate, ec == std::errc() ? end : rate);
    for (int i = 0; i < element.GetPhonemeCharaCount(); ++i) {
        out += "," + std::to_string(element.GetConsonantAdvancement(i));
    }
    return out + "," + std::to_string(element.GetPhonemeEditMark());
}

// Version above 200 reads every field with Field and ToInt, defaults each missing advancement to
// 64 for a phoneme that is not a listed vowel, and reads the edit mark. Version 200 or below reads
// advancements as bare digits, stops at a quote, and repeats while another quoted group follows.
// Each repeat overwrites the element, so only the last group is kept. An empty lyric becomes
// "return" and empty phonemes become the single "e".
int CLyricObject::ConstructElement(CLyricElement& element, const std::string& entry, int version)
{
    FieldReader in(entry);
    do {
        std::string lyric = in.Field();
        element.m_lyric = lyric.empty() ? "return" : lyric;
        const std::string symbols = in.Field();
        element.m_phonemes.clear();
        const std::vector<std::string_view> words = symbols.empty() ? std::vector<std::string_view>{"e"} : SplitBlanks(symbols);
        element.m_phonemes.reserve(words.size());
        for (std::string_view w : words) {
            element.m_phonemes.push_back(MakeSymbol(w, 0));
        }
        element.m_deltaRate = ToFloat(in.Field());
        size_t given = 0;
        for (auto& p : element.m_phonemes) {
            if (in.AtEnd() || (version <= 200 && in.RestStartsWithQuote())) {
                break;
            }
            p.advancement = static_cast<int8_t>(static_cast<uint8_t>(version > 200 ? ToInt(in.Field()) : in.Digits()));
            ++given;
        }
        for (size_t i = given; i < element.m_phonemes.size(); ++i) {
            auto& p = element.m_phonemes[i];
            p.advancement = version > 200 && !CLyricObject::IsVowel(p.symbol) ? kConsonantAdvancement : 0;
        }
    } while (version <= 200 && in.RestStartsWithQuote());
    element.m_editMark = version > 200 && !in.AtEnd() ? ToInt(in.Field()) : 0;
    return 1;
}

int CLyricObject::ConstructParameter(const CxTypedFile& file, const std::string& section)
{
    // The section is looked up once for all of its lines.
    const CxEntryMap* lines = file.GetEntryMap(section);
    // Reads L0, L1, ... up to the first entry that is missing or empty, so a gap ends the list. A
    // missing section adds nothing.
    for (int i = 0; lines; ++i) {
        const std::string* entry = lines->Find("L" + std::to_string(i));
        if (!entry || entry->empty()) {
            break;
        }
        CLyricElement* element = AddNewElement();
        // The element is added before it is parsed, and elements added earlier stay when a later
        // one fails.
        if (!element || !ConstructElement(*element, *entry, file.m_version)) {
            return 0;
        }
    }
    // Loaded rates are normalized to sum to 1.
    RestoreRateSum();
    return 1;
}

int CLyricObject::DescribeParameter(CxTypedFile& file, const std::string& section) const
{
    for (int i = 0; i < GetElementCount(); ++i) {
        file.WriteAt(section, "L" + std::to_string(i), DescribeElement(*m_elements[i]));
    }
    return 1;
}

int CLyricObject::ConstructParameter(const tagLyricObject* lyric)
{
    if (!lyric) {
        return 0;
    }
    // Replaces the current contents. The rates are taken as stored, with no normalization.
    RemoveAll();
    for (const tagLyricSyllable& s : lyric->syllables) {
        AddNewElement()->ConstructParameter(&s);
    }
    return 1;
}

int CLyricObject::DescribeParameter(tagLyricObject* lyric) const
{
    if (!lyric) {
        return 0;
    }
    // Fresh default syllables, so nothing from the previous contents of lyric remains.
    lyric->syllables.assign(m_elements.size(), tagLyricSyllable{});
    for (size_t i = 0; i < m_elements.size(); ++i) {
        m_elements[i]->DescribeParameter(&lyric->syllables[i]);
    }
    return 1;
}

int CLyricObject::IsHiraVowel(char32_t code)
{
    switch (code) {
    case 0x3042: case 0x3044: case 0x3046: case 0x3048: case 0x304A: case 0x3093: case 0x30FC: return 1;
    default: return 0;
    }
}

int CLyricObject::IsKanaVowel(char32_t code)
{
    switch (code) {
    case 0x30A2: case 0x30A4: case 0x30A6: case 0x30A8: case 0x30AA: case 0x30F3: return 1;
    default: return 0;
    }
}

int CLyricObject::IsVowel(const std::string& text)
{
    if (text.empty()) {
        return 0;
    }
    // Only the first character's code point counts.
    const char32_t cp = DecodeAt(text, 0).first;
    return IsHiraVowel(cp) || IsKanaVowel(cp) ? 1 : 0;
}

// The lyric is ignored: the result is always the language's default phoneme.
int CLyricObject::LyricToPhoneme(std::string& out, const std::string& /*lyric*/, int language)
{
    out = GetDefaultPhoneme(language);
    return 1;
}

size_t CLyricObject::SyllabicateLyric(std::string& out, const std::string& text, int language)
{
    // For any language other than 0 or 1, nothing is consumed and out is left as it was.
    switch (language) {
    case 0: return SyllabicateLyricJpn(out, text);
    case 1: return SyllabicateLyricEng(out, text);
    default: return 0;
    }
}

size_t CLyricObject::SyllabicateLyricJpn(std::string& out, const std::string& text)
{
    out.clear();
    if (text.empty()) {
        return 0;
    }
    size_t i = 0;
    // ASCII text: takes up to 32 bytes and stops after including a space, so "ka ki" gives "ka "
    // and returns 3.
    if (static_cast<unsigned char>(text[0]) < 0x80) {
        while (i < text.size() && out.size() < kMaxSyllable && static_cast<unsigned char>(text[i]) < 0x80) {
            out += text[i++];
            if (out.back() == ' ') {
                break;
            }
        }
        return i;
    }
    auto [cp, n] = DecodeAt(text, 0);
    // A leading small kana on its own yields its full-size form (the next code point) but consumes
    // only its own bytes.
    if (IsSmallKana(cp)) {
        out = Encode(cp + 1);
        return n;
    }
    out = text.substr(0, n);
    i = n;
    // One character, plus a small kana that follows it, forms the syllable.
    if (i < text.size()) {
        auto [next, m] = DecodeAt(text, i);
        if (IsSmallKana(next)) {
            out += text.substr(i, m);
            i += m;
        }
    }
    return i;
}

size_t CLyricObject::SyllabicateLyricEng(std::string& out, const std::string& text)
{
    out.clear();
    size_t i = 0;
    // Takes up to 32 ASCII bytes and stops after a hyphen, so "hel-lo" gives "hel-" and returns 4.
    while (i < text.size() && out.size() < kMaxSyllable && static_cast<unsigned char>(text[i]) < 0x80) {
        out += text[i++];
        if (out.back() == '-') {
            break;
        }
    }
    if (!out.empty()) {
        return i;
    }
    // Reached only when the text starts with a non-ASCII byte. Whole characters are taken up to
    // the 32-byte limit, and the run stops at the first ASCII byte.
    while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) {
        const size_t n = DecodeAt(text, i).second;
        if (out.size() + n > kMaxSyllable) {
            break;
        }
        out += text.substr(i, n);
        i += n;
    }
    return i;
}

std::string CLyricObject::GetDefaultLyric(int language)
{
    // Language 1 has its own default; every other language gets "a".
    return language == 1 ? "Ooh" : "a";
}

std::string CLyricObject::GetDefaultPhoneme(int language)
{
    return language == 1 ? "u:" : "a";
}
