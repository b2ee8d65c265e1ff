// The timbre database of a voice database file ("TDB "): per-phoneme timbre models ("TMM ")
// with three arrays ("pitch", "dynamics", "opening") of timbre items ("TMF ": a spectral frame
// and a reference "TMR " to the entry it was made from), and the maps from phoneme index to
// model and to phoneme unit ("TMP "). Each level owns the next. One thread. Failures: body
// reads answer kChunkFailed without a file and kChunkCorrupt for bytes that do not form the
// chunk; picks and look-ups outside the models answer nothing.
#pragma once

#include "engine/db/DbChunks.h"
#include "engine/db/SmsFrame.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace cx {

class CPhonemeDictionary;

class CTimbreRefChunk : public CChunk {
public:
    CTimbreRefChunk();
    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;
    uint32_t entryIndex = 0xFFFFFFFF;
    uint64_t fileOffset = 0;
};

class CTimbreModelFrame : public CChunk {
public:
    CTimbreModelFrame();
    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;
    std::unique_ptr<CSmsFrame> frame;
    std::unique_ptr<CTimbreRefChunk> ref;
};

// The items a pick chose; owned* hold them only when they were detached from the model.
struct TimbrePick {
    CTimbreModelFrame* a = nullptr;
    CTimbreModelFrame* b = nullptr;
    float weight = 0.0f;
    std::unique_ptr<CTimbreModelFrame> ownedA, ownedB;
};

class CTimbreModel : public CChunk {
public:
    static constexpr int kArrays = 3;  // 0 "pitch", 1 "dynamics", 2 "opening"

    CTimbreModel();
    // A model made for a phoneme: arrays named "pitch", "dynamics", "opening".
    explicit CTimbreModel(int32_t phonemeIndex);
    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;

    // Key of item j of array a: the frame's pitch, or word 135 / 134 of its extra block.
    static float ItemKey(int array, const CTimbreModelFrame* item);
    // The items around value v in array a, with the weight of B; 0.
    int PickFrames(int array, float v, TimbrePick& out);

    CChunkArray& Array(int a) { return arrays_[static_cast<size_t>(a)]; }
    int32_t phonemeIndex = -1;
    int keep = 0;

private:
    std::array<CChunkArray, kArrays> arrays_;
};

class CTimbreDB : public CDbKindChunk {
public:
    static constexpr int kPhonemes = 256;

    CTimbreDB();
    int ReadBody(CChunkStream& stream) override;
    // Renumbers the entry references of models whose phoneme unit lost entries, then writes
    // the model array.
    int WriteBody(CChunkStream& stream) override;
    int OnAfterRead() override;
    int AddChild(std::unique_ptr<CChunk> child) override;
    int RemoveChildAt(int index) override;

    // Reads the embedded model array ("TMM ") at the stream position.
    int ReadModels(CChunkStream& stream);
    // Model map from the dictionary: the next model index for every phoneme whose 8-bit
    // attribute (attributes8[i]) is 0, -1 for the others; then the unit map is rebuilt.
    void AttachDictionary(const CPhonemeDictionary* dictionary, const std::vector<uint8_t>& attributes8);
    // Makes sure every such phoneme has a model and a unit, and maps it to its model.
    int BuildModels();

    CTimbreModel* ModelForPhoneme(int phoneme) const;
    CTimbreModel* ModelAt(int i) const { return dynamic_cast<CTimbreModel*>(models_.ChildAt(i)); }
    int ModelCount() const { return models_.Count(); }
    int32_t ModelIndexOf(int phoneme) const
    {
        return phoneme >= 0 && phoneme < kPhonemes ? modelMap_[size_t(phoneme)] : -1;
    }
    int32_t UnitIndexOf(int phoneme) const
    {
        return phoneme >= 0 && phoneme < kPhonemes ? unitMap_[size_t(phoneme)] : -1;
    }

private:
    void RebuildUnitMap();

    CChunkArray models_;
    std::array<int32_t, kPhonemes> modelMap_;
    std::array<int32_t, kPhonemes> unitMap_;
    const CPhonemeDictionary* dictionary_ = nullptr;
    std::vector<uint8_t> attributes8_;
};

}  // namespace cx
