/*
 * Implements the common icon: packing status, articulation and variation into a 32-bit id and its
 * text form, the names of kinds, the transfer-record header, the preset and section-text forms,
 * and the break-point curve helpers. LoadPreset opens the file, reads "Common" through
 * ReadGlobalSection and then "Parameter" through the virtual ReadPresetParameter, where each kind
 * adds its own keys. Curve positions are kCurveScale units of the icon's length.
 * UnformatBreakPoint accepts only ordered positions within 0..scale, and the head and tail cuts
 * depend on that order, inserting an interpolated point at the cut. MulDiv does the rounded 64-bit
 * scaling used by PlaceOf and by interpolation.
 */
#include "seqlib/icons/IconObject.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/MessageBox.h"
#include "seqlib/icons/SectionNumbers.h"
#include "seqlib/model/TextField.h"
#include "seqlib/model/TypedFile.h"

namespace {

void ReportFileError(const char* format, const char* path)
{
    // snprintf cuts a message that would exceed the buffer; format must take exactly one %s.
    char text[1200];
    std::snprintf(text, sizeof text, format, path);
    cx::MessageBeep(cx::MB_ICONEXCLAMATION);
    cx::MessageBox(text, "CANTORIX", cx::MB_OK | cx::MB_ICONEXCLAMATION);
}

}  // namespace

// ---- ids and names ------------------------------------------------------------------------

uint32_t CIconObject::MakeIconID(int status, int articulation, int variation)
{
    // Each part is masked so it cannot spill into its neighbour; e.g. (5, 2, 0x8001) gives
    // 0x05028001, and a status above 255 loses its high bits.
    return (static_cast<uint32_t>(status) & 0xFF) << 24 | (static_cast<uint32_t>(articulation) & 0xFF) << 16 |
           (static_cast<uint32_t>(variation) & 0xFFFF);
}

std::string CIconObject::IconIDToText(uint32_t id)
{
    char text[16];
    // Nine characters plus the terminator fit the buffer; e.g. 0x05028001 gives "$05028001".
    std::snprintf(text, sizeof text, "%c%08x", 36, id);
    return text;
}

uint32_t CIconObject::IconIDFromText(std::string_view text)
{
    return ParseIconNumber(text);
}

const char* CIconObject::GetStatusName(int status)
{
    switch (status) {
    case kIconNoteAttack: return "Attack";
    case kIconNoteTransit: return "Transit";
    case kIconNoteRelease: return "Release";
    case kIconVibrato: return "Vibrato";
    case kIconDynamics: return "Dynamics";
    case kIconSinger: return "Singer";
    default: return "";
    }
}

const char* CIconObject::GetArticulationName(int status, int articulation)
{
    switch (status) {
    // Each of these kinds names only one articulation; any other gives an empty string.
    case kIconNoteAttack: return articulation == 1 ? "NoteAttack" : "";
    case kIconNoteTransit: return articulation == 2 ? "NoteTransition" : "";
    case kIconNoteRelease: return articulation == 3 ? "NoteRelease" : "";
    case kIconVibrato: return articulation == 4 ? "Vibrato" : "";
    case kIconDynamics:
        switch (articulation) {
        case kDynamicsMark: return "Dynaff";
        case kCrescendo: return "Crescendo";
        case kDecrescendo: return "Decrescendo";
        default: return "";
        }
    case kIconSinger: return articulation == 1 ? "Singer" : "";
    default: return "";
    }
}

// ---- fields and records -------------------------------------------------------------------

int CIconObject::SetLength(uint32_t length)
{
    // A zero length is refused and the old length stays.
    if (length == 0) {
        return 0;
    }
    m_length = length;
    return 1;
}

int CIconObject::ConstructParameter(const tagIconHeader* header)
{
    if (!header) {
        return 0;
    }
    // The header's id overrides whatever the constructor set.
    m_status = StatusFromID(header->iconId);
    m_articulation = ArticulationFromID(header->iconId);
    m_variation = VariationFromID(header->iconId);
    // A record filled by hand may lack the terminator: read no further than the field.
    m_idString = ReadTextField(header->idString, sizeof header->idString - 1);
    m_originalVariation = static_cast<int>(header->originalVariation);
    m_caption = header->caption;
    return 1;
}

