/*
 * Reads and writes a timbre database: an array of per-phoneme models, each holding three arrays of
 * items, where an item pairs a spectral frame with a reference to a source entry. A model can also
 * pick the one or two items whose keys bracket a value. Reading goes from the database to the
 * model array, then to each model, its arrays and their items, and each level checks the next
 * chunk's tag before reading it. The database keeps two 256-slot maps from phoneme index: one to a
 * model, set by AttachDictionary and then by BuildModels, and one to its phoneme unit child,
 * rebuilt after every read, add and remove. WriteBody renumbers entry references before it writes
 * the models.
 */
#include "engine/db/TimbreDb.h"

#include "engine/db/PhonemeDictionary.h"

#include <string_view>

namespace cx {

namespace {
constexpr uint32_t kTagModels = ChunkTag("TMM ");
constexpr uint32_t kTagRef = ChunkTag("TMR ");
constexpr const char* kArrayNames[CTimbreModel::kArrays] = {"pitch", "dynamics", "opening"};

// True only when a chunk header can be peeked and its tag equals want. Callers use this to refuse
// a body whose next chunk is of another kind.
bool NextIs(CChunkStream& s, uint32_t want)
{
    uint32_t tag = 0, size = 0;
    return PeekChunkHeader(s, tag, size) == kChunkOk && tag == want;
}
}  // namespace

CTimbreRefChunk::CTimbreRefChunk() : CChunk(kTagRef) {}

// The body is a u32 entry index followed by a u64 file offset. A short read is reported as
// corrupt.
int CTimbreRefChunk::ReadBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    if (!stream.ReadU32(entryIndex) || !stream.ReadU64(fileOffset))
        return kChunkCorrupt;
    return kChunkOk;
}

int CTimbreRefChunk::WriteBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    return stream.WriteU32(entryIndex) && stream.WriteU64(fileOffset) ? kChunkOk : kChunkFailed;
}

CTimbreModelFrame::CTimbreModelFrame() : CChunk(ChunkTag("TMF ")) {}

// The body must hold exactly a frame chunk and then a reference chunk, in that order. Either one
// missing or out of order is corrupt, and the reference's own read result is passed back.
int CTimbreModelFrame::ReadBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    if (!NextIs(stream, kTagFrame))
        return kChunkCorrupt;
    frame = std::make_unique<CSmsFrame>();
    if (frame->Read(stream) != kChunkOk)
        return kChunkCorrupt;
    if (!NextIs(stream, kTagRef))
        return kChunkCorrupt;
    ref = std::make_unique<CTimbreRefChunk>();
    return ref->Read(stream);
}

// Absent parts are skipped, so an item without a frame or a reference writes only what it holds.
int CTimbreModelFrame::WriteBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    if (frame)
        if (int rc = frame->Write(stream); rc != kChunkOk)
            return rc;
    return ref ? ref->Write(stream) : kChunkOk;
}

CTimbreModel::CTimbreModel() : CChunk(kTagModels)
{
    // Each array is parented to the model before anything reads into it.
    for (auto& a : arrays_)
        a.SetParent(this);
}

CTimbreModel::CTimbreModel(int32_t phoneme) : CTimbreModel()
{
    phonemeIndex = phoneme;
    for (int a = 0; a < kArrays; ++a)
        arrays_[size_t(a)].SetName(kArrayNames[a]);
}

// The body is the u32 phoneme index, then the three arrays in the order pitch, dynamics, opening.
// Each array must start with an array tag or the model is corrupt.
int CTimbreModel::ReadBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    uint32_t phoneme = 0;
    if (!stream.ReadU32(phoneme))
        return kChunkCorrupt;
    phonemeIndex = static_cast<int32_t>(phoneme);
    for (auto& array : arrays_) {
        if (!NextIs(stream, kTagArray))
            return kChunkCorrupt;
        if (int rc = array.Read(stream); rc != kChunkOk)
            return rc;
    }
    return kChunkOk;
}

int CTimbreModel::WriteBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    if (!stream.WriteU32(static_cast<uint32_t>(phonemeIndex)))
        return kChunkFailed;
    for (auto& array : arrays_)
        if (int rc = array.Write(stream); rc != kChunkOk)
            return rc;
    return kChunkOk;
}

