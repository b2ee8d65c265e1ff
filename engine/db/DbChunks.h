// The chunk classes of a voice database's units: kind containers ("ART ", "NAT ", ...), units
// per (style, key) ("ARTu", "STAu", ...), the entries a fetch hands out ("ARTp", "STAp", ...)
// with their "EpR" and "RES" frame tracks left in the file until a region is asked for, the
// vibrato samples ("VIs "), and the "DBV " root. Each array owns its children; an entry borrows
// the stream of the database it was fetched from. One thread (the engine instance's).
// Failures: body reads answer kChunkFailed without a file and kChunkCorrupt for bytes that do
// not form the chunk; ReadTrackRegion answers null for a missing track, region or stream.
#pragma once

#include "engine/db/ChunkArray.h"
#include "engine/db/Envelope.h"
#include "engine/db/SmsRegion.h"

#include <array>
#include <cstdint>
#include <memory>

namespace cx {

class CDbKindChunk : public CChunkArray {
public:
    explicit CDbKindChunk(uint32_t tag);
};

class CDbEntryChunk;

class CDbUnitChunk : public CChunkArray {
public:
    explicit CDbUnitChunk(uint32_t tag);

    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;
    // Sorts the entries by key where the class defines an order; the base keeps them. 0.
    virtual int SortChildren();

    // Entry i (null when the slot holds no entry).
    CDbEntryChunk* EntryAt(int i) const;
    // Entry i's key as stored; 1 when the slot holds no entry.
    int GetEntryKey(int i, float& key) const;

    uint32_t key = 0xFFFFFFFF;

protected:
    int SortByKey();
};

class CDbEntryChunk : public CChunkArray {
public:
    explicit CDbEntryChunk(uint32_t tag);

    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;
    int Write(CChunkStream& stream) override;

    // Region r (-1: the default region) of track "EpR" (which 0) or "RES", read from the
    // database stream; owned by the caller. Null when the track, the region or the stream is
    // missing, or when the default region is not a valid index.
    std::unique_ptr<CSmsRegion> ReadTrackRegion(int which, int regionIndex, uint32_t contentMask);
    std::unique_ptr<CSmsRegion> ReadEpRRegion(uint32_t mask) { return ReadTrackRegion(0, -1, mask); }
    std::unique_ptr<CSmsRegion> ReadResRegion(uint32_t mask) { return ReadTrackRegion(1, -1, mask); }

    double value = 0.0;
    int16_t defaultRegion = -1;
    float key = 0.0f;
    std::array<uint32_t, 2> pair{};
    CChunkStream* dbStream = nullptr;

private:
    void MarkLoadedRegions(bool set);
};

class CArticulationKind : public CDbKindChunk {
public:
    CArticulationKind();
    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;
    uint32_t word = 0xFFFFFFFF;
};

class CArticulationUnit : public CDbUnitChunk {
public:
    CArticulationUnit();
    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;
    int SortChildren() override { return SortByKey(); }
    uint32_t word = 0;
    uint32_t redirect = 0;
    uint32_t redirectPhoneme = 0xFFFFFFFF;
    uint32_t redirectKey = 0xFFFFFFFF;
};

class CStationaryUnit : public CDbUnitChunk {
public:
    CStationaryUnit();
    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;
    int SortChildren() override { return SortByKey(); }
    std::array<uint32_t, 2> words{0xFFFFFFFF, 0xFFFFFFFF};
};

class CStationaryEntry : public CDbEntryChunk {
public:
    CStationaryEntry();
    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;
    uint32_t word = 0;
};

class CNoteToNoteEntry : public CDbEntryChunk {
public:
    CNoteToNoteEntry();
    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;
    uint32_t word = 0;
    float secondKey = 0.0f;
    uint32_t pairWord = 0;
};

class CVibratoUnit : public CDbUnitChunk {
public:
    CVibratoUnit();
    int keepEntries = 0;  // in memory only
};

// "VIs ": a field mask, then each field whose bit is set, in bit order.
class CVibratoSample : public CChunk {
public:
    static constexpr uint32_t kAllFields = 0x3FFF;
    CVibratoSample();
    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;

    uint32_t mask = kAllFields;
    uint32_t word1 = 0xFFFFFFFF;
    uint8_t keyByte = 4;
    uint64_t field1 = 0;
    uint64_t field2 = 0;
    float value = 0.0f;
    std::array<uint32_t, 8> words{};
    std::unique_ptr<CEnvelope> envelope;
};

class CVibratoEntry : public CDbEntryChunk {
public:
    CVibratoEntry();
    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;

    int SampleCount() const { return samples.Count(); }
    CVibratoSample* SampleAt(int i) const;

    uint32_t fieldMask = 15;
    std::array<uint32_t, 4> fields{};
    CChunkArray samples;
};

class CTimbrePhonemeChunk : public CDbUnitChunk {
public:
    CTimbrePhonemeChunk();
};

class CTimbrePhonemeEntry : public CDbEntryChunk {
public:
    CTimbrePhonemeEntry();
};

class CDbVoiceRoot : public CChunkArray {
public:
    CDbVoiceRoot();
    int OnAfterRead() override;

    CChunk* stationary = nullptr;
    CChunk* articulation = nullptr;
    CChunk* vibrato = nullptr;
    CChunk* attack = nullptr;
    CChunk* noteToNote = nullptr;
    CChunk* release = nullptr;
};

}  // namespace cx