int CIconObject::DescribeParameter(tagIconHeader* header) const
{
    if (!header) {
        return 0;
    }
    header->iconId = GetIconID();
    header->originalVariation = static_cast<uint32_t>(m_originalVariation);
    // The whole field size is passed here, while the read above stops one byte short of it.
    CopyTextField(header->idString, sizeof header->idString, m_idString);
    header->caption = m_caption;
    return 1;
}

// ---- section forms ------------------------------------------------------------------------

int CIconObject::OpenPresetFile(CxTypedFile& file, const char* path)
{
    std::error_code ec;
    // A directory counts as not found, and the error_code overload reports failure instead of
    // throwing; a null path is reported with an empty name.
    if (!path || !std::filesystem::is_regular_file(path, ec)) {
        ReportFileError("Cannot find Icon File \"%s\" ! ", path ? path : "");
        return 0;
    }
    if (!file.Load(path, 0)) {
        ReportFileError("Cannot read Icon File \"%s\" ! ", path);
        return 0;
    }
    return 1;
}

int CIconObject::LoadPreset(const char* path)
{
    CxTypedFile file;
    if (!OpenPresetFile(file, path)) {
        return 0;
    }
    // If the "Common" read fails, "Parameter" is never read. The base ReadGlobalSection always
    // gives 1, but a kind's ReadPresetParameter can give 0.
    return ReadGlobalSection(&file, "Common") && ReadPresetParameter(&file, "Parameter") ? 1 : 0;
}

int CIconObject::ReadGlobalSection(CxTypedFile* file, const char* section)
{
    // A missing or empty Caption falls back to the Articulation key.
    m_caption = file->ReadAt(section, "Caption", nullptr);
    if (m_caption.empty()) {
        m_caption = file->ReadAt(section, "Articulation", nullptr);
    }
    return 1;
}

int CIconObject::WriteGlobalSection(CxTypedFile* file, const char* section) const
{
    file->WriteAt(section, "Caption", m_caption);
    return 1;
}

int CIconObject::ReadParameterSection(CxTypedFile* file, const char* section)
{
    const int length = ReadInt(file, section, "Length", 0);
    // No key, an empty value or 0 all give kDefaultIconLength; e.g. "Length=0" gives 240.
    m_length = length == 0 ? kDefaultIconLength : static_cast<uint32_t>(length);
    return 1;
}

int CIconObject::WriteParameterSection(CxTypedFile* file, const char* section) const
{
    WriteInt(file, section, "Length", static_cast<int>(m_length));
    return 1;
}

int CIconObject::ConstructParameter(CxTypedFile* file, const char* section)
{
    if (!file || !section) {
        return 0;
    }
    // Caption and Length come from one section; the kinds read their own keys only after this
    // succeeds.
    return ReadGlobalSection(file, section) && CIconObject::ReadParameterSection(file, section) ? 1 : 0;
}

int CIconObject::DescribeParameter(CxTypedFile* file, const char* section) const
{
    if (!file || !section) {
        return 0;
    }
    WriteGlobalSection(file, section);
    CIconObject::WriteParameterSection(file, section);
    return 1;
}

int CIconObject::ReplaceParameter(const CIconObject* src)
{
    if (!src) {
        return 0;
    }
    // Status, articulation and variation are not copied, so the icon keeps its own kind and id.
    m_idString = src->m_idString;
    m_caption = src->m_caption;
    m_originalVariation = src->m_originalVariation;
    m_length = src->m_length;
    return 1;
}

int CIconObject::TrimIconHead(uint32_t)
{
    // Kinds without a curve cannot be cut, so the base gives 0.
    return 0;
}

int CIconObject::TrimIconTail(uint32_t)
{
    return 0;
}