// The pitch array (0) keys on the frame's pitch. Dynamics (1) reads value[134] and opening (2)
// reads value[133] of the extra block. A missing item, frame or extra block keys as 0.
float CTimbreModel::ItemKey(int array, const CTimbreModelFrame* item)
{
    if (!item || !item->frame)
        return 0.0f;
    const CSmsFrame& f = *item->frame;
    if (array == 0)
        return f.pitch;
    if (!f.extraBlock)
        return 0.0f;
    return array == 1 ? f.extraBlock->value[134] : f.extraBlock->value[133];
}

// Walks the keys as if they ascend. Keys 1, 3, 5 with v = 4: key(2) is the first key at or above
// v, so j = 1 and w = (4 - 3) / (5 - 3) = 0.5, with A = item 1 and B = item 2. v = 0.5 gives j =
// 0, w = 0. v = 7 runs off the end: i = 2 and w = 2, which snaps to the last item alone. Always
// answers 0; an array index outside 0..2 or an empty array leaves out empty.
int CTimbreModel::PickFrames(int array, float v, TimbrePick& out)
{
    out = TimbrePick{};
    if (array < 0 || array >= kArrays)
        return 0;
    CChunkArray& items = arrays_[size_t(array)];
    const int n = items.Count();
    if (n == 0)
        return 0;
    auto key = [&](int j) { return ItemKey(array, dynamic_cast<CTimbreModelFrame*>(items.ChildAt(j))); };
    int j = 0;
    float w = 0.0f;
    // The 1e-8 slack lets a value equal to a key within float noise count as reaching it.
    if (!(v <= key(0) + 1e-8f)) {
        int i = n - 1;
        for (int k = 1; k < n; ++k)
            if (v <= key(k) + 1e-8f) {
                i = k;
                break;
            }
        j = i > 0 ? i - 1 : 0;
        // Equal neighbouring keys leave w at 0, so A is taken alone.
        if (key(i) > key(j)) {
            w = (v - key(j)) / (key(i) - key(j));
            // A weight of about 1 means v sits on key i, so that item is taken alone instead of A
            // with a near-zero share.
            if (w >= 0.99999999f) {
                w = 0.0f;
                j = i;
            }
        }
    }
    auto take = [&](int index, CTimbreModelFrame*& raw, std::unique_ptr<CTimbreModelFrame>& owned) {
        auto* item = dynamic_cast<CTimbreModelFrame*>(items.ChildAt(index));
        if (!item)
            return;
        raw = item;
        // With keep set, the items stay in the array and out only borrows them. Otherwise they are
        // detached and owned by out, and the model loses them.
        if (!keep) {
            items.DetachChildAt(index).release();
            item->SetParent(nullptr);
            owned.reset(item);
        }
    };
    take(j, out.a, out.ownedA);
    // B is taken only when it carries weight.
    if (w > 0.0f && j + 1 < n)
        take(j + 1, out.b, out.ownedB);
    out.weight = w;
    return 0;
}

// Both maps start at -1, meaning no model and no unit.
CTimbreDB::CTimbreDB() : CDbKindChunk(ChunkTag("TDB ")), models_(kTagModels, 1, 0, 4)
{
    modelMap_.fill(-1);
    unitMap_.fill(-1);
    models_.SetParent(this);
}

int CTimbreDB::ReadModels(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    if (!NextIs(stream, kTagModels))
        return kChunkCorrupt;
    return models_.Read(stream);
}

int CTimbreDB::ReadBody(CChunkStream& stream) { return ReadModels(stream); }

// Only indexes whose child reports IsRemoved and that also have a model at the same index in the
// model array are processed. For each, the entries of the phoneme's unit that are not marked
// removed get consecutive new indexes, and the model's item references are moved to them.
int CTimbreDB::WriteBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    for (int i = 0; i < Count(); ++i) {
        const CChunk* child = ChildAt(i);
        CTimbreModel* model = ModelAt(i);
        if (!child || !child->IsRemoved() || !model)
            continue;
        const auto* unit = dynamic_cast<const CChunkArray*>(ChildAt(UnitIndexOf(model->phonemeIndex)));
        if (!unit)
            continue;
        // New index of every entry among those that stay; -1 for removed ones.
        std::vector<int32_t> renumbered(static_cast<size_t>(unit->Count()), -1);
        // Example: entries 0..3 with entry 1 removed map to 0, -1, 1, 2. A reference to 3 becomes
        // 2, and a reference to 1 becomes 0xFFFFFFFF.
        int32_t next = 0;
        for (int e = 0; e < unit->Count(); ++e)
            if (unit->ChildAt(e) && !unit->ChildAt(e)->RemovedMark())
                renumbered[size_t(e)] = next++;
        for (int a = 0; a < CTimbreModel::kArrays; ++a) {
            CChunkArray& items = model->Array(a);
            for (int k = 0; k < items.Count(); ++k) {
                auto* item = dynamic_cast<CTimbreModelFrame*>(items.ChildAt(k));
                // References outside the unit's entries are left as they are.
                if (item && item->ref && item->ref->entryIndex < renumbered.size())
                    item->ref->entryIndex = static_cast<uint32_t>(renumbered[item->ref->entryIndex]);
            }
        }
    }
    // Only the model array is written as this chunk's body.
    return models_.Write(stream);
}

