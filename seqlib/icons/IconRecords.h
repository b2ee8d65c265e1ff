// The transfer records in which the editor's items keep copies of icon parameters. They live
// in memory only and own what they hold by value (texts as std::string, curves as vectors), so
// copying a record copies everything and destroying it frees everything. The fixed part of
// each record keeps its width-fixed fields; the size checks pin the layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "seqlib/model/SequenceObject.h"

inline constexpr size_t kIconIdStringMax = 128;

struct tagIconHeader {
    uint32_t iconId = 0;
    uint32_t originalVariation = 0;
    uint32_t flags = 0;  // the editor's item flags; the icon objects leave it alone
    char idString[kIconIdStringMax + 1] = {};
    std::string caption;
};
static_assert(sizeof(tagIconHeader) == 144 + sizeof(std::string));

// Expression entry as the records carry it.
struct tagExpressionEntryRecord {
    uint32_t category = 0;
    uint32_t bank = 0;
    uint32_t program = 0;
    uint32_t itemNumber = 0;
};
static_assert(sizeof(tagExpressionEntryRecord) == 16);

struct tagNoteIconObject {
    tagIconHeader header;
    tagExpressionEntryRecord entry;
    std::string originalSingerName;
    std::string developerName;
    uint8_t duration = 0;
    uint8_t depth = 0;  // not used by the transition
};
static_assert(sizeof(tagNoteIconObject) == sizeof(tagIconHeader) + 16 + 2 * sizeof(std::string) + 8);

struct tagVibratoIconObject {
    tagIconHeader header;
    tagExpressionEntryRecord entry;
    std::string originalSingerName;
    std::string developerName;
    uint32_t length = 0;
    uint16_t startDepth = 0;
    uint16_t endDepth = 0;
    uint16_t startRate = 0;
    uint16_t endRate = 0;
    std::vector<tagBreakPoint> depthPoints;
    std::vector<tagBreakPoint> ratePoints;
};
static_assert(sizeof(tagVibratoIconObject) ==
              sizeof(tagIconHeader) + 16 + 2 * sizeof(std::string) + 16 + 2 * sizeof(std::vector<tagBreakPoint>));

struct tagDynamicsIconObject {
    tagIconHeader header;
    uint32_t length = 0;
    int32_t startDynamics = 0;
    int32_t endDynamics = 0;
    std::vector<tagBreakPoint> points;
};
static_assert(sizeof(tagDynamicsIconObject) == sizeof(tagIconHeader) + 16 + sizeof(std::vector<tagBreakPoint>));

struct tagSingerIconObject {
    tagIconHeader header;
    uint16_t languageCode = 0;  // low byte used
    uint16_t programCode = 0;   // low byte used
};
static_assert(sizeof(tagSingerIconObject) == sizeof(tagIconHeader) + 8);
