/*
 * Reads and writes the binary bodies of the voice database's chunk types. Each body is a fixed run
 * of stream fields whose read and write orders mirror each other, and a subclass handles its base
 * class's fields before its own. Unit chunks can reorder their entries by float key. Entries fetch
 * single frame regions of their "EpR" or "RES" track from the database stream they borrow. Vibrato
 * samples and entries carry bit masks that choose which optional fields are present, and the root
 * caches pointers to its named children once a read completes.
 */
#include "engine/db/DbChunks.h"

#include "engine/db/ChunkFactory.h"
#include "engine/db/SmsTrack.h"
#include "engine/db/TimbreDb.h"

#include <algorithm>
#include <string_view>

namespace cx {

namespace {

// Tag that must head the envelope chunk following a vibrato sample whose mask has bit 0x2000 set.
constexpr uint32_t kTagEnvelope = ChunkTag("ENV ");

}  // namespace


// ---- kinds, units, entries ----

CDbKindChunk::CDbKindChunk(uint32_t tag) : CChunkArray(tag, 1, 0, 4) { storageMode = 1; }

// Units keep the default array settings; only kind chunks and the root also set storageMode to 1.
CDbUnitChunk::CDbUnitChunk(uint32_t tag) : CChunkArray(tag, 1, 0, 4) {}

// Without a file the read fails outright; a short read of the unit key is reported as corrupt
// data.
int CDbUnitChunk::ReadBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    return stream.ReadU32(key) ? kChunkOk : kChunkCorrupt;
}

int CDbUnitChunk::WriteBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    return stream.WriteU32(key) ? kChunkOk : kChunkFailed;
}

// The base keeps its stored order and reports 0; the articulation and stationary units override
// this with SortByKey.
int CDbUnitChunk::SortChildren() { return 0; }

CDbEntryChunk* CDbUnitChunk::EntryAt(int i) const { return dynamic_cast<CDbEntryChunk*>(ChildAt(i)); }

// Leaves out untouched and returns 1 when slot i holds no entry, so callers must check the result
// before using the key.
int CDbUnitChunk::GetEntryKey(int i, float& out) const
{
    const CDbEntryChunk* entry = EntryAt(i);
    if (!entry)
        return 1;
    out = entry->key;
    return 0;
}

// Takes every child out of the array, clears any slots left, then stable-sorts the children by
// entry key and appends them again in that order, so the array ends with the same children,
// ordered. Keys 3.0, 1.0, 1.0 come back as 1.0, 1.0, 3.0, and the two 1.0 entries keep their
// earlier relative order. A child that is not an entry sorts as key 0.0. Always returns 0.
int CDbUnitChunk::SortByKey()
{
    const int n = Count();
    std::vector<std::unique_ptr<CChunk>> children;
    children.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        children.push_back(DetachChildAt(i));
    while (Count() > 0)
        RemoveChildAt(Count() - 1);
    auto keyOf = [](const std::unique_ptr<CChunk>& c) {
        const auto* e = dynamic_cast<const CDbEntryChunk*>(c.get());
        return e ? e->key : 0.0f;
    };
    std::stable_sort(children.begin(), children.end(),
                     [&](const auto& a, const auto& b) { return keyOf(a) < keyOf(b); });
    for (auto& child : children) {
        // The name is copied before SetName, so the string passed in stays valid while it is reset
        // on the child being re-added.
        const std::string name = child && child->HasName() ? child->Name() : std::string();
        const bool named = child && child->HasName();
        if (child) {
            child->SetName(named ? name.c_str() : nullptr);
            AddChild(std::move(child));
        }
    }
    return 0;
}

// Entries set lazy, which goes with their frame tracks being fetched later through ReadTrackRegion
// rather than held in memory.
CDbEntryChunk::CDbEntryChunk(uint32_t tag) : CChunkArray(tag, 1, 0, 4) { lazy = 1; }

int CDbEntryChunk::ReadBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    // Field order here (value, defaultRegion, key, pair) must match WriteBody exactly; any short
    // read makes the whole body corrupt.
    return stream.ReadF64(value) && stream.ReadI16(defaultRegion) && stream.ReadF32(key) &&
                   stream.ReadU32(pair[0]) && stream.ReadU32(pair[1])
               ? kChunkOk
               : kChunkCorrupt;
}