int CIconObject::ReadInt(const CxTypedFile* file, const char* section, const char* key, int fallback)
{
    const std::string text = file->ReadAt(section, key, nullptr);
    // Only a missing or empty value uses the fallback; any other text goes through ParseDecimal as
    // it stands.
    return text.empty() ? fallback : ParseDecimal(text);
}

void CIconObject::WriteInt(CxTypedFile* file, const char* section, const char* key, int value)
{
    file->WriteAt(section, key, std::to_string(value));
}

void CIconObject::ReadCurve(CxTypedFile* file, const char* section, const char* numKey, const char* xKey,
                            const char* yKey, CBreakPointList& list)
{
    // The count is masked to 16 bits; 0 reads no curve keys and leaves list as it was.
    const int count = ReadInt(file, section, numKey, 0) & 0xFFFF;
    if (count != 0) {
        UnformatBreakPoint(list, count, kCurveScale, file->ReadAt(section, xKey, nullptr),
                           file->ReadAt(section, yKey, nullptr));
    }
}

void CIconObject::WriteCurve(CxTypedFile* file, const char* section, const char* numKey, const char* xKey,
                             const char* yKey, const CBreakPointList& list)
{
    WriteInt(file, section, numKey, static_cast<int>(list.size()));
    if (!list.empty()) {
        std::string x;
        std::string y;
        // Positions are written as fractions of kCurveScale; e.g. 2500 becomes 0.25.
        FormatBreakPoint(list, kCurveScale, x, y);
        file->WriteAt(section, xKey, x);
        file->WriteAt(section, yKey, y);
    }
}

std::vector<tagBreakPoint> CIconObject::ToArray(const CBreakPointList& list)
{
    return {list.begin(), list.end()};
}

void CIconObject::FromArray(CBreakPointList& list, const std::vector<tagBreakPoint>& points)
{
    list.assign(points.begin(), points.end());
}

uint32_t CIconObject::PlaceOf(const tagBreakPoint& p, uint32_t clock) const
{
    // E.g. position 2500, length 480 and clock 1000 give 1000 + MulDiv(2500, 480, 10000) = 1120.
    return clock + static_cast<uint32_t>(MulDiv(p.clock, m_length, kCurveScale));
}

// ---- curves -------------------------------------------------------------------------------

