/*
 * Builds, reads and writes a tree of spectral track chunks. A CSmsTrackFile reads its groups, each
 * CSmsTrackGroup reads as many CSmsTrack chunks as its type calls for, and each track reads its
 * header fields and then its region chunks, placing regions end to end. Only after every group is
 * read does the file walk all tracks in group and track order and call ReadFrames. Those calls
 * share the file's blob cursor, so the blob's per-track sections must come in that same order.
 * Each track keeps regions_, their start times starts_ and timeIndex_, a table of region numbers
 * with one slot per 0.25 seconds; InsertRegion and RemoveRegion keep the three in step, with
 * ready_ at 0 during the edit.
 */
#include "engine/db/SmsTrack.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace cx {

namespace {
// Tolerance for comparing a time with a region start, so a time a rounding error before a start
// still counts as inside that region.
constexpr double kEps = 1e-8;

// One slot per 0.25 s plus one for the end point: a length of 1.0 gives floor(4 + 1) = 5 slots,
// for times 0, 0.25, 0.5, 0.75 and 1.0.
size_t SlotsFor(double length) { return static_cast<size_t>(std::floor(length / CSmsTrack::kSlotLength + 1.0)); }
}  // namespace

// ---- CSmsTrack ----

CSmsTrack::CSmsTrack() : CChunk(kTagTrack) {}

CSmsTrack::~CSmsTrack() = default;

// Binary search over starts_ for the first start later than t + kEps; the region before it covers
// t. Times before the first start clamp to region 0 and times past the end clamp to the last
// region. Example: with starts {0, 2}, t = 1.9 gives 0 and t = 2.0 gives 1.
int CSmsTrack::CoveringRegion(double t) const
{
    const int n = RegionCount();
    if (n == 0)
        return -1;
    // The last region whose start lies at or before t (within the tolerance of the next start).
    auto it = std::upper_bound(starts_.begin(), starts_.end(), t, [](double v, double s) { return v < s - kEps; });
    int r = static_cast<int>(it - starts_.begin()) - 1;
    return std::clamp(r, 0, n - 1);
}

// Sets each slot from firstSlot to the end by the slot's own time, s × 0.25; the table's size is
// left as it is.
void CSmsTrack::RebuildTimeIndexFrom(size_t firstSlot)
{
    for (size_t s = firstSlot; s < timeIndex_.size(); ++s)
        timeIndex_[s] = CoveringRegion(static_cast<double>(s) * kSlotLength);
}

// Reads the slot holding t instead of searching starts_. An empty table, a negative t or NaN give
// region 0 when any region exists. Times beyond the table read its last slot, so t = 10 with 5
// slots reads slot 4.
int CSmsTrack::RegionIndexAt(double t) const
{
    if (timeIndex_.empty() || !(t >= 0.0))
        return RegionCount() > 0 ? 0 : -1;
    const double slot = std::floor(t / kSlotLength);
    const size_t s = slot >= double(timeIndex_.size()) ? timeIndex_.size() - 1 : static_cast<size_t>(slot);
    return timeIndex_[s];
}

// A rejected region (null, index below -1, non-finite or negative length, or a total above
// kMaxLength) is destroyed when the unique_ptr leaves scope here. An index of -1, or one at or
// past the count, appends.
int CSmsTrack::InsertRegion(std::unique_ptr<CSmsRegion> region, int index)
{
    if (!region)
        return 3;
    if (index < -1)
        return 3;
    const double length = region->Length();
    if (!std::isfinite(length) || length < 0.0 || length_ + length > kMaxLength)
        return 3;
    ready_ = 0;
    // Appending needs no shift, because the new region starts at the current track length.
    if (index == -1 || index >= RegionCount()) {
        starts_.push_back(length_);
        regions_.push_back(std::move(region));
        length_ += length;
        // Example: a track of length 1.0 (5 slots) plus a region of length 1.0 gives 9 slots, and
        // slots 5 to 8 take the new last region.
        const size_t slots = SlotsFor(length_);
        // Only the new slots are set; earlier slots keep their regions.
        if (slots > timeIndex_.size())
            timeIndex_.resize(slots, RegionCount() - 1);
    } else {
        const size_t at = static_cast<size_t>(index);
        // The new region takes the start of the region it displaces, and every later start moves
        // by the new length. Example: starts {0, 2} with lengths 2 and 3, inserting length 1 at
        // index 1, gives {0, 2, 3}.
        starts_.insert(starts_.begin() + index, starts_[at]);
        regions_.insert(regions_.begin() + index, std::move(region));
        for (size_t i = at + 1; i < starts_.size(); ++i)
            starts_[i] += length;
        length_ += length;
        // A middle insert can change any slot after it, so the table is resized to the new length
        // and rebuilt from slot 0.
        timeIndex_.assign(SlotsFor(length_), 0);
        RebuildTimeIndexFrom(0);
    }
    ready_ = 1;
    return 0;
}