int CTimbreDB::OnAfterRead()
{
    RebuildUnitMap();
    return kChunkOk;
}

int CTimbreDB::AddChild(std::unique_ptr<CChunk> child)
{
    // The base class adds the child. The unit map is then rebuilt so that it follows the current
    // child positions.
    const int index = CChunkArray::AddChild(std::move(child));
    RebuildUnitMap();
    return index;
}

int CTimbreDB::RemoveChildAt(int index)
{
    // The unit map is rebuilt after the removal so that stored positions match the remaining
    // children.
    const int rc = CChunkArray::RemoveChildAt(index);
    RebuildUnitMap();
    return rc;
}

// Only unit children with a key below 256 are mapped. When two units share a key, the later index
// wins.
void CTimbreDB::RebuildUnitMap()
{
    unitMap_.fill(-1);
    for (int i = 0; i < Count(); ++i)
        if (auto* unit = dynamic_cast<CDbUnitChunk*>(ChildAt(i)); unit && unit->key < uint32_t(kPhonemes))
            unitMap_[size_t(unit->key)] = i;
}

// A null or empty dictionary keeps the previous model map. Attributes [0, 3, 0] give the map 0,
// -1, 1, and phonemes past the end of the attribute vector stay -1.
void CTimbreDB::AttachDictionary(const CPhonemeDictionary* dictionary, const std::vector<uint8_t>& attributes8)
{
    dictionary_ = dictionary;
    attributes8_ = attributes8;
    if (dictionary && dictionary->Count() > 0) {
        modelMap_.fill(-1);
        int32_t next = 0;
        for (int i = 0; i < dictionary->Count() && i < kPhonemes; ++i)
            if (size_t(i) < attributes8_.size() && attributes8_[size_t(i)] == 0)
                modelMap_[size_t(i)] = next++;
    }
    RebuildUnitMap();
}

// Handles each phoneme that has attribute 0 and a name. It reuses the model of that name or makes
// one, and adds a phoneme unit of that name when none exists. It then points the map at the
// model's actual index, replacing the numbering AttachDictionary gave. Without an attached
// dictionary nothing happens.
int CTimbreDB::BuildModels()
{
    if (!dictionary_)
        return kChunkOk;
    for (int i = 0; i < dictionary_->Count() && i < kPhonemes; ++i) {
        if (size_t(i) >= attributes8_.size() || attributes8_[size_t(i)] != 0)
            continue;
        const char* name = dictionary_->GetName(static_cast<int8_t>(i));
        if (!name)
            continue;
        int model = -1;
        for (int m = 0; m < models_.Count(); ++m) {
            const CChunk* c = models_.ChildAt(m);
            if (c && c->HasName() && std::string_view(c->Name()) == name) {
                model = m;
                break;
            }
        }
        if (model < 0) {
            auto created = std::make_unique<CTimbreModel>(i);
            created->SetName(name);
            model = models_.AddChild(std::move(created));
            if (model < 0)
                return kChunkFailed;
            models_.ChildAt(model)->SetParent(this);
        }
        if (!FindChildByName(name)) {
            auto unit = std::make_unique<CTimbrePhonemeChunk>();
            unit->key = static_cast<uint32_t>(i);
            unit->SetName(name);
            // AddChild also rebuilds the unit map, so the new unit can be found at once.
            if (AddChild(std::move(unit)) < 0)
                return kChunkFailed;
        }
        modelMap_[size_t(i)] = model;
    }
    return kChunkOk;
}

// Null for a phoneme outside 0..255, an unmapped phoneme, or a map index past the model count.
CTimbreModel* CTimbreDB::ModelForPhoneme(int phoneme) const
{
    const int32_t m = ModelIndexOf(phoneme);
    return m >= 0 && m < models_.Count() ? ModelAt(m) : nullptr;
}

}  // namespace cx
