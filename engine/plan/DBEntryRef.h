// CDBEntryRef: the planner's reference to one expression unit of an expression database (a note
// attack, release, note-to-note transition or vibrato): the segment kind and sub-kind from which
// its type code follows, the expression item (style name, bank select, program change, item
// number), the pitch keys that select the entry and the time it occupies. A value owned by its
// segment builder or segment record. One thread. Failures are result codes (1: missing buffer).
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace cx {

class CDBEntryRef {
public:
    // Type codes: the entry kinds of the virtual expression items.
    static constexpr int32_t kTypeNone = 0;
    static constexpr int32_t kTypeAttack = 6;
    static constexpr int32_t kTypeNoteToNote = 7;
    static constexpr int32_t kTypeRelease = 8;
    static constexpr int32_t kTypeVibrato = 9;
    // Segment kinds fetched by kind.
    static constexpr int32_t kKindAttack = 4;
    static constexpr int32_t kKindRelease = 5;
    static constexpr int32_t kKindNoteToNote = 6;
    static constexpr int32_t kSubKindVibrato = 1;
    static constexpr float kNoKey = std::numeric_limits<float>::lowest();
    static constexpr int32_t kWholeText = -1;

    CDBEntryRef() = default;
    virtual ~CDBEntryRef() = default;

    // Each setter stores its value and recomputes the type code; the last one called decides.
    void SetKind(int32_t newKind);
    void SetSubKind(int32_t newSubKind);
    // Replaces the style name: no or empty text leaves none; a maximum size other than -1 that
    // does not exceed the text keeps its first maximum - 1 characters. 0 (1 out of memory).
    int SetStyleName(const char* text, int32_t maxSize = kWholeText);
    // Copies the style name into buffer, which holds maxSize bytes (-1: as many as needed),
    // cut to maxSize - 1 characters. 1 without a buffer, else 0; nothing is written past maxSize.
    int GetStyleName(char* buffer, int32_t maxSize) const;
    // Back to the defaults, except the kind, which stays; the type code follows the kind.
    // The argument names the kind the caller expects and is not stored.
    void Reset(int32_t expectedKind);
    // Copies every field of the reference into target.
    void CopyRefTo(CDBEntryRef& target) const;

    const std::optional<std::string>& StyleName() const { return styleName; }
    static int32_t TypeOfKind(int32_t kind);

    int32_t typeCode = kTypeNone;
    int32_t kind = -1;
    int32_t subKind = -1;
    double start = 0.0;
    double length = 0.0;
    double extra1 = 0.0;
    double extra2 = 0.0;
    float key1 = kNoKey;
    float key2 = kNoKey;
    int32_t bankSelect = -1;
    int32_t programChange = -1;
    int32_t itemNumber = 0;
    std::optional<std::string> styleName;
};

}  // namespace cx