// Returns null for an index out of range.
std::unique_ptr<CSmsRegion> CSmsTrack::RemoveRegion(int index, bool deleteIt)
{
    if (index < 0 || index >= RegionCount())
        return nullptr;
    ready_ = 0;
    const size_t at = static_cast<size_t>(index);
    std::unique_ptr<CSmsRegion> region = std::move(regions_[at]);
    const double length = region->Length();
    regions_.erase(regions_.begin() + index);
    starts_.erase(starts_.begin() + index);
    // Later regions move earlier by the removed region's length.
    for (size_t i = at; i < starts_.size(); ++i)
        starts_[i] -= length;
    length_ -= length;
    // The last region gone, the length is set to exactly 0 instead of being left at the result of
    // the subtractions.
    if (regions_.empty()) {
        length_ = 0.0;
        timeIndex_.clear();
    } else if (!timeIndex_.empty()) {
        // Slots before the previous region's start cannot change, so rebuilding begins one slot
        // before it, or at slot 0 when index 0 is removed; a previous start of 2.0 gives floor(8 −
        // 1) = 7. The table keeps its old size, and CoveringRegion maps slots past the new end to
        // the last region.
        double first = index > 0 ? std::floor(starts_[at - 1] / kSlotLength - 1.0) : 0.0;
        first = std::clamp(first, 0.0, double(timeIndex_.size() - 1));
        RebuildTimeIndexFrom(static_cast<size_t>(first));
    }
    ready_ = 1;
    // With deleteIt, the region is destroyed as its unique_ptr leaves scope.
    if (deleteIt)
        return nullptr;
    return region;
}

// All state is cleared before any field is read, so a read that fails part way leaves the track
// with only the regions read so far.
int CSmsTrack::ReadBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    regions_.clear();
    starts_.clear();
    timeIndex_.clear();
    length_ = 0.0;
    uint32_t word = 0;
    if (!stream.ReadU32(trackIndex) || !stream.ReadU32(word))
        return kChunkCorrupt;
    // A flags word uses only its low four bits, each selecting one optional field in the order
    // below. A field whose bit is clear keeps its current value, framePeriod included, and that
    // value must still pass the check after this block.
    if (word < 16) {
        fieldFlags = word;
        if ((word & 0x1) && !stream.ReadF32(field1))
            return kChunkCorrupt;
        if ((word & 0x2) && !stream.ReadF64(framePeriod))
            return kChunkCorrupt;
        if ((word & 0x4) && !stream.ReadU32(field3))
            return kChunkCorrupt;
        if ((word & 0x8) && !stream.ReadU8(field4))
            return kChunkCorrupt;
    } else {
        // An older layout without flags: the word is field 1.
        field1 = std::bit_cast<float>(word);
        // The older layout always carries framePeriod and field3, so all four flags are set and
        // field4 takes 11, the member default.
        if (!stream.ReadF64(framePeriod) || !stream.ReadU32(field3))
            return kChunkCorrupt;
        fieldFlags = 15;
        field4 = 11;
    }
    // Times are divided by the period: one of 0 or below cannot place a frame.
    if (!(framePeriod > 0.0) || !std::isfinite(framePeriod))
        return kChunkCorrupt;
    uint32_t count = 0;
    // Each region needs at least a chunk header, so a count above bytes left / kChunkHeaderSize
    // cannot fit and is refused before any region is made.
    if (!stream.ReadU32(count) || count > stream.Left() / kChunkHeaderSize)
        return kChunkCorrupt;
    // Regions and frames are built with the tag of this track's parent chunk, or with 0 when there
    // is none.
    const uint32_t owner = Parent() ? Parent()->Tag() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t tag = 0, size = 0;
        if (PeekChunkHeader(stream, tag, size) != kChunkOk || tag != kTagRegion)
            return kChunkCorrupt;
        auto region = std::make_unique<CSmsRegion>(owner);
        if (int rc = region->Read(stream); rc != kChunkOk)
            return rc;
        region->framePeriod = framePeriod;
        // Appending fails only for a region whose length is invalid or would take the track past
        // kMaxLength.
        if (InsertRegion(std::move(region), -1) != 0)
            return kChunkCorrupt;
    }
    return kChunkOk;
}