int CDbEntryChunk::WriteBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    return stream.WriteF64(value) && stream.WriteI16(defaultRegion) && stream.WriteF32(key) &&
                   stream.WriteU32(pair[0]) && stream.WriteU32(pair[1])
               ? kChunkOk
               : kChunkFailed;
}

// Sets or clears RGN_STORED_FRAMES on every region of the "EpR" and "RES" tracks; a missing track
// is skipped.
void CDbEntryChunk::MarkLoadedRegions(bool set)
{
    for (const char* name : {"EpR", "RES"}) {
        auto* track = dynamic_cast<CSmsTrack*>(FindChildByName(name));
        if (!track)
            continue;
        for (int r = 0; r < track->RegionCount(); ++r) {
            CSmsRegion* region = track->RegionAt(r);
            region->flags2 = set ? uint8_t(region->flags2 | RGN_STORED_FRAMES) : uint8_t(region->flags2 & ~RGN_STORED_FRAMES);
        }
    }
}

// Brackets the array write so each region is written with RGN_STORED_FRAMES set, then clears the
// flag again in memory, whether or not the write succeeded.
int CDbEntryChunk::Write(CChunkStream& stream)
{
    MarkLoadedRegions(true);
    const int rc = CChunkArray::Write(stream);
    MarkLoadedRegions(false);
    return rc;
}

// Works in two passes over the borrowed stream. It first reads the whole track with mask 0 to
// learn each region's file offset, then seeks to the chosen region and reads it with the caller's
// mask. The caller's region is detached from the temporary track, so the result is the caller's to
// own.
std::unique_ptr<CSmsRegion> CDbEntryChunk::ReadTrackRegion(int which, int regionIndex, uint32_t contentMask)
{
    const CChunk* child = FindChildByName(which == 0 ? "EpR" : "RES");
    CChunkStream* stream = dbStream;
    if (!child || !stream || !stream->HasFile())
        return nullptr;
    const uint32_t savedMask = stream->contentMask;
    // Restores the stream's own content mask on every return path, including early failures after
    // the mask was changed.
    struct Restore {
        CChunkStream* s;
        uint32_t mask;
        ~Restore() { s->contentMask = mask; }
    } restore{stream, savedMask};

    // The whole track with fields only: each region remembers where its frames lie.
    stream->contentMask = 0;
    if (!stream->Seek(child->FileOffset()))
        return nullptr;
    uint32_t tag = 0, size = 0;
    // The child's offset must point at a track header; anything else is refused rather than
    // misread.
    if (PeekChunkHeader(*stream, tag, size) != kChunkOk || tag != kTagTrack)
        return nullptr;
    CSmsTrack track;
    if (track.Read(*stream) != kChunkOk || track.RegionCount() == 0)
        return nullptr;
    int r = regionIndex == -1 ? defaultRegion : regionIndex;
    // A negative index (a default region never set) names no region.
    if (r < 0)
        return nullptr;
    // An index past the end is clamped to the last region: asking for region 7 of a 3-region track
    // yields region 2.
    r = std::min(r, track.RegionCount() - 1);
    CSmsRegion* chosen = track.RegionAt(r);
    stream->contentMask = contentMask;
    if (!stream->Seek(chosen->FileOffset()) || chosen->Read(*stream) != kChunkOk)
        return nullptr;
    return track.RemoveRegion(r, false);
}

CArticulationKind::CArticulationKind() : CDbKindChunk(ChunkTag("ART ")) {}

// Unlike unit and entry chunks, a kind chunk without a file answers kChunkOk and leaves word
// unchanged.
int CArticulationKind::ReadBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkOk;
    return stream.ReadU32(word) ? kChunkOk : kChunkCorrupt;
}

int CArticulationKind::WriteBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkOk;
    return stream.WriteU32(word) ? kChunkOk : kChunkFailed;
}

CArticulationUnit::CArticulationUnit() : CDbUnitChunk(ChunkTag("ARTu")) {}

// Reads the unit key through the base first, then the articulation's four words in the same order
// WriteBody uses.
int CArticulationUnit::ReadBody(CChunkStream& stream)
{
    if (int rc = CDbUnitChunk::ReadBody(stream); rc != kChunkOk)
        return rc;
    return stream.ReadU32(word) && stream.ReadU32(redirect) && stream.ReadU32(redirectPhoneme) &&
                   stream.ReadU32(redirectKey)
               ? kChunkOk
               : kChunkCorrupt;
}

