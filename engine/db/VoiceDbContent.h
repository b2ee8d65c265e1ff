// CVoiceDbContent: what an opened voice database holds that never changes once it was read: the
// six index lists, the phoneme dictionary, the timbre models, the header texts and the section
// table, with the mapped file they came from. Every open of the same unchanged file in the
// process (each engine instance opens its own CVoiceDbFile) shares one content through
// ShareVoiceDbContent / FindVoiceDbContent; it goes when the last file that uses it closes.
// Shared content is never changed: its timbre models keep their items (no pick detaches them)
// and its entries hold no unit. The table of shared contents is guarded by a lock; any thread.
#pragma once

#include "engine/db/DbChunks.h"
#include "engine/db/MappedFile.h"
#include "engine/db/PhonemeDictionary.h"
#include "engine/db/TimbreDb.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace cx {

// Index lists, in file order.
enum DbList : int {
    kListArticulation = 0,
    kListNoteAttack = 1,
    kListNoteToNote = 2,
    kListNoteRelease = 3,
    kListStationary = 4,
    kListVibrato = 5,
    kListCount = 6,
};

// The largest offset a section or unit may have: anything near the top of the range is corrupt.
inline constexpr int64_t kMaxOffset = std::numeric_limits<int64_t>::max() - 64;

struct CDbSection {
    uint64_t offset = 0;
    uint64_t size = 0;
    int loaded = 0;
};

struct CDbIndexEntry {
    std::string name;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t key = 0;
    int loaded = 0;
    std::unique_ptr<CDbUnitChunk> unit;  // a preloaded unit
};

struct CDbIndexStyle {
    std::string name;
    std::vector<CDbIndexEntry> entries;
};

class CChunkStream;

struct CDbIndexList {
    std::vector<CDbIndexStyle> styles;

    // Reads the list at the stream position, with each entry's key read ahead from its unit.
    int Read(CChunkStream& stream);
    // Reads the list at the stream position and leaves the keys to ReadKeys.
    int ReadEntries(CChunkStream& stream);
    // 0 with offset and size of the entry (style, key); 1 when either is missing.
    int FindEntry(const char* style, uint32_t key, uint64_t& offset, uint64_t& size) const;
    const CDbIndexEntry* Find(const char* style, uint32_t key) const;
    CDbIndexEntry* Find(const char* style, uint32_t key);
    CDbUnitChunk* FindLoadedEntry(const char* style, uint32_t key);
};

// Reads every entry's key (the u32 at its offset + 16) in the order of the offsets, so that the
// file is read front to back; the stream is left where it stood. kChunkCorrupt when a key cannot
// be read.
int ReadIndexKeys(CChunkStream& stream, std::array<CDbIndexList, kListCount>& lists);

struct CVoiceDbContent {
    std::shared_ptr<const CMappedFile> image;  // null when the file was not mapped
    FileIdentity identity;
    std::array<CDbIndexList, kListCount> lists;
    std::unique_ptr<CPhonemeDictionary> dictionary;
    std::unique_ptr<CTimbreDB> timbre;

    int32_t languageCode = 1;
    float samplingRate = 44100.0f;
    std::string name, language, version, secondText;
    std::array<uint8_t, 8> header{};
    std::array<CDbSection, 4> sections{};
};

// The shared content read from the file with this identity, or null.
std::shared_ptr<CVoiceDbContent> FindVoiceDbContent(const FileIdentity& identity);
// Offers a content read whole for the next opens of its file (the first offer of a file stays).
void ShareVoiceDbContent(const std::shared_ptr<CVoiceDbContent>& content);

}  // namespace cx