// Always writes the flags layout, masked to four bits, so ReadBody reads it back through its word
// < 16 branch. The fields go out in the order they are read back.
int CSmsTrack::WriteBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    bool ok = stream.WriteU32(trackIndex) && stream.WriteU32(fieldFlags & 15);
    if (fieldFlags & 0x1)
        ok = ok && stream.WriteF32(field1);
    if (fieldFlags & 0x2)
        ok = ok && stream.WriteF64(framePeriod);
    if (fieldFlags & 0x4)
        ok = ok && stream.WriteU32(field3);
    if (fieldFlags & 0x8)
        ok = ok && stream.WriteU8(field4);
    ok = ok && stream.WriteU32(static_cast<uint32_t>(regions_.size()));
    if (!ok)
        return kChunkFailed;
    for (auto& region : regions_)
        if (int rc = region->Write(stream); rc != kChunkOk)
            return rc;
    return kChunkOk;
}

// Frames follow all group chunks in the stream. With the file's blob, this track's section gives
// an entry count, then an offset and a time for each frame. Without a blob, frames are read one
// after another until a chunk that is not a frame, or a failed read, ends the loop.
int CSmsTrack::ReadFrames(CChunkStream& stream, CSmsTrackFile* file)
{
    const bool blob = file && file->HasBlob();
    const bool keepOpen = stream.keepOpen != 0;
    uint64_t n = UINT64_MAX;
    if (blob) {
        uint32_t index = 0, count = 0;
        double length = 0.0;
        // A blob too short for the section header leaves the track with no frames and no file
        // handle, yet still reports success.
        if (!file->BlobU32(index) || !file->BlobF64(length) || !file->BlobU32(count))
            return kChunkOk;
        // Each entry is a 4-byte offset plus an 8-byte time, so the count is capped at BlobLeft()
        // / 12; for example, 100 bytes left allow 8 entries.
        n = std::min<uint64_t>(count, file->BlobLeft() / 12);
    }
    for (auto& region : regions_)
        region->fileHandle = keepOpen ? stream.File() : nullptr;
    const uint32_t owner = Parent() ? Parent()->Tag() : 0;
    for (uint64_t k = 0; k < n; ++k) {
        uint32_t offset = 0;
        double blobTime = 0.0;
        if (blob && (!file->BlobU32(offset) || !file->BlobF64(blobTime)))
            break;
        std::unique_ptr<CSmsFrame> frame;
        // Kept open with a blob, the frame is a stub holding only time and offset, and nothing is
        // read from the stream.
        if (keepOpen && blob) {
            frame = std::make_unique<CSmsFrame>(owner);
            frame->time = blobTime;
            frame->SetFileOffset(offset);
        } else {
            if (blob && !stream.Seek(offset))
                break;
            uint32_t tag = 0, size = 0;
            if (PeekChunkHeader(stream, tag, size) != kChunkOk || tag != kTagFrame)
                break;
            frame = std::make_unique<CSmsFrame>(owner);
            if (frame->Read(stream) != kChunkOk)
                break;
            if (blob)
                frame->time = blobTime;
            // Kept open without a blob, the frame is read to learn its time and offset, then
            // swapped for an empty stub that holds just those two.
            if (keepOpen) {
                auto empty = std::make_unique<CSmsFrame>(owner);
                empty->time = frame->time;
                empty->SetFileOffset(frame->FileOffset());
                frame = std::move(empty);
            }
        }
        frame->leadWord = trackIndex;
        const double t = frame->time;
        const int count = RegionCount();
        if (count == 0 || !std::isfinite(t))
            continue;  // nowhere to go: the frame is freed here
        int r = 0;
        // A single region takes every finite time. Otherwise a t at or past the last start goes to
        // the last region; else a linear scan finds the first start later than t + kEps, so starts
        // {0, 2, 5} with t = 3 give r = 1. A t below the first start by more than kEps gives r =
        // −1.
        if (count > 1) {
            if (starts_.back() - kEps <= t) {
                r = count - 1;
            } else {
                int first = 0;
                while (first < count && !(starts_[size_t(first)] - kEps > t))
                    ++first;
                r = first - 1;
            }
        }
        if (r < 0)
            continue;  // before the first region: dropped (and freed)
        CSmsRegion* region = regions_[size_t(r)].get();
        // Frame times become relative to their region: t = 3 in a region starting at 2 becomes 1.
        frame->time = t - starts_[size_t(r)];
        region->InsertFrame(std::move(frame));
        // Only frames placed in the last region change length_, raising it to at least that
        // region's length.
        if (r == count - 1)
            length_ = std::max(length_, region->Length());
    }
    return kChunkOk;
}

