// Spectral track containers: a track file ("SMS2", "SMS ", or the old "FORM" layout) holds
// groups ("GEN "), a group one, two or four tracks ("GTRK"), and a track its regions ("RGN ")
// one after another in time, with a time index of 0.25-second slots giving the region that
// covers each slot. Each level owns the next; a kept-open track file's regions borrow its
// file handle. One thread per tree. Failures: body reads answer kChunkFailed without a file
// and kChunkCorrupt for bytes that do not form the container (a count, length or frame period
// that the file cannot hold is refused before anything is allocated); an unknown track file
// tag is reported on the standard error stream.
#pragma once

#include "engine/db/Chunk.h"
#include "engine/db/SmsRegion.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace cx {

inline constexpr uint32_t kTagTrack = ChunkTag("GTRK");
inline constexpr uint32_t kTagTrackGroup = ChunkTag("GEN ");
inline constexpr uint32_t kTagTrackFile = ChunkTag("SMS2");
inline constexpr uint32_t kTagTrackFileV1 = ChunkTag("SMS ");
inline constexpr uint32_t kTagTrackFileOld = ChunkTag("FORM");

class CSmsTrackFile;

class CSmsTrack : public CChunk {
public:
    static constexpr double kSlotLength = 0.25;
    // Longer tracks are refused as corrupt (their time index would be absurd).
    static constexpr double kMaxLength = 24.0 * 3600.0;

    CSmsTrack();
    ~CSmsTrack() override;

    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;

    // 0 done; 3 for no region or a negative index other than -1 (the region is then deleted).
    int InsertRegion(std::unique_ptr<CSmsRegion> region, int index);
    // Takes region index out; it is returned unless deleteIt is set (then null).
    std::unique_ptr<CSmsRegion> RemoveRegion(int index, bool deleteIt);
    // Reads the frames of this track that follow a track file's groups (see CSmsTrackFile).
    int ReadFrames(CChunkStream& stream, CSmsTrackFile* file);

    int RegionCount() const { return static_cast<int>(regions_.size()); }
    CSmsRegion* RegionAt(int i) const
    {
        return i >= 0 && i < RegionCount() ? regions_[static_cast<size_t>(i)].get() : nullptr;
    }
    double StartOf(int i) const { return starts_.at(static_cast<size_t>(i)); }
    double Length() const { return length_; }
    const std::vector<int32_t>& TimeIndex() const { return timeIndex_; }
    // The region covering time t (seconds), from the time index; -1 without regions.
    int RegionIndexAt(double t) const;
    int Ready() const { return ready_; }

    uint32_t trackIndex = 0;
    uint32_t fieldFlags = 15;
    float field1 = 22050.0f;
    double framePeriod = 256.0 / 44100.0;
    uint32_t field3 = 0x40000000;  // the bits of 2.0f
    uint8_t field4 = 11;

private:
    // Region whose span holds time t, by the insertion rule.
    int CoveringRegion(double t) const;
    void RebuildTimeIndexFrom(size_t firstSlot);

    std::vector<std::unique_ptr<CSmsRegion>> regions_;
    std::vector<double> starts_;
    double length_ = 0.0;
    std::vector<int32_t> timeIndex_;
    int ready_ = 1;
};

class CSmsTrackGroup : public CChunk {
public:
    CSmsTrackGroup();
    ~CSmsTrackGroup() override;

    int ReadBody(CChunkStream& stream) override;
    int WriteBody(CChunkStream& stream) override;

    // Tracks a group of the given type holds (1: one, 2: two, 3: four, else none).
    static int TracksOfType(uint8_t type);

    CSmsTrack* AddNewTrack(int index);
    // 6 when index is outside 0..count (the track is then deleted); 0 done.
    int InsertTrack(int index, std::unique_ptr<CSmsTrack> track);
    int TrackCount() const { return static_cast<int>(tracks_.size()); }
    CSmsTrack* TrackAt(int i) const
    {
        return i >= 0 && i < TrackCount() ? tracks_[static_cast<size_t>(i)].get() : nullptr;
    }

    uint8_t type = 0;

private:
    std::vector<std::unique_ptr<CSmsTrack>> tracks_;
};

class CSmsTrackFile : public CChunk {
public:
    CSmsTrackFile();
    ~CSmsTrackFile() override;

    int ReadBody(CChunkStream& stream) override;
    // A track file's write stores no body.
    int WriteBody(CChunkStream& stream) override;

    CSmsTrackGroup* AddNewGroup(int index);
    // 1 when index is outside 0..count (the group is then deleted); 0 done.
    int InsertGroup(int index, std::unique_ptr<CSmsTrackGroup> group);
    int GroupCount() const { return static_cast<int>(groups_.size()); }
    CSmsTrackGroup* GroupAt(int i) const
    {
        return i >= 0 && i < GroupCount() ? groups_[static_cast<size_t>(i)].get() : nullptr;
    }

    // Header blob reading (used by the tracks while they read their frames).
    bool HasBlob() const { return !blob_.empty(); }
    bool BlobU32(uint32_t& v);
    bool BlobF64(double& v);
    size_t BlobLeft() const { return blob_.size() - blobPosition_; }

    // A file handle the track file closes itself (a kept-open load without an out handle).
    void AdoptFile(FILE* file) { ownedFile_.reset(file); }

private:
    struct Closer {
        void operator()(FILE* f) const { std::fclose(f); }
    };
    std::vector<std::unique_ptr<CSmsTrackGroup>> groups_;
    std::vector<uint8_t> blob_;
    size_t blobPosition_ = 0;
    std::unique_ptr<FILE, Closer> ownedFile_;
};

// Reads the file at path into trackFile. 3 when it cannot be opened, kChunkCorrupt when its
// bytes do not form a track file, 0 done. With keepOpen the file stays open for on-demand frame
// reads: handed out through fileHandle (the caller closes it after the track file is gone), or,
// without fileHandle, owned by the track file.
int LoadSmsTrackFile(CSmsTrackFile& trackFile, const std::filesystem::path& path, int keepOpen,
                     FILE** fileHandle);

}  // namespace cx