int CArticulationUnit::WriteBody(CChunkStream& stream)
{
    if (int rc = CDbUnitChunk::WriteBody(stream); rc != kChunkOk)
        return rc;
    return stream.WriteU32(word) && stream.WriteU32(redirect) && stream.WriteU32(redirectPhoneme) &&
                   stream.WriteU32(redirectKey)
               ? kChunkOk
               : kChunkFailed;
}

CStationaryUnit::CStationaryUnit() : CDbUnitChunk(ChunkTag("STAu")) {}

int CStationaryUnit::ReadBody(CChunkStream& stream)
{
    if (int rc = CDbUnitChunk::ReadBody(stream); rc != kChunkOk)
        return rc;
    return stream.ReadU32(words[0]) && stream.ReadU32(words[1]) ? kChunkOk : kChunkCorrupt;
}

int CStationaryUnit::WriteBody(CChunkStream& stream)
{
    if (int rc = CDbUnitChunk::WriteBody(stream); rc != kChunkOk)
        return rc;
    return stream.WriteU32(words[0]) && stream.WriteU32(words[1]) ? kChunkOk : kChunkFailed;
}

CStationaryEntry::CStationaryEntry() : CDbEntryChunk(ChunkTag("STAp")) {}

// The stationary entry appends one word after the common entry fields; the order must match
// WriteBody.
int CStationaryEntry::ReadBody(CChunkStream& stream)
{
    if (int rc = CDbEntryChunk::ReadBody(stream); rc != kChunkOk)
        return rc;
    return stream.ReadU32(word) ? kChunkOk : kChunkCorrupt;
}

int CStationaryEntry::WriteBody(CChunkStream& stream)
{
    if (int rc = CDbEntryChunk::WriteBody(stream); rc != kChunkOk)
        return rc;
    return stream.WriteU32(word) ? kChunkOk : kChunkFailed;
}

CNoteToNoteEntry::CNoteToNoteEntry() : CDbEntryChunk(ChunkTag("NTNp")) {}

// Reads three extra fields after the common entry fields: word, secondKey, pairWord, the same
// order as WriteBody.
int CNoteToNoteEntry::ReadBody(CChunkStream& stream)
{
    if (int rc = CDbEntryChunk::ReadBody(stream); rc != kChunkOk)
        return rc;
    return stream.ReadU32(word) && stream.ReadF32(secondKey) && stream.ReadU32(pairWord) ? kChunkOk
                                                                                         : kChunkCorrupt;
}

int CNoteToNoteEntry::WriteBody(CChunkStream& stream)
{
    if (int rc = CDbEntryChunk::WriteBody(stream); rc != kChunkOk)
        return rc;
    return stream.WriteU32(word) && stream.WriteF32(secondKey) && stream.WriteU32(pairWord) ? kChunkOk
                                                                                            : kChunkFailed;
}

CVibratoUnit::CVibratoUnit() : CDbUnitChunk(ChunkTag("VIBu")) {}

CVibratoSample::CVibratoSample() : CChunk(ChunkTag("VIs ")), envelope(std::make_unique<CEnvelope>()) {}

// Each set mask bit adds one field, in bit order. Bits 0x1 to 0x10 are the scalar fields, bits
// 0x20 to 0x1000 are words[0] to words[7], and 0x2000 means an envelope chunk follows. With mask
// 0x21, only word1 and words[0] are read. Fields whose bit is clear keep their current values.
int CVibratoSample::ReadBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    if (!stream.ReadU32(mask))
        return kChunkCorrupt;
    bool ok = true;
    if (mask & 0x1)
        ok = ok && stream.ReadU32(word1);
    if (mask & 0x2)
        ok = ok && stream.ReadU8(keyByte);
    if (mask & 0x4)
        ok = ok && stream.ReadU64(field1);
    if (mask & 0x8)
        ok = ok && stream.ReadU64(field2);
    if (mask & 0x10)
        ok = ok && stream.ReadF32(value);
    for (int i = 0; i < 8; ++i)
        if (mask & (0x20u << i))
            ok = ok && stream.ReadU32(words[size_t(i)]);
    if (!ok)
        return kChunkCorrupt;
    if (mask & 0x2000) {
        uint32_t tag = 0, size = 0;
        if (PeekChunkHeader(stream, tag, size) != kChunkOk || tag != kTagEnvelope)
            return kChunkCorrupt;
        // A fresh envelope replaces the old one before reading, so a failed read never leaves a
        // half-filled previous envelope.
        envelope = std::make_unique<CEnvelope>();
        if (envelope->Read(stream) != kChunkOk)
            return kChunkCorrupt;
    }
    return kChunkOk;
}

