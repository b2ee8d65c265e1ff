// CVoiceDbFile: an opened voice or expression database (".ddb"): its header, four sections
// (version texts, keyword header, phoneme dictionary, timbre database), six index lists that
// point at the unit chunks, and one fetch per unit kind. The file stays open (mapped read-only)
// for the fetches until Close. It owns its stream and any preloaded units; the index lists,
// dictionary and timbre database are a CVoiceDbContent that every open of the same unchanged
// file in the process shares (read once, by the first), unless the file was opened with
// preloading. Entries a fetch hands out are the caller's (DbEntryPick says which), unless the
// file was opened with preloading. One thread per file (the engine instance's): fetches move
// the file's own position; files that share a content may be used from different threads.
// Failures: Open answers 0 and leaves the object closed for any unreadable or inconsistent part;
// a fetch answers 1 with empty outputs and the file stays usable.
#pragma once

#include "engine/db/ChunkArray.h"
#include "engine/db/DbChunks.h"
#include "engine/db/KeywordTable.h"
#include "engine/db/PhonemeDictionary.h"
#include "engine/db/TimbreDb.h"
#include "engine/db/VoiceDbContent.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace cx {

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
    // The file is mapped; a benchmark may ask for it to be read through a buffer instead.
    int Open(const std::filesystem::path& path, float samplingRate, int32_t ignored, int preload,
             CChunkStream::Backing backing = CChunkStream::Backing::kMapped);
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

    const CPhonemeDictionary* Dictionary() const { return content_ ? content_->dictionary.get() : nullptr; }
    // Shared with the other opens of the file: look, do not change.
    CTimbreDB* TimbreDb() const { return content_ ? content_->timbre.get() : nullptr; }
    const CDbIndexList& IndexList(int i) const;
    // Whether this open took what it holds from an earlier open of the same file.
    bool SharesContent() const { return sharedFrom_; }
    CChunkStream* Stream() const { return stream_.get(); }
    int Preloaded() const { return preload_; }

private:
    void ResetKeywords();
    // Reads everything into a new content; 0 when some part cannot be read.
    int ReadContent(float rate);
    // Takes the fields of a content read earlier.
    void UseContent(std::shared_ptr<CVoiceDbContent> content);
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
    std::shared_ptr<CVoiceDbContent> content_;
    bool sharedFrom_ = false;
    int preload_ = 0;
    std::array<uint8_t, kTimbreFlags> timbreFlags_{};
    int timbreFlagCount_ = kTimbreFlags;
};

}  // namespace cx