// ---- CSmsTrackGroup ----

CSmsTrackGroup::CSmsTrackGroup() : CChunk(kTagTrackGroup) {}

CSmsTrackGroup::~CSmsTrackGroup() = default;

// Types outside 1 to 3 give zero, so ReadBody reads no tracks for them and WriteBody refuses the
// group.
int CSmsTrackGroup::TracksOfType(uint8_t type)
{
    switch (type) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    default: return 0;
    }
}

// Reads exactly as many track chunks as the type byte calls for. An unknown type yields an empty
// group that still reads successfully.
int CSmsTrackGroup::ReadBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    tracks_.clear();
    if (!stream.ReadU8(type))
        return kChunkCorrupt;
    const int n = TracksOfType(type);
    for (int i = 0; i < n; ++i) {
        uint32_t tag = 0, size = 0;
        if (PeekChunkHeader(stream, tag, size) != kChunkOk || tag != kTagTrack)
            return kChunkCorrupt;
        auto track = std::make_unique<CSmsTrack>();
        if (int rc = track->Read(stream); rc != kChunkOk)
            return rc;
        tracks_.push_back(std::move(track));
    }
    return kChunkOk;
}

int CSmsTrackGroup::WriteBody(CChunkStream& stream)
{
    // Codes 1, 2 and 3 report no file, no tracks and an unknown type, each before anything is
    // written.
    if (!stream.HasFile())
        return 1;
    if (tracks_.empty())
        return 2;
    if (TracksOfType(type) == 0)
        return 3;
    if (!stream.WriteU8(type))
        return kChunkFailed;
    for (auto& track : tracks_)
        if (int rc = track->Write(stream); rc != kChunkOk)
            return rc;
    return kChunkOk;
}

// Returns a pointer the group owns, or null when the index is refused.
CSmsTrack* CSmsTrackGroup::AddNewTrack(int index)
{
    auto track = std::make_unique<CSmsTrack>();
    CSmsTrack* raw = track.get();
    return InsertTrack(index, std::move(track)) == 0 ? raw : nullptr;
}

int CSmsTrackGroup::InsertTrack(int index, std::unique_ptr<CSmsTrack> track)
{
    // An index of −1 appends; 0 to TrackCount() inserts before that position.
    if (!track || index < -1 || index > TrackCount())
        return 6;
    if (index == -1)
        index = TrackCount();
    tracks_.insert(tracks_.begin() + index, std::move(track));
    return 0;
}

// ---- CSmsTrackFile ----

CSmsTrackFile::CSmsTrackFile() : CChunk(kTagTrackFile) {}

// Members are destroyed in reverse declaration order, so without this clear ownedFile_ would close
// the file before groups_ releases the regions.
CSmsTrackFile::~CSmsTrackFile()
{
    // Regions may borrow the owned handle: they go first.
    groups_.clear();
}

// Reads four little-endian bytes at the cursor and advances it only on success.
bool CSmsTrackFile::BlobU32(uint32_t& v)
{
    if (BlobLeft() < 4)
        return false;
    const uint8_t* p = blob_.data() + blobPosition_;
    v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    blobPosition_ += 4;
    return true;
}

// The low word comes first, then the high one. The size check up front keeps a short blob from
// moving the cursor by 4 and then failing.
bool CSmsTrackFile::BlobF64(double& v)
{
    uint32_t lo = 0, hi = 0;
    if (BlobLeft() < 8 || !BlobU32(lo) || !BlobU32(hi))
        return false;
    v = std::bit_cast<double>(uint64_t(hi) << 32 | lo);
    return true;
}