int CVibratoSample::WriteBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    bool ok = stream.WriteU32(mask);
    if (mask & 0x1)
        ok = ok && stream.WriteU32(word1);
    if (mask & 0x2)
        ok = ok && stream.WriteU8(keyByte);
    if (mask & 0x4)
        ok = ok && stream.WriteU64(field1);
    if (mask & 0x8)
        ok = ok && stream.WriteU64(field2);
    if (mask & 0x10)
        ok = ok && stream.WriteF32(value);
    for (int i = 0; i < 8; ++i)
        if (mask & (0x20u << i))
            ok = ok && stream.WriteU32(words[size_t(i)]);
    if (!ok)
        return kChunkFailed;
    if (mask & 0x2000) {
        // With bit 0x2000 set but no envelope there is nothing to write, so the body fails instead
        // of writing a truncated sample.
        if (!envelope)
            return kChunkFailed;
        return envelope->Write(stream);
    }
    return kChunkOk;
}

CVibratoEntry::CVibratoEntry() : CDbEntryChunk(ChunkTag("VIBp")), samples(kTagArray, 1, 0, 4) {}

CVibratoSample* CVibratoEntry::SampleAt(int i) const { return dynamic_cast<CVibratoSample*>(samples.ChildAt(i)); }

// Bits 0 to 3 of fieldMask select fields[0] to fields[3]. The sample array must follow, headed by
// kTagArray, and is parented to this entry before its children are read.
int CVibratoEntry::ReadBody(CChunkStream& stream)
{
    if (int rc = CDbEntryChunk::ReadBody(stream); rc != kChunkOk)
        return rc;
    if (!stream.ReadU32(fieldMask))
        return kChunkCorrupt;
    for (int i = 0; i < 4; ++i)
        if ((fieldMask & (1u << i)) && !stream.ReadU32(fields[size_t(i)]))
            return kChunkCorrupt;
    uint32_t tag = 0, size = 0;
    if (PeekChunkHeader(stream, tag, size) != kChunkOk || tag != kTagArray)
        return kChunkCorrupt;
    samples.SetParent(this);
    return samples.Read(stream);
}

int CVibratoEntry::WriteBody(CChunkStream& stream)
{
    if (int rc = CDbEntryChunk::WriteBody(stream); rc != kChunkOk)
        return rc;
    if (!stream.WriteU32(fieldMask))
        return kChunkFailed;
    for (int i = 0; i < 4; ++i)
        if ((fieldMask & (1u << i)) && !stream.WriteU32(fields[size_t(i)]))
            return kChunkFailed;
    return samples.Write(stream);
}

CTimbrePhonemeChunk::CTimbrePhonemeChunk() : CDbUnitChunk(ChunkTag("TMP ")) {}

CTimbrePhonemeEntry::CTimbrePhonemeEntry() : CDbEntryChunk(ChunkTag("TMPP")) {}

CDbVoiceRoot::CDbVoiceRoot() : CChunkArray(ChunkTag("DBV "), 1, 0, 4) { storageMode = 1; }

// Caches borrowed pointers to the named kind chunks. The three note kinds are looked up inside the
// "note" array, and they are reset first so they stay null when no "note" array exists.
int CDbVoiceRoot::OnAfterRead()
{
    stationary = FindChildByName("stationary");
    articulation = FindChildByName("articulation");
    vibrato = FindChildByName("vibrato");
    attack = noteToNote = release = nullptr;
    if (auto* note = dynamic_cast<CChunkArray*>(FindChildByName("note"))) {
        attack = note->FindChildByName("attack");
        noteToNote = note->FindChildByName("notetonote");
        release = note->FindChildByName("release");
    }
    return kChunkOk;
}

}  // namespace cx