int32_t CIconObject::MulDiv(int64_t a, int64_t b, int64_t c)
{
    if (c == 0) {
        return 0;
    }
    const int64_t product = a * b;
    const bool negative = (product < 0) != (c < 0);
    const int64_t pa = product < 0 ? -product : product;
    const int64_t pc = c < 0 ? -c : c;
    // Half the divisor is added to the magnitude, so halves round away from zero; e.g. MulDiv(-5,
    // 1, 2) gives (5 + 1) / 2 = 3, then -3.
    int64_t q = (pa + pc / 2) / pc;
    q = negative ? -q : q;
    // Results beyond the int32 range are clamped to its ends.
    if (q > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (q < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(q);
}

void CIconObject::FormatBreakPoint(const CBreakPointList& list, uint32_t divisor, std::string& xText,
                                   std::string& yText)
{
    bool first = true;
    for (const tagBreakPoint& p : list) {
        if (!first) {
            xText += ',';
            yText += ',';
        }
        first = false;
        // A zero divisor writes 0 instead of dividing.
        xText += FormatFixed6(divisor ? static_cast<double>(p.clock) / divisor : 0.0);
        yText += std::to_string(static_cast<int>(p.value));
    }
}

int CIconObject::UnformatBreakPoint(CBreakPointList& list, int count, uint32_t scale, const std::string& xText,
                                    const std::string& yText)
{
    // A count below 1 is returned with nothing read.
    if (count < 1) {
        return count;
    }
    size_t xAt = 0;
    size_t yAt = 0;
    int64_t previous = 0;
    for (int i = 0; i < count; ++i) {
        // Running out of x text stops the loop; points already appended stay in list.
        if (xAt >= xText.size()) {
            break;
        }
        char field[16];
        // Each field is copied into a 16-byte buffer; the returned offset is where the next field
        // starts.
        xAt = CxTypedFile::ExtractString(field, sizeof field, xText, ',', xAt);
        const double x = ParseFloat(field) * scale;
        // Positions outside the icon or going backwards would break every later cut and
        // export, which rely on an ordered curve within 0..scale.
        if (!(x > -1.0 && x < static_cast<double>(scale) + 1.0)) {
            break;
        }
        // Truncation means 0.99995 * 10000 = 9999.5 becomes 9999, and a slightly negative x that
        // passed the range test becomes 0.
        const int64_t position = static_cast<int64_t>(x);  // toward zero
        // Equal positions are allowed; only a step backwards stops the read.
        if (position > int64_t{scale} || position < previous) {
            break;
        }
        // The y text is checked before the push, so no point is appended without its value.
        if (yAt >= yText.size()) {
            break;
        }
        yAt = CxTypedFile::ExtractString(field, sizeof field, yText, ',', yAt);
        previous = position;
        // The value is narrowed to int16 and flags start at 0.
        list.push_back({static_cast<uint32_t>(position), static_cast<int16_t>(ParseDecimal(field)), 0});
    }
    // The requested count is returned, not the number of points appended.
    return count;
}

void CIconObject::RemoveBreakPointBefore(CBreakPointList& list, CBreakPointList::iterator position)
{
    // Erases [begin, position), keeping position itself.
    list.erase(list.begin(), position);
}

void CIconObject::RemoveBreakPointAfter(CBreakPointList& list, CBreakPointList::iterator position)
{
    // The point at position is kept and everything after it is erased; end erases nothing.
    if (position != list.end()) {
        list.erase(std::next(position), list.end());
    }
}

namespace {

// The point interpolated at cut between a and b (a.clock < cut < b.clock).
tagBreakPoint Interpolate(const tagBreakPoint& a, const tagBreakPoint& b, uint32_t cut)
{
    // E.g. a = (0, 0), b = (10000, 100) and cut 2500 give MulDiv(2500, 100, 10000) = 25, so the
    // new point is (2500, 25) with b's flags.
    const int32_t delta = CIconObject::MulDiv(int64_t{cut} - a.clock, int64_t{b.value} - a.value,
                                              int64_t{b.clock} - a.clock);
    return {cut, static_cast<int16_t>(a.value + delta), b.flags};
}

CBreakPointList::iterator FirstAtOrAfter(CBreakPointList& list, uint32_t cut)
{
    auto b = list.begin();
    // The scan relies on the curve being ordered by clock.
    while (b != list.end() && b->clock < cut) {
        ++b;
    }
    return b;
}

}  // namespace

int CIconObject::TrimBreakPointListHead(CBreakPointList& list, uint32_t cut)
{
    auto b = FirstAtOrAfter(list, cut);
    // Every point lies before the cut, so the curve is emptied.
    if (b == list.end()) {
        list.clear();
        return 1;
    }
    // When the first point is already at or after the cut, nothing is removed and the positions
    // are not shifted.
    if (b == list.begin()) {
        return 1;
    }
    // An exact hit needs no new point.
    if (b->clock != cut) {
        b = list.insert(b, Interpolate(*std::prev(b), *b, cut));
    }
    RemoveBreakPointBefore(list, b);
    for (tagBreakPoint& p : list) {
        // Every remaining clock is at least cut, so subtracting it never wraps; the cut becomes
        // position 0.
        p.clock -= cut;
    }
    return 1;
}

int CIconObject::TrimBreakPointListTail(CBreakPointList& list, uint32_t cut)
{
    auto b = FirstAtOrAfter(list, cut);
    // No point lies at or after the cut, so the curve is left unchanged.
    if (b == list.end()) {
        return 1;
    }
    // The first point is at or after the cut, so the whole curve is cleared, including a point
    // exactly at the cut.
    if (b == list.begin()) {
        list.clear();
        return 1;
    }
    if (b->clock != cut) {
        b = list.insert(b, Interpolate(*std::prev(b), *b, cut));
    }
    // Points up to and including the one at the cut are kept.
    RemoveBreakPointAfter(list, b);
    return 1;
}