// Registers itself on the stream, reads the group chunks, then has every track of every group read
// its frames in group and track order.
int CSmsTrackFile::ReadBody(CChunkStream& stream)
{
    if (!stream.HasFile())
        return kChunkFailed;
    groups_.clear();
    blob_.clear();
    blobPosition_ = 0;
    stream.trackFile = this;
    uint32_t groupCount = 0;
    if (tag_ == kTagTrackFile || tag_ == kTagTrackFileV1) {
        uint32_t blobSize = 0;
        // The blob must fit in what remains of the stream, so its size is checked before the
        // buffer is allocated.
        if (!stream.ReadU32(blobSize) || blobSize > stream.Left())
            return kChunkCorrupt;
        blob_.resize(blobSize);
        if (stream.ReadBytes(blob_.data(), blobSize) != blobSize || !stream.ReadU32(groupCount))
            return kChunkCorrupt;
        // The blob's first 4 bytes are passed over.
        blobPosition_ = std::min<size_t>(4, blob_.size());
    } else if (tag_ == kTagTrackFileOld) {
        // The old layout has exactly one group and no blob. The tag is rewritten to the
        // single-group tag and the stream is marked, and with blob_ empty the tracks read their
        // frames one after another.
        uint32_t ignored = 0;
        if (!stream.ReadU32(ignored))
            return kChunkCorrupt;
        groupCount = 1;
        tag_ = kTagTrackFileV1;
        stream.oldFormat = 1;
    } else {
        // Prints the tag's four bytes, low byte first.
        std::fprintf(stderr, "Error! Unknown file format with id %c%c%c%c\n", char(tag_ & 0xFF),
                     char(tag_ >> 8 & 0xFF), char(tag_ >> 16 & 0xFF), char(tag_ >> 24 & 0xFF));
        return kChunkCorrupt;
    }
    stream.fileId = tag_;
    // Each group needs a chunk header and a type byte, which bounds the count.
    if (groupCount > stream.Left() / (kChunkHeaderSize + 1))
        return kChunkCorrupt;
    for (uint32_t i = 0; i < groupCount; ++i) {
        uint32_t tag = 0, size = 0;
        if (PeekChunkHeader(stream, tag, size) != kChunkOk || tag != kTagTrackGroup)
            return kChunkCorrupt;
        auto group = std::make_unique<CSmsTrackGroup>();
        if (int rc = group->Read(stream); rc != kChunkOk)
            return rc;
        groups_.push_back(std::move(group));
    }
    // Frames are read only after all groups, because they follow the groups in the stream and the
    // blob's sections run in this order.
    for (auto& group : groups_)
        for (int t = 0; t < group->TrackCount(); ++t)
            if (int rc = group->TrackAt(t)->ReadFrames(stream, this); rc != kChunkOk)
                return rc;
    return kChunkOk;
}

int CSmsTrackFile::WriteBody(CChunkStream& stream) { return stream.HasFile() ? kChunkOk : kChunkFailed; }

CSmsTrackGroup* CSmsTrackFile::AddNewGroup(int index)
{
    auto group = std::make_unique<CSmsTrackGroup>();
    CSmsTrackGroup* raw = group.get();
    return InsertGroup(index, std::move(group)) == 0 ? raw : nullptr;
}

int CSmsTrackFile::InsertGroup(int index, std::unique_ptr<CSmsTrackGroup> group)
{
    // An index of −1 appends; when the index is refused, the group is destroyed with its
    // unique_ptr.
    if (!group || index < -1 || index > GroupCount())
        return 1;
    if (index == -1)
        index = GroupCount();
    groups_.insert(groups_.begin() + index, std::move(group));
    return 0;
}

// Any read failure, kChunkFailed included, is reported as kChunkCorrupt. The stream's scope ends
// before the file is closed or handed on. With keepOpen the handle is kept, through fileHandle or
// AdoptFile, even when the read failed.
int LoadSmsTrackFile(CSmsTrackFile& trackFile, const std::filesystem::path& path, int keepOpen, FILE** fileHandle)
{
    if (fileHandle)
        *fileHandle = nullptr;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return 3;
    int rc = kChunkOk;
    {
        CChunkStream stream(file, 0);
        stream.keepOpen = keepOpen ? 1 : 0;
        rc = trackFile.Read(stream);
    }
    if (!keepOpen) {
        std::fclose(file);
    } else if (fileHandle) {
        *fileHandle = file;
    } else {
        trackFile.AdoptFile(file);
    }
    return rc == kChunkOk ? 0 : kChunkCorrupt;
}

}  // namespace cx
