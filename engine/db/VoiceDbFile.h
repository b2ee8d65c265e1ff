// CVoiceDbFile: an opened voice or expression database (".ddb"): its header, four sections
// (version texts, keyword header, phoneme dictionary, timbre database), six index lists that
// point at the unit chunks, and one fetch per unit kind. The file stays open for the fetches
// until Close. It owns its stream, dictionary, timbre database, index lists and any preloaded
// units; entries a fetch hands out are the caller's (DbEntryPick says which), unless the file
// was opened with preloading. One thread (the engine instance's): fetches move the file
// position. Failures: Open answers 0 and leaves the object closed for any unreadable or
// inconsistent part; a fetch answers 1 with empty outputs and the file stays usable.
#pragma once

#include "engine/db/ChunkArray.h"
#include "engine/db/DbChunks.h"
#include "engine/db/KeywordTable.h"
#include "engine/db/PhonemeDictionary.h"
#include "engine/db/TimbreDb.h"

#include <array>
#include <cstdint>
#include <filesystem>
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

struct CDbIndexList {
    std::vector<CDbIndexStyle> styles;

    // Reads the list at the stream position, with each entry's key read ahead from its unit.
    int Read(CChunkStream& stream);
    // 0 with offset and size of the entry (style, key); 1 when either is missing.
    int FindEntry(const char* style, uint32_t key, uint64_t& offset, uint64_t& size) const;
    CDbIndexEntry* Find(const char* style, uint32_t key);
    CDbUnitChunk* FindLoadedEntry(const char* style, uint32_t key);
};

// What a fetch handed out: A and B (either may be null), the weight (twice, as the fetches give
// it), and, where the caller owns them, the entries themselves.
struct DbEntryPick {
    CDbEntryChunk* a = nullptr;
    CDbEntryChunk* b = nullptr;
    float weight = 0.0f;
    float weight2 = 0.0f;
    int sampleIndex = -1;  // the vibrato fetch's chosen sample
    std::unique_ptr<CDbEntryChunk> ownedA, ownedB;

    void Clear() { *this = DbEntryPick{}; }
};

class CVoiceDbFile : public CChunkArray {
public:
    static constexpr size_t kVersionChars = 254;
    static constexpr size_t kSecondTextChars = 252;
    static constexpr int kTimbreFlags = 256;

    CVoiceDbFile();
    ~CVoiceDbFile() override;

    // 1 when the file was opened and read, 0 otherwise (the object is then closed and empty).
    int Open(const std::filesystem::path& path, float samplingRate, int32_t ignored, int preload);
    void Close();
    bool IsOpen() const { return stream_ != nullptr; }

    int FetchTimbre(int phoneme, int model, float value, TimbrePick& out);
    int FetchStationary(const char* style, uint32_t key, float value, DbEntryPick& out);
    int FetchArticulation(int firstPhoneme, uint32_t secondKey, float value, DbEntryPick& out);
    int FetchVibrato(const char* style, uint32_t key, float value, uint8_t keyByte, DbEntryPick& out);
    int FetchNoteAttack(const char* style, uint32_t key, float value, DbEntryPick& out);
    int FetchNoteToNote(const char* style, uint32_t key, float start, float end, DbEntryPick& out);
    int FetchNoteRelease(const char* style, uint32_t key, float value, DbEntryPick& out);
    int HasTimbreData(int phoneme) const;

    // Bracketing pair over the unit's entries in stored order (see the fetches). 0.
    int PickBracketing(CDbUnitChunk* unit, float value, DbEntryPick& out, bool detach);

    int32_t languageCode = 1;
    float samplingRate = 44100.0f;
    std::string name;
    std::string language;
    std::string version;
    std::string secondText;
    std::array<uint8_t, 8> header{};
    std::array<CDbSection, 4> sections{};

    const CPhonemeDictionary* Dictionary() const { return dictionary_.get(); }
    CTimbreDB* TimbreDb() const { return timbre_.get(); }
    const CDbIndexList& IndexList(int i) const { return lists_[static_cast<size_t>(i)]; }
    CChunkStream* Stream() const { return stream_.get(); }
    int Preloaded() const { return preload_; }

private:
    void ResetKeywords();
    int ReadSection0();
    int ReadHeaderSection();
    int ReadDictionary();
    int LoadTimbreDb();
    int PreloadAll();
    void BuildTimbreFlags();
    // Whether the stream has not run past the end of [offset, offset + size] by more than 1.
    bool WithinEnd(uint64_t offset, uint64_t size) const;
    // The unit (style, key) of a list: the preloaded one, or one read now (owned by `read`).
    CDbUnitChunk* GetUnit(int list, const char* style, uint32_t key, std::unique_ptr<CDbUnitChunk>& read);
    std::unique_ptr<CDbUnitChunk> ReadUnit(uint64_t offset, uint64_t size);
    // Hands entry index of the unit out (detached when the caller is to own it).
    CDbEntryChunk* Take(CDbUnitChunk* unit, int index, bool detach, std::unique_ptr<CDbEntryChunk>& owned);

    CKeywordTable keywords_;
    std::unique_ptr<CChunkStream> stream_;
    std::unique_ptr<CPhonemeDictionary> dictionary_;
    std::unique_ptr<CTimbreDB> timbre_;
    std::array<CDbIndexList, kListCount> lists_;
    int preload_ = 0;
    std::array<uint8_t, kTimbreFlags> timbreFlags_{};
    int timbreFlagCount_ = kTimbreFlags;
};

}  // namespace cx
