// An expression icon of a song (note attack, transition, release, vibrato, dynamics, singer):
// its status (kind), articulation, variation, names and length in ticks; the 32-bit icon id
// and its "$hhhhhhhh" text form; the preset (".aic") and section-text forms shared by every
// kind; the curve helpers of the dynamics and vibrato kinds; the common part of the transfer
// records. A track owns the icon objects its records refer to by handle and deletes them
// through the virtual destructor. One thread at a time; a missing or unreadable preset is
// reported in a message box and gives 0, other failures are 0 results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "seqlib/icons/IconRecords.h"
#include "seqlib/model/SeqObject.h"
#include "seqlib/model/SequenceObject.h"

class CxTypedFile;

// Kinds by status.
inline constexpr int kIconNoteAttack = 1;
inline constexpr int kIconNoteTransit = 2;
inline constexpr int kIconNoteRelease = 3;
inline constexpr int kIconVibrato = 4;
inline constexpr int kIconDynamics = 5;
inline constexpr int kIconSinger = 7;
// Articulations of the dynamics kind.
inline constexpr int kDynamicsMark = 1;
inline constexpr int kCrescendo = 2;
inline constexpr int kDecrescendo = 3;
// Bit 15 of a variation marks a user icon.
inline constexpr int kUserVariation = 0x8000;
// Curve positions are fractions of the icon's length in these units.
inline constexpr uint32_t kCurveScale = 10000;
// Length that a preset without one gets.
inline constexpr uint32_t kDefaultIconLength = 240;

class TRUX_API CIconObject : public CObject {
public:
    CIconObject() = default;
    CIconObject(int status, int articulation, int variation)
        : m_status(status), m_articulation(articulation), m_variation(variation) {}
    explicit CIconObject(const CIconObject* src) : CIconObject(*src) {}
    CIconObject(const CIconObject&) = default;
    CIconObject& operator=(const CIconObject&) = default;

    // ---- icon ids: status << 24 | articulation << 16 | variation ----
    static uint32_t MakeIconID(int status, int articulation, int variation);
    static int StatusFromID(uint32_t id) { return static_cast<int>(id >> 24); }
    static int ArticulationFromID(uint32_t id) { return static_cast<int>((id >> 16) & 0xFF); }
    static int VariationFromID(uint32_t id) { return static_cast<int>(id & 0xFFFF); }
    static int IsUserIcon(uint32_t id) { return (id & kUserVariation) ? 1 : 0; }
    // "$" and eight lower-case hexadecimal digits.
    static std::string IconIDToText(uint32_t id);
    // "$" + up to eight hexadecimal digits, else a decimal number; 0 for neither.
    static uint32_t IconIDFromText(std::string_view text);
    // Names of the kinds and their variants; empty where the tables have none.
    static const char* GetStatusName(int status);
    static const char* GetArticulationName(int status, int articulation);

    // ---- virtual operations ----
    virtual int IsContinuance() const { return 0; }
    virtual int LoadPreset(const char* path);
    virtual int ConstructParameter(CxTypedFile* file, const char* section);
    virtual int DescribeParameter(CxTypedFile* file, const char* section) const;
    virtual int ReplaceParameter(const CIconObject* src);
    virtual int TrimIconHead(uint32_t ticks);
    virtual int TrimIconTail(uint32_t ticks);

    // ---- fields ----
    int GetStatus() const { return m_status; }
    int GetArticulation() const { return m_articulation; }
    int GetVariation() const { return m_variation; }
    void SetVariation(int variation) { m_variation = variation; }
    int GetOriginalVariation() const { return m_originalVariation; }
    void SetOriginalVariation(int variation) { m_originalVariation = variation; }
    const std::string& GetIDString() const { return m_idString; }
    int SetIDString(const std::string& id)
    {
        m_idString = id;
        return 1;
    }
    const std::string& GetCaption() const { return m_caption; }
    void GetCaption(std::string& out) const { out = m_caption; }
    void SetCaption(const std::string& caption) { m_caption = caption; }
    uint32_t GetLength() const { return m_length; }
    // 0 keeps the length and gives 0.
    int SetLength(uint32_t length);
    uint32_t GetIconID() const { return MakeIconID(m_status, m_articulation, m_variation); }
    int IsUserIcon() const { return (m_variation & kUserVariation) ? 1 : 0; }

    // ---- transfer record header ----
    int ConstructParameter(const tagIconHeader* header);
    int DescribeParameter(tagIconHeader* header) const;

    // ---- curve text form and cuts (shared with the kinds) ----
    // Appends "%f" of position / divisor to xText and "%d" of the value to yText per point.
    static void FormatBreakPoint(const CBreakPointList& list, uint32_t divisor, std::string& xText,
                                 std::string& yText);
    // Appends at most count points read from the two texts; positions are scaled by scale
    // and must lie within 0..scale and not go backwards. Returns count.
    static int UnformatBreakPoint(CBreakPointList& list, int count, uint32_t scale, const std::string& xText,
                                  const std::string& yText);
    static int TrimBreakPointListHead(CBreakPointList& list, uint32_t cut);
    static int TrimBreakPointListTail(CBreakPointList& list, uint32_t cut);
    static void RemoveBreakPointBefore(CBreakPointList& list, CBreakPointList::iterator position);
    static void RemoveBreakPointAfter(CBreakPointList& list, CBreakPointList::iterator position);
    // a * b / c rounded half away from zero; 0 for c == 0.
    static int32_t MulDiv(int64_t a, int64_t b, int64_t c);

protected:
    // Loads path as a section text; reports a missing or unreadable file.
    static int OpenPresetFile(CxTypedFile& file, const char* path);
    // The kind's reading of the preset's "Parameter" section.
    virtual int ReadPresetParameter(CxTypedFile* file, const char* section) { return ReadParameterSection(file, section); }
    int ReadGlobalSection(CxTypedFile* file, const char* section);
    int WriteGlobalSection(CxTypedFile* file, const char* section) const;
    int ReadParameterSection(CxTypedFile* file, const char* section);
    int WriteParameterSection(CxTypedFile* file, const char* section) const;

    // Number helpers of the section forms.
    static int ReadInt(const CxTypedFile* file, const char* section, const char* key, int fallback);
    static void WriteInt(CxTypedFile* file, const char* section, const char* key, int value);
    // Reads a curve from its three keys into list (emptied first unless append).
    static void ReadCurve(CxTypedFile* file, const char* section, const char* numKey, const char* xKey,
                          const char* yKey, CBreakPointList& list);
    static void WriteCurve(CxTypedFile* file, const char* section, const char* numKey, const char* xKey,
                           const char* yKey, const CBreakPointList& list);
    // Curve <-> record arrays.
    static std::vector<tagBreakPoint> ToArray(const CBreakPointList& list);
    static void FromArray(CBreakPointList& list, const std::vector<tagBreakPoint>& points);
    // Curve positions -> song ticks for an icon starting at clock.
    uint32_t PlaceOf(const tagBreakPoint& p, uint32_t clock) const;

private:
    int m_status = 0;
    int m_articulation = 0;
    int m_variation = 0;
    std::string m_idString;
    int m_originalVariation = 0;
    std::string m_caption;
    uint32_t m_length = 0;

protected:
    void SetArticulationField(int articulation) { m_articulation = articulation; }
};
